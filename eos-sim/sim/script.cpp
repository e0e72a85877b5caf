// The world's script: timed events played by other players, the overlay and the services, run at
// the start of each EOS_Platform_Tick; and the standing rule by which an account accepts the
// local player's invitations a few ticks after they are sent.
#include <algorithm>
#include <functional>
#include <queue>

#include "script.h"
#include "shared_client.h"
#include "sim_internal.h"

namespace eos_sim::sim {

// Progress of the world's script; part of the sessions, so a new world starts it afresh.
struct ScriptProgress {
    std::vector<std::optional<uint64_t>> fired;                 // per event: the tick it fired on
    std::map<std::string, std::string> invites;                 // invite event name -> invitation it sent
    std::optional<uint64_t> signed_in_at;                       // tick the local player signed in on
    std::set<std::string> noticed;                              // invitations of the local player seen so far
    std::vector<std::pair<uint64_t, std::string>> acceptances;  // (due tick, invitation) of standing rules

    // The plan: which events wait for which, and the events whose tick is known, soonest first.
    // Made from the script when first needed, and again after the world is edited.
    using Due = std::pair<uint64_t, size_t>;  // (tick, event)
    bool planned = false;
    std::vector<std::vector<size_t>> dependents;                        // event -> the events that wait for it
    std::vector<size_t> after_sign_in;                                  // the events that wait for the sign-in
    bool sign_in_planned = false;                                       // after_sign_in are in `due`
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due;  // not fired yet
};

namespace {

const auto kCore = EOS_ELogCategory::EOS_LC_Core;

ScriptProgress &progress()
{
    auto &p = sessions().script;
    if (!p)
        p = std::make_shared<ScriptProgress>();
    p->fired.resize(world().script.size());
    return *p;
}

void say(const std::string &text) { log(kCore, EOS_ELogLevel::EOS_LOG_Info, "Script: " + text); }
void warn(const std::string &text) { log(kCore, EOS_ELogLevel::EOS_LOG_Warning, "Script: " + text); }

std::string label(const ScriptEvent &e, size_t index)
{
    return e.name.empty() ? "event " + std::to_string(index + 1) : "\"" + e.name + "\"";
}

// What another member does in a lobby; nothing, with a warning, when it cannot happen now.
void lobby_action(const ScriptEvent &e, const std::string &what)
{
    const std::string &who = e.account, &lobby = e.lobby_id;
    bool done = false;
    std::string said;
    switch (e.action) {
        case ScriptEvent::Action::Join:
            done = remote_join(who, lobby);
            said = who + " joins lobby " + lobby;
            break;
        case ScriptEvent::Action::Leave:
            done = remote_leave(who, lobby);
            said = who + " leaves lobby " + lobby;
            break;
        case ScriptEvent::Action::Disconnect:
            done = remote_disconnect(who, lobby);
            said = who + " drops out of lobby " + lobby;
            break;
        case ScriptEvent::Action::SetAttribute:
            done = e.member ? remote_set_member_attribute(who, lobby, e.attribute)
                            : remote_set_attribute(who, lobby, e.attribute);
            said = who + " sets " + (e.member ? "its member attribute " : "attribute ") + e.attribute.key +
                   " in lobby " + lobby;
            break;
        case ScriptEvent::Action::Kick:
            done = remote_kick(who, lobby, e.target);
            said = who + " kicks " + e.target + " from lobby " + lobby;
            break;
        case ScriptEvent::Action::Promote:
            done = remote_promote(who, lobby, e.target);
            said = who + " makes " + e.target + " the owner of lobby " + lobby;
            break;
        case ScriptEvent::Action::Close:
            done = remote_close(who, lobby);
            said = who + " closes lobby " + lobby;
            break;
        case ScriptEvent::Action::OverlayLeave:
            done = raise_leave_lobby_requested(lobby);
            said = "the overlay asks to leave lobby " + lobby;
            break;
        default: return;
    }
    if (done)
        say(what + ": " + said);
    else
        warn(what + ": cannot happen now (" + said + ")");
}

void fire(const ScriptEvent &e, size_t index, ScriptProgress &p)
{
    const std::string what = label(e, index);
    const std::string local = world().local_account;
    switch (e.action) {
        case ScriptEvent::Action::Invite: {
            std::string lobby = e.lobby_id;
            if (lobby.empty())
                lobby = remote_create_lobby(e.account, {Attribute::string("connection_key", e.connection_key)});
            const std::string invite = lobby.empty() ? std::string() : remote_invite(e.account, lobby, local);
            if (invite.empty()) {
                warn(what + ": " + e.account + " could not invite " + local +
                     (lobby.empty() ? "" : " to lobby " + lobby));
                return;
            }
            p.invites[e.name] = invite;
            say(what + ": " + e.account + " invites " + local + " to lobby " + lobby + " (invitation " + invite + ")");
            return;
        }
        case ScriptEvent::Action::OverlayAcceptInvite: {
            auto it = p.invites.find(e.invite);
            if (it == p.invites.end() || invitation_by_id(it->second) == nullptr) {
                warn(what + ": the invitation of \"" + e.invite + "\" is not pending; nothing accepted in the overlay");
                return;
            }
            raise_invite_accepted(it->second);
            say(what + ": invitation " + it->second + " accepted in the overlay");
            return;
        }
        case ScriptEvent::Action::OverlayAcceptJoin: {
            const Lobby *l = lobby_by_id(e.lobby_id);
            if (l == nullptr) {
                warn(what + ": lobby " + e.lobby_id + " no longer exists; no join accepted in the overlay");
                return;
            }
            // The overlay offers "join game" for a lobby a friend's presence shows.
            if (!l->presence_enabled || !lobby_sees_presence(*l, local)) {
                warn(what + ": lobby " + e.lobby_id + " is in no friend's presence; no join accepted in the overlay");
                return;
            }
            raise_join_lobby_accepted(e.lobby_id);
            say(what + ": join of lobby " + e.lobby_id + " accepted in the overlay");
            return;
        }
        case ScriptEvent::Action::AcceptInvitation: {
            const auto &invitations = world().invitations;
            auto latest = std::find_if(invitations.rbegin(), invitations.rend(),
                                       [&](const Invitation &i) { return i.from == local && i.to == e.account; });
            if (latest == invitations.rend()) {
                warn(what + ": " + e.account + " has no invitation from " + local + " to accept");
                return;
            }
            const Invitation inv = *latest;
            if (remote_accept_invite(e.account, inv.id))
                say(what + ": " + e.account + " accepts invitation " + inv.id + " and joins lobby " + inv.lobby_id);
            else
                warn(what + ": " + e.account + " could not join lobby " + inv.lobby_id);
            return;
        }
        case ScriptEvent::Action::SignOut: {
            const std::string name = e.account.empty() ? local : e.account;
            Account *a = account_by_name(name);
            if (a == nullptr || !sessions().auth.count(name)) {
                warn(what + ": " + name + " is not signed in; nobody signed out");
                return;
            }
            auth_session_end(*a);
            say(what + ": " + name + " is signed out of its Epic account elsewhere");
            return;
        }
        case ScriptEvent::Action::Join:
        case ScriptEvent::Action::Leave:
        case ScriptEvent::Action::Disconnect:
        case ScriptEvent::Action::SetAttribute:
        case ScriptEvent::Action::Kick:
        case ScriptEvent::Action::Promote:
        case ScriptEvent::Action::Close:
        case ScriptEvent::Action::OverlayLeave: lobby_action(e, what); return;
        case ScriptEvent::Action::P2PConnect:
        case ScriptEvent::Action::P2PDropOut:
        case ScriptEvent::Action::P2PInterrupt:
        case ScriptEvent::Action::P2PRestore: {
            const std::string other = e.peer.empty() ? local : e.peer;
            if (e.action == ScriptEvent::Action::P2PConnect) {
                p2p_connect(e.account, other, e.socket);
                say(what + ": " + e.account + " asks " + other + " for a connection on \"" + e.socket + "\"");
            } else if (e.action == ScriptEvent::Action::P2PDropOut) {
                p2p_drop_out(e.account);
                say(what + ": " + e.account + " drops out");
            } else if (e.action == ScriptEvent::Action::P2PInterrupt) {
                interrupt_link(e.account, other);
                say(what + ": the link between " + e.account + " and " + other + " breaks");
            } else {
                restore_link(e.account, other, e.relayed);
                say(what + ": the link between " + e.account + " and " + other + " comes back" +
                    (e.relayed ? " through a relay" : ""));
            }
            return;
        }
        case ScriptEvent::Action::Fail:
            inject(e.function, Failure::repeated(e.code, e.times));
            say(what + ": " + e.function + " fails with " + std::to_string(static_cast<int32_t>(e.code)) +
                (e.times < 0 ? " from now on" : " " + std::to_string(e.times) + " time(s)"));
            return;
    }
}

// The local player's invitations, noticed once each: an account with a standing rule accepts
// them `accepts_invites_after` ticks after the tick that sent them.
void notice_invitations(ScriptProgress &p, uint64_t now)
{
    const std::string local = world().local_account;
    size_t pending = 0;
    for (const Invitation &inv : world().invitations) {
        if (inv.from != local)
            continue;
        ++pending;
        if (!p.noticed.insert(inv.id).second)
            continue;
        Account *to = account_by_name(inv.to);
        if (to == nullptr || !to->accepts_invites_after)
            continue;
        const uint64_t sent = now == 0 ? 0 : now - 1;
        p.acceptances.emplace_back(sent + static_cast<uint64_t>(*to->accepts_invites_after), inv.id);
    }
    // Invitation ids are never used again, so those no longer pending are forgotten (now and then,
    // not on every tick).
    if (p.noticed.size() > 2 * pending + 64) {
        std::set<std::string> still;
        for (const Invitation &inv : world().invitations)
            if (inv.from == local && p.noticed.count(inv.id))
                still.insert(inv.id);
        p.noticed.swap(still);
    }
    std::vector<std::string> due;
    auto &list = p.acceptances;
    for (auto it = list.begin(); it != list.end();) {
        if (it->first <= now) {
            due.push_back(it->second);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string &id : due) {
        const Invitation *inv = invitation_by_id(id);
        if (inv == nullptr)
            continue;  // rejected, or its lobby is gone
        const Invitation copy = *inv;
        if (remote_accept_invite(copy.to, copy.id))
            say(copy.to + " accepts invitation " + copy.id + " and joins lobby " + copy.lobby_id);
        else
            warn(copy.to + " could not join lobby " + copy.lobby_id);
    }
}

void plan(ScriptProgress &p)
{
    const auto &script = world().script;
    std::map<std::string, size_t> by_name;
    for (size_t i = 0; i < script.size(); ++i)
        if (!script[i].name.empty())
            by_name.emplace(script[i].name, i);
    p.dependents.assign(script.size(), {});
    p.after_sign_in.clear();
    p.due = {};
    for (size_t i = 0; i < script.size(); ++i) {
        const ScriptEvent &e = script[i];
        std::optional<uint64_t> start;
        switch (e.when) {
            case ScriptEvent::When::AtTick: start = 0; break;
            case ScriptEvent::When::AfterSignIn:
                p.after_sign_in.push_back(i);
                start = p.signed_in_at;
                break;
            case ScriptEvent::When::AfterEvent: {
                auto it = by_name.find(e.after);
                if (it == by_name.end())
                    break;  // waits for nothing that exists: never fires
                p.dependents[it->second].push_back(i);
                start = p.fired[it->second];
                break;
            }
        }
        if (start && !p.fired[i])
            p.due.push({*start + e.ticks, i});
    }
    p.sign_in_planned = p.signed_in_at.has_value();
    p.planned = true;
}

// Fires every event that is due at `now`, in passes over the script in file order: an event that
// waits for another fires in the same pass when it comes later in the file, else in the next
// pass of the same tick. Outside a tick (at EOS_Initialize) only failures are armed: nothing else
// could be delivered before a platform exists.
void run_events(ScriptProgress &p, uint64_t now)
{
    const auto &script = world().script;
    if (!p.planned)
        plan(p);
    if (p.signed_in_at && !p.sign_in_planned) {
        for (size_t i : p.after_sign_in)
            if (!p.fired[i])
                p.due.push({*p.signed_in_at + script[i].ticks, i});
        p.sign_in_planned = true;
    }
    using MinHeap = std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>>;
    MinHeap this_pass, next_pass;
    std::vector<ScriptProgress::Due> not_yet;  // due, but not to be fired outside a tick
    auto ready = [&](size_t i, uint64_t tick) {
        if (!ticking() && script[i].action != ScriptEvent::Action::Fail)
            not_yet.push_back({tick, i});
        else
            this_pass.push(i);
    };
    while (!p.due.empty() && p.due.top().first <= now) {
        const auto [tick, i] = p.due.top();
        p.due.pop();
        if (!p.fired[i])
            ready(i, tick);
    }
    while (!this_pass.empty() || !next_pass.empty()) {
        if (this_pass.empty())
            std::swap(this_pass, next_pass);
        const size_t i = this_pass.top();
        this_pass.pop();
        if (p.fired[i])
            continue;
        p.fired[i] = now;
        fire(script[i], i, p);
        for (size_t j : p.dependents[i]) {
            const uint64_t tick = now + script[j].ticks;
            if (p.fired[j])
                continue;
            if (tick > now)
                p.due.push({tick, j});
            else if (!ticking() && script[j].action != ScriptEvent::Action::Fail)
                not_yet.push_back({tick, j});
            else
                (j > i ? this_pass : next_pass).push(j);
        }
    }
    for (const auto &d : not_yet)
        p.due.push(d);
}

void run_script(uint64_t now)
{
    ScriptProgress &p = progress();
    if (!p.signed_in_at) {
        const Account *local = local_account();
        // Sign-in completes inside a tick; it is seen at the start of the next one.
        if (local != nullptr && sessions().connect.count(local->name))
            p.signed_in_at = now == 0 ? 0 : now - 1;
    }
    notice_invitations(p, now);
    run_events(p, now);
}

}  // namespace

// A shared world's script is not played: the players it would act are copies of the game there.
const bool g_script_tick = register_tick_hook(20, [](Platform *, uint64_t now) {
    if (!shared_world_on())
        run_script(now);
});

void script_world_loaded()
{
    // A shared world's script is not played by its copies (docs/shared-world.md).
    if (world().shared_port == 0)
        run_script(eos_sim::ticks());
}

void script_world_changed()
{
    if (sessions().script)
        sessions().script->planned = false;
}

}  // namespace eos_sim::sim

namespace eos_sim {

std::optional<uint64_t> script_fired(const std::string &name)
{
    const auto &script = sim::world().script;
    const auto &p = sim::sessions().script;
    if (!p)
        return std::nullopt;
    for (size_t i = 0; i < script.size() && i < p->fired.size(); ++i)
        if (script[i].name == name)
            return p->fired[i];
    return std::nullopt;
}

}  // namespace eos_sim
