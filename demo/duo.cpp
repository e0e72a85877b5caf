/*
 * Runs a two-player session of the game library against the simulator, one player per process.
 * run_both reads the world, picks the host (the local player) and the guest (its first friend with
 * an account), starts a hub on a thread, then launches this program twice through popen and relays
 * each child's lines with a prefix. play moves into a folder named by the role and runs a Player,
 * which signs in and follows the host or guest script: lobby, invitation, P2P connection, hello,
 * pings, bye, leaving and closing. Every wait advances the game by ticks, bounded by step_ticks,
 * and a step that fails throws Failed, which becomes exit status 1 and the parent's failure line.
 */
#include "duo.h"

#include "tour.h"

#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <host.h>
#include <hub.h>
#include <tarnwick_primitives.h>

#include <eos_p2p.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace duo {

namespace {

// The socket name is used for accepting, sending and closing, and it forms the tail of the host's
// connection key.
const char kSocket[] = "game";
// Packets on this channel go to pongs_ rather than messages_, so pings never show up as chat.
constexpr int kPingChannel = 255;  // as the Haxe transport reserves it
// With three pings the median printed by the host is rtts[1] after sorting.
constexpr int kPings = 3;
// Each tick sleeps this long, so a wait of step_ticks ticks lasts at least step_ticks × 5 ms; for
// example, 1000 ticks take at least 5 s.
constexpr auto kTick = std::chrono::milliseconds(5);

// Carries the name of the step that failed; run prints it as step "name" failed: reason.
struct Failed : std::runtime_error {
    Failed(std::string step, const std::string &why) : std::runtime_error(why), step(std::move(step)) {}
    std::string step;
};

// The two players of a world: its local player, and the first of that player's friends the
// world has an account for.
std::optional<std::pair<std::string, std::string>> players(const eos_sim::World &w)
{
    // Only a friend who has an account of their own and is not the local player counts, and
    // friends are tried in list order. If local_account matches no account, the result is nullopt.
    for (const auto &a : w.accounts)
        if (a.name == w.local_account)
            for (const auto &f : a.friends)
                for (const auto &b : w.accounts)
                    if (b.name == f.account && b.name != a.name)
                        return std::make_pair(a.name, b.name);
    return std::nullopt;
}

// The world file named (or by EOS_SIM_WORLD), else the built-in world; throws when refused.
std::string world_path(const std::string &file)
{
    // An explicit file wins over EOS_SIM_WORLD. An empty result stands for the built-in world.
    if (!file.empty())
        return file;
    const char *env = std::getenv("EOS_SIM_WORLD");
    return env && *env ? env : "";
}

eos_sim::World the_world(const std::string &file)
{
    const std::string path = world_path(file);
    // An empty path gives the built-in world; any other path is read from disk, and whatever that
    // read throws reaches the caller.
    return path.empty() ? eos_sim::default_world() : eos_sim::load_world_file(path);
}

// Returns a pointer into w.accounts, or null when no account has the name. It stays valid only
// while w lives.
const eos_sim::Account *account(const eos_sim::World &w, const std::string &name)
{
    for (const auto &a : w.accounts)
        if (a.name == name)
            return &a;
    return nullptr;
}

std::string status_text(int status)
{
    static const char *const names[] = {"joined", "left", "disconnected", "kicked", "promoted", "closed"};
    // Only statuses 0 to 5 have names; any other value is printed as its number, so 7 prints "7".
    // The host's waits use 0 (joined) and 1 (left).
    return status >= 0 && status < 6 ? names[status] : std::to_string(status);
}

class Player {
public:
    // The Player keeps references to the options and the stream, so both must outlive it.
    Player(std::string role, const Options &o, std::ostream &out) : role_(std::move(role)), o_(o), out_(out) {}

    int run()
    {
        try {
            // The hdll has to be loaded before its primitives can be bound.
            p_ = bind_from(o_.hdll);
            const eos_sim::World w = the_world(o_.world_file);
            const auto pair = players(w);
            if (!pair)
                throw Failed("choose the players", "the world's local player has no friend in it");
            self_name_ = role_ == "host" ? pair->first : pair->second;
            peer_name_ = role_ == "host" ? pair->second : pair->first;
            // Both names come from players(), which returns only names of accounts, so these
            // lookups find them.
            const eos_sim::Account *peer = account(w, peer_name_);
            // peer_id_ is the address for every packet, invitation and connection, and it is what
            // callbacks are compared against to recognise the peer.
            peer_id_ = peer->product_user_id.empty() ? eos_sim::derive_id("puid:" + peer->name) : peer->product_user_id;
            peer_display_ = peer->display_name.value_or(peer->name);
            const eos_sim::Account *self = account(w, self_name_);
            self_display_ = self->display_name.value_or(self->name);
            // The account name is the fallback when the account has no credential.
            start(self->credential.empty() ? self->name : self->credential);
            if (role_ == "host")
                host();
            else
                guest();
            p_.exit();
            say("exit: platform released");
            return 0;
        } catch (const Failed &f) {
            say("step \"" + f.step + "\" failed: " + f.what());
        } catch (const std::exception &e) {
            say(std::string("the world is refused: ") + e.what());
        }
        return 1;
    }

private:
    std::string role_;
    const Options &o_;
    std::ostream &out_;
    tarnwick::Primitives p_;
    // Holding the references here keeps each closure alive while the library may still call it.
    std::vector<host::ClosureRef> keep_;  // every closure handed to the library
    // Counts the console lines already echoed, so each say prints only the new ones.
    size_t echoed_ = 0;
    std::string self_name_, self_display_, peer_name_, peer_id_, peer_display_;
    // -1 means the sign-in callback has not fired yet; the wait in start polls for a change.
    int login_result_ = -1;
    std::vector<std::pair<std::string, std::string>> invitations_;  // (invite id, sender's name)
    std::vector<int> peer_statuses_;                                // what the host heard of the guest
    bool established_ = false;
    // -1 means the peer-closed callback has not fired; otherwise this holds its reason.
    int closed_ = -1;
    std::vector<std::string> messages_;  // channel 0, in order
    std::vector<std::string> pongs_;     // pings that came back (host), pings to answer (guest)
    // packet_, from_ and on_packet_ stay null until listen, and tick does not drain packets before
    // then.
    vbyte *packet_ = nullptr;
    vbyte *from_ = nullptr;
    vclosure *on_packet_ = nullptr;

    static tarnwick::Primitives bind_from(const std::string &hdll)
    {
        host::load(hdll);
        return tarnwick::bind_primitives();
    }

    void say(const std::string &text)
    {
        // With echo_log set, the VM console lines gathered since the last call are printed ahead
        // of this line.
        if (o_.echo_log) {
            const auto lines = hlrt::console_utf8();
            for (; echoed_ < lines.size(); ++echoed_)
                out_ << "        log: " << lines[echoed_] << std::endl;
        }
        out_ << "[tick " << eos_sim::ticks() << "] " << text << std::endl;
    }
    vclosure *closure(const std::string &signature, std::function<void(const host::Call &)> on_call)
    {
        host::ClosureBehaviour b;
        b.on_call = std::move(on_call);
        keep_.push_back(host::make_closure(signature, b));
        return keep_.back()->vm;
    }
    void tick()
    {
        // A non-null result from call_guarded is taken as a Haxe exception escaping update, and it
        // ends the current step.
        if (host::call_guarded([&] { p_.update(); }) != nullptr)
            throw Failed("update", "update rethrew a Haxe exception");
        // Received packets are written into packet_ with the sender into from_, and on_packet_ is
        // called for each one, so messages_ and pongs_ are current once this returns.
        if (packet_ != nullptr)
            p_.receive_packets(packet_, EOS_P2P_MAX_PACKET_SIZE, from_, 100, on_packet_);
        // The guest answers each ping as it came, once the drain is over.
        if (role_ == "guest") {
            // Each ping is sent back unchanged on the ping channel, and the host finds it in
            // pongs_.
            for (const std::string &ping : pongs_)
                send(kPingChannel, ping);
            pongs_.clear();
        }
        std::this_thread::sleep_for(kTick);
    }
    void wait_for(const std::string &step, const std::function<bool()> &done)
    {
        // done is checked before every tick and once more after the loop, so a condition met on
        // the last tick still counts. With step_ticks at 0 it is checked without ticking.
        for (int i = 0; i < o_.step_ticks && !done(); ++i)
            tick();
        if (!done())
            throw Failed(step, "it did not happen within " + std::to_string(o_.step_ticks) + " ticks");
    }
    void send(int channel, const std::string &text)
    {
        const int code = p_.send_packet(host::bytes(peer_id_), host::bytes(kSocket), channel, host::bytes(text),
                                        static_cast<int>(text.size()), 2, true);
        // Any non-zero code from send_packet ends the current step.
        if (code != 0)
            throw Failed("send a packet", "send_packet answered " + std::to_string(code));
    }

    // ---- both players ----

    void start(const std::string &credential)
    {
        // Records (invite id, sender's name) pairs as they arrive; the guest accepts the first
        // one.
        p_.notify_invite_received(closure("PBB_v", [this](const host::Call &c) {
            invitations_.emplace_back(c.args[0].bytes.value_or(""), c.args[1].bytes.value_or(""));
            say("invitation received from \"" + c.args[1].bytes.value_or("") + "\"");
        }));
        void *config = host::init_config(tour::init_values(credential));
        // Keeps the config object held until start returns, which covers the init call below.
        host::Held hold(config);
        bool started = false;
        // Stores the result in login_result_, where 0 is success. The third argument is printed as
        // the signed-in name.
        vclosure *onLogin = closure("PiBBB_v", [this](const host::Call &c) {
            login_result_ = c.args[0].i;
            say("signed in as \"" + c.args[2].bytes.value_or("?") + "\": result " + std::to_string(login_result_));
        });
        // If init throws inside the guard, started stays false and the step fails.
        host::call_guarded([&] { started = p_.init(config, onLogin); });
        if (!started)
            throw Failed("start", "init returned false (the reason is in egs.log)");
        say("started as " + role_ + " (" + self_name_ + "), sign-in under way");
        wait_for("sign in", [&] { return login_result_ != -1; });
        if (login_result_ != 0)
            throw Failed("sign in", "the sign-in ended with result " + std::to_string(login_result_));
        listen();
    }

    // P2P: the host accepts the guest's connection on its socket; both drain their packets after
    // every update.
    void listen()
    {
        // Sets established_ for the waits in both scripts; a fourth argument of 2 is reported as
        // relayed.
        p_.notify_peer_established(closure("PBBii_v", [this](const host::Call &c) {
            established_ = true;
            say("connected to \"" + peer_display_ + "\" over P2P on \"" + c.args[1].bytes.value_or("") + "\" (" +
                (c.args[3].i == 2 ? "relayed" : "direct") + ")");
        }));
        p_.notify_peer_closed(closure("PBBi_v", [this](const host::Call &c) {
            closed_ = c.args[2].i;
            say("P2P connection to \"" + peer_display_ + "\" closed: reason " + std::to_string(closed_));
        }));
        if (role_ == "host") {
            // This closure is made directly because its behaviour needs a pointer to itself to set
            // the result it returns. It accepts only requests from peer_id_ (result 1) and
            // declines others (0).
            host::ClosureRef decide = host::make_closure("PBB_b");
            host::Closure *d = decide.get();
            decide->behaviour.on_call = [this, d](const host::Call &c) {
                const bool ours = c.args[0].bytes.value_or("") == peer_id_;
                d->behaviour.result = ours ? 1 : 0;
                say(std::string("connection request from ") +
                    (ours ? "\"" + peer_display_ + "\": accepted" : "a stranger: declined"));
            };
            // Only decide's reference in keep_ keeps it alive once this block ends.
            keep_.push_back(decide);
            if (const int code = p_.accept_connections(host::bytes(kSocket), false, decide->vm); code != 0)
                throw Failed("listen for P2P connections", "accept_connections answered " + std::to_string(code));
        }
        // The receive buffer is the largest packet size, and the sender buffer is 68 bytes, both
        // zero-filled.
        packet_ = host::bytes(std::string(EOS_P2P_MAX_PACKET_SIZE, '\0'));
        from_ = host::bytes(std::string(68, '\0'));
        // Held in the VM as well, since these buffers and on_packet_ are reused by every tick's
        // drain.
        hlrt::hold(packet_);
        hlrt::hold(from_);
        on_packet_ = closure("Pii_v", [this](const host::Call &c) {
            // args[0] is the packet length and args[1] its channel; the text is taken from packet_
            // with that length.
            const std::string text(reinterpret_cast<const char *>(packet_), static_cast<size_t>(c.args[0].i));
            if (c.args[1].i == kPingChannel) {
                pongs_.push_back(text);
                return;
            }
            messages_.push_back(text);
            say("received \"" + text + "\"");
        });
        hlrt::hold(on_packet_);
    }

    // ---- the host ----

    void host()
    {
        p_.notify_member_status(closure("PBBi_v", [this](const host::Call &c) {
            // Status changes of any member other than the peer are ignored.
            if (c.args[1].bytes.value_or("") != peer_id_)
                return;
            peer_statuses_.push_back(c.args[2].i);
            say("lobby member \"" + peer_display_ + "\": " + status_text(c.args[2].i));
        }));
        // Signed in at its copy, not only shown online (a world file may show it so beforehand):
        // an invitation sent earlier would find nobody there to tell.
        wait_for("the guest signs in", [&] { return eos_sim::shared_copy_of(peer_name_) != 0; });
        say("\"" + peer_display_ + "\" is signed in, in another game process");
        // The host's own id is read as a C string from the VM bytes, and null ends the step.
        const char *self = reinterpret_cast<const char *>(p_.get_product_user_id());
        if (self == nullptr)
            throw Failed("host a lobby", "get_product_user_id answered null");
        // For an id "abc" the key is "eos:abc/game"; the guest parses this form to find where to
        // connect.
        const std::string key = std::string("eos:") + self + "/" + kSocket;
        std::optional<std::string> lobby;
        p_.create_lobby(host::bytes(key), closure("PB_v", [&, this](const host::Call &c) {
                            lobby = c.args[0].bytes.value_or("");
                            say("lobby created, connection key \"" + key + "\"");
                        }));
        wait_for("host a lobby", [&] { return lobby.has_value(); });
        // The lobby callback stores an empty string when it is given no id.
        if (lobby->empty())
            throw Failed("host a lobby", "the lobby id is null");
        p_.send_invite(host::bytes(peer_id_), host::bytes(*lobby));
        say("invited \"" + peer_display_ + "\"");
        // heard looks for a status anywhere in the list, so statuses recorded in between do not
        // matter.
        const auto heard = [&](int status) {
            return std::find(peer_statuses_.begin(), peer_statuses_.end(), status) != peer_statuses_.end();
        };
        // The guest joins, then connects over P2P, then says hello, and the host waits for these
        // in that order before its welcome.
        wait_for("the guest joins the lobby", [&] { return heard(0); });
        wait_for("the guest connects over P2P", [&] { return established_; });
        wait_for("the guest says hello", [&] { return !messages_.empty(); });
        send(0, "welcome, " + peer_display_);

        std::vector<double> rtts;
        for (int i = 0; i < kPings; ++i) {
            const auto sent = std::chrono::steady_clock::now();
            const uint64_t tick = eos_sim::ticks();
            // pongs_ is cleared first so that a leftover pong is not taken as this ping's reply.
            pongs_.clear();
            send(kPingChannel, "ping " + std::to_string(i));
            wait_for("a ping comes back", [&] { return !pongs_.empty(); });
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
            rtts.push_back(ms);
            char line[96];
            std::snprintf(line, sizeof line, "ping %d: round trip %.1f ms (%llu ticks of this game)", i, ms,
                          static_cast<unsigned long long>(eos_sim::ticks() - tick));
            say(line);
        }
        std::sort(rtts.begin(), rtts.end());
        char median[64];
        std::snprintf(median, sizeof median, "median round trip %.1f ms", rtts[rtts.size() / 2]);
        say(median);
        send(0, "bye");
        // After the bye, the guest leaves the lobby and then closes the P2P connection, and the
        // host waits for both before destroying the lobby.
        wait_for("the guest leaves the lobby", [&] { return heard(1); });
        wait_for("the P2P connection closes", [&] { return closed_ != -1; });
        int destroyed = -1;
        p_.destroy_lobby(host::bytes(*lobby), closure("Pi_v", [&, this](const host::Call &c) {
                             destroyed = c.args[0].i;
                             say("lobby destroyed: result " + std::to_string(destroyed));
                         }));
        wait_for("destroy the lobby", [&] { return destroyed != -1; });
    }

    // ---- the guest ----

    void guest()
    {
        wait_for("receive an invitation", [&] { return !invitations_.empty(); });
        std::optional<std::string> lobby, key;
        // The guest accepts only the first invitation received.
        p_.accept_invite(host::bytes(invitations_.front().first), closure("PBB_v", [&, this](const host::Call &c) {
                             lobby = c.args[0].bytes.value_or("");
                             key = c.args[1].bytes.value_or("");
                             say("joined the lobby, connection key \"" + *key + "\"");
                         }));
        wait_for("accept the invitation", [&] { return lobby.has_value(); });
        // "eos:<product user id>/<socket>"
        const size_t slash = key->find('/', 4);
        if (key->compare(0, 4, "eos:") != 0 || slash == std::string::npos || key->substr(4, slash - 4) != peer_id_)
            throw Failed("read the connection key", "\"" + *key + "\" does not name the host");
        if (const int code = p_.connect_peer(host::bytes(peer_id_), host::bytes(key->substr(slash + 1))); code != 0)
            throw Failed("connect to the host", "connect_peer answered " + std::to_string(code));
        // The hello is sent right after connect_peer, before established_ is seen; the host waits
        // for it only after its own connection is established.
        send(0, "hello from " + self_display_);
        say("connecting to the host and saying hello");
        wait_for("the host connects", [&] { return established_; });
        // The host's welcome arrives on channel 0 as well, so the wait looks for "bye" among all
        // the messages.
        wait_for("the host says bye", [&] { return std::count(messages_.begin(), messages_.end(), "bye") > 0; });
        int left = -1;
        p_.leave_lobby(host::bytes(*lobby), closure("Pi_v", [&, this](const host::Call &c) {
                           left = c.args[0].i;
                           say("left the lobby: result " + std::to_string(left));
                       }));
        wait_for("leave the lobby", [&] { return left != -1; });
        // close_peer comes after the lobby is left, and the wait ends on the peer-closed callback.
        p_.close_peer(host::bytes(peer_id_), host::bytes(kSocket));
        wait_for("close the P2P connection", [&] { return closed_ != -1; });
    }
};

// ---- the two processes ----

void set_env(const char *name, const std::string &value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    // On POSIX an empty value removes the variable, so a child finds no EOS_SIM_WORLD and uses the
    // built-in world.
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// The command line of one player, quoted for the shell popen runs.
std::string command(const std::vector<std::string> &args)
{
    std::string line;
    for (const std::string &a : args) {
#ifdef _WIN32
        line += (line.empty() ? "\"" : " \"") + a + "\"";
#else
        // Each argument is wrapped in single quotes, and an embedded quote becomes '\'' so the
        // shell rejoins it; it's becomes 'it'\''s'.
        std::string q = "'";
        for (char ch : a)
            q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        line += (line.empty() ? "" : " ") + q + "'";
#endif
    }
#ifdef _WIN32
    return "\"" + line + "\"";  // cmd /c takes off one pair of quotes around the whole line
#else
    return line;
#endif
}

}  // namespace

int play(const std::string &role, const Options &options, std::ostream &out)
{
    // Each player's library writes its egs.log in a folder of its own.
    std::error_code ec;
    // Errors are ignored through ec. run_both passes absolute paths because of this change of
    // directory.
    std::filesystem::create_directories(role, ec);
    std::filesystem::current_path(role, ec);
    // From run_both this is empty, and the world instead reaches the Player through EOS_SIM_WORLD
    // in world_path.
    if (!options.world_file.empty())
        eos_sim::set_world_file(options.world_file);
    return Player(role, options, out).run();
}

int run_both(const std::string &program, const Options &options, std::ostream &out)
{
    std::error_code ec;
    // Made absolute because each child works in its role's folder.
    std::string world = world_path(options.world_file);
    if (!world.empty())
        world = std::filesystem::absolute(world, ec).string();
    eos_sim::World w;
    try {
        w = the_world(world);
    } catch (const std::exception &e) {
        out << "the world is refused: " << e.what() << std::endl;
        return 1;
    }
    const auto pair = players(w);
    if (!pair) {
        out << "the world's local player has no friend in it to play with" << std::endl;
        return 1;
    }

    tarnwick_world::Options ho;
    ho.world = world;
    // The hub's log lines are discarded.
    tarnwick_world::Hub hub(ho, [](const std::string &) {});
    if (const std::string error = hub.start(); !error.empty()) {
        out << "the hub did not start: " << error << std::endl;
        return 1;
    }
    // The hub serves on its own thread until hub.stop below.
    std::thread serving([&hub] { hub.run(); });
    out << "hub: 127.0.0.1:" << hub.port() << ", world " << (world.empty() ? "built-in" : world) << "; host \""
        << pair->first << "\", guest \"" << pair->second << "\"" << std::endl;
    // Both variables are inherited by the children popen starts.
    set_env("TARNWICK_WORLD", std::to_string(hub.port()));
    set_env("EOS_SIM_WORLD", world);

    std::mutex printing;
    std::vector<std::thread> readers;
    // Each status starts at 1, so a player that never started or never reported counts as failed.
    std::vector<int> statuses(2, 1);
    const char *const roles[] = {"host", "guest"};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> args = {program,
                                         "--player",
                                         roles[i],
                                         "--hdll",
                                         std::filesystem::absolute(options.hdll, ec).string(),
                                         "--max-ticks",
                                         std::to_string(options.step_ticks)};
        if (options.echo_log)
            args.push_back("--log");
        const std::string line = command(args);
#ifdef _WIN32
        FILE *pipe = _popen(line.c_str(), "r");
#else
        FILE *pipe = popen(line.c_str(), "r");
#endif
        if (pipe == nullptr) {
            out << "could not start the " << roles[i] << std::endl;
            // The other player is still started, but fewer than two readers makes ok false.
            continue;
        }
        // One reader per child relays its output with a prefix. The lock keeps lines from the two
        // children from interleaving within a line.
        readers.emplace_back([&, pipe, i] {
            const std::string mark = i == 0 ? "host  | " : "guest | ";
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
                std::string text(buffer);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                std::lock_guard<std::mutex> lock(printing);
                out << mark << text << std::endl;
            }
#ifdef _WIN32
            const int status = _pclose(pipe);
#else
            const int raw = pclose(pipe);
            // A failed pclose or an abnormal exit counts as status 1.
            const int status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
#endif
            // Each reader writes only its own slot, and the slots are read only after every reader
            // has joined.
            statuses[static_cast<size_t>(i)] = status;
        });
    }
    for (auto &t : readers)
        t.join();
    // The hub is stopped only after both children have finished.
    hub.stop();
    serving.join();
    const bool ok = readers.size() == 2 && statuses[0] == 0 && statuses[1] == 0;
    out << (ok ? "both players played every step" : "a player did not finish (its last line says why)") << std::endl;
    return ok ? 0 : 1;
}

}  // namespace duo
