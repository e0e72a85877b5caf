// UI: the overlay's friends view. Nothing is drawn; the call is recorded and completes.
#include "world_section.h"

using namespace eos_sim::sim;
using eos_sim::Account;

namespace {

const auto kUI = EOS_ELogCategory::EOS_LC_UI;

// Reads Flags from the platform's recorded EOS_Platform_Options. A null platform, options that are
// not an object, a missing Flags, or a Flags not stored as an unsigned number all give 0, so no
// flag counts as set.
uint64_t platform_flags(const Platform *p)
{
    if (p == nullptr || !p->options.is_object())
        return 0;
    const auto it = p->options.find("Flags");
    return it != p->options.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

}  // namespace

namespace eos_sim::sim {

// The overlay (and with it the store checkout) is off for a platform created with
// EOS_PF_DISABLE_OVERLAY; the friends view also needs the social overlay.
bool overlay_disabled(const Platform *p, bool social)
{
    const uint64_t flags = platform_flags(p);
    // EOS_PF_DISABLE_OVERLAY alone turns everything off, whatever `social` is. With only
    // EOS_PF_DISABLE_SOCIAL_OVERLAY set, the result is true for social=true and false for
    // social=false.
    if (flags & EOS_PF_DISABLE_OVERLAY)
        return true;
    return social && (flags & EOS_PF_DISABLE_SOCIAL_OVERLAY);
}

}  // namespace eos_sim::sim

SIM_INTERFACE_GETTER(UI, EOS_HUI)

EOS_DECLARE_FUNC(void)
EOS_UI_ShowFriends(EOS_HUI Handle, const EOS_UI_ShowFriendsOptions *Options, void *ClientData,
                   const EOS_UI_OnShowFriendsCallback CompletionDelegate)
{
    Op op("EOS_UI_ShowFriends", Handle, "UI", ClientData);
    // pre carries the first failing check into start_async, which then delivers that code on a
    // later tick instead of running the success work.
    EOS_EResult pre = op.check_options(kUI, Options, EOS_UI_SHOWFRIENDS_API_LATEST);
    EOS_EpicAccountId local = nullptr;
    if (Options != nullptr) {
        local = Options->LocalUserId;
        op.options({{"ApiVersion", Options->ApiVersion}, {"LocalUserId", id_json(local)}});
        Account *a = nullptr;
        // The empty branches only chain the checks: each check runs only if all earlier ones
        // passed, and auth_user leaves its failure code in pre.
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = auth_user(op, local, &a, kUI, "LocalUserId")) != EOS_EResult::EOS_Success) {
        } else if (op.ok() && overlay_disabled(op.platform(), true)) {
            // A disabled overlay fails as EOS_NotConfigured, not as an invalid parameter. op.ok()
            // guards the lookup because a dead handle has no platform.
            log(kUI, EOS_ELogLevel::EOS_LOG_Warning, "EOS_UI_ShowFriends: the overlay is disabled on this platform");
            pre = EOS_EResult::EOS_NotConfigured;
        }
    }
    // LocalUserId is filled the same way on success and on failure, so this one lambda serves both
    // as the work's body and as on_failure. It echoes the id handed in, even a null one.
    auto ids = [local](EOS_UI_ShowFriendsCallbackInfo &info, Keep &k) {
        info.LocalUserId = k.id("LocalUserId", local);
    };
    // Nothing is delivered here: the completion runs in a later EOS_Platform_Tick, and a dead
    // handle or a null delegate queues nothing.
    start_async<EOS_UI_ShowFriendsCallbackInfo>(
        op, CompletionDelegate, pre,
        [ids](EOS_UI_ShowFriendsCallbackInfo &info, Keep &k) {
            ids(info, k);
            return EOS_EResult::EOS_Success;
        },
        ids);
}

// An overlay event (a join accepted in the overlay) is released once the game acknowledges it;
// the result it reports is kept for tests (acknowledged_event).
EOS_DECLARE_FUNC(EOS_EResult) EOS_UI_AcknowledgeEventId(EOS_HUI Handle, const EOS_UI_AcknowledgeEventIdOptions *Options)
{
    Op op("EOS_UI_AcknowledgeEventId", Handle, "UI");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"UiEventId", Options->UiEventId},
                    {"Result", static_cast<int32_t>(Options->Result)}});
    // Once the options are recorded, a dead handle returns EOS_InvalidParameters without a
    // recorded result.
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (const EOS_EResult bad = op.check_options(kUI, Options, EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    if (Options->UiEventId == EOS_UI_EVENTID_INVALID)
        return op.ret(op.invalid(kUI, "UiEventId: invalid"));
    auto &s = sessions();
    // Only ids present in sessions().ui_events can be acknowledged. A successful acknowledgement
    // erases the id, so acknowledging it again gives EOS_NotFound.
    auto it = s.ui_events.find(Options->UiEventId);
    if (it == s.ui_events.end())
        return op.ret(EOS_EResult::EOS_NotFound);
    // An injected failure returns before the erase, so the event stays pending and can still be
    // acknowledged later.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    s.ui_events.erase(it);
    s.acknowledged[Options->UiEventId] = Options->Result;
    return op.ret(EOS_EResult::EOS_Success);
}

namespace eos_sim {

// For tests: the Result the game passed when it acknowledged the event, or nullopt if the current
// sessions hold no acknowledgement for it.
std::optional<EOS_EResult> acknowledged_event(uint64_t ui_event_id)
{
    const auto &acked = sim::sessions().acknowledged;
    auto it = acked.find(ui_event_id);
    if (it == acked.end())
        return std::nullopt;
    return it->second;
}

}  // namespace eos_sim
// ---- world file: the script's acceptances in the overlay -----------------------------------

namespace eos_sim::sim {

namespace {

// Registration runs during static initialization, so the section exists before any world file is
// read. g_ui_section only keeps the returned flag.
const bool g_ui_section = register_world_section([] {
    WorldSection s;
    s.name = "ui";
    s.order = 55;
    s.events = {
        {{"overlay_accept_invite", "the local player accepts an invitation of an invite event in the overlay"},
         ScriptEvent::Action::OverlayAcceptInvite,
         {"invite"},
         [](const Reader &r, const json &v, const std::string &where, const WorldRefs &, ScriptEvent &e) {
             // Parsing stores only the event's name. The third function, which sees the whole
             // script, checks that the name refers to an invite event.
             r.require(v, where, "invite");
             e.invite = r.string(v["invite"], Reader::at(where, "invite"));  // resolved with the names
         },
         [](const ScriptEvent &e, json &j) { j["invite"] = e.invite; },
         [](const Reader &r, const std::vector<ScriptEvent> &script, const std::map<std::string, size_t> &by_name,
            const ScriptEvent &e, const std::string &at) {
             // by_name maps event names to their index in script. A name that is unknown or
             // belongs to a non-Invite event fails the world file.
             auto it = by_name.find(e.invite);
             if (it == by_name.end())
                 r.fail(Reader::at(at, "invite"), in_quotes(e.invite) + " is not an event name");
             if (script[it->second].action != ScriptEvent::Action::Invite)
                 r.fail(Reader::at(at, "invite"), in_quotes(e.invite) + " is not an invite event");
         }},
        {{"overlay_accept_join", "the overlay reports an accepted join request for a lobby"},
         ScriptEvent::Action::OverlayAcceptJoin,
         {"lobby"},
         [](const Reader &r, const json &v, const std::string &where, const WorldRefs &refs, ScriptEvent &e) {
             r.require(v, where, "lobby");
             const std::string at = Reader::at(where, "lobby");
             e.lobby_id = r.string(v["lobby"], at);
             // Unlike the invite reference, the lobby is checked while parsing, because refs
             // already lists the world's lobbies.
             if (!refs.lobbies.count(e.lobby_id))
                 r.fail(at, in_quotes(e.lobby_id) + " is not a lobby of this world");
         },
         [](const ScriptEvent &e, json &j) { j["lobby"] = e.lobby_id; }},
    };
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
