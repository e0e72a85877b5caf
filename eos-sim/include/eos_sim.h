/*
 * Control API of the EOS SDK simulator (libEOSSDK-Linux-Shipping.so built from eos-sim/).
 *
 * Not part of the real SDK: tests, the demo and the benchmarks use it to build the online
 * world the simulated services answer from, to steer completions and failures, and to read
 * back what the game's code asked of the SDK. Everything here is meant to be called from the
 * thread that calls the EOS_* functions; nothing runs behind the caller's back (completions and
 * notifications only run inside EOS_Platform_Tick).
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eos_sdk.h"
#include "eos_logging.h"
#include "eos_auth.h"
#include "eos_connect.h"
#include "eos_userinfo.h"
#include "eos_lobby.h"
#include "eos_friends.h"
#include "eos_presence.h"
#include "eos_ui.h"
#include "eos_achievements.h"
#include "eos_ecom.h"
#include "eos_p2p.h"

namespace eos_sim {

// ---------------------------------------------------------------------------------------------
// World model: plain data, filled by tests, by the built-in default world or by a world file.
// Accounts are referred to everywhere by their `name`.
// ---------------------------------------------------------------------------------------------

// Special presence product id: stands for the ProductId the platform was created with.
inline constexpr const char *kThisProduct = "@product";

struct FriendEntry {
    std::string account;   // name of the befriended account
    bool invalid = false;  // the SDK hands back an invalid (null) id for this entry
};

struct Presence {
    EOS_Presence_EStatus status = EOS_Presence_EStatus::EOS_PS_Online;
    std::optional<std::string> product_id;  // product being played (kThisProduct allowed), none = not playing
};

struct Achievement {
    std::string id;
    int64_t unlock_time = -1;  // seconds since the epoch; -1 while locked
};

struct Account {
    std::string name;                                       // key used by controls and Developer logins
    std::string epic_id;                                    // 32 lowercase hex digits; empty = derived from name
    std::optional<std::string> display_name;                // UTF-8; none = the SDK reports a null DisplayName
    std::string product_user_id;                            // 32 lowercase hex digits; empty = derived from name
    bool has_connect_user = true;                           // false: Connect login asks for EOS_Connect_CreateUser
    std::string credential;                                 // Developer login Token naming this account; empty = name
    std::vector<FriendEntry> friends;                       // in the order the SDK lists them
    std::optional<Presence> presence;                       // none = no presence known
    std::vector<Achievement> achievements;                  // in the order the SDK lists them
    std::map<std::string, EOS_EOwnershipStatus> ownership;  // catalogue item id -> status (absent = not owned)
    // The local player's invitations to this account are accepted (the account joins) this many
    // ticks after they are sent; none = only when a script event accepts them.
    std::optional<int> accepts_invites_after;
    std::vector<std::string> exchange_codes;  // exchange codes that sign this account in, each one once
    bool stored_login = false;                // a persistent-auth login signs this account in
    // The account's keys that belong to an interface keeping its data in the world file's form
    // (key -> value as written there) rather than in a field of its own above: that interface's
    // world-file section reads and checks them into this object and writes them back from it.
    nlohmann::json more = nlohmann::json::object();
};

struct Attribute {
    std::string key;
    EOS_EAttributeType type = EOS_EAttributeType::EOS_AT_STRING;
    bool as_bool = false;
    int64_t as_int64 = 0;
    double as_double = 0.0;
    std::string as_utf8;
    EOS_ELobbyAttributeVisibility visibility = EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC;

    static Attribute string(std::string key, std::string value);
    static Attribute int64(std::string key, int64_t value);
    static Attribute number(std::string key, double value);
    static Attribute boolean(std::string key, bool value);
};

struct Lobby {
    std::string id;                    // unique; empty = assigned by set_world
    std::string owner;                 // account name
    std::vector<std::string> members;  // account names, owner included
    uint32_t max_members = 10;
    EOS_ELobbyPermissionLevel permission = EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY;
    bool presence_enabled = true;
    bool allow_invites = true;
    bool allow_host_migration = true;
    std::string bucket_id;  // empty = the SDK reports a null BucketId
    std::vector<Attribute> attributes;
    // Join by id, kicks and member attributes.
    bool allow_join_by_id = false;
    bool rejoin_after_kick_requires_invite = false;
    std::map<std::string, std::vector<Attribute>> member_attributes;  // member -> the member's own attributes
    std::vector<std::string> kicked;  // kicked accounts that need an invitation to join again
    std::vector<uint32_t> allowed_platform_ids;  // empty = any platform
};

struct Invitation {
    std::string id;  // unique; empty = assigned by set_world
    std::string lobby_id;
    std::string from;  // sender's account name
    std::string to;    // receiver's account name
};

// One timed event of a world's script. Events fire at the start of an EOS_Platform_Tick, before
// the completions of that tick run, so what they raise reaches the game within that same tick.
struct ScriptEvent {
    enum class When {
        AtTick,       // on tick `ticks` (0: as soon as the world is loaded at EOS_Initialize)
        AfterEvent,   // `ticks` ticks after the event named `after` fired
        AfterSignIn,  // `ticks` ticks after the tick on which the local player signed in to Connect
    };
    enum class Action {
        Invite,               // `account` invites the local player to `lobby_id`, or to a new lobby of
                              // its own publishing `connection_key` when `lobby_id` is empty
        OverlayAcceptInvite,  // the invitation sent by the Invite event named `invite` is accepted in the overlay
        OverlayAcceptJoin,    // a join of `lobby_id` is accepted in the overlay
        AcceptInvitation,     // `account` accepts the local player's latest invitation to it and joins
        Fail,                 // the next `times` calls of `function` fail with `code`
        SignOut,              // `account` (empty: the local player) is signed out of its Epic account elsewhere
        // What other members do in a lobby (each as the remote_* control of the same name):
        Join,          // `account` joins `lobby_id`
        Leave,         // `account` leaves `lobby_id`; its owner's leaving migrates or closes the lobby
        Disconnect,    // `account` drops out of `lobby_id`
        SetAttribute,  // `account` sets `attribute` on `lobby_id` (the owner), or on itself there when `member`
        Kick,          // `account`, the owner, kicks `target` (the local player too) from `lobby_id`
        Promote,       // `account`, the owner, makes `target` the owner of `lobby_id`
        Close,         // `account`, the owner, closes `lobby_id`
        OverlayLeave,  // the overlay asks the local player to leave `lobby_id` (LeaveLobbyRequested)
        P2PConnect,           // `account` asks `peer` (empty: the local player) for a connection on `socket`
        P2PDropOut,           // `account` goes away silently: its P2P connections break
        P2PInterrupt,         // the link between `account` and `peer` (empty: the local player) breaks
        P2PRestore,           // that link comes back, through a relay when `relayed`
    };
    std::string name;  // empty: the event cannot be referred to
    When when = When::AtTick;
    uint64_t ticks = 0;
    std::string after;  // AfterEvent: the name of the earlier event
    Action action = Action::Invite;
    std::string account;
    std::string lobby_id;
    std::string connection_key;
    std::string invite;
    std::string function;
    EOS_EResult code = EOS_EResult::EOS_UnexpectedError;
    int times = 1;  // -1: every call
    std::string target;   // Kick, Promote: the member acted on
    Attribute attribute;  // SetAttribute
    bool member = false;  // SetAttribute: a member attribute of `account`
    std::string peer;      // P2P events: the other account (empty: the local player)
    std::string socket;    // P2PConnect
    bool relayed = false;  // P2PRestore
};

// P2P: how accounts reach each other. Per account (by name) a NAT type, a relay control and,
// for accounts played by the world rather than by a game, a scripted peer; per pair of accounts
// (or by default) how the link between them behaves. Ticks count every EOS_Platform_Tick.
struct LinkSettings {
    uint32_t latency = 1;        // one-way ticks (at least 1)
    uint32_t jitter = 0;         // up to this many ticks more per packet, uniformly
    double loss = 0.0;           // chance an unreliable packet is lost (a reliable one is sent again)
    double duplicate = 0.0;      // chance an unreliable packet arrives twice
    double reorder = 0.0;        // chance a packet is held back by 1 to reorder_ticks more ticks
    uint32_t reorder_ticks = 4;  // how far a held-back packet may fall behind
    uint32_t relay_latency = 2;  // one-way ticks added when the connection goes through a relay
};

struct P2PLink {
    std::string a, b;  // account names; the settings hold both ways
    LinkSettings settings;
};

// An account played by the world: it accepts every connection request, and may echo what it
// receives, send on a schedule once connected, connect to the local player, and drop out.
struct P2PPeer {
    bool echo = false;                      // sends every packet back: same socket, channel and reliability
    uint64_t send_every = 0;                // > 0: once connected, sends "<payload> <n>" every this many ticks
    int send_count = -1;                    // scheduled packets per connection; -1: no end
    std::string socket = "game";            // the socket it connects on
    uint8_t channel = 0;                    // channel of the scheduled packets
    EOS_EPacketReliability reliability = EOS_EPacketReliability::EOS_PR_ReliableOrdered;
    std::string payload = "ping";
    std::optional<uint64_t> connect_after;  // connects to the local player this many ticks after its sign-in
    std::optional<uint64_t> drop_after;     // goes away silently this many ticks after its first connection
};

struct P2PAccount {
    std::optional<EOS_ENATType> nat_type;         // none: EOS_NAT_Moderate
    std::optional<EOS_ERelayControl> relay_control;  // none: EOS_RC_AllowRelays (a platform's setting wins)
    std::optional<P2PPeer> peer;                  // none: a game plays it through the EOS_P2P_* calls
};

struct P2PWorld {
    uint64_t seed = 1;                           // of every random choice of the links
    std::map<std::string, P2PAccount> accounts;  // by account name
    LinkSettings default_link;                   // for every pair not in `links`
    std::vector<P2PLink> links;
    uint64_t connect_timeout_ticks = 300;    // an accepted connection the peer does not accept closes (TimedOut)
    uint64_t reconnect_timeout_ticks = 300;  // an interrupted connection not restored closes (ConnectionClosed)
};

struct World {
    std::vector<Account> accounts;
    std::string local_account;  // the player on this machine
    std::vector<Lobby> lobbies;
    std::vector<Invitation> invitations;
    std::vector<ScriptEvent> script;  // in file order; run by EOS_Platform_Tick
    // As the SDK documents it, EOS_UserInfo_CopyUserInfo answers EOS_NotFound for every user not
    // fetched with EOS_UserInfo_QueryUserInfo, the signed-in player included. True: a successful
    // EOS_Auth_Login also caches the player's own user info (a kinder SDK, for comparison).
    bool login_caches_own_user_info = false;
    uint64_t connect_session_ticks = 216000;   // a Connect login lasts this many ticks (an hour at 60 per second)
    uint64_t expiration_notice_ticks = 36000;  // the expiry notice comes this many ticks before the end
    P2PWorld p2p;                              // NAT types, relay controls, scripted peers and links
    // Shared with the game processes on this machine through the hub on this loopback port
    // (docs/shared-world.md); 0: this process's world is its own.
    uint16_t shared_port = 0;
    // Top-level keys of interfaces that keep their data in the world file's form, as Account::more.
    nlohmann::json more = nlohmann::json::object();
};

// ---------------------------------------------------------------------------------------------
// What the simulator records.
// ---------------------------------------------------------------------------------------------

struct Call {
    uint64_t seq = 0;                     // global call order, from 1
    std::string function;                 // e.g. "EOS_Lobby_CreateLobby"
    nlohmann::json options;               // options record by field name (ids as text); null if none
    void *client_data = nullptr;          // ClientData of async calls and subscriptions
    std::optional<EOS_EResult> result;    // sync result, or the final completion's ResultCode
    std::vector<EOS_EResult> deliveries;  // every ResultCode delivered for this call, in order
    nlohmann::json output;                // what came back: returned handles/ids, completion fields
};

struct Pending {
    uint64_t id = 0;       // completion id for release()/delay()
    std::string function;  // the call that queued it
    void *client_data = nullptr;
    int delay = 0;      // ticks still to skip
    bool held = false;  // waiting for release()
};

struct Subscription {
    uint64_t id = 0;   // the EOS_NotificationId
    std::string kind;  // "LobbyInviteReceived", "LobbyInviteAccepted", "JoinLobbyAccepted"
    void *client_data = nullptr;
};

// A failure to inject into one EOS_* function (by name). Sync functions return `code`
// (functions returning a handle or id return null, AddNotify returns 0); async functions
// deliver `code` as the completion's ResultCode and change nothing in the world.
struct Failure {
    EOS_EResult code = EOS_EResult::EOS_UnexpectedError;
    int times = 1;             // calls it hits; -1 = every call
    int nth_call = 0;          // 0 = any call; k = only the k-th call of the function
    bool retry_first = false;  // async: deliver EOS_OperationWillRetry first, then the
                               // real completion (with `code` unless it is EOS_Success)

    static Failure once(EOS_EResult code);
    static Failure repeated(EOS_EResult code, int times);
    static Failure always(EOS_EResult code);
    static Failure retry(int times = 1);  // not-final-first, real outcome afterwards
    Failure &on_call(int k);              // restrict to the k-th call
};

// ---------------------------------------------------------------------------------------------
// Controls.
// ---------------------------------------------------------------------------------------------

void reset();  // back to process start: SDK uninitialized, default world, nothing recorded

// Recording. Every EOS_* call is recorded for calls() to read, but only the last kRecordedCalls
// are kept unless a host asks for more, so that a game playing against the simulator for days
// does so in constant memory. reset() restores both settings.
constexpr size_t kRecordedCalls = 10000;
void set_recording(bool on);             // record EOS_* calls (on by default; benchmarks may turn it off)
void set_recording_limit(size_t calls);  // keep the last `calls` calls; 0: keep every call
uint64_t dropped_calls();                // calls dropped to keep within the limit since reset()

// Self-timing, for benchmarks: the time this thread spends inside EOS_* functions, less the time
// spent in the client's callbacks they call. `entries` counts the measured stretches; each one
// also holds about one clock reading (self_timing_clock_cost()), which a precise caller subtracts.
struct SelfTime {
    std::chrono::nanoseconds inside{0};
    uint64_t entries = 0;
};
void set_self_timing(bool on);                      // on: start measuring from zero on this thread
SelfTime self_time();                               // what this thread measured since it was turned on
std::chrono::nanoseconds self_timing_clock_cost();  // the cost of one clock reading, measured once

// World.
void set_world(const World &world);  // replace the world (fills derived ids) and forget every session
World get_world();                   // a copy of the current world, derived ids filled in
void update_world(const std::function<void(World &)> &change);  // edit the world in place, sessions kept
World default_world();                                          // the built-in world used when nothing else is given
std::string derive_id(const std::string &seed);                 // 32 lowercase hex digits, stable per seed
EOS_EpicAccountId epic_account_id(const std::string &account);  // the account's interned Epic id handle
EOS_ProductUserId product_user_id(const std::string &account);  // the account's interned product user id
void set_login_account(const std::string &account);  // account a non-Developer Auth login signs in (empty = local)
void sign_in(const std::string &account);            // signed in to Auth and Connect at once, as after both logins
void sign_out(const std::string &account);           // signed out of Auth elsewhere: its tokens die, LoginStatusChanged
void expire_connect(const std::string &account);     // its Connect session ends now, as when its time is up
void end_connect_in(const std::string &account, uint64_t ticks);  // its Connect session ends `ticks` ticks from now
std::optional<Lobby> find_lobby(const std::string &lobby_id);     // the lobby as every member sees it

// World files (JSON). load_world_file throws std::runtime_error naming the file, the place in it
// (a JSON pointer such as /accounts/2/friends/0) and what is wrong; nothing is changed then.
// A file larger than kMaxWorldFileBytes is refused before it is read.
constexpr uint64_t kMaxWorldFileBytes = uint64_t(64) << 20;
World load_world_file(const std::string &path);
World parse_world(const nlohmann::json &document, const std::string &source);  // same checks, `source` names it
nlohmann::json world_to_json(const World &world);  // the file form; parse_world() reads it back unchanged
// In a shared world: the number of the copy signed in as `account`, 0 when none is (or when this
// process shares no world). A copy's players are told of what happens to them only once signed in.
uint64_t shared_copy_of(const std::string &account);
// The file EOS_Initialize loads (replacing the world); empty = the one named by the environment
// variable EOS_SIM_WORLD, if any. Without either, EOS_Initialize keeps the current world. Kept by reset().
void set_world_file(const std::string &path);
// Every key a world file may hold, as the simulator's interfaces register them: `where` is "top"
// (the document), "account" (an account object) or "event" (a script event kind, its "do" value).
struct WorldKey {
    std::string where, key, about;
};
std::vector<WorldKey> world_file_keys();
// The tick on which the script event `name` fired, if it has.
std::optional<uint64_t> script_fired(const std::string &name);

// Other players and the overlay. Notifications are queued and delivered inside EOS_Platform_Tick.
std::string remote_create_lobby(const std::string &owner, const std::vector<Attribute> &attributes,
                                uint32_t max_members = 10);  // returns the new lobby id
std::string remote_invite(const std::string &from, const std::string &lobby_id,
                          const std::string &to = {});  // invite id; to = local account raises LobbyInviteReceived
// `account` joins the invite's lobby.
bool remote_accept_invite(const std::string &account, const std::string &invite_id);
bool remote_join(const std::string &account, const std::string &lobby_id);  // account joins the lobby
void raise_invite_received(const std::string &invite_id);         // LobbyInviteReceived for an existing invitation
void raise_invite_accepted(const std::string &invite_id);         // LobbyInviteAccepted, as the overlay does
uint64_t raise_join_lobby_accepted(const std::string &lobby_id);  // JoinLobbyAccepted; returns its UiEventId
// What other members do in a lobby, as the SDK's lobby notifications tell it: each control
// changes the lobby and queues the notifications for the members told (the local player among
// them, if a member). False when the change cannot happen (no such lobby or member, not the owner).
bool remote_leave(const std::string &account, const std::string &lobby_id);       // LEFT; the owner: migration or close
bool remote_disconnect(const std::string &account, const std::string &lobby_id);  // DISCONNECTED; as leaving otherwise
bool remote_set_attribute(const std::string &owner, const std::string &lobby_id, const Attribute &attribute);
bool remote_remove_attribute(const std::string &owner, const std::string &lobby_id, const std::string &key);
bool remote_set_member_attribute(const std::string &account, const std::string &lobby_id, const Attribute &attribute);
bool remote_kick(const std::string &owner, const std::string &lobby_id, const std::string &target);
bool remote_promote(const std::string &owner, const std::string &lobby_id, const std::string &target);
bool remote_close(const std::string &owner, const std::string &lobby_id);  // CLOSED to every other member
// LeaveLobbyRequested for a lobby the local player is in, as the overlay's "leave" does.
bool raise_leave_lobby_requested(const std::string &lobby_id);
// The result a game acknowledged an overlay event with (EOS_UI_AcknowledgeEventId), if it did.
std::optional<EOS_EResult> acknowledged_event(uint64_t ui_event_id);

// One lobby notification as the SDK sends it, with the members it tells (in member order); kept
// for tests, the last kKeptLobbyNotices.
struct LobbyNotice {
    std::string kind;                              // "LobbyUpdateReceived", "LobbyMemberUpdateReceived",
                                                   // "LobbyMemberStatusReceived"
    std::string lobby_id;
    std::string target;                            // the member concerned (empty for LobbyUpdateReceived)
    std::optional<EOS_ELobbyMemberStatus> status;  // LobbyMemberStatusReceived only
    std::vector<std::string> told;
};
constexpr size_t kKeptLobbyNotices = 1000;
std::vector<LobbyNotice> lobby_notices();
void clear_lobby_notices();

// Late notifications (off by default, cleared by reset()): a notification is bound to the
// subscriptions live when it is raised, and still reaches one that a handler removed earlier in
// the tick delivering it, as an SDK dispatching from a list it took at the start may do.
void set_late_notifications(bool on);

// Completions.
void hold(bool on);              // on: new completions (not notifications) wait for release; off: releases all held
std::vector<Pending> pending();  // queued completions in delivery order
bool release(uint64_t id);       // let one held completion run on a coming tick
void release_all();              // release every held completion in queue order
void release_in_order(const std::vector<uint64_t> &ids);  // release these, in this order
void release_shuffled(uint32_t seed);                     // release every held completion in a seeded random order
bool delay(uint64_t id, int ticks);                       // the completion skips the next `ticks` ticks
uint64_t ticks();                                         // EOS_Platform_Tick calls that ran so far

// Failures.
void inject(const std::string &function, const Failure &failure);  // rules are tried in the order added
void clear_injections();

// Records.
std::vector<Call> calls(const std::string &function = {});  // the kept calls, or those of one function
void clear_calls();
// Misuse detected (released platform, double release, ...): the first kKeptFaults; every one is
// also logged.
constexpr size_t kKeptFaults = 1000;
std::vector<std::string> faults();
void clear_faults();
std::map<std::string, int> outstanding_copies();  // kind -> copies not yet released
int outstanding_copies(const std::string &kind);  // e.g. "EOS_UserInfo", "EOS_HLobbyDetails"
int outstanding_total();
std::vector<Subscription> subscriptions(const std::string &kind = {});  // live subscriptions

// SDK state.
bool initialized();    // EOS_Initialize succeeded and EOS_Shutdown not yet called
int live_platforms();  // created and not released

// Logging.
// Through the callback, if the level passes.
void emit_log(EOS_ELogCategory category, EOS_ELogLevel level, const std::string &message);
void emit_log_from_thread(int count, EOS_ELogCategory category, EOS_ELogLevel level,
                          const std::string &message);  // same, `count` times from a new thread; returns after it ends
EOS_ELogLevel log_level(EOS_ELogCategory category);     // current threshold of a category
const char *log_category_name(EOS_ELogCategory category);  // "LogEOS", "LogEOSAuth", ...

// ---------------------------------------------------------------------------------------------
// Service overrides (Friends, Achievements). Added with those services; unlike the controls
// above they change what a sync getter reports, to drive callers through absurd values.
// Both are cleared by reset() and set_world().
// ---------------------------------------------------------------------------------------------

// EOS_Friends_GetFriendsCount reports `count` (negative allowed) for every call with valid options,
// queried or not; GetFriendAtIndex still answers from the cached list. nullopt = the real count.
void force_friends_count(std::optional<int32_t> count);
// EOS_Achievements_GetPlayerAchievementCount reports `count` for every call with valid options;
// copies still answer from the cached list (EOS_NotFound past its end). nullopt = the real count.
void force_achievement_count(std::optional<uint32_t> count);

// ---------------------------------------------------------------------------------------------
// P2P controls. They act at once on the links and connections; what they cause reaches the
// game as notifications inside EOS_Platform_Tick.
// ---------------------------------------------------------------------------------------------

// Replaces the settings of the link between two accounts (both empty: the default link).
void set_link(const std::string &a, const std::string &b, const LinkSettings &settings);
LinkSettings link_settings(const std::string &a, const std::string &b);  // what the pair uses now
// The link between two accounts breaks: each established connection between them is
// interrupted. It stays down until restore_link, or closes after reconnect_timeout_ticks.
void interrupt_link(const std::string &a, const std::string &b);
// The link comes back; its connections are established again (EOS_CET_Reconnection), through a
// relay when `relayed` (or when the NAT types leave no direct path), else directly when they can.
void restore_link(const std::string &a, const std::string &b, bool relayed = false);
// The account goes away silently: its peers see their connections interrupted, then closed.
void p2p_drop_out(const std::string &account);
// The account (a scripted peer, or any account) asks `to` for a connection on `socket`.
void p2p_connect(const std::string &from, const std::string &to, const std::string &socket);
// Closes a connection of `local` as the SDK would for `reason` (every reason can be shown).
void p2p_close(const std::string &local, const std::string &remote, const std::string &socket,
               EOS_EConnectionClosedReason reason);

// Packets one way, from `from` to `to`, since the world was set.
struct LinkCounters {
    uint64_t sent = 0;           // accepted by EOS_P2P_SendPacket (or a scripted peer) and put on the link
    uint64_t delivered = 0;      // reached the receiver's queue (or the scripted peer)
    uint64_t lost = 0;           // unreliable packets the link lost
    uint64_t duplicated = 0;     // unreliable packets the link delivered twice (counted once in delivered)
    uint64_t resent = 0;         // reliable packets' attempts lost and sent again
    uint64_t dropped = 0;        // discarded otherwise: closed connection, full incoming queue, not delayable
};
LinkCounters link_counters(const std::string &from, const std::string &to);
// Whether the established connection between two accounts goes through a relay, if one is up.
std::optional<EOS_ENetworkConnectionType> p2p_network(const std::string &a, const std::string &b);

// Several games' processes in one world, for a host that loads a game's library once per player
// (each copy standing for a process of its own): EOS_Initialize succeeds `count` times in all,
// the first loading the world and the others joining it. reset() brings back 1.
void set_processes(int count);

}  // namespace eos_sim
