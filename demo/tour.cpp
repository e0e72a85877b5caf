/*
 * Plays one scripted game session against the simulated EOS world: it calls the bound tarnwick
 * primitives in the order a game would and records in a Report what each callback delivers. Tour
 * runs its steps one after another, from start through peer_to_peer. Each step makes a call, hands
 * over a closure kept alive in keep_, then waits in wait_for. wait_for ticks the library, any
 * Guest platforms and the packet drain until the step's flag is set, or throws StepFailed when the
 * tick budget runs out. Later steps rely on earlier results: the invited friend, the lobby ids,
 * and the player's product user id taken from a member list. Guest games for the P2P part are bare
 * EOS platforms that answer messages and send back pings.
 */
#include "tour.h"

#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <host.h>
#include <tarnwick_primitives.h>

#include <eos_p2p.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace tour {

namespace {

// Loads the hdll and binds every primitive, once per process.
const tarnwick::Primitives &bind_all(const std::string &hdll)
{
    // These are static, so a second tour in the same process reuses the loaded library. The hdll
    // path of any later call is then ignored and the first binding is returned.
    static tarnwick::Primitives p;
    static bool bound = false;
    if (bound)
        return p;
    host::load(hdll);
    p = tarnwick::bind_primitives();
    bound = true;
    return p;
}

struct StepFailed : std::runtime_error {
    // The step name travels beside the reason so that run() can store the name alone in
    // Report::failed_step.
    StepFailed(std::string step, const std::string &why) : std::runtime_error(why), step(std::move(step)) {}
    std::string step;
};

// An absent value prints as null, which keeps it apart from an empty string, which prints as "".
std::string quoted(const std::optional<std::string> &s) { return s ? "\"" + *s + "\"" : "null"; }

// Ids are long: the first eight characters tell them apart in the output.
std::string short_id(const std::optional<std::string> &s)
{
    if (!s)
        return "null";
    // Ids of up to twelve characters are shown whole. Longer ones are cut to their first eight
    // characters plus a fixed suffix, so a 32-character id shows 8 characters.
    return s->size() > 12 ? s->substr(0, 8) + "\xe2\x80\xa6" : *s;
}

std::string result_text(int code)
{
    // Each EOS_RESULT_VALUE(Name, Value) line of eos_result.h expands to a {Value, "Name"} pair,
    // so the table follows that header. Both macros expand the same way, and every entry, the last
    // one included, ends with a comma.
    static const std::pair<int, const char *> names[] = {
#define EOS_RESULT_VALUE(Name, Value) {Value, #Name},
#define EOS_RESULT_VALUE_LAST(Name, Value) {Value, #Name},
#include "eos_result.h"
#undef EOS_RESULT_VALUE
#undef EOS_RESULT_VALUE_LAST
    };
    for (const auto &[value, name] : names)
        if (value == code)
            return std::to_string(code) + " (" + name + ")";
    // A code absent from the header prints as the bare number.
    return std::to_string(code);
}

const char *nat_text(int nat)
{
    static const char *const names[] = {"unknown", "open", "moderate", "strict"};
    // Only 0..3 index the names. Any other value, negative included, prints as "?".
    return nat >= 0 && nat < 4 ? names[nat] : "?";
}

std::string closed_text(int reason)
{
    static const char *const names[] = {"Unknown",           "ClosedByLocalUser",  "ClosedByPeer",
                                        "TimedOut",          "TooManyConnections", "InvalidMessage",
                                        "InvalidData",       "ConnectionFailed",   "ConnectionClosed",
                                        "NegotiationFailed", "UnexpectedError"};
    // Reasons 0..10 get their EOS_CCR_ name appended, e.g. 2 prints "2 (EOS_CCR_ClosedByPeer)".
    // Out-of-range reasons print as the bare number.
    return std::to_string(reason) + (reason >= 0 && reason < 11 ? std::string(" (EOS_CCR_") + names[reason] + ")" : "");
}

// The reliability each channel of the tour's messages uses: channel n carries mode n.
const char *const kModes[] = {"unreliable unordered", "reliable unordered", "reliable ordered"};
// The channel of the tour's pings, as the Haxe transport reserves it.
constexpr int kPingChannel = 255;
// The one socket name used by the P2P key, the listener, every send and the final close.
const char kSocket[] = "game";

// A second game of the process: another player on a platform of its own, played through the
// bare EOS_P2P_* calls. It connects to the host a lobby's key names, answers every message and
// sends every ping back as it came.
struct Guest {
    std::string account, name;
    EOS_HPlatform platform = nullptr;
    EOS_HP2P p2p = nullptr;
    EOS_ProductUserId id = nullptr;

    // The guest accepts the host's socket before any request arrives, which lets it open the
    // connection from its side. It returns false for a key that lacks the "eos:" prefix or a
    // slash, for an id that does not parse as valid, or for a call that does not succeed.
    bool connect(const std::string &key)
    {
        // "eos:<product user id>/<socket>"
        const size_t slash = key.find('/', 4);
        if (key.compare(0, 4, "eos:") != 0 || slash == std::string::npos)
            return false;
        EOS_ProductUserId host = EOS_ProductUserId_FromString(key.substr(4, slash - 4).c_str());
        EOS_P2P_SocketId socket = socket_id(key.substr(slash + 1));
        EOS_P2P_AcceptConnectionOptions o{EOS_P2P_ACCEPTCONNECTION_API_LATEST, id, host, &socket};
        // The && order runs EOS_P2P_AcceptConnection only once the host id has proved valid.
        return host != nullptr && EOS_ProductUserId_IsValid(host) &&
               EOS_P2P_AcceptConnection(p2p, &o) == EOS_EResult::EOS_Success;
    }

    // Called on every tick, it drains every packet queued for this guest. A message goes back on
    // its own channel with the guest's name in front. A ping goes back byte for byte, so the host
    // can subtract the tick stamped in it.
    void answer()
    {
        // A null RequestedChannel receives from any channel, the ping channel included.
        EOS_P2P_ReceivePacketOptions o{EOS_P2P_RECEIVEPACKET_API_LATEST, id, EOS_P2P_MAX_PACKET_SIZE, nullptr};
        EOS_ProductUserId peer = nullptr;
        EOS_P2P_SocketId socket{};
        uint8_t channel = 0;
        char data[EOS_P2P_MAX_PACKET_SIZE];
        uint32_t size = 0;
        while (EOS_P2P_ReceivePacket(p2p, &o, &peer, &socket, &channel, data, &size) == EOS_EResult::EOS_Success) {
            std::string text(data, size);
            if (channel != kPingChannel)
                text = name + " got: " + text;
            send(peer, socket, channel, text);
        }
    }

    void send(EOS_ProductUserId to, const EOS_P2P_SocketId &socket, uint8_t channel, const std::string &text) const
    {
        EOS_P2P_SendPacketOptions o{};
        o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
        o.LocalUserId = id;
        o.RemoteUserId = to;
        o.SocketId = &socket;
        o.Channel = channel;
        o.DataLengthBytes = static_cast<uint32_t>(text.size());
        o.Data = text.data();
        // Lets a packet sent before the connection opens wait for it instead of being dropped.
        o.bAllowDelayedDelivery = EOS_TRUE;
        // Channels 0..2 map straight onto the reliability values. The ping channel (255), and any
        // other, is sent unreliable and unordered.
        o.Reliability = channel < 3 ? static_cast<EOS_EPacketReliability>(channel)
                                    : EOS_EPacketReliability::EOS_PR_UnreliableUnordered;
        EOS_P2P_SendPacket(p2p, &o);
    }

    static EOS_P2P_SocketId socket_id(const std::string &name)
    {
        EOS_P2P_SocketId socket{};
        socket.ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
        // The socket was zero-initialised and at most size-1 bytes are copied, so a name too long
        // for the field is cut but still ends with a zero.
        std::strncpy(socket.SocketName, name.c_str(), sizeof socket.SocketName - 1);
        return socket;
    }
};

// Holds one session's state between steps. Each step method reads what earlier callbacks stored in
// r_ and the fields below.
class Tour {
public:
    Tour(const Options &o, std::ostream &out) : o_(o), out_(out) {}

    // A failed step is recorded and printed, and the P2P teardown runs so that guest platforms and
    // held buffers are released. Any exception other than StepFailed passes through. The tick
    // count is recorded on both paths.
    Report run()
    {
        try {
            play();
        } catch (const StepFailed &f) {
            r_.failed_step = f.step;
            say_now(std::string("step \"") + f.step + "\" failed: " + f.what());
            stop_p2p();
        }
        r_.ticks = eos_sim::ticks();
        return r_;
    }

private:
    const Options &o_;
    std::ostream &out_;
    Report r_;
    tarnwick::Primitives p_;
    // These references keep each closure's VM object alive for as long as the library may call it.
    // The closures are created throughout the tour and are never dropped before the Tour ends.
    std::vector<host::ClosureRef> keep_;  // every closure handed to the library
    // Positions in the library's console log: echoed_ for lines already printed, watched_ for
    // lines already scanned for session refreshes. They ensure each line is handled once even
    // though the whole log is read every time.
    size_t echoed_ = 0;
    size_t watched_ = 0;
    vclosure *on_login_ = nullptr;
    host::InitConfigValues login_{};
    std::optional<std::string> self_id_;    // the player's product user id, from a member list
    std::vector<Guest> guests_;             // the other games of the process, ticked with the tour's
    std::vector<std::string> p2p_members_;  // product user ids the P2P lobby's host heard join
    bool shortened_sessions_ = false;       // the tour made the Connect sessions last a few ticks
    bool draining_ = false;                 // the game drains its packets after each update
    vbyte *packet_ = nullptr;               // the game's receive buffer and the sender's address
    vbyte *from_ = nullptr;
    vclosure *on_packet_ = nullptr;

    // ---- output ----

    void echo_log()
    {
        if (!o_.echo_log)
            return;
        const auto lines = hlrt::console_utf8();
        for (; echoed_ < lines.size(); ++echoed_)
            emit("        log: " + lines[echoed_]);
    }
    void emit(const std::string &line)
    {
        r_.lines.push_back(line);
        out_ << line << std::endl;  // flushed: the simulator's own messages go to stderr meanwhile
    }
    // A line about something that arrived (or was done) on the tick in progress.
    void say_now(const std::string &text)
    {
        echo_log();
        emit("[tick " + std::to_string(eos_sim::ticks()) + "] " + text);
    }
    void detail(const std::string &text) { emit("          " + text); }

    // ---- driving ----

    void tick()
    {
        // The per-tick order is: the game's update, then the refresh watch, then each guest
        // platform ticks and answers, then the game drains its packets.
        vdynamic *exception = host::call_guarded([&] { p_.update(); });
        if (exception != nullptr)
            throw StepFailed("update", "hleos_update rethrew a Haxe exception");
        watch_session();
        for (Guest &g : guests_) {
            EOS_Platform_Tick(g.platform);
            g.answer();
        }
        if (draining_)
            p_.receive_packets(packet_, EOS_P2P_MAX_PACKET_SIZE, from_, 100, on_packet_);
    }
    // The library's refreshes of the Connect login, as its log shows them.
    void watch_session()
    {
        const auto lines = hlrt::console_utf8();
        for (; watched_ < lines.size(); ++watched_) {
            if (lines[watched_].find("[EGS] EGS Connect Login expires soon") != std::string::npos)
                say_now("the Connect session expires soon: the library refreshes it");
            if (lines[watched_].find("[EGS] EGS Connect Login refreshed") != std::string::npos) {
                ++r_.refreshes;
                say_now("Connect login refreshed; the session goes on");
            }
        }
    }
    // done is tested before each tick, so a condition already met costs no tick. At most
    // step_ticks ticks run: with 100, a callback that needs a 101st tick fails the step.
    void wait_for(const std::string &step, const std::function<bool()> &done)
    {
        for (int i = 0; i < o_.step_ticks && !done(); ++i)
            tick();
        if (!done())
            throw StepFailed(step, "it did not happen within " + std::to_string(o_.step_ticks) + " ticks");
    }
    vclosure *closure(const std::string &signature, std::function<void(const host::Call &)> on_call)
    {
        host::ClosureBehaviour b;
        b.on_call = std::move(on_call);
        // Each closure stays in keep_, and the returned pointer is the VM object the library
        // calls.
        keep_.push_back(host::make_closure(signature, b));
        return keep_.back()->vm;
    }

    // ---- the tour ----

    void play()
    {
        // The library is loaded before the world file is set, and the world file is set before
        // init.
        p_ = bind_all(o_.hdll);
        if (!o_.world_file.empty())
            eos_sim::set_world_file(o_.world_file);
        start();
        sign_in();
        friends();
        achievements();
        ownership();
        create_lobby();
        invite_friend();
        accept_invitation();
        overlay_acceptance();
        leave_and_destroy();
        public_lobby();
        // The shortened sessions set in start() must have expired and been renewed somewhere in
        // the steps above. The P2P part relies on the sign-in surviving that renewal.
        if (r_.refreshes == 0)
            throw StepFailed("refresh the Connect login", "the Connect session was never refreshed during the tour");
        peer_to_peer();
        p_.exit();
        say_now("exit: platform released after " + std::to_string(eos_sim::ticks()) + " ticks");
    }

    void start()
    {
        host::InitConfigValues v = init_values(o_.login_as);
        v.enableOverlay = true;
        // A copy of the values is kept so that sign_in can retry with the same login type and
        // credentials after the injected failure.
        login_ = v;

        // The game listens for invitations, overlay acceptances and its login status for the whole
        // session; it may say so before init.
        p_.notify_invite_received(closure("PBB_v", [this](const host::Call &c) {
            r_.invitations.emplace_back(c.args[0].bytes.value_or(""), c.args[1].bytes.value_or(""));
            r_.invitation_ticks.push_back(eos_sim::ticks());
            say_now("invitation received: id " + short_id(c.args[0].bytes) + ", from " + quoted(c.args[1].bytes));
        }));
        p_.notify_invite_accepted(closure("PBB_v", [this](const host::Call &c) {
            r_.overlay = {eos_sim::ticks(), c.args[0].bytes, c.args[1].bytes};
            say_now("invitation accepted in the overlay: lobby " + short_id(c.args[0].bytes) + ", connection key " +
                    quoted(c.args[1].bytes));
        }));
        p_.notify_login_status(closure("Pi_v", [this](const host::Call &c) {
            r_.statuses.push_back(c.args[0].i);
            say_now("login status: " + std::string(c.args[0].i == 2 ? "2 (logged in)" : std::to_string(c.args[0].i)));
        }));
        say_now("handlers for invitations, overlay acceptances and the login status set before init");

        // The network is down for the first sign-in: the tour signs in again through login.
        eos_sim::inject("EOS_Auth_Login", eos_sim::Failure::once(EOS_EResult::EOS_NoConnection));
        void *config = host::init_config(v);
        host::Held hold(config);
        vclosure *onLogin = closure("PiBBB_v", [this](const host::Call &c) {
            // first_login_result keeps the injected failure's code. The other fields are
            // overwritten by each callback, so sign_in sees the latest attempt.
            if (r_.first_login_result == -1)
                r_.first_login_result = c.args[0].i;
            r_.login_tick = eos_sim::ticks();
            r_.login_result = c.args[0].i;
            r_.account = c.args[1].bytes;
            r_.display_name = c.args[2].bytes;
            r_.token = c.args[3].bytes;
            say_now("signed in: result " + result_text(r_.login_result) + ", account " + short_id(r_.account) +
                    ", name " + quoted(r_.display_name) + ", access token " + (r_.token ? "received" : "null"));
        });
        bool started = false;
        // started stays false when init throws a Haxe exception, so a throw and a false return
        // both fail the step.
        host::call_guarded([&] { started = p_.init(config, onLogin); });
        echo_log();
        if (!started)
            throw StepFailed("start", "hleos_init returned false (the reason is in egs.log and above)");
        say_now("started: hleos_init returned true, sign-in under way");
        // The same closure, already held in keep_, serves the retry in sign_in.
        on_login_ = onLogin;

        // A game runs for hours; the tour's Connect sessions last a few ticks, so that they expire
        // during it (unless the world file sets its own length).
        eos_sim::update_world([](eos_sim::World &w) {
            // Only a world still at the default session length is changed. For example, the
            // default world gets 12-tick sessions with the expiry notice 4 ticks before the end.
            if (w.connect_session_ticks != eos_sim::World{}.connect_session_ticks)
                return;
            w.connect_session_ticks = 12;
            w.expiration_notice_ticks = 4;
        });
        // A world file that itself sets 12-tick sessions also counts as shortened here.
        shortened_sessions_ = eos_sim::get_world().connect_session_ticks == 12;
        say_now("Connect sessions in this world last " + std::to_string(eos_sim::get_world().connect_session_ticks) +
                " ticks");
    }

    void sign_in()
    {
        // -1 means no login callback yet.
        wait_for("sign in", [&] { return r_.login_result != -1; });
        if (r_.login_result != 0) {
            say_now("the sign-in failed; signing in again through login");
            // Reset so that the second wait is ended only by the retry's callback.
            r_.login_result = -1;
            const host::InitConfigValues &v = login_;
            // An absent id or token is passed as null. With the account-portal type that
            // init_values picks for an empty credential, both are null.
            p_.login(v.loginType, v.loginId ? host::bytes(*v.loginId) : nullptr,
                     v.loginToken ? host::bytes(*v.loginToken) : nullptr, v.externalType, on_login_);
            wait_for("sign in through login", [&] { return r_.login_result != -1; });
        }
        if (r_.login_result != 0)
            throw StepFailed("sign in", "the sign-in ended with result " + result_text(r_.login_result));
    }

    void friends()
    {
        bool got = false;
        p_.query_friends(closure("PA_v", [&, this](const host::Call &c) {
            got = true;
            varray *list = c.args[0].array();
            if (list == nullptr) {
                say_now("friend list: null (the query failed)");
                return;
            }
            say_now("friend list: " + std::to_string(host::array_size(list)) + " friend(s)");
            // A null entry is still stored, as an empty FriendSeen, so the list matches the count
            // printed. invite_friend skips such entries because they have no product id.
            for (void *slot : host::array_slots(list)) {
                FriendSeen f;
                auto *o = static_cast<vdynobj *>(slot);
                if (o != nullptr) {
                    f.epic_id = host::field_bytes(o, "epicId");
                    f.name = host::field_bytes(o, "name");
                    f.product_id = host::field_bytes(o, "productId");
                    f.online = host::field_bool(o, "online");
                }
                r_.friends.push_back(f);
                if (o == nullptr) {
                    detail("(an invalid friend entry: null)");
                    continue;
                }
                detail((f.name ? quoted(f.name) : std::string("(no name)")) + "  epicId " + short_id(f.epic_id) + "  " +
                       (f.online ? (*f.online ? "playing this game" : "not in this game") : "presence unknown") +
                       "  productId " + short_id(f.product_id));
            }
        }));
        wait_for("friend list", [&] { return got; });
    }

    std::vector<AchievementSeen> read_achievements(varray *list)
    {
        std::vector<AchievementSeen> out;
        for (void *slot : host::array_slots(list)) {
            auto *o = static_cast<vdynobj *>(slot);
            if (o == nullptr)
                continue;
            // An entry without an id gets "", and one without an unlock field counts as locked.
            out.push_back({host::field_bytes(o, "id").value_or(""), host::field_bool(o, "unlock").value_or(false)});
        }
        return out;
    }
    void show_achievements(const std::vector<AchievementSeen> &list)
    {
        for (const auto &a : list)
            detail("\"" + a.id + "\"  " + (a.unlocked ? "unlocked" : "locked"));
    }

    void achievements()
    {
        bool got = false;
        p_.query_achievements(closure("PA_v", [&, this](const host::Call &c) {
            got = true;
            if (c.args[0].array() == nullptr) {
                say_now("achievements: null (the query failed)");
                return;
            }
            r_.achievements = read_achievements(c.args[0].array());
            say_now("achievements: " + std::to_string(r_.achievements.size()));
            show_achievements(r_.achievements);
        }));
        wait_for("achievements", [&] { return got; });

        // The first locked achievement is unlocked. When every achievement is unlocked or the list
        // is empty, "first_win" is unlocked instead.
        r_.unlocked = "first_win";
        for (const auto &a : r_.achievements)
            if (!a.unlocked) {
                r_.unlocked = a.id;
                break;
            }
        p_.set_achievement(host::bytes(r_.unlocked));
        say_now("unlocking \"" + r_.unlocked + "\" (nothing comes back), then listing again");
        // The same flag is reused, so the second wait ends only with the second query's callback.
        got = false;
        p_.query_achievements(closure("PA_v", [&, this](const host::Call &c) {
            got = true;
            if (c.args[0].array() == nullptr) {
                say_now("achievements: null (the query failed)");
                return;
            }
            r_.achievements_after_unlock = read_achievements(c.args[0].array());
            say_now("achievements: " + std::to_string(r_.achievements_after_unlock.size()));
            show_achievements(r_.achievements_after_unlock);
        }));
        wait_for("achievements after the unlock", [&] { return got; });
    }

    void ownership()
    {
        bool got = false;
        varray *items = host::bytes_array(o_.items);
        host::Held hold(items);
        std::string asked;
        // Joins the asked ids for the output, e.g. {"a", "b"} gives "a, b".
        for (const auto &i : o_.items)
            asked += (asked.empty() ? "" : ", ") + i;
        p_.query_ownership(items, closure("PA_v", [&, this](const host::Call &c) {
                               got = true;
                               varray *list = c.args[0].array();
                               if (list == nullptr) {
                                   say_now("owned items: null (the query failed)");
                                   return;
                               }
                               std::vector<std::string> owned;
                               for (const auto &id : host::array_bytes(list))
                                   owned.push_back(id.value_or(""));
                               r_.owned = owned;
                               std::string text;
                               for (const auto &id : owned)
                                   text += (text.empty() ? "\"" : ", \"") + id + "\"";
                               say_now("owned items among " + asked + ": " + (text.empty() ? "none" : text));
                           }));
        wait_for("ownership", [&] { return got; });
    }

    void create_lobby()
    {
        bool got = false;
        p_.create_lobby(host::bytes(o_.connection_key), closure("PB_v", [&, this](const host::Call &c) {
                            got = true;
                            r_.lobby_id = c.args[0].bytes;
                            say_now("lobby created: id " + short_id(r_.lobby_id) + ", publishing connection key \"" +
                                    o_.connection_key + "\"");
                        }));
        wait_for("create a lobby", [&] { return got; });
        // A callback that delivers a null id ends the wait but still fails the step.
        if (!r_.lobby_id)
            throw StepFailed("create a lobby", "the lobby id is null");
    }

    // Invites the first friend playing this game (else the first with a product user id); the
    // game hears nothing of the join, so the tour watches the simulated lobby to show it.
    void invite_friend()
    {
        const FriendSeen *chosen = nullptr;
        // Two passes: the first picks the first friend who has a product id and is playing this
        // game. The second falls back to the first friend who has any product id.
        for (const auto &f : r_.friends)
            if (f.product_id && f.online.value_or(false) && !chosen)
                chosen = &f;
        for (const auto &f : r_.friends)
            if (f.product_id && !chosen)
                chosen = &f;
        if (chosen == nullptr)
            throw StepFailed("invite a friend", "no friend has a product user id");
        const FriendSeen target = *chosen;
        p_.send_invite(host::bytes(*target.product_id), host::bytes(*r_.lobby_id));
        say_now("invited " + quoted(target.name) + " (productId " + short_id(target.product_id) + ") to lobby " +
                short_id(r_.lobby_id) + " (nothing comes back)");
        // Lobby members in the simulated world are account names, so the product id is turned into
        // the account name that the join is watched by.
        for (const auto &a : eos_sim::get_world().accounts)
            if (a.product_user_id == *target.product_id)
                r_.invited = a.name;
        wait_for("friend joins the lobby", [&] {
            auto lobby = eos_sim::find_lobby(*r_.lobby_id);
            if (!lobby)
                return false;
            for (const auto &m : lobby->members)
                if (m == r_.invited)
                    return true;
            return false;
        });
        r_.friend_joined_tick = eos_sim::ticks();
        std::string members;
        const auto lobby = eos_sim::find_lobby(*r_.lobby_id);
        for (const auto &m : lobby->members)
            members += (members.empty() ? "" : ", ") + m;
        say_now(quoted(target.name) + " joined the lobby (seen in the simulated world; members: " + members + ")");
    }

    void accept_invitation()
    {
        // The first invitation received is accepted, whichever step it arrived in.
        wait_for("receive an invitation", [&] { return !r_.invitations.empty(); });
        const auto [invite, sender] = r_.invitations.front();
        say_now("accepting the invitation " + short_id(invite) + " from \"" + sender + "\"");
        p_.accept_invite(host::bytes(invite), closure("PBB_v", [this](const host::Call &c) {
                             r_.joined = {eos_sim::ticks(), c.args[0].bytes, c.args[1].bytes};
                             say_now("joined: lobby " + short_id(c.args[0].bytes) + ", host's connection key " +
                                     quoted(c.args[1].bytes));
                         }));
        // A tick of 0 means "not joined yet", so this relies on the join never arriving at tick 0.
        wait_for("join the inviter's lobby", [&] { return r_.joined.tick != 0; });
    }

    void overlay_acceptance()
    {
        // If the overlay acceptance already arrived during earlier steps, no tick runs here.
        wait_for("invitation accepted in the overlay", [&] { return r_.overlay.tick != 0; });
    }

    void leave_and_destroy()
    {
        // Both requests are made before any wait, so the leave and the destroy proceed together. A
        // null joined-lobby id is sent as "".
        p_.leave_lobby(host::bytes(r_.joined.lobby_id.value_or("")), closure("Pi_v", [this](const host::Call &c) {
                           r_.left = c.args[0].i;
                           say_now("left lobby " + short_id(r_.joined.lobby_id) + ": result " + result_text(r_.left));
                       }));
        p_.destroy_lobby(host::bytes(*r_.lobby_id), closure("Pi_v", [this](const host::Call &c) {
                             r_.destroyed = c.args[0].i;
                             say_now("destroyed lobby " + short_id(r_.lobby_id) + ": result " +
                                     result_text(r_.destroyed));
                         }));
        wait_for("leave the lobby", [&] { return r_.left != -1; });
        wait_for("destroy the lobby", [&] { return r_.destroyed != -1; });
    }

    // A public lobby with attributes: a search finds it, and its host sees a player join (named
    // through the member list) and leave. The player is the friend who joined the first lobby.
    void public_lobby()
    {
        // One handler, registered once, serves both the public lobby and the later P2P lobby. It
        // is told apart by lobby id.
        p_.notify_member_status(closure("PBBi_v", [this](const host::Call &c) {
            static const char *const kStatus[] = {"joined", "left", "disconnected", "kicked", "promoted", "closed"};
            const int s = c.args[2].i;
            // A join (status 0) to the P2P lobby records the member's product id. The connection
            // decider in listen() and joined_p2p_lobby() read that list.
            if (r_.p2p_lobby_id && c.args[0].bytes == r_.p2p_lobby_id) {
                if (s == 0 && c.args[1].bytes)
                    p2p_members_.push_back(*c.args[1].bytes);
                say_now("member " + short_id(c.args[1].bytes) + " " + (s >= 0 && s < 6 ? kStatus[s] : "?") +
                        " the P2P lobby");
                return;
            }
            // Events from any other lobby are dropped. Both sides are optionals, so while
            // public_lobby_id is unset an event that carries a null lobby id would still pass.
            if (c.args[0].bytes != r_.public_lobby_id)
                return;
            r_.guest_statuses.push_back(c.args[2].i);
            say_now("member " + short_id(c.args[1].bytes) + " " + (s >= 0 && s < 6 ? kStatus[s] : "?") + " lobby " +
                    short_id(c.args[0].bytes));
        }));
        int created = -1;
        p_.create_lobby_with(0, 4, host::bytes("tour"), 2 | 4,
                             host::bytes_array(std::vector<std::string>{"connection_key", "mode"}),
                             host::bytes_array(std::vector<std::string>{o_.connection_key, "coop"}), int_array({3, 3}),
                             closure("PiB_v", [&, this](const host::Call &c) {
                                 created = c.args[0].i;
                                 r_.public_lobby_id = c.args[1].bytes;
                                 say_now("public lobby created: result " + result_text(created) + ", id " +
                                         short_id(r_.public_lobby_id) + ", mode \"coop\" published");
                             }));
        // -1 means no callback yet. A callback with a non-zero result or a null id fails the step
        // just below.
        wait_for("host a public lobby", [&] { return created != -1; });
        if (created != 0 || !r_.public_lobby_id)
            throw StepFailed("host a public lobby", "the lobby was not created: " + result_text(created));

        bool searched = false;
        p_.search_lobbies(host::bytes("tour"), host::bytes_array(std::vector<std::string>{"mode"}),
                          host::bytes_array(std::vector<std::string>{"coop"}), int_array({3}), nullptr, nullptr, 10,
                          closure("PiA_v", [&, this](const host::Call &c) {
                              searched = true;
                              say_now("search for mode \"coop\": result " + result_text(c.args[0].i) + ", " +
                                      std::to_string(host::array_size(c.args[1].array())) + " lobby(s)");
                              for (void *slot : host::array_slots(c.args[1].array())) {
                                  auto *o = static_cast<vdynobj *>(slot);
                                  if (!o)
                                      continue;
                                  r_.found.push_back(host::field_bytes(o, "id").value_or(""));
                                  detail("lobby " + short_id(host::field_bytes(o, "id")) + "  " +
                                         std::to_string(host::field_i32(o, "members").value_or(-1)) + "/" +
                                         std::to_string(host::field_i32(o, "maxMembers").value_or(-1)) +
                                         " members  owner " + short_id(host::field_bytes(o, "owner")));
                              }
                          }));
        wait_for("search for the public lobby", [&] { return searched; });

        // The player who joins is the friend invited earlier, or a fixed account of the world when
        // no invited friend was found.
        r_.guest = r_.invited.empty() ? "alice" : r_.invited;
        if (!eos_sim::remote_join(r_.guest, *r_.public_lobby_id))
            throw StepFailed("a player joins the public lobby", r_.guest + " could not join");
        // The first status heard is the join. The leave below waits for a second status.
        wait_for("the host hears the player join", [&] { return !r_.guest_statuses.empty(); });
        bool listed = false;
        p_.get_lobby_members(host::bytes(*r_.public_lobby_id), closure("PiA_v", [&, this](const host::Call &c) {
                                 listed = true;
                                 std::string names;
                                 for (void *slot : host::array_slots(c.args[1].array())) {
                                     auto *o = static_cast<vdynobj *>(slot);
                                     if (!o)
                                         continue;
                                     std::optional<std::string> name = host::field_bytes(o, "name");
                                     // The non-owner's name is stored as the guest's. The owner's
                                     // product id is the player's own, which peer_to_peer needs to
                                     // build its connection key.
                                     if (!host::field_bool(o, "isOwner").value_or(false))
                                         r_.guest_name = name;
                                     else
                                         self_id_ = host::field_bytes(o, "productId");
                                     names += (names.empty() ? "" : ", ") + quoted(name) +
                                              (host::field_bool(o, "isOwner").value_or(false) ? " (host)" : "");
                                 }
                                 say_now("members: " + names);
                             }));
        wait_for("list the members", [&] { return listed; });

        eos_sim::remote_leave(r_.guest, *r_.public_lobby_id);
        wait_for("the host hears the player leave", [&] { return r_.guest_statuses.size() > 1; });
        int destroyed = -1;
        p_.destroy_lobby(host::bytes(*r_.public_lobby_id), closure("Pi_v", [&, this](const host::Call &c) {
                             destroyed = c.args[0].i;
                             say_now("destroyed the public lobby: result " + result_text(destroyed));
                         }));
        wait_for("destroy the public lobby", [&] { return destroyed != -1; });
    }

    // ---- peer to peer ----

    // The player hosts a lobby whose key names its product user id and socket; the friend who
    // joins connects over P2P with it, they exchange a message on each reliability and a ping,
    // and a player behind a strict NAT connects too, through a relay.
    void peer_to_peer()
    {
        r_.p2p_tick = eos_sim::ticks();
        // The player's own id comes only from the public lobby's member list, so a list with no
        // owner entry stops the P2P part here.
        if (!self_id_)
            throw StepFailed("host a P2P lobby", "the member list did not give the player's own product user id");
        if (shortened_sessions_) {
            // The other players' games run for hours: from here on, sessions last as the world's
            // usually do, and the player's own does once the library has refreshed it again.
            const int refreshes = r_.refreshes;
            eos_sim::update_world([](eos_sim::World &w) {
                w.connect_session_ticks = eos_sim::World{}.connect_session_ticks;
                w.expiration_notice_ticks = eos_sim::World{}.expiration_notice_ticks;
            });
            // One more refresh than already counted is required, so the player's own session has
            // been renewed under the restored length.
            wait_for("refresh the Connect login", [&] { return r_.refreshes > refreshes; });
        }

        p_.query_nat_type(closure("Pii_v", [this](const host::Call &c) {
            r_.nat_type_result = c.args[0].i;
            r_.nat_type = c.args[1].i;
            say_now("NAT type: result " + result_text(r_.nat_type_result) + ", " + std::to_string(r_.nat_type) + " (" +
                    nat_text(r_.nat_type) + ")");
        }));
        wait_for("query the NAT type", [&] { return r_.nat_type_result != -1; });

        listen();
        // For example "eos:<own product user id>/game", the form that Guest::connect parses.
        r_.p2p_key = "eos:" + *self_id_ + "/" + kSocket;
        p_.create_lobby(host::bytes(r_.p2p_key), closure("PB_v", [this](const host::Call &c) {
                            // A null id becomes "", which still ends the wait through has_value
                            // and then fails the emptiness check.
                            r_.p2p_lobby_id = c.args[0].bytes.value_or("");
                            say_now("P2P lobby created: id " + short_id(c.args[0].bytes) +
                                    ", publishing connection key \"" + shown_key(r_.p2p_key) + "\"");
                        }));
        wait_for("host a P2P lobby", [&] { return r_.p2p_lobby_id.has_value(); });
        if (r_.p2p_lobby_id->empty())
            throw StepFailed("host a P2P lobby", "the lobby id is null");

        // The friend who joined the first lobby is invited to this one; their game connects.
        const std::string friend_id = product_id_of(r_.invited);
        p_.send_invite(host::bytes(friend_id), host::bytes(*r_.p2p_lobby_id));
        say_now("invited " + quoted(std::optional<std::string>(display_name_of(r_.invited))) +
                " to the P2P lobby (nothing comes back)");
        wait_for("the friend joins the P2P lobby", [&] { return joined_p2p_lobby(friend_id); });
        // The id is copied out because later push_backs to r_.peers may move the PeerSeen that the
        // returned reference points to.
        const std::string mate = connect_guest("the friend connects over P2P", r_.invited).product_id;

        for (int mode = 0; mode < 3; ++mode) {
            const std::string text = std::string("hello, ") + kModes[mode];
            // mode serves as both channel and reliability, and the returned result code is printed
            // as it stands.
            const int code = p_.send_packet(host::bytes(mate), host::bytes(kSocket), mode, host::bytes(text),
                                            static_cast<int>(text.size()), mode, true);
            say_now("sent \"" + text + "\" to " + display_name_of(r_.invited) + " on channel " + std::to_string(mode) +
                    " (" + kModes[mode] + "): result " + result_text(code));
        }
        // The guest sends each message back with its name in front, so three received messages
        // show that every reliability worked in both directions.
        wait_for("exchange a message on each reliability", [&] { return peer(mate)->received.size() >= 3; });
        ping("measure the round-trip time", mate);

        // A player behind a strict NAT joins too: no direct path, the connection is relayed.
        const std::string strict = strict_account();
        if (strict.empty()) {
            r_.no_relayed_peer = "no other player of this world is behind a strict NAT";
            say_now(r_.no_relayed_peer + ": no relayed connection to show");
        } else {
            // The strict-NAT player joins through the simulator, not by invitation, and is then
            // connected like the friend.
            if (!eos_sim::remote_join(strict, *r_.p2p_lobby_id))
                throw StepFailed("a player behind a strict NAT joins", strict + " could not join");
            const std::string strict_id = product_id_of(strict);
            wait_for("a player behind a strict NAT joins", [&] { return joined_p2p_lobby(strict_id); });
            connect_guest("a player behind a strict NAT connects", strict);
            ping("measure the round-trip time through the relay", strict_id);
        }

        p_.close_socket(host::bytes(kSocket));
        say_now(std::string("closed every connection on \"") + kSocket + "\"");
        // Ends once every peer has a close reason, so each connection closed by close_socket must
        // report its closure.
        wait_for("close the connections", [&] {
            for (const PeerSeen &p : r_.peers)
                if (p.closed == -1)
                    return false;
            return true;
        });
        int destroyed = -1;
        p_.destroy_lobby(host::bytes(*r_.p2p_lobby_id), closure("Pi_v", [&, this](const host::Call &c) {
                             destroyed = c.args[0].i;
                             say_now("destroyed the P2P lobby: result " + result_text(destroyed));
                         }));
        wait_for("destroy the P2P lobby", [&] { return destroyed != -1; });
        // Runs only when every P2P step succeeded. After a failure, run() makes the same call.
        stop_p2p();
    }

    // The game listens on its socket, accepting the members of its P2P lobby, and drains its
    // packets after every update into a buffer it owns.
    void listen()
    {
        // Notices about ids that are not among r_.peers are ignored. kind 1 is shown as a
        // reconnection, and network 1 and 2 as direct and relayed.
        p_.notify_peer_established(closure("PBBii_v", [this](const host::Call &c) {
            PeerSeen *p = peer(c.args[0].bytes.value_or(""));
            if (p == nullptr)
                return;
            p->kind = c.args[2].i;
            p->network = c.args[3].i;
            say_now("connected to " + who(p->product_id) + " on \"" + c.args[1].bytes.value_or("") +
                    "\": " + (p->kind == 1 ? "a reconnection" : "a new connection") + ", " +
                    (p->network == 2   ? "relayed"
                     : p->network == 1 ? "direct"
                                       : "?"));
        }));
        p_.notify_peer_closed(closure("PBBi_v", [this](const host::Call &c) {
            PeerSeen *p = peer(c.args[0].bytes.value_or(""));
            if (p == nullptr)
                return;
            p->closed = c.args[2].i;
            say_now("connection to " + who(p->product_id) + " closed: " + closed_text(p->closed));
        }));
        // Built without going through closure() because the handler must set its own
        // behaviour.result, the value the library receives from the call. The raw pointer d
        // reaches that closure from inside.
        host::ClosureRef decide = host::make_closure("PBB_b");
        host::Closure *d = decide.get();
        decide->behaviour.on_call = [this, d](const host::Call &c) {
            const std::string id = c.args[0].bytes.value_or("");
            bool member = false;
            for (const std::string &m : p2p_members_)
                member |= m == id;
            // The request is marked on the peer whether or not it is accepted.
            if (PeerSeen *p = peer(id))
                p->requested = true;
            // 1 accepts and 0 declines. Only product ids heard joining the P2P lobby are accepted.
            d->behaviour.result = member ? 1 : 0;
            say_now("connection request from " + who(id) + " on \"" + c.args[1].bytes.value_or("") + "\": " +
                    (member ? "accepted, a member of the P2P lobby" : "declined, not a member of the P2P lobby"));
        };
        keep_.push_back(decide);
        const int code = p_.accept_connections(host::bytes(kSocket), false, decide->vm);
        say_now(std::string("listening for P2P connections on \"") + kSocket + "\": result " + result_text(code));

        // Two byte buffers that the library writes into during each drain: one for the packet data
        // and one for the sender's id. Both are held so they stay alive across ticks.
        packet_ = host::bytes(std::string(EOS_P2P_MAX_PACKET_SIZE, '\0'));
        from_ = host::bytes(std::string(68, '\0'));
        hlrt::hold(packet_);
        hlrt::hold(from_);
        on_packet_ = closure("Pii_v", [this](const host::Call &c) {
            const std::string text(reinterpret_cast<const char *>(packet_), static_cast<size_t>(c.args[0].i));
            // The sender's id is read as a zero-terminated string from the zero-filled buffer.
            const std::string id(reinterpret_cast<const char *>(from_));
            PeerSeen *p = peer(id);
            if (p == nullptr)
                return;
            if (c.args[1].i == kPingChannel) {
                // "ping <tick it left on>", sent back as it came.
                if (text.compare(0, 5, "ping ") == 0)
                    p->rtt = static_cast<int64_t>(eos_sim::ticks()) - std::strtoll(text.c_str() + 5, nullptr, 10);
                return;
            }
            p->received.emplace_back(c.args[1].i, text);
            say_now("received from " + who(id) + " on channel " + std::to_string(c.args[1].i) + ": \"" + text + "\"");
        });
        // The library holds this closure only during a drain, so this hold keeps it alive between
        // ticks.
        hlrt::hold(on_packet_);  // the library holds it only during a drain
        draining_ = true;
    }

    // Starts the game of `account`, which reads the key of the lobby it joined and connects.
    PeerSeen &connect_guest(const std::string &step, const std::string &account)
    {
        // A separate EOS platform with no overlay, signed in by the simulator directly instead of
        // through the library.
        Guest g;
        g.account = account;
        g.name = display_name_of(account);
        EOS_Platform_Options o{};
        o.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
        o.ProductId = "tarnwick-demo";
        o.SandboxId = "demo-sandbox";
        o.DeploymentId = "demo-deployment";
        o.ClientCredentials.ClientId = "demo-client";
        o.ClientCredentials.ClientSecret = "demo-secret";
        o.Flags = EOS_PF_DISABLE_OVERLAY;
        g.platform = EOS_Platform_Create(&o);
        if (g.platform == nullptr)
            throw StepFailed(step, "no platform for " + account + "'s game");
        g.p2p = EOS_Platform_GetP2PInterface(g.platform);
        eos_sim::sign_in(account);
        g.id = eos_sim::product_user_id(account);
        guests_.push_back(g);
        PeerSeen seen;
        seen.account = account;
        seen.product_id = product_id_of(account);
        // The peer is registered before the connection starts, so the notices from listen() and
        // the packet handler can find it.
        r_.peers.push_back(seen);

        std::string key;
        // The key is read from the lobby's stored attributes, as a joining game would read it. It
        // stays empty when there is no such attribute, and Guest::connect refuses an empty key.
        if (const auto lobby = eos_sim::find_lobby(*r_.p2p_lobby_id))
            for (const eos_sim::Attribute &a : lobby->attributes)
                if (a.key == "connection_key")
                    key = a.as_utf8;
        const bool asked = guests_.back().connect(key);
        say_now(g.name + "'s game reads the lobby's connection key, \"" + shown_key(key) +
                "\", and connects to the host" + (asked ? "" : ": it could not"));
        if (!asked)
            throw StepFailed(step, "the lobby's key \"" + key + "\" names no host to connect to");
        const std::string id = r_.peers.back().product_id;
        // The wait ends on either outcome. Only an established connection (network set) lets the
        // step pass.
        wait_for(step, [&] { return peer(id)->network != -1 || peer(id)->closed != -1; });
        if (peer(id)->network == -1)
            throw StepFailed(step, "the connection closed with reason " + closed_text(peer(id)->closed));
        return *peer(id);
    }

    // A ping on the reserved channel, stamped with the tick it leaves on; the peer sends it back.
    void ping(const std::string &step, const std::string &id)
    {
        const std::string text = "ping " + std::to_string(eos_sim::ticks());
        // The ping goes out with reliability 0 on the reserved channel, and its rtt is filled in
        // when the echo is drained.
        p_.send_packet(host::bytes(id), host::bytes(kSocket), kPingChannel, host::bytes(text),
                       static_cast<int>(text.size()), 0, true);
        wait_for(step, [&] { return peer(id)->rtt != -1; });
        const PeerSeen &p = *peer(id);
        say_now("round-trip time to " + who(id) + ": " + std::to_string(p.rtt) + " ticks (" +
                (p.network == 2 ? "relayed" : "direct") + " connection)");
    }

    void stop_p2p()
    {
        // Draining stops before the buffers are released, so no later tick writes into them. The
        // null check lets a second call, as after a failed step, do nothing more.
        draining_ = false;
        for (Guest &g : guests_)
            EOS_Platform_Release(g.platform);
        guests_.clear();
        if (packet_ != nullptr) {
            hlrt::release(packet_);
            hlrt::release(from_);
            hlrt::release(on_packet_);
            packet_ = from_ = nullptr;
            on_packet_ = nullptr;
        }
    }

    // An "eos:" key with the start of its product user id, as the output shows ids.
    static std::string shown_key(const std::string &key)
    {
        // A key without the "eos:" prefix or a slash is shown unchanged. Otherwise only the id
        // part is shortened, e.g. a long id becomes its first eight characters, followed by
        // "/game".
        const size_t slash = key.find('/', 4);
        if (key.compare(0, 4, "eos:") != 0 || slash == std::string::npos)
            return key;
        return "eos:" + short_id(key.substr(4, slash - 4)) + key.substr(slash);
    }
    // Linear search by product id. Unknown ids give nullptr, which every notice handler checks
    // for.
    PeerSeen *peer(const std::string &id)
    {
        for (PeerSeen &p : r_.peers)
            if (p.product_id == id)
                return &p;
        return nullptr;
    }
    bool joined_p2p_lobby(const std::string &id) const
    {
        for (const std::string &m : p2p_members_)
            if (m == id)
                return true;
        return false;
    }
    // The first account behind a strict NAT that has played this game, is not played by the
    // world itself, and is neither the player nor a peer already connected.
    std::string strict_account()
    {
        // The world is copied, and the candidate is also checked against the peers already
        // connected, so the friend is never picked twice.
        const eos_sim::World w = eos_sim::get_world();
        for (const eos_sim::Account &a : w.accounts) {
            const auto p = w.p2p.accounts.find(a.name);
            if (a.name != w.local_account && a.has_connect_user && p != w.p2p.accounts.end() && !p->second.peer &&
                p->second.nat_type == EOS_ENATType::EOS_NAT_Strict && peer(a.product_user_id) == nullptr)
                return a.name;
        }
        return {};
    }
    // Gives "" for an account the world does not have.
    static std::string product_id_of(const std::string &account)
    {
        for (const eos_sim::Account &a : eos_sim::get_world().accounts)
            if (a.name == account)
                return a.product_user_id;
        return {};
    }
    // Falls back to the account name when there is no display name, and to the given string when
    // the account is unknown.
    static std::string display_name_of(const std::string &account)
    {
        for (const eos_sim::Account &a : eos_sim::get_world().accounts)
            if (a.name == account)
                return a.display_name.value_or(a.name);
        return account;
    }
    // A peer as the output names it: the account's display name (read from the simulated world)
    // and the start of its product user id.
    static std::string who(const std::string &id)
    {
        for (const eos_sim::Account &a : eos_sim::get_world().accounts)
            if (a.product_user_id == id)
                return a.display_name.value_or(a.name) + " (" + short_id(id) + ")";
        return short_id(id);
    }

    static varray *int_array(const std::vector<int> &items)
    {
        // A HashLink array of 32-bit ints, filled in place. The attribute-type and comparison
        // lists use it.
        varray *a = hl_alloc_array(&hlt_i32, static_cast<int>(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            hl_aptr(a, int)[i] = items[i];
        return a;
    }
};

}  // namespace

host::InitConfigValues init_values(const std::string &credential)
{
    host::InitConfigValues v;
    v.productName = "tarnwick demo";
    v.productVersion = "1.0";
    v.eosProductId = "tarnwick-demo";
    v.spare = "";
    v.sandboxId = "demo-sandbox";
    v.deploymentId = "demo-deployment";
    v.clientId = "demo-client";
    v.clientSecret = "demo-secret";
    // An empty credential selects the account-portal login with no id or token. Any credential
    // selects the Developer login, whose token is the credential.
    if (credential.empty()) {
        v.loginType = 6;  // EOS_LCT_AccountPortal: the simulator signs in the world's local player
    } else {
        v.loginType = 4;  // EOS_LCT_Developer: the credential names the account
        v.loginId = "localhost:6547";
        v.loginToken = credential;
    }
    return v;
}

// Each call builds a fresh Tour, though the library binding from bind_all is shared across calls.
Report run(const Options &options, std::ostream &out) { return Tour(options, out).run(); }

}  // namespace tour
