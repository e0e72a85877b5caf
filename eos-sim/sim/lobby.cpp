// Lobbies: creation with its options, modification (lobby and member attributes, settings),
// leaving with host migration, destruction, invitations, joining (through a details handle or by
// id), kick, promote and mute, the lobby notifications and who is told of what, and the controls
// that play other players and the overlay. Details handles and search are in lobby_details.cpp.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "shared_client.h"
#include "sim_internal.h"

using namespace eos_sim::sim;
using eos_sim::Account;
using eos_sim::Attribute;
using eos_sim::Invitation;
using eos_sim::Lobby;
using eos_sim::LobbyNotice;
using eos_sim::World;

namespace {

// Log category for every lobby log line and every invalid-parameter report in this file.
const auto kLobby = EOS_ELogCategory::EOS_LC_Lobby;
// Type tag under which modification handles are tracked, looked up and released. track_copy,
// lookup_handle and release_copy must all use this same string.
const char *const kModification = "EOS_HLobbyModification";

// The changes collected in a modification handle; for each key the latest call wins.
struct ModHolder {
    // The lobby and the caller are fixed when the handle is made, and the setters do not change
    // them. apply_modification checks membership again when the change is applied.
    std::string lobby_id;
    std::string account;  // who asked for the modification
    // Pending changes to the lobby's attributes. The setters keep a key out of one list when they
    // put it in the other.
    std::vector<Attribute> adds;
    std::vector<std::string> removes;
    // Pending changes to the caller's own member attributes. Any member may make these without
    // owning the lobby.
    std::vector<Attribute> member_adds;
    std::vector<std::string> member_removes;
    // An unset optional leaves that lobby setting as it is when the modification is applied.
    std::optional<EOS_ELobbyPermissionLevel> permission;
    std::optional<uint32_t> max_members;
    std::optional<bool> invites_allowed;
    std::optional<std::string> bucket_id;
    std::optional<std::vector<uint32_t>> platforms;

    // Any of these needs the caller to own the lobby. A removal alone counts, while member
    // attribute changes do not. The same test decides whether a LobbyUpdateReceived notice goes
    // out.
    bool owner_changes() const
    {
        return !adds.empty() || !removes.empty() || permission || max_members || invites_allowed || bucket_id ||
               platforms;
    }
    bool member_changes() const { return !member_adds.empty() || !member_removes.empty(); }
};

// A null pointer and an empty string both count as absent.
bool present(const char *s) { return s != nullptr && s[0] != '\0'; }

// Gives null for an account the world does not have, so callback records show a null user instead
// of failing.
EOS_ProductUserId puid_handle(const std::string &account)
{
    Account *a = account_by_name(account);
    return a ? intern_product(a->product_user_id) : nullptr;
}

// An existing key is replaced in place, keeping its position. Otherwise the attribute is appended,
// so a list built only through this has unique keys.
void set_attribute(std::vector<Attribute> &attrs, const Attribute &a)
{
    for (auto &existing : attrs)
        if (existing.key == a.key) {
            existing = a;
            return;
        }
    attrs.push_back(a);
}

// Removes every attribute with the key. A key that is not there leaves the list unchanged.
void erase_key(std::vector<Attribute> &attrs, const std::string &key)
{
    attrs.erase(std::remove_if(attrs.begin(), attrs.end(), [&](const Attribute &a) { return a.key == key; }),
                attrs.end());
}

void erase_name(std::vector<std::string> &names, const std::string &name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// The attributes after the modification's adds and removes.
std::vector<Attribute> merged(std::vector<Attribute> base, const std::vector<Attribute> &adds,
                              const std::vector<std::string> &removes)
{
    for (auto &key : removes)
        erase_key(base, key);
    for (auto &a : adds)
        set_attribute(base, a);
    return base;
}

// Checks {LocalUserId, LobbyId} of the leave/destroy/modification options.
EOS_EResult user_and_lobby(Op &op, EOS_ProductUserId user, const char *lobby_id, Account **account)
{
    // The user is checked before the lobby id. Membership is not checked here; callers or the
    // delivered effect do that.
    EOS_EResult r = connect_user(op, user, account, kLobby, "LocalUserId");
    if (r != EOS_EResult::EOS_Success)
        return r;
    if (!present(lobby_id))
        return op.invalid(kLobby, "LobbyId: empty");
    return EOS_EResult::EOS_Success;
}

// Checks a TargetUserId handle and names its account; an unknown product user is EOS_InvalidUser.
EOS_EResult target_user(Op &op, EOS_ProductUserId id, std::string *account)
{
    std::string text;
    const IdState state = product_text(id, &text);
    // A null handle and a handle that is not an id are both invalid parameters. Only the second
    // also raises a fault report.
    if (state == IdState::Null)
        return op.invalid(kLobby, "TargetUserId: null");
    if (state == IdState::Garbage) {
        fault(std::string(op.function()) + ": TargetUserId is not an id handle");
        return op.invalid(kLobby, "TargetUserId: invalid handle");
    }
    Account *a = account_by_product(text);
    // A well-formed handle for no known account is reported as EOS_InvalidUser rather than as
    // invalid parameters.
    if (a == nullptr)
        return op.invalid(kLobby, "TargetUserId: unknown user", EOS_EResult::EOS_InvalidUser);
    *account = a->name;
    return EOS_EResult::EOS_Success;
}

void deliver_invite_received(const Invitation &inv)
{
    // The strings are copied into the lambda so it does not refer to the Invitation, which may
    // change or go once the world's list changes. The c_str pointers then stay valid while the
    // lambda runs.
    const std::string id = inv.id, to = inv.to, from = inv.from;
    notify("LobbyInviteReceived", [id, to, from](const Sub &s) {
        EOS_Lobby_LobbyInviteReceivedCallbackInfo info{};
        info.ClientData = s.client_data;
        info.InviteId = id.c_str();
        info.LocalUserId = puid_handle(to);
        info.TargetUserId = puid_handle(from);
        ClientCall client;
        // The subscription keeps its function as an untyped pointer (add_notify stores it as
        // void*), so it is cast back to this kind's callback type.
        reinterpret_cast<EOS_Lobby_OnLobbyInviteReceivedCallback>(s.fn)(&info);
    });
}

// ---- who is told of what --------------------------------------------------------------------
//
// Every member of a lobby is told of a change to it, except the member whose own call made the
// change (that call's completion tells it). So a member is told of its own kick and of its own
// promotion by another, and every remaining member of the lobby's closing; the owner who updates
// the lobby, a member who joins or leaves, is not told of it.

std::vector<std::string> told_of(const Lobby &l, const std::string &cause)
{
    // Members come in lobby order with the cause left out. An empty cause, as used after host
    // migration, leaves nobody out.
    std::vector<std::string> told;
    for (auto &m : l.members)
        if (m != cause)
            told.push_back(m);
    return told;
}

void tell(LobbyNotice n)
{
    // Every notice is kept for inspection, but callbacks fire only when at least one told account
    // is played in this process.
    const bool local_told = std::any_of(n.told.begin(), n.told.end(), played_here);
    auto &kept = sessions().lobby_notices;
    // The kept notices are capped at kKeptLobbyNotices, dropping the oldest first.
    kept.push_back(n);
    while (kept.size() > eos_sim::kKeptLobbyNotices)
        kept.pop_front();
    if (!local_told)
        return;
    // The target is resolved to its product user id now. The text is empty for a notice without a
    // target, such as a lobby update, and the record's TargetUserId is then null.
    Account *t = account_by_name(n.target);
    const std::string target = t ? t->product_user_id : std::string();
    const std::string lobby = n.lobby_id;
    // Any kind other than the two update kinds is treated as a member status notice, so such a
    // notice must carry a status.
    if (n.kind == "LobbyUpdateReceived") {
        notify(n.kind, [lobby](const Sub &s) {
            EOS_Lobby_LobbyUpdateReceivedCallbackInfo info{};
            info.ClientData = s.client_data;
            info.LobbyId = lobby.c_str();
            ClientCall client;
            reinterpret_cast<EOS_Lobby_OnLobbyUpdateReceivedCallback>(s.fn)(&info);
        });
    } else if (n.kind == "LobbyMemberUpdateReceived") {
        notify(n.kind, [lobby, target](const Sub &s) {
            EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo info{};
            info.ClientData = s.client_data;
            info.LobbyId = lobby.c_str();
            info.TargetUserId = target.empty() ? nullptr : intern_product(target);
            ClientCall client;
            reinterpret_cast<EOS_Lobby_OnLobbyMemberUpdateReceivedCallback>(s.fn)(&info);
        });
    } else {
        // Dereferenced without a check. tell_status is the caller that supplies a status.
        const EOS_ELobbyMemberStatus status = *n.status;
        notify(n.kind, [lobby, target, status](const Sub &s) {
            EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo info{};
            info.ClientData = s.client_data;
            info.LobbyId = lobby.c_str();
            info.TargetUserId = target.empty() ? nullptr : intern_product(target);
            info.CurrentStatus = status;
            ClientCall client;
            reinterpret_cast<EOS_Lobby_OnLobbyMemberStatusReceivedCallback>(s.fn)(&info);
        });
    }
}

void tell_status(const std::string &lobby_id, const std::string &target, EOS_ELobbyMemberStatus status,
                 std::vector<std::string> told)
{
    // The braces fill LobbyNotice as kind, lobby id, target, status, then the accounts told.
    tell({"LobbyMemberStatusReceived", lobby_id, target, status, std::move(told)});
}

// Closes a lobby: every member but `closer` is removed and told so, and the lobby is gone.
void close_lobby(const std::string &lobby_id, const std::string &closer)
{
    // An unknown lobby makes closing a no-op.
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr)
        return;
    // Each remaining member gets a CLOSED notice about itself, told only to that member. The
    // closer gets none.
    for (const std::string &m : told_of(*l, closer))
        tell_status(lobby_id, m, EOS_ELobbyMemberStatus::EOS_LMS_CLOSED, {m});
    // The lobby is destroyed last, because l points into the world's lobby list and is used above.
    destroy_lobby(lobby_id);
    log(kLobby, EOS_ELogLevel::EOS_LOG_Info, "Lobby closed: " + lobby_id);
}

// `account` is no longer a member (LEFT, DISCONNECTED or KICKED); `cause` made it so. When the
// owner goes, the first member in join order becomes the owner, or the lobby closes when it was
// created with host migration disabled.
void member_goes(const std::string &lobby_id, const std::string &account, EOS_ELobbyMemberStatus status,
                 const std::string &cause)
{
    // Leaving a lobby one is not in does nothing, so repeated leaves, kicks or disconnects send no
    // notices.
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr || !is_member(*l, account))
        return;
    const bool was_owner = l->owner == account;
    // The told list is taken before the member is removed, so the member who goes is told unless
    // it is the cause. A kicked member is told of its own kick, because the cause is the owner.
    std::vector<std::string> told = told_of(*l, cause);
    erase_name(l->members, account);
    l->member_attributes.erase(account);
    // The kick is remembered only for lobbies created to require an invite after a kick. join_now
    // refuses such a member until it is invited again.
    if (status == EOS_ELobbyMemberStatus::EOS_LMS_KICKED && l->rejoin_after_kick_requires_invite)
        l->kicked.push_back(account);
    // When the last member goes, the lobby is destroyed without any notice.
    if (l->members.empty()) {
        destroy_lobby(lobby_id);
        return;
    }
    // When the owner goes and migration is off, the lobby closes instead. The remaining members
    // hear CLOSED rather than the owner's LEFT. The owner is passed as closer but is already no
    // longer a member.
    if (was_owner && !l->allow_host_migration) {
        close_lobby(lobby_id, account);
        return;
    }
    tell_status(lobby_id, account, status, told);
    if (was_owner) {
        // For example, with members [o, b, c] when owner o leaves, b and c are told o LEFT. Then b
        // becomes owner, and b and c are told b was PROMOTED, the new owner included, since the
        // cause is empty.
        l->owner = l->members.front();
        tell_status(lobby_id, l->owner, EOS_ELobbyMemberStatus::EOS_LMS_PROMOTED, told_of(*l, std::string()));
        log(kLobby, EOS_ELogLevel::EOS_LOG_Info, "Lobby " + lobby_id + " migrated to a new owner");
    }
}

// `account` becomes a member; the others are told.
void member_joins(Lobby &l, const std::string &account)
{
    // Joining clears an earlier kick mark, so a later kick starts the rule over.
    add_member(l, account);
    erase_name(l.kicked, account);
    // The joiner is left out because its own join completion reports the join.
    tell_status(l.id, account, EOS_ELobbyMemberStatus::EOS_LMS_JOINED, told_of(l, account));
}

// ---- a request's effect, here or in the shared world ----------------------------------------
//
// What a lobby request does to the world when it is delivered. `account` made the call, `args`
// are what the call took, `seq` numbers the op in a shared world (0 alone) and `out` takes what
// the completion reports. Alone, the effect runs at delivery; in a shared world, `args` are the
// op's options and every replica runs the effect when the op comes back numbered.
using Effect = EOS_EResult (*)(const std::string &account, const json &args, uint64_t seq, json &out);

// What the op last applied here reported, for its sender's completion, which runs right after.
struct Applied {
    // seq 0 with an empty out means nothing has been applied yet.
    uint64_t seq = 0;
    json out;
};
// Written by every applied shared op on this replica. A sender's completion reads it only when the
// returned op's seq matches, and relies on the completion running right after its own op was
// applied.
Applied g_applied;

// Registers the request under its SDK function name. The fields checked at registration are those
// the effect reads with at(), and check_fields tests the op's options against them.
bool shared_effect(const char *function, Effect effect, std::vector<std::pair<const char *, char>> fields)
{
    return register_shared_op({
        function,
        true,
        [fields](const World &, const json &options) { return check_fields(options, fields); },
        [effect](World &, Account *a, const json &op) {
            // An op without a seq is applied as seq 0, like a request made alone.
            const uint64_t seq = op.value("seq", uint64_t(0));
            json out = json::object();
            // The default stays EOS_InvalidParameters when the effect throws, for example from a
            // json at() or get() on a missing or wrongly typed value.
            EOS_EResult r = EOS_EResult::EOS_InvalidParameters;
            try {
                r = effect(a->name, op.at("options"), seq, out);
            } catch (const std::exception &) {
                // A value of the wrong kind inside an otherwise well-shaped op: the same in
                // every replica, so each refuses it alike.
            }
            // Recorded even when the effect failed. The sender's completion then gets whatever the
            // effect put in out before failing.
            g_applied = {seq, std::move(out)};
            return r;
        },
        {},
    });
}

// Starts a lobby request whose effect is `effect`; `fill` fills the record from the effect's
// `out` (empty when the request failed before it ran).
template <class Info, class Callback>
void request(Op &op, Callback callback, EOS_EResult pre, const std::string &account, Effect effect, json args,
             std::function<void(Info &, Keep &, const json &out)> fill)
{
    // A request that failed before its effect ran fills the record from an empty out. The fill
    // functions check out.contains, so ids stay null.
    auto failed = [fill](Info &info, Keep &k) { fill(info, k, json::object()); };
    // Played alone, the effect runs at delivery inside start_async with seq 0, so new ids come
    // from new_lobby_id or new_invite_id.
    if (!shared_world_on()) {
        start_async<Info>(
            op, callback, pre,
            [account, args, effect, fill](Info &info, Keep &k) -> EOS_EResult {
                json out = json::object();
                const EOS_EResult r = effect(account, args, 0, out);
                fill(info, k, out);
                return r;
            },
            failed);
        return;
    }
    // In a shared world the request is sent as an op. Its completion runs once the op comes back
    // numbered and this replica has applied it.
    const std::string function = op.function();
    start_shared<Info>(
        op, callback, pre,
        [function, account, args](std::function<void(EOS_EResult, const json &)> done) {
            send_op(function, account, args, [done](EOS_EResult r, const json &numbered) {
                json out = json::object();
                // The out recorded at apply is used only if the returned message is an op whose
                // seq matches the last applied one. Otherwise the record gets no created ids.
                if (numbered.is_object() && numbered.value("t", std::string()) == "op" &&
                    numbered.value("seq", uint64_t(0)) == g_applied.seq)
                    out = g_applied.out;
                done(r, out);
            });
        },
        [fill](Info &info, Keep &k, EOS_EResult r, const json &out) -> EOS_EResult {
            fill(info, k, out);
            return r;
        },
        failed);
}

// A new id in a shared world comes from the op's number, so every replica makes the same one.
std::string numbered_id(const char *kind, uint64_t seq, bool (*taken)(const std::string &))
{
    // Every replica derives the same id from the op number. For example, seq 5 hashes
    // "lobby:shared:5", and if that id is taken the id itself is hashed again until a free one is
    // found. Replicas whose worlds agree therefore choose alike.
    std::string id = eos_sim::derive_id(std::string(kind) + ":shared:" + std::to_string(seq));
    while (taken(id))
        id = eos_sim::derive_id(id);
    return id;
}

bool lobby_taken(const std::string &id) { return lobby_by_id(id) != nullptr; }
bool invite_taken(const std::string &id) { return invitation_by_id(id) != nullptr; }

// The players of a copy that has gone are disconnected from their lobbies.
const bool g_copy_left = on_copy_left([](const std::vector<std::string> &accounts) {
    for (const std::string &account : accounts) {
        // The ids are gathered first because member_goes can destroy lobbies and change
        // world().lobbies, which the loop walks.
        std::vector<std::string> in;
        for (const Lobby &l : world().lobbies)
            if (is_member(l, account))
                in.push_back(l.id);
        for (const std::string &id : in)
            member_goes(id, account, EOS_ELobbyMemberStatus::EOS_LMS_DISCONNECTED, account);
    }
});

}  // namespace

namespace eos_sim::sim {

bool lobby_invited(const Lobby &l, const std::string &account)
{
    // Any pending invitation to this lobby for the account counts. Joining does not remove the
    // invitation here.
    for (auto &i : world().invitations)
        if (i.lobby_id == l.id && i.to == account)
            return true;
    return false;
}

// Whether `account` sees the presence of a member of the lobby (a friend, either way round).
bool lobby_sees_presence(const Lobby &l, const std::string &account)
{
    // lists(a, b) is true when a's friend list has an entry naming b. An account the world does
    // not have lists nobody.
    auto lists = [](const std::string &a, const std::string &b) {
        const Account *x = account_by_name(a);
        if (x == nullptr)
            return false;
        for (auto &f : x->friends)
            if (f.account == b)
                return true;
        return false;
    };
    // Friendship in either direction with any current member is enough.
    for (auto &m : l.members)
        if (lists(account, m) || lists(m, account))
            return true;
    return false;
}

}  // namespace eos_sim::sim

namespace {

// The checks a join makes when it is delivered. `permission_checked`: the way in (a search result)
// must also be allowed by the lobby's permission level.
EOS_EResult join_now(const std::string &lobby_id, const std::string &account, bool permission_checked)
{
    // The checks run in a fixed order. A lobby that is gone beats everything, and an existing
    // member succeeds before the capacity and limit checks.
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr)
        return EOS_EResult::EOS_NotFound;
    if (is_member(*l, account))
        return EOS_EResult::EOS_Success;
    if (l->members.size() >= l->max_members)
        return EOS_EResult::EOS_Lobby_TooManyPlayers;
    // lobbies_of counts the lobbies the account is already a member of.
    if (lobbies_of(account) >= EOS_LOBBY_MAX_LOBBIES)
        return EOS_EResult::EOS_LimitExceeded;
    const bool has_invite = lobby_invited(*l, account);
    // A pending invitation overrides a kick mark.
    if (!has_invite && std::find(l->kicked.begin(), l->kicked.end(), account) != l->kicked.end())
        return EOS_EResult::EOS_Lobby_NoPermission;
    // An invitation also overrides the permission level. Only a way in found through search is
    // held to the level; a public lobby passes both tests.
    if (permission_checked && !has_invite) {
        if (l->permission == EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY)
            return EOS_EResult::EOS_Lobby_NoPermission;
        if (l->permission == EOS_ELobbyPermissionLevel::EOS_LPL_JOINVIAPRESENCE && !lobby_sees_presence(*l, account))
            return EOS_EResult::EOS_Lobby_NoPermission;
    }
    member_joins(*l, account);
    log(kLobby, EOS_ELogLevel::EOS_LOG_Info, "Joined lobby: " + lobby_id);
    return EOS_EResult::EOS_Success;
}

// Applies a modification for its member; the code it fails with otherwise.
EOS_EResult apply_modification(const ModHolder &mod)
{
    // Every check runs before anything is changed, so a failed modification leaves the lobby as it
    // was.
    Lobby *l = lobby_by_id(mod.lobby_id);
    if (l == nullptr || !is_member(*l, mod.account))
        return EOS_EResult::EOS_NotFound;
    // A non-owner is refused only for owner changes. The same member may still change its own
    // member attributes.
    if (mod.owner_changes() && l->owner != mod.account)
        return EOS_EResult::EOS_Lobby_NotOwner;
    // The capacity may not drop below the current membership. For example, MaxMembers 2 with 3
    // members fails.
    if (mod.max_members && *mod.max_members < l->members.size())
        return EOS_EResult::EOS_Lobby_TooManyPlayers;
    // Invites can be turned on only in a presence-enabled lobby. Turning them off is allowed in
    // any lobby.
    if (mod.invites_allowed && *mod.invites_allowed && !l->presence_enabled)
        return EOS_EResult::EOS_InvalidParameters;
    std::vector<Attribute> attrs = merged(l->attributes, mod.adds, mod.removes);
    const auto mine = l->member_attributes.find(mod.account);
    std::vector<Attribute> member = merged(mine == l->member_attributes.end() ? std::vector<Attribute>{} : mine->second,
                                           mod.member_adds, mod.member_removes);
    // The limit applies to the merged lists, not to the adds. A lobby at the limit can still
    // replace an existing key, or add one key while removing another.
    if (attrs.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES || member.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES)
        return EOS_EResult::EOS_LimitExceeded;
    l->attributes = std::move(attrs);
    // The member's entry is dropped when its list ends up empty, so the map holds only members
    // that have attributes.
    if (mod.member_changes()) {
        if (member.empty())
            l->member_attributes.erase(mod.account);
        else
            l->member_attributes[mod.account] = std::move(member);
    }
    if (mod.permission)
        l->permission = *mod.permission;
    if (mod.max_members)
        l->max_members = *mod.max_members;
    if (mod.invites_allowed)
        l->allow_invites = *mod.invites_allowed;
    if (mod.bucket_id)
        l->bucket_id = *mod.bucket_id;
    if (mod.platforms)
        l->allowed_platform_ids = *mod.platforms;
    // Owner changes send a lobby update, and member changes send a member update targeted at the
    // caller. Neither is told to the caller, whose completion reports the change.
    if (mod.owner_changes())
        tell({"LobbyUpdateReceived", l->id, std::string(), std::nullopt, told_of(*l, mod.account)});
    if (mod.member_changes())
        tell({"LobbyMemberUpdateReceived", l->id, mod.account, std::nullopt, told_of(*l, mod.account)});
    return EOS_EResult::EOS_Success;
}

json modification_json(const ModHolder &h)
{
    // Attributes is written even when empty, while the other keys appear only when set.
    // modification_from_json reads this same shape back, and it is both logged by UpdateLobby and
    // sent as a shared op's args.
    json adds = json::array();
    for (auto &a : h.adds)
        adds.push_back(attribute_json(a));
    json j = {{"LobbyId", h.lobby_id}, {"Attributes", adds}};
    if (!h.removes.empty())
        j["RemovedAttributes"] = h.removes;
    if (!h.member_adds.empty()) {
        json m = json::array();
        for (auto &a : h.member_adds)
            m.push_back(attribute_json(a));
        j["MemberAttributes"] = m;
    }
    if (!h.member_removes.empty())
        j["RemovedMemberAttributes"] = h.member_removes;
    if (h.permission)
        j["PermissionLevel"] = static_cast<int32_t>(*h.permission);
    if (h.max_members)
        j["MaxMembers"] = *h.max_members;
    if (h.invites_allowed)
        j["bInvitesAllowed"] = *h.invites_allowed;
    if (h.bucket_id)
        j["BucketId"] = *h.bucket_id;
    if (h.platforms)
        j["AllowedPlatformIds"] = *h.platforms;
    return j;
}

// The modification behind a handle for one of its setters; a bad handle fails the setter.
ModHolder *modification(Op &op, EOS_HLobbyModification handle)
{
    // A handle not tracked under kModification gives null. The function name is passed for the
    // lookup's report.
    return static_cast<ModHolder *>(lookup_handle(op.function(), kModification, handle));
}

}  // namespace

// ---- the effects of the lobby requests ------------------------------------------------------

namespace {

EOS_EResult create_lobby(const std::string &owner, const json &args, uint64_t seq, json &out)
{
    Lobby l;
    l.owner = owner;
    l.members = {owner};
    // Reading and range checking happen again at delivery, because in a shared world args are an
    // op's options. A missing key or a wrong type throws and is turned into EOS_InvalidParameters
    // by shared_effect.
    const uint32_t max = args.at("MaxLobbyMembers").get<uint32_t>();
    const int perm = args.at("PermissionLevel").get<int>();
    if (max < 1 || max > EOS_LOBBY_MAX_LOBBY_MEMBERS || perm < 0 ||
        perm > static_cast<int>(EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY))
        return EOS_EResult::EOS_InvalidParameters;
    l.max_members = max;
    l.permission = static_cast<EOS_ELobbyPermissionLevel>(perm);
    l.presence_enabled = args.at("bPresenceEnabled").get<bool>();
    l.allow_invites = args.at("bAllowInvites").get<bool>();
    l.allow_host_migration = !args.at("bDisableHostMigration").get<bool>();
    l.bucket_id = args.at("BucketId").get<std::string>();
    l.allow_join_by_id = args.at("bEnableJoinById").get<bool>();
    l.rejoin_after_kick_requires_invite = args.at("bRejoinAfterKickRequiresInvite").get<bool>();
    l.allowed_platform_ids = args.at("AllowedPlatformIds").get<std::vector<uint32_t>>();
    const std::string override_id = args.at("LobbyId").get<std::string>();
    // The per-account lobby limit is checked only here at delivery, not when CreateLobby is
    // called.
    if (lobbies_of(owner) >= EOS_LOBBY_MAX_LOBBIES)
        return EOS_EResult::EOS_LimitExceeded;
    if (!override_id.empty() && lobby_by_id(override_id))
        return EOS_EResult::EOS_Lobby_LobbyAlreadyExists;
    // An override id wins. Otherwise a shared world derives the id from the op number (seq
    // nonzero), and a lone world draws a new one.
    l.id = !override_id.empty() ? override_id : seq ? numbered_id("lobby", seq, lobby_taken) : new_lobby_id();
    // The lobby is copied into the world, so l here is not the stored lobby after this line.
    world().lobbies.push_back(l);
    out["LobbyId"] = l.id;
    log(kLobby, EOS_ELogLevel::EOS_LOG_Info, "Lobby created: " + l.id);
    return EOS_EResult::EOS_Success;
}

Attribute attribute_from_json(const json &j)
{
    Attribute a;
    a.key = j.at("Key").get<std::string>();
    // An out-of-range type or visibility throws like a wrongly typed value, so a bad attribute in
    // an op fails the whole update with EOS_InvalidParameters.
    const int type = j.at("ValueType").get<int>();
    const int visibility = j.at("Visibility").get<int>();
    if (type < 0 || type > static_cast<int>(EOS_EAttributeType::EOS_AT_STRING) || visibility < 0 ||
        visibility > static_cast<int>(EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE))
        throw std::invalid_argument("attribute: type or visibility out of range");
    a.type = static_cast<EOS_EAttributeType>(type);
    a.visibility = static_cast<EOS_ELobbyAttributeVisibility>(visibility);
    const json &v = j.at("Value");
    // Only the value field matching the type is read and set.
    switch (a.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: a.as_bool = v.get<bool>(); break;
        case EOS_EAttributeType::EOS_AT_INT64: a.as_int64 = v.get<int64_t>(); break;
        case EOS_EAttributeType::EOS_AT_DOUBLE: a.as_double = v.get<double>(); break;
        case EOS_EAttributeType::EOS_AT_STRING: a.as_utf8 = v.get<std::string>(); break;
    }
    return a;
}

// The modification a call recorded (modification_json), read back from an op.
ModHolder modification_from_json(const std::string &account, const json &j)
{
    // Absent keys give empty lists, which matches modification_json leaving empty lists out.
    auto attributes = [&j](const char *key) {
        std::vector<Attribute> list;
        if (j.contains(key))
            for (const json &a : j.at(key))
                list.push_back(attribute_from_json(a));
        return list;
    };
    auto names = [&j](const char *key) {
        return j.contains(key) ? j.at(key).get<std::vector<std::string>>() : std::vector<std::string>{};
    };
    ModHolder m;
    m.lobby_id = j.at("LobbyId").get<std::string>();
    // The account is the op's sender, not a value from the json, so a modification is applied for
    // the account that sent it.
    m.account = account;
    m.adds = attributes("Attributes");
    m.removes = names("RemovedAttributes");
    m.member_adds = attributes("MemberAttributes");
    m.member_removes = names("RemovedMemberAttributes");
    if (j.contains("PermissionLevel")) {
        const int perm = j.at("PermissionLevel").get<int>();
        if (perm < 0 || perm > static_cast<int>(EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY))
            throw std::invalid_argument("PermissionLevel out of range");
        m.permission = static_cast<EOS_ELobbyPermissionLevel>(perm);
    }
    if (j.contains("MaxMembers"))
        m.max_members = j.at("MaxMembers").get<uint32_t>();
    if (j.contains("bInvitesAllowed"))
        m.invites_allowed = j.at("bInvitesAllowed").get<bool>();
    if (j.contains("BucketId"))
        m.bucket_id = j.at("BucketId").get<std::string>();
    if (j.contains("AllowedPlatformIds"))
        m.platforms = j.at("AllowedPlatformIds").get<std::vector<uint32_t>>();
    return m;
}

EOS_EResult update_lobby(const std::string &account, const json &args, uint64_t, json &)
{
    return apply_modification(modification_from_json(account, args));
}

EOS_EResult leave_lobby(const std::string &account, const json &args, uint64_t, json &)
{
    // at() throws on a missing LobbyId. Alone, args always have it, and in a shared world the
    // throw is turned into EOS_InvalidParameters.
    const std::string lobby_id = args.at("LobbyId").get<std::string>();
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr || !is_member(*l, account))
        return EOS_EResult::EOS_NotFound;
    // The leaver is the cause, so it is not told. Its completion reports the leave instead.
    member_goes(lobby_id, account, EOS_ELobbyMemberStatus::EOS_LMS_LEFT, account);
    log(kLobby, EOS_ELogLevel::EOS_LOG_Info, "Left lobby: " + lobby_id);
    return EOS_EResult::EOS_Success;
}

EOS_EResult destroy_lobby_as(const std::string &account, const json &args, uint64_t, json &)
{
    const std::string lobby_id = args.at("LobbyId").get<std::string>();
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr || !is_member(*l, account))
        return EOS_EResult::EOS_NotFound;
    // Only the owner may destroy. Other members get EOS_Lobby_NotOwner and the lobby stays.
    if (l->owner != account)
        return EOS_EResult::EOS_Lobby_NotOwner;
    close_lobby(lobby_id, account);
    log(kLobby, EOS_ELogLevel::EOS_LOG_Info, "Lobby destroyed: " + lobby_id);
    return EOS_EResult::EOS_Success;
}

EOS_EResult send_invite(const std::string &sender, const json &args, uint64_t seq, json &out)
{
    const std::string lobby_id = args.at("LobbyId").get<std::string>();
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr || !is_member(*l, sender))
        return EOS_EResult::EOS_NotFound;
    // A lobby created without bAllowInvites takes no invitations.
    if (!l->allow_invites)
        return EOS_EResult::EOS_Lobby_InviteFailed;
    // The target is looked up by its product user id text at delivery. The call only checked that
    // the handle is well formed.
    Account *target = account_by_product(args.at("TargetUserId").get<std::string>());
    if (target == nullptr)
        return EOS_EResult::EOS_InvalidUser;
    // The fields are filled as id, lobby, from and to. Each send makes a new invitation, even to
    // someone already invited.
    Invitation inv{seq ? numbered_id("invite", seq, invite_taken) : new_invite_id(), lobby_id, sender, target->name};
    world().invitations.push_back(inv);
    out["InviteId"] = inv.id;
    // The invite callback fires only when the invited account is played in this process.
    if (played_here(target->name))
        deliver_invite_received(inv);
    return EOS_EResult::EOS_Success;
}

EOS_EResult reject_invite(const std::string &account, const json &args, uint64_t, json &)
{
    const std::string invite_id = args.at("InviteId").get<std::string>();
    auto &inv = world().invitations;
    // Only the recipient can reject, and only the first match is removed. Another account's invite
    // id gives EOS_NotFound.
    for (auto it = inv.begin(); it != inv.end(); ++it)
        if (it->id == invite_id && it->to == account) {
            inv.erase(it);
            return EOS_EResult::EOS_Success;
        }
    return EOS_EResult::EOS_NotFound;
}

EOS_EResult join_lobby(const std::string &account, const json &args, uint64_t, json &)
{
    // FromSearch decides whether join_now holds the join to the permission level.
    return join_now(args.at("LobbyId").get<std::string>(), account, args.at("FromSearch").get<bool>());
}

EOS_EResult join_lobby_by_id(const std::string &account, const json &args, uint64_t, json &)
{
    const std::string lobby_id = args.at("LobbyId").get<std::string>();
    const Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr)
        return EOS_EResult::EOS_NotFound;
    // Joining by id is for lobbies created to allow it; their permission level is no bar.
    if (!l->allow_join_by_id && !is_member(*l, account))
        return EOS_EResult::EOS_Lobby_NotAllowed;
    return join_now(lobby_id, account, false);
}

// The checks of an owner's action on a member when it is delivered.
EOS_EResult owner_may(const std::string &owner, const json &args, Lobby **out, std::string *target)
{
    const std::string lobby_id = args.at("LobbyId").get<std::string>();
    *target = args.at("Target").get<std::string>();
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr || !is_member(*l, owner))
        return EOS_EResult::EOS_NotFound;
    if (l->owner != owner)
        return EOS_EResult::EOS_Lobby_NotOwner;
    // Acting on oneself or on a non-member is EOS_NotFound here.
    if (*target == owner || !is_member(*l, *target))
        return EOS_EResult::EOS_NotFound;
    *out = l;
    return EOS_EResult::EOS_Success;
}

EOS_EResult kick_member(const std::string &owner, const json &args, uint64_t, json &)
{
    Lobby *l = nullptr;
    std::string target;
    if (const EOS_EResult r = owner_may(owner, args, &l, &target); r != EOS_EResult::EOS_Success)
        return r;
    // The id is copied before member_goes, which looks the lobby up again by id and can change the
    // world's lobbies.
    const std::string lobby_id = l->id;
    member_goes(lobby_id, target, EOS_ELobbyMemberStatus::EOS_LMS_KICKED, owner);
    log(kLobby, EOS_ELogLevel::EOS_LOG_Info, "Member kicked from lobby " + lobby_id);
    return EOS_EResult::EOS_Success;
}

EOS_EResult promote_member(const std::string &owner, const json &args, uint64_t, json &)
{
    Lobby *l = nullptr;
    std::string target;
    if (const EOS_EResult r = owner_may(owner, args, &l, &target); r != EOS_EResult::EOS_Success)
        return r;
    // The old owner stays a member. The promoter is left out of the notice, while the promoted
    // member is told of its own promotion.
    l->owner = target;
    tell_status(l->id, target, EOS_ELobbyMemberStatus::EOS_LMS_PROMOTED, told_of(*l, owner));
    return EOS_EResult::EOS_Success;
}

EOS_EResult hard_mute_member(const std::string &owner, const json &args, uint64_t, json &)
{
    Lobby *l = nullptr;
    std::string target;
    if (const EOS_EResult r = owner_may(owner, args, &l, &target); r != EOS_EResult::EOS_Success)
        return r;
    // The owner checks still run first, so a bad request fails with its own code before the voice
    // result.
    return EOS_EResult::EOS_Lobby_VoiceNotEnabled;  // the simulator has no voice rooms
}

// In a shared world each request is an op of the same name, its options the effect's args.
const bool g_lobby_ops = [] {
    // Each field list names the keys its effect reads with at(). Changing the args a call builds
    // needs the matching list changed too.
    const std::pair<const char *, char> lobby{"LobbyId", 's'}, target{"Target", 's'};
    shared_effect("EOS_Lobby_CreateLobby", create_lobby,
                  {{"MaxLobbyMembers", 'u'},
                   {"PermissionLevel", 'i'},
                   {"bPresenceEnabled", 'b'},
                   {"bAllowInvites", 'b'},
                   {"bDisableHostMigration", 'b'},
                   {"BucketId", 's'},
                   {"bEnableJoinById", 'b'},
                   {"bRejoinAfterKickRequiresInvite", 'b'},
                   {"AllowedPlatformIds", 'a'},
                   lobby});
    // Only LobbyId is checked up front. The rest of a modification is read by
    // modification_from_json, and bad values there become EOS_InvalidParameters.
    shared_effect("EOS_Lobby_UpdateLobby", update_lobby, {lobby});
    shared_effect("EOS_Lobby_LeaveLobby", leave_lobby, {lobby});
    shared_effect("EOS_Lobby_DestroyLobby", destroy_lobby_as, {lobby});
    shared_effect("EOS_Lobby_SendInvite", send_invite, {lobby, {"TargetUserId", 's'}});
    shared_effect("EOS_Lobby_RejectInvite", reject_invite, {{"InviteId", 's'}});
    shared_effect("EOS_Lobby_JoinLobby", join_lobby, {lobby, {"FromSearch", 'b'}});
    shared_effect("EOS_Lobby_JoinLobbyById", join_lobby_by_id, {lobby});
    shared_effect("EOS_Lobby_KickMember", kick_member, {lobby, target});
    shared_effect("EOS_Lobby_PromoteMember", promote_member, {lobby, target});
    shared_effect("EOS_Lobby_HardMuteMember", hard_mute_member, {lobby, target});
    return true;
}();

}  // namespace

SIM_INTERFACE_GETTER(Lobby, EOS_HLobby)

// ---- create, modify, leave, destroy ---------------------------------------------------------

EOS_DECLARE_FUNC(void)
EOS_Lobby_CreateLobby(EOS_HLobby Handle, const EOS_Lobby_CreateLobbyOptions *Options, void *ClientData,
                      const EOS_Lobby_OnCreateLobbyCallback CompletionDelegate)
{
    Op op("EOS_Lobby_CreateLobby", Handle, "Lobby", ClientData);
    // Fields added after version 8 are read only when ApiVersion is 9 or more, so a version 8
    // struct is not read past its end.
    EOS_EResult pre = op.check_options(kLobby, Options, EOS_LOBBY_CREATELOBBY_API_LATEST, {8});
    std::string owner;
    json args;
    if (Options != nullptr) {
        const EOS_Lobby_CreateLobbyOptions &o = *Options;
        const bool v9 = o.ApiVersion >= 9;  // v8 ends after bRejoinAfterKickRequiresInvite
        json platforms = nullptr;
        std::vector<uint32_t> platform_ids;
        if (v9 && o.AllowedPlatformIds) {
            platforms = json::array();
            // At most 64 platform ids are copied, whatever the count says.
            for (uint32_t i = 0; i < o.AllowedPlatformIdsCount && i < 64; ++i) {
                platforms.push_back(o.AllowedPlatformIds[i]);
                platform_ids.push_back(o.AllowedPlatformIds[i]);
            }
        }
        // Fields that only exist from version 9 are logged as null for an older struct.
        op.options({{"ApiVersion", o.ApiVersion},
                    {"LocalUserId", id_json(o.LocalUserId)},
                    {"MaxLobbyMembers", o.MaxLobbyMembers},
                    {"PermissionLevel", static_cast<int32_t>(o.PermissionLevel)},
                    {"bPresenceEnabled", o.bPresenceEnabled},
                    {"bAllowInvites", o.bAllowInvites},
                    {"BucketId", str_json(o.BucketId)},
                    {"bDisableHostMigration", o.bDisableHostMigration},
                    {"bEnableRTCRoom", o.bEnableRTCRoom},
                    {"LocalRTCOptions", o.LocalRTCOptions != nullptr},
                    {"LobbyId", str_json(o.LobbyId)},
                    {"bEnableJoinById", o.bEnableJoinById},
                    {"bRejoinAfterKickRequiresInvite", o.bRejoinAfterKickRequiresInvite},
                    {"AllowedPlatformIds", platforms},
                    {"AllowedPlatformIdsCount", v9 ? json(o.AllowedPlatformIdsCount) : json(nullptr)},
                    {"bCrossplayOptOut", v9 ? json(o.bCrossplayOptOut) : json(nullptr)}});
        Account *a = nullptr;
        const int perm = static_cast<int>(o.PermissionLevel);
        // The empty branches keep the first failure. The checks run in order: options, user,
        // member count, permission level, then override id length.
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = connect_user(op, o.LocalUserId, &a, kLobby, "LocalUserId")) != EOS_EResult::EOS_Success) {
        } else if (o.MaxLobbyMembers < 1 || o.MaxLobbyMembers > EOS_LOBBY_MAX_LOBBY_MEMBERS) {
            pre = op.invalid(kLobby, "EOS_Lobby_CreateLobbyOptions.MaxLobbyMembers: must be 1.." +
                                         std::to_string(EOS_LOBBY_MAX_LOBBY_MEMBERS));
        } else if (perm < 0 || perm > static_cast<int>(EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY)) {
            pre = op.invalid(kLobby, "EOS_Lobby_CreateLobbyOptions.PermissionLevel");
        } else if (o.LobbyId && (std::strlen(o.LobbyId) < EOS_LOBBY_MIN_LOBBYIDOVERRIDE_LENGTH ||
                                 std::strlen(o.LobbyId) > EOS_LOBBY_MAX_LOBBYIDOVERRIDE_LENGTH)) {
            pre = op.invalid(kLobby, "EOS_Lobby_CreateLobbyOptions.LobbyId: length");
        } else {
            // args and owner are set only when every check passed. A failed call passes empty
            // ones, and the effect does not run.
            owner = a->name;
            // Flags are stored as true or false, and null strings as empty strings, which
            // create_lobby reads as "no bucket" and "no override".
            args = {{"MaxLobbyMembers", o.MaxLobbyMembers},
                    {"PermissionLevel", perm},
                    {"bPresenceEnabled", o.bPresenceEnabled != 0},
                    {"bAllowInvites", o.bAllowInvites != 0},
                    {"bDisableHostMigration", o.bDisableHostMigration != 0},
                    {"BucketId", o.BucketId ? o.BucketId : ""},
                    {"bEnableJoinById", o.bEnableJoinById != 0},
                    {"bRejoinAfterKickRequiresInvite", o.bRejoinAfterKickRequiresInvite != 0},
                    {"AllowedPlatformIds", platform_ids},
                    {"LobbyId", o.LobbyId ? o.LobbyId : ""}};
        }
    }
    request<EOS_Lobby_CreateLobbyCallbackInfo>(op, CompletionDelegate, pre, owner, create_lobby, args,
                                               [](EOS_Lobby_CreateLobbyCallbackInfo &info, Keep &k, const json &out) {
                                                   // The lobby id comes from the effect's out, so a
                                                   // failed create reports a null LobbyId.
                                                   info.LobbyId =
                                                       out.contains("LobbyId")
                                                           ? k.str("LobbyId", out["LobbyId"].get<std::string>())
                                                           : k.str("LobbyId", static_cast<const char *>(nullptr));
                                               });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_UpdateLobbyModification(EOS_HLobby Handle, const EOS_Lobby_UpdateLobbyModificationOptions *Options,
                                  EOS_HLobbyModification *OutLobbyModificationHandle)
{
    Op op("EOS_Lobby_UpdateLobbyModification", Handle, "Lobby");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"LobbyId", str_json(Options->LobbyId)}});
    // The out handle is cleared first, so every failure leaves the caller holding null.
    if (OutLobbyModificationHandle)
        *OutLobbyModificationHandle = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (OutLobbyModificationHandle == nullptr)
        return op.ret(op.invalid(kLobby, "OutLobbyModificationHandle: null"));
    if (const EOS_EResult bad = op.check_options(kLobby, Options, EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    Account *a = nullptr;
    EOS_EResult r = user_and_lobby(op, Options->LocalUserId, Options->LobbyId, &a);
    if (r != EOS_EResult::EOS_Success)
        return op.ret(r);
    Lobby *l = lobby_by_id(Options->LobbyId);
    // The caller must be a member now. apply_modification checks this again when the update is
    // delivered.
    if (l == nullptr || !is_member(*l, a->name))
        return op.ret(EOS_EResult::EOS_NotFound);
    // An injected result returns before a holder is made, so there is nothing for the caller to
    // release.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // The holder is freed by the deleter given to track_copy when the handle is released.
    auto *h = new ModHolder{};
    h->lobby_id = l->id;
    h->account = a->name;
    track_copy(kModification, op.platform(), h, h, [h]() { delete h; });
    *OutLobbyModificationHandle = reinterpret_cast<EOS_HLobbyModification>(h);
    return op.ret(EOS_EResult::EOS_Success);
}

// AddAttribute and AddMemberAttribute: one attribute into the lobby's or the member's list.
template <class Options>
static EOS_EResult add_attribute(Op &op, EOS_HLobbyModification Handle, const Options *o, int32_t latest, bool member)
{
    // d stays null when Options is null, so the logging above does not dereference it.
    const EOS_Lobby_AttributeData *d = o ? o->Attribute : nullptr;
    if (o)
        op.options({{"ApiVersion", o->ApiVersion},
                    {"Visibility", static_cast<int32_t>(o->Visibility)},
                    {"Attribute", attribute_data_json(d)}});
    // The handle is checked before the options, so a bad handle is reported even when the options
    // are bad too.
    ModHolder *h = modification(op, Handle);
    if (h == nullptr)
        return op.ret(op.invalid(kLobby, "Handle"));
    if (const EOS_EResult bad = op.check_options(kLobby, o, latest, {1}); bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    Attribute attr;
    if (const EOS_EResult bad = read_attribute(op, d, &attr, "Attribute"); bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    const int vis = static_cast<int>(o->Visibility);
    if (vis < 0 || vis > static_cast<int>(EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE))
        return op.ret(op.invalid(kLobby, "Visibility"));
    attr.visibility = o->Visibility;
    // These are copies, so a failing check below leaves the holder's pending changes unchanged.
    std::vector<Attribute> adds = member ? h->member_adds : h->adds;
    std::vector<std::string> removes = member ? h->member_removes : h->removes;
    set_attribute(adds, attr);
    erase_name(removes, attr.key);
    const Lobby *l = lobby_by_id(h->lobby_id);
    // The count is previewed against the lobby as it is now; when the lobby is gone the base is
    // empty. For example, a lobby already at the attribute limit fails here when a new key is
    // added, but passes when an existing key is replaced.
    std::vector<Attribute> base;
    if (l && !member) {
        base = l->attributes;
    } else if (l) {
        auto it = l->member_attributes.find(h->account);
        if (it != l->member_attributes.end())
            base = it->second;
    }
    if (merged(base, adds, removes).size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES)
        return op.ret(EOS_EResult::EOS_LimitExceeded);
    // An injected result comes after every check and before the holder is changed, so the handle
    // keeps its earlier changes.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    (member ? h->member_adds : h->adds) = std::move(adds);
    (member ? h->member_removes : h->removes) = std::move(removes);
    return op.ret(EOS_EResult::EOS_Success);
}

// RemoveAttribute and RemoveMemberAttribute.
template <class Options>
static EOS_EResult remove_attribute(Op &op, EOS_HLobbyModification Handle, const Options *o, int32_t latest,
                                    bool member)
{
    if (o)
        op.options({{"ApiVersion", o->ApiVersion}, {"Key", str_json(o->Key)}});
    ModHolder *h = modification(op, Handle);
    if (h == nullptr)
        return op.ret(op.invalid(kLobby, "Handle"));
    if (const EOS_EResult bad = op.check_options(kLobby, o, latest); bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // The key must be present and within the attribute length limit. Whether the key exists is not
    // checked, so removing an absent key succeeds.
    if (!present(o->Key) || std::strlen(o->Key) > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH)
        return op.ret(op.invalid(kLobby, "Key"));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // A pending add of the key is dropped, and the key is recorded as a single remove. Erasing
    // before pushing keeps the removes free of duplicates.
    erase_key(member ? h->member_adds : h->adds, o->Key);
    auto &removes = member ? h->member_removes : h->removes;
    erase_name(removes, o->Key);
    removes.push_back(o->Key);
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_AddAttribute(EOS_HLobbyModification Handle,
                                   const EOS_LobbyModification_AddAttributeOptions *Options)
{
    Op op("EOS_LobbyModification_AddAttribute");
    return add_attribute(op, Handle, Options, EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, false);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_RemoveAttribute(EOS_HLobbyModification Handle,
                                      const EOS_LobbyModification_RemoveAttributeOptions *Options)
{
    Op op("EOS_LobbyModification_RemoveAttribute");
    return remove_attribute(op, Handle, Options, EOS_LOBBYMODIFICATION_REMOVEATTRIBUTE_API_LATEST, false);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_AddMemberAttribute(EOS_HLobbyModification Handle,
                                         const EOS_LobbyModification_AddMemberAttributeOptions *Options)
{
    Op op("EOS_LobbyModification_AddMemberAttribute");
    return add_attribute(op, Handle, Options, EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, true);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_RemoveMemberAttribute(EOS_HLobbyModification Handle,
                                            const EOS_LobbyModification_RemoveMemberAttributeOptions *Options)
{
    Op op("EOS_LobbyModification_RemoveMemberAttribute");
    return remove_attribute(op, Handle, Options, EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST, true);
}

// The setters of one lobby setting: `set` checks the value (returning a failure's code) and
// stores it.
template <class Options, class Set>
static EOS_EResult set_setting(Op &op, EOS_HLobbyModification Handle, const Options *o, int32_t latest, json value,
                               Set set)
{
    // The value is logged only when there are options to log.
    if (o)
        op.options(std::move(value));
    ModHolder *h = modification(op, Handle);
    if (h == nullptr)
        return op.ret(op.invalid(kLobby, "Handle"));
    if (const EOS_EResult bad = op.check_options(kLobby, o, latest); bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // set works on a copy, so a refused value or an injected result leaves the holder as it was.
    ModHolder next = *h;
    if (const EOS_EResult bad = set(next); bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    *h = std::move(next);
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetPermissionLevel(EOS_HLobbyModification Handle,
                                         const EOS_LobbyModification_SetPermissionLevelOptions *Options)
{
    Op op("EOS_LobbyModification_SetPermissionLevel");
    return set_setting(op, Handle, Options, EOS_LOBBYMODIFICATION_SETPERMISSIONLEVEL_API_LATEST,
                       Options ? json({{"ApiVersion", Options->ApiVersion},
                                       {"PermissionLevel", static_cast<int32_t>(Options->PermissionLevel)}})
                               : json(nullptr),
                       [&](ModHolder &h) {
                           // set runs only after check_options succeeded, which is what lets it
                           // read Options without a null check.
                           const int p = static_cast<int>(Options->PermissionLevel);
                           if (p < 0 || p > static_cast<int>(EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY))
                               return op.invalid(kLobby, "PermissionLevel");
                           h.permission = Options->PermissionLevel;
                           return EOS_EResult::EOS_Success;
                       });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetMaxMembers(EOS_HLobbyModification Handle,
                                    const EOS_LobbyModification_SetMaxMembersOptions *Options)
{
    Op op("EOS_LobbyModification_SetMaxMembers");
    return set_setting(
        op, Handle, Options, EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST,
        Options ? json({{"ApiVersion", Options->ApiVersion}, {"MaxMembers", Options->MaxMembers}}) : json(nullptr),
        [&](ModHolder &h) {
            // Only the SDK's range is checked here. A value below the current membership is
            // refused when the update is applied.
            if (Options->MaxMembers < 1 || Options->MaxMembers > EOS_LOBBY_MAX_LOBBY_MEMBERS)
                return op.invalid(kLobby, "MaxMembers: must be 1.." + std::to_string(EOS_LOBBY_MAX_LOBBY_MEMBERS));
            h.max_members = Options->MaxMembers;
            return EOS_EResult::EOS_Success;
        });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetInvitesAllowed(EOS_HLobbyModification Handle,
                                        const EOS_LobbyModification_SetInvitesAllowedOptions *Options)
{
    Op op("EOS_LobbyModification_SetInvitesAllowed");
    return set_setting(op, Handle, Options, EOS_LOBBYMODIFICATION_SETINVITESALLOWED_API_LATEST,
                       Options
                           ? json({{"ApiVersion", Options->ApiVersion}, {"bInvitesAllowed", Options->bInvitesAllowed}})
                           : json(nullptr),
                       [&](ModHolder &h) {
                           // Any nonzero value means true. The presence requirement is checked
                           // only when the update is applied.
                           h.invites_allowed = Options->bInvitesAllowed != 0;
                           return EOS_EResult::EOS_Success;
                       });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetBucketId(EOS_HLobbyModification Handle,
                                  const EOS_LobbyModification_SetBucketIdOptions *Options)
{
    Op op("EOS_LobbyModification_SetBucketId");
    return set_setting(op, Handle, Options, EOS_LOBBYMODIFICATION_SETBUCKETID_API_LATEST,
                       Options ? json({{"ApiVersion", Options->ApiVersion}, {"BucketId", str_json(Options->BucketId)}})
                               : json(nullptr),
                       [&](ModHolder &h) {
                           if (!present(Options->BucketId))
                               return op.invalid(kLobby, "BucketId: empty");
                           h.bucket_id = std::string(Options->BucketId);
                           return EOS_EResult::EOS_Success;
                       });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetAllowedPlatformIds(EOS_HLobbyModification Handle,
                                            const EOS_LobbyModification_SetAllowedPlatformIdsOptions *Options)
{
    Op op("EOS_LobbyModification_SetAllowedPlatformIds");
    std::vector<uint32_t> ids;
    // The ids are copied before any check, up to 64. A count above 64 is refused below, so a
    // truncated list is not stored.
    if (Options && Options->AllowedPlatformIds)
        for (uint32_t i = 0; i < Options->AllowedPlatformIdsCount && i < 64; ++i)
            ids.push_back(Options->AllowedPlatformIds[i]);
    return set_setting(op, Handle, Options, EOS_LOBBYMODIFICATION_SETALLOWEDPLATFORMIDS_API_LATEST,
                       Options ? json({{"ApiVersion", Options->ApiVersion},
                                       {"AllowedPlatformIds", Options->AllowedPlatformIds ? json(ids) : json(nullptr)},
                                       {"AllowedPlatformIdsCount", Options->AllowedPlatformIdsCount}})
                               : json(nullptr),
                       [&](ModHolder &h) {
                           // A null array with a zero count stores an empty list. That still
                           // counts as an owner change.
                           if (Options->AllowedPlatformIds == nullptr && Options->AllowedPlatformIdsCount != 0)
                               return op.invalid(kLobby, "AllowedPlatformIds: null with a count");
                           if (Options->AllowedPlatformIdsCount > 64)
                               return op.invalid(kLobby, "AllowedPlatformIdsCount: too many");
                           h.platforms = ids;
                           return EOS_EResult::EOS_Success;
                       });
}

EOS_DECLARE_FUNC(void) EOS_LobbyModification_Release(EOS_HLobbyModification LobbyModificationHandle)
{
    Op op("EOS_LobbyModification_Release");
    // The holder is freed through the deleter that UpdateLobbyModification gave to track_copy.
    release_copy("EOS_LobbyModification_Release", kModification, LobbyModificationHandle);
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_UpdateLobby(EOS_HLobby Handle, const EOS_Lobby_UpdateLobbyOptions *Options, void *ClientData,
                      const EOS_Lobby_OnUpdateLobbyCallback CompletionDelegate)
{
    Op op("EOS_Lobby_UpdateLobby", Handle, "Lobby", ClientData);
    EOS_EResult pre = op.check_options(kLobby, Options, EOS_LOBBY_UPDATELOBBY_API_LATEST);
    ModHolder mod;
    if (Options != nullptr) {
        // The handle is logged as the changes it holds, or as "<invalid handle>" when it does not
        // resolve.
        json o = {{"ApiVersion", Options->ApiVersion}, {"LobbyModificationHandle", nullptr}};
        ModHolder *h = nullptr;
        // The handle is resolved only when op.ok() holds. Otherwise it is treated like an unknown
        // handle.
        if (Options->LobbyModificationHandle && op.ok())
            h = static_cast<ModHolder *>(
                lookup_handle("EOS_Lobby_UpdateLobby", kModification, Options->LobbyModificationHandle));
        if (h)
            o["LobbyModificationHandle"] = modification_json(*h);
        else if (Options->LobbyModificationHandle)
            o["LobbyModificationHandle"] = "<invalid handle>";
        op.options(o);
        if (pre != EOS_EResult::EOS_Success) {
        } else if (h == nullptr) {
            pre = op.invalid(kLobby, "EOS_Lobby_UpdateLobbyOptions.LobbyModificationHandle");
        } else {
            mod = *h;  // the caller may release the modification right after this call
        }
    }
    // On failure mod is empty, so the record's LobbyId is null and the effect does not run.
    const std::string lobby_id = mod.lobby_id;
    // The changes travel as modification_json and are read back by update_lobby. The alone and
    // shared paths therefore apply the same data.
    request<EOS_Lobby_UpdateLobbyCallbackInfo>(
        op, CompletionDelegate, pre, mod.account, update_lobby, modification_json(mod),
        [lobby_id](EOS_Lobby_UpdateLobbyCallbackInfo &info, Keep &k, const json &) {
            info.LobbyId =
                lobby_id.empty() ? k.str("LobbyId", static_cast<const char *>(nullptr)) : k.str("LobbyId", lobby_id);
        });
}

// Leave and destroy share their options and their callback shape.
template <class Options, class Info, class Callback>
static void leave_or_destroy(Op &op, const Options *o, int32_t latest, Callback cb, bool destroy)
{
    EOS_EResult pre = EOS_EResult::EOS_Success;
    std::string lobby_id, account;
    bool have_id = false;
    // Null options are reported here rather than by check_options, so the callback still fires
    // with that failure.
    if (o == nullptr) {
        pre = op.invalid(kLobby, "options: null");
    } else {
        op.options({{"ApiVersion", o->ApiVersion},
                    {"LocalUserId", id_json(o->LocalUserId)},
                    {"LobbyId", str_json(o->LobbyId)}});
        // have_id tells a null LobbyId, reported as null in the record, from an empty one,
        // reported as an empty string.
        have_id = o->LobbyId != nullptr;
        lobby_id = have_id ? o->LobbyId : "";
        Account *a = nullptr;
        if (!version_ok(o->ApiVersion, latest))
            pre = op.invalid(kLobby, "ApiVersion", EOS_EResult::EOS_IncompatibleVersion);
        else if ((pre = user_and_lobby(op, o->LocalUserId, o->LobbyId, &a)) == EOS_EResult::EOS_Success)
            account = a->name;
    }
    // The args hold only the lobby id. The account is passed separately and comes from the caller.
    request<Info>(op, cb, pre, account, destroy ? destroy_lobby_as : leave_lobby, {{"LobbyId", lobby_id}},
                  [lobby_id, have_id](Info &info, Keep &k, const json &) {
                      info.LobbyId =
                          have_id ? k.str("LobbyId", lobby_id) : k.str("LobbyId", static_cast<const char *>(nullptr));
                  });
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_LeaveLobby(EOS_HLobby Handle, const EOS_Lobby_LeaveLobbyOptions *Options, void *ClientData,
                     const EOS_Lobby_OnLeaveLobbyCallback CompletionDelegate)
{
    Op op("EOS_Lobby_LeaveLobby", Handle, "Lobby", ClientData);
    leave_or_destroy<EOS_Lobby_LeaveLobbyOptions, EOS_Lobby_LeaveLobbyCallbackInfo>(
        op, Options, EOS_LOBBY_LEAVELOBBY_API_LATEST, CompletionDelegate, false);
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_DestroyLobby(EOS_HLobby Handle, const EOS_Lobby_DestroyLobbyOptions *Options, void *ClientData,
                       const EOS_Lobby_OnDestroyLobbyCallback CompletionDelegate)
{
    Op op("EOS_Lobby_DestroyLobby", Handle, "Lobby", ClientData);
    leave_or_destroy<EOS_Lobby_DestroyLobbyOptions, EOS_Lobby_DestroyLobbyCallbackInfo>(
        op, Options, EOS_LOBBY_DESTROYLOBBY_API_LATEST, CompletionDelegate, true);
}

// ---- invitations ----------------------------------------------------------------------------

EOS_DECLARE_FUNC(void)
EOS_Lobby_SendInvite(EOS_HLobby Handle, const EOS_Lobby_SendInviteOptions *Options, void *ClientData,
                     const EOS_Lobby_OnSendInviteCallback CompletionDelegate)
{
    Op op("EOS_Lobby_SendInvite", Handle, "Lobby", ClientData);
    EOS_EResult pre = op.check_options(kLobby, Options, EOS_LOBBY_SENDINVITE_API_LATEST);
    std::string lobby_id, sender, target_text;
    bool have_id = false;
    if (Options != nullptr) {
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LobbyId", str_json(Options->LobbyId)},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"TargetUserId", id_json(Options->TargetUserId)}});
        have_id = Options->LobbyId != nullptr;
        lobby_id = have_id ? Options->LobbyId : "";
        Account *a = nullptr;
        // Only the handle's form is checked at the call, and its text is sent as the argument.
        // Whether the user exists is decided at delivery.
        const IdState ts = product_text(Options->TargetUserId, &target_text);
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = user_and_lobby(op, Options->LocalUserId, Options->LobbyId, &a)) != EOS_EResult::EOS_Success) {
        } else if (ts == IdState::Null) {
            pre = op.invalid(kLobby, "TargetUserId: null");
        } else if (ts == IdState::Garbage) {
            fault("EOS_Lobby_SendInvite: TargetUserId is not an id handle");
            pre = op.invalid(kLobby, "TargetUserId: invalid handle");
        } else {
            sender = a->name;
        }
    }
    request<EOS_Lobby_SendInviteCallbackInfo>(
        op, CompletionDelegate, pre, sender, send_invite, {{"LobbyId", lobby_id}, {"TargetUserId", target_text}},
        [lobby_id, have_id](EOS_Lobby_SendInviteCallbackInfo &info, Keep &k, const json &out) {
            info.LobbyId = have_id ? k.str("LobbyId", lobby_id) : k.str("LobbyId", static_cast<const char *>(nullptr));
            // The invite id made at delivery is added to the completion's output when the effect
            // produced one.
            if (out.contains("InviteId"))
                k.out["InviteId"] = out["InviteId"];
        });
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_RejectInvite(EOS_HLobby Handle, const EOS_Lobby_RejectInviteOptions *Options, void *ClientData,
                       const EOS_Lobby_OnRejectInviteCallback CompletionDelegate)
{
    Op op("EOS_Lobby_RejectInvite", Handle, "Lobby", ClientData);
    EOS_EResult pre = op.check_options(kLobby, Options, EOS_LOBBY_REJECTINVITE_API_LATEST);
    std::string invite_id, account;
    bool have_id = false;
    if (Options != nullptr) {
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"InviteId", str_json(Options->InviteId)},
                    {"LocalUserId", id_json(Options->LocalUserId)}});
        have_id = Options->InviteId != nullptr;
        invite_id = have_id ? Options->InviteId : "";
        Account *a = nullptr;
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = connect_user(op, Options->LocalUserId, &a, kLobby, "LocalUserId")) !=
                   EOS_EResult::EOS_Success) {
        } else if (!present(Options->InviteId))
            pre = op.invalid(kLobby, "InviteId: empty");
        else
            account = a->name;
    }
    request<EOS_Lobby_RejectInviteCallbackInfo>(
        op, CompletionDelegate, pre, account, reject_invite, {{"InviteId", invite_id}},
        [invite_id, have_id](EOS_Lobby_RejectInviteCallbackInfo &info, Keep &k, const json &) {
            info.InviteId =
                have_id ? k.str("InviteId", invite_id) : k.str("InviteId", static_cast<const char *>(nullptr));
        });
}

// ---- joining --------------------------------------------------------------------------------

EOS_DECLARE_FUNC(void)
EOS_Lobby_JoinLobby(EOS_HLobby Handle, const EOS_Lobby_JoinLobbyOptions *Options, void *ClientData,
                    const EOS_Lobby_OnJoinLobbyCallback CompletionDelegate)
{
    Op op("EOS_Lobby_JoinLobby", Handle, "Lobby", ClientData);
    EOS_EResult pre = op.check_options(kLobby, Options, EOS_LOBBY_JOINLOBBY_API_LATEST, {3});
    std::string lobby_id, account;
    bool from_search = false;
    if (Options != nullptr) {
        // bCrossplayOptOut is read only from version 4 structs, which have the field.
        const bool v4 = Options->ApiVersion >= 4;  // v3 ends at LocalRTCOptions
        json o = {{"ApiVersion", Options->ApiVersion},
                  {"LobbyDetailsHandle", nullptr},
                  {"LocalUserId", id_json(Options->LocalUserId)},
                  {"bPresenceEnabled", Options->bPresenceEnabled},
                  {"LocalRTCOptions", Options->LocalRTCOptions != nullptr},
                  {"bCrossplayOptOut", v4 ? json(Options->bCrossplayOptOut) : json(nullptr)}};
        std::string details_lobby;
        DetailsSource source = DetailsSource::Member;
        // The details handle gives the lobby id and where the handle came from. An unresolvable
        // handle fails the call.
        const bool have_details =
            Options->LobbyDetailsHandle && op.ok() &&
            lobby_details_of("EOS_Lobby_JoinLobby", Options->LobbyDetailsHandle, &details_lobby, &source);
        if (have_details)
            o["LobbyDetailsHandle"] = details_lobby;
        else if (Options->LobbyDetailsHandle)
            o["LobbyDetailsHandle"] = "<invalid handle>";
        op.options(o);
        Account *a = nullptr;
        if (pre != EOS_EResult::EOS_Success) {
        } else if (!have_details) {
            pre = op.invalid(kLobby, "EOS_Lobby_JoinLobbyOptions.LobbyDetailsHandle");
        } else if ((pre = connect_user(op, Options->LocalUserId, &a, kLobby, "LocalUserId")) ==
                   EOS_EResult::EOS_Success) {
            // What the join needs is taken now: the details handle may be released right after.
            lobby_id = details_lobby;
            account = a->name;
            // Only a handle that came from search holds the join to the permission level.
            from_search = source == DetailsSource::Search;
        }
    }
    request<EOS_Lobby_JoinLobbyCallbackInfo>(
        op, CompletionDelegate, pre, account, join_lobby, {{"LobbyId", lobby_id}, {"FromSearch", from_search}},
        [lobby_id](EOS_Lobby_JoinLobbyCallbackInfo &info, Keep &k, const json &) {
            info.LobbyId =
                lobby_id.empty() ? k.str("LobbyId", static_cast<const char *>(nullptr)) : k.str("LobbyId", lobby_id);
        });
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_JoinLobbyById(EOS_HLobby Handle, const EOS_Lobby_JoinLobbyByIdOptions *Options, void *ClientData,
                        const EOS_Lobby_OnJoinLobbyByIdCallback CompletionDelegate)
{
    Op op("EOS_Lobby_JoinLobbyById", Handle, "Lobby", ClientData);
    EOS_EResult pre = EOS_EResult::EOS_Success;
    std::string lobby_id, account;
    bool have_id = false;
    if (Options == nullptr) {
        pre = op.invalid(kLobby, "EOS_Lobby_JoinLobbyByIdOptions: null");
    } else {
        const bool v2 = Options->ApiVersion >= 2;  // v1 ends at LocalRTCOptions
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LobbyId", str_json(Options->LobbyId)},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"bPresenceEnabled", Options->bPresenceEnabled},
                    {"LocalRTCOptions", Options->LocalRTCOptions != nullptr},
                    {"bCrossplayOptOut", v2 ? json(Options->bCrossplayOptOut) : json(nullptr)}});
        have_id = Options->LobbyId != nullptr;
        lobby_id = have_id ? Options->LobbyId : "";
        Account *a = nullptr;
        // Version 1 structs are accepted besides the latest.
        if (!version_ok(Options->ApiVersion, EOS_LOBBY_JOINLOBBYBYID_API_LATEST, {1}))
            pre = op.invalid(kLobby, "EOS_Lobby_JoinLobbyByIdOptions.ApiVersion", EOS_EResult::EOS_IncompatibleVersion);
        else if ((pre = user_and_lobby(op, Options->LocalUserId, Options->LobbyId, &a)) == EOS_EResult::EOS_Success)
            account = a->name;
    }
    request<EOS_Lobby_JoinLobbyByIdCallbackInfo>(
        op, CompletionDelegate, pre, account, join_lobby_by_id, {{"LobbyId", lobby_id}},
        [lobby_id, have_id](EOS_Lobby_JoinLobbyByIdCallbackInfo &info, Keep &k, const json &) {
            info.LobbyId = have_id ? k.str("LobbyId", lobby_id) : k.str("LobbyId", static_cast<const char *>(nullptr));
        });
}

// ---- kick, promote, mute --------------------------------------------------------------------

// The options every owner's action on a member shares: {LobbyId, LocalUserId, TargetUserId}.
struct MemberAction {
    // lobby_id, owner and target stay empty when the checks fail, and the effect does not run.
    std::string lobby_id, owner, target;
    bool have_id = false;
};

template <class Options>
static EOS_EResult member_action(Op &op, const Options *o, int32_t latest, const char *record, MemberAction *act,
                                 json extra = json::object())
{
    // Null options are reported here, and the callback still fires with that failure.
    if (o == nullptr)
        return op.invalid(kLobby, std::string(record) + ": null");
    json j = {{"ApiVersion", o->ApiVersion},
              {"LobbyId", str_json(o->LobbyId)},
              {"LocalUserId", id_json(o->LocalUserId)},
              {"TargetUserId", id_json(o->TargetUserId)}};
    // Extra fields, such as bHardMute, are merged into the logged options only. They are not sent
    // to the effect.
    j.update(extra);
    op.options(j);
    act->have_id = o->LobbyId != nullptr;
    act->lobby_id = act->have_id ? o->LobbyId : "";
    if (!version_ok(o->ApiVersion, latest))
        return op.invalid(kLobby, std::string(record) + ".ApiVersion", EOS_EResult::EOS_IncompatibleVersion);
    Account *a = nullptr;
    if (const EOS_EResult r = user_and_lobby(op, o->LocalUserId, o->LobbyId, &a); r != EOS_EResult::EOS_Success)
        return r;
    if (const EOS_EResult r = target_user(op, o->TargetUserId, &act->target); r != EOS_EResult::EOS_Success)
        return r;
    // Acting on oneself is refused at the call. owner_may refuses it again at delivery.
    if (act->target == a->name)
        return op.invalid(kLobby, "TargetUserId: the local user");
    act->owner = a->name;
    return EOS_EResult::EOS_Success;
}

template <class Info> static std::function<void(Info &, Keep &)> lobby_id_filler(const MemberAction &act)
{
    // Copies are captured so the filler does not refer to the MemberAction, which ends with
    // owner_acts.
    const std::string id = act.lobby_id;
    const bool have = act.have_id;
    return [id, have](Info &info, Keep &k) {
        info.LobbyId = have ? k.str("LobbyId", id) : k.str("LobbyId", static_cast<const char *>(nullptr));
    };
}

// Kick, promote and mute: the owner's action on a member, checked at the call and then by
// `effect` when it is delivered; `more` fills the record's other fields.
template <class Info, class Options, class Callback>
static void owner_acts(Op &op, const Options *options, int32_t latest, const char *record, Callback delegate,
                       Effect effect, json extra = json::object(), std::function<void(Info &, Keep &)> more = {})
{
    MemberAction act;
    const EOS_EResult pre = member_action(op, options, latest, record, &act, extra);
    auto fill = lobby_id_filler<Info>(act);
    // The effect receives the target as an account name, not as a handle.
    request<Info>(op, delegate, pre, act.owner, effect, {{"LobbyId", act.lobby_id}, {"Target", act.target}},
                  [fill, more](Info &info, Keep &k, const json &) {
                      fill(info, k);
                      if (more)
                          more(info, k);
                  });
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_KickMember(EOS_HLobby Handle, const EOS_Lobby_KickMemberOptions *Options, void *ClientData,
                     const EOS_Lobby_OnKickMemberCallback CompletionDelegate)
{
    Op op("EOS_Lobby_KickMember", Handle, "Lobby", ClientData);
    owner_acts<EOS_Lobby_KickMemberCallbackInfo>(op, Options, EOS_LOBBY_KICKMEMBER_API_LATEST,
                                                 "EOS_Lobby_KickMemberOptions", CompletionDelegate, kick_member);
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_PromoteMember(EOS_HLobby Handle, const EOS_Lobby_PromoteMemberOptions *Options, void *ClientData,
                        const EOS_Lobby_OnPromoteMemberCallback CompletionDelegate)
{
    Op op("EOS_Lobby_PromoteMember", Handle, "Lobby", ClientData);
    owner_acts<EOS_Lobby_PromoteMemberCallbackInfo>(op, Options, EOS_LOBBY_PROMOTEMEMBER_API_LATEST,
                                                    "EOS_Lobby_PromoteMemberOptions", CompletionDelegate,
                                                    promote_member);
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_HardMuteMember(EOS_HLobby Handle, const EOS_Lobby_HardMuteMemberOptions *Options, void *ClientData,
                         const EOS_Lobby_OnHardMuteMemberCallback CompletionDelegate)
{
    Op op("EOS_Lobby_HardMuteMember", Handle, "Lobby", ClientData);
    // The raw target handle is kept for the record, which reports it even when the call fails.
    const EOS_ProductUserId target = Options ? Options->TargetUserId : nullptr;
    owner_acts<EOS_Lobby_HardMuteMemberCallbackInfo>(
        op, Options, EOS_LOBBY_HARDMUTEMEMBER_API_LATEST, "EOS_Lobby_HardMuteMemberOptions", CompletionDelegate,
        hard_mute_member, Options ? json({{"bHardMute", Options->bHardMute}}) : json::object(),
        [target](EOS_Lobby_HardMuteMemberCallbackInfo &info, Keep &k) {
            info.TargetUserId = k.id("TargetUserId", target);
        });
}

// ---- notifications --------------------------------------------------------------------------

// AddNotify<Kind> / RemoveNotify<Kind> for each lobby notification kind.
#define EOS_SIM_LOBBY_NOTIFY(Kind, Upper)                                                                              \
    EOS_DECLARE_FUNC(EOS_NotificationId)                                                                               \
    EOS_Lobby_AddNotify##Kind(EOS_HLobby Handle, const EOS_Lobby_AddNotify##Kind##Options *Options, void *ClientData,  \
                              const EOS_Lobby_On##Kind##Callback NotificationFn)                                       \
    {                                                                                                                  \
        Op op("EOS_Lobby_AddNotify" #Kind, Handle, "Lobby", ClientData);                                               \
        return add_notify(op, kLobby, Options, EOS_LOBBY_ADDNOTIFY##Upper##_API_LATEST, #Kind,                         \
                          reinterpret_cast<void *>(NotificationFn));                                                   \
    }                                                                                                                  \
    EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotify##Kind(EOS_HLobby Handle, EOS_NotificationId InId)                    \
    {                                                                                                                  \
        Op op("EOS_Lobby_RemoveNotify" #Kind, Handle, "Lobby");                                                        \
        remove_subscription(op, #Kind, InId);                                                                          \
    }

// Each line defines the AddNotify and RemoveNotify pair for one kind. The second argument names
// that kind's API version constant.
EOS_SIM_LOBBY_NOTIFY(LobbyInviteReceived, LOBBYINVITERECEIVED)
EOS_SIM_LOBBY_NOTIFY(LobbyInviteAccepted, LOBBYINVITEACCEPTED)
EOS_SIM_LOBBY_NOTIFY(JoinLobbyAccepted, JOINLOBBYACCEPTED)
EOS_SIM_LOBBY_NOTIFY(LobbyUpdateReceived, LOBBYUPDATERECEIVED)
EOS_SIM_LOBBY_NOTIFY(LobbyMemberUpdateReceived, LOBBYMEMBERUPDATERECEIVED)
EOS_SIM_LOBBY_NOTIFY(LobbyMemberStatusReceived, LOBBYMEMBERSTATUSRECEIVED)
EOS_SIM_LOBBY_NOTIFY(LeaveLobbyRequested, LEAVELOBBYREQUESTED)
EOS_SIM_LOBBY_NOTIFY(SendLobbyNativeInviteRequested, SENDLOBBYNATIVEINVITEREQUESTED)
EOS_SIM_LOBBY_NOTIFY(LobbyInviteRejected, LOBBYINVITEREJECTED)
EOS_SIM_LOBBY_NOTIFY(RTCRoomConnectionChanged, RTCROOMCONNECTIONCHANGED)

#undef EOS_SIM_LOBBY_NOTIFY

// ---- controls: other players and the overlay ------------------------------------------------

namespace eos_sim {

std::string remote_create_lobby(const std::string &owner, const std::vector<Attribute> &attributes,
                                uint32_t max_members)
{
    // An unknown owner gets an empty id, and no lobby is made.
    if (account_by_name(owner) == nullptr)
        return {};
    // Made directly in the world without the per-account limit or the override checks. Settings
    // not set here keep Lobby's defaults, and no notices are sent.
    Lobby l;
    l.id = new_lobby_id();
    l.owner = owner;
    l.members = {owner};
    l.max_members = max_members;
    // Duplicate keys collapse, and the later attribute wins.
    for (auto &a : attributes)
        set_attribute(l.attributes, a);
    world().lobbies.push_back(l);
    return l.id;
}

std::string remote_invite(const std::string &from, const std::string &lobby_id, const std::string &to)
{
    // An empty `to` invites the local account.
    const std::string target = to.empty() ? world().local_account : to;
    Lobby *l = lobby_by_id(lobby_id);
    // This path does not check whether the lobby allows invites.
    if (l == nullptr || !is_member(*l, from) || account_by_name(target) == nullptr)
        return {};
    Invitation inv{new_invite_id(), lobby_id, from, target};
    world().invitations.push_back(inv);
    if (played_here(target))
        deliver_invite_received(inv);
    return inv.id;
}

bool remote_join(const std::string &account, const std::string &lobby_id)
{
    Lobby *l = lobby_by_id(lobby_id);
    if (l == nullptr || account_by_name(account) == nullptr)
        return false;
    // Already being a member counts as success and sends no notice.
    if (is_member(*l, account))
        return true;
    // Only capacity is checked. Permission level, kick marks and the per-account limit do not
    // apply to this join.
    if (l->members.size() >= l->max_members)
        return false;
    member_joins(*l, account);
    return true;
}

bool remote_accept_invite(const std::string &account, const std::string &invite_id)
{
    Invitation *inv = invitation_by_id(invite_id);
    // Only the invitation's recipient can accept it. The invitation stays in the world afterwards.
    if (inv == nullptr || inv->to != account)
        return false;
    return remote_join(account, inv->lobby_id);
}

static bool member_of(const std::string &account, const std::string &lobby_id)
{
    const Lobby *l = lobby_by_id(lobby_id);
    return l != nullptr && is_member(*l, account);
}

static bool owner_of(const std::string &account, const std::string &lobby_id)
{
    const Lobby *l = lobby_by_id(lobby_id);
    return l != nullptr && l->owner == account;
}

// What another member does to leave: `status` is how the others hear of it.
static bool remote_goes(const std::string &account, const std::string &lobby_id, EOS_ELobbyMemberStatus status)
{
    if (!member_of(account, lobby_id))
        return false;
    // The account is its own cause, so the other members are told and the leaver is not.
    member_goes(lobby_id, account, status, account);
    return true;
}

bool remote_leave(const std::string &account, const std::string &lobby_id)
{
    return remote_goes(account, lobby_id, EOS_ELobbyMemberStatus::EOS_LMS_LEFT);
}

bool remote_disconnect(const std::string &account, const std::string &lobby_id)
{
    return remote_goes(account, lobby_id, EOS_ELobbyMemberStatus::EOS_LMS_DISCONNECTED);
}

// Another member's modification of `lobby_id`, filled by `fill`, applied at once as an update
// would apply it (the owner's changes need `account` to own the lobby).
static bool remote_modify(const std::string &account, const std::string &lobby_id,
                          const std::function<void(ModHolder &)> &fill)
{
    ModHolder mod;
    mod.lobby_id = lobby_id;
    mod.account = account;
    fill(mod);
    // The ownership check is made here, so a refusal returns false before apply_modification runs
    // its own checks.
    if (mod.owner_changes() ? !owner_of(account, lobby_id) : !member_of(account, lobby_id))
        return false;
    return apply_modification(mod) == EOS_EResult::EOS_Success;
}

bool remote_set_attribute(const std::string &owner, const std::string &lobby_id, const Attribute &attribute)
{
    // An empty key is refused before any change.
    return !attribute.key.empty() && remote_modify(owner, lobby_id, [&](ModHolder &m) { m.adds = {attribute}; });
}

bool remote_remove_attribute(const std::string &owner, const std::string &lobby_id, const std::string &key)
{
    return remote_modify(owner, lobby_id, [&](ModHolder &m) { m.removes = {key}; });
}

bool remote_set_member_attribute(const std::string &account, const std::string &lobby_id, const Attribute &attribute)
{
    return !attribute.key.empty() &&
           remote_modify(account, lobby_id, [&](ModHolder &m) { m.member_adds = {attribute}; });
}

// An owner's action on another member: false unless `owner` owns the lobby and `target` is a
// member other than the owner.
static bool remote_owner_action(const std::string &owner, const std::string &lobby_id, const std::string &target)
{
    // The target must be a current member other than the owner.
    return owner_of(owner, lobby_id) && owner != target && member_of(target, lobby_id);
}

bool remote_kick(const std::string &owner, const std::string &lobby_id, const std::string &target)
{
    if (!remote_owner_action(owner, lobby_id, target))
        return false;
    member_goes(lobby_id, target, EOS_ELobbyMemberStatus::EOS_LMS_KICKED, owner);
    return true;
}

bool remote_promote(const std::string &owner, const std::string &lobby_id, const std::string &target)
{
    if (!remote_owner_action(owner, lobby_id, target))
        return false;
    Lobby *l = lobby_by_id(lobby_id);
    // The promoter is left out of the notice, and the old owner stays a member.
    l->owner = target;
    tell_status(lobby_id, target, EOS_ELobbyMemberStatus::EOS_LMS_PROMOTED, told_of(*l, owner));
    return true;
}

bool remote_close(const std::string &owner, const std::string &lobby_id)
{
    if (!owner_of(owner, lobby_id))
        return false;
    // The owner is the closer, so every other member is told CLOSED.
    close_lobby(lobby_id, owner);
    return true;
}

void raise_invite_received(const std::string &invite_id)
{
    // A known invitation is delivered again on request, and an unknown id is ignored. Unlike a
    // sent invite, this does not check where the recipient is played.
    if (Invitation *inv = invitation_by_id(invite_id))
        deliver_invite_received(*inv);
}

void raise_invite_accepted(const std::string &invite_id)
{
    Invitation *inv = invitation_by_id(invite_id);
    if (inv == nullptr)
        return;
    // The invitation is copied so the lambda does not refer to the world's list.
    const Invitation copy = *inv;
    notify("LobbyInviteAccepted", [copy](const Sub &s) {
        EOS_Lobby_LobbyInviteAcceptedCallbackInfo info{};
        info.ClientData = s.client_data;
        info.InviteId = copy.id.c_str();
        info.LocalUserId = puid_handle(copy.to);
        info.TargetUserId = puid_handle(copy.from);
        info.LobbyId = copy.lobby_id.c_str();
        ClientCall client;
        reinterpret_cast<EOS_Lobby_OnLobbyInviteAcceptedCallback>(s.fn)(&info);
    });
}

uint64_t raise_join_lobby_accepted(const std::string &lobby_id)
{
    auto &s = sessions();
    // Event ids count up from the session's next value. The map keeps the lobby for each event so
    // it can be looked up later.
    const uint64_t event = s.next_ui_event++;
    s.ui_events[event] = lobby_id;
    const std::string local = world().local_account;
    notify("JoinLobbyAccepted", [event, local](const Sub &sub) {
        EOS_Lobby_JoinLobbyAcceptedCallbackInfo info{};
        info.ClientData = sub.client_data;
        info.LocalUserId = puid_handle(local);
        info.UiEventId = event;
        ClientCall client;
        reinterpret_cast<EOS_Lobby_OnJoinLobbyAcceptedCallback>(sub.fn)(&info);
    });
    return event;
}

bool raise_leave_lobby_requested(const std::string &lobby_id)
{
    const std::string local = world().local_account;
    // Only a lobby the local account is in can raise the request, and false means nothing was
    // raised.
    if (!member_of(local, lobby_id))
        return false;
    notify("LeaveLobbyRequested", [local, lobby_id](const Sub &sub) {
        EOS_Lobby_LeaveLobbyRequestedCallbackInfo info{};
        info.ClientData = sub.client_data;
        info.LocalUserId = puid_handle(local);
        info.LobbyId = lobby_id.c_str();
        ClientCall client;
        reinterpret_cast<EOS_Lobby_OnLeaveLobbyRequestedCallback>(sub.fn)(&info);
    });
    return true;
}

std::vector<LobbyNotice> lobby_notices()
{
    const auto &kept = sessions().lobby_notices;
    // A snapshot copy, oldest first. Later notices do not change it.
    return {kept.begin(), kept.end()};
}

void clear_lobby_notices() { sessions().lobby_notices.clear(); }

}  // namespace eos_sim
