// The shared world's client (shared_client.h): this copy's connection to the hub on 127.0.0.1.
//
// An I/O thread (standalone Asio) connects, says hello, reads the hub's messages into a locked
// queue and writes what the game's thread posts. Everything a message changes (the replica, the
// requests waiting for their op, the game's callbacks) happens on the game's thread inside
// EOS_Platform_Tick, which drains the queue; the game never waits on the network.
#include "shared_client.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <asio.hpp>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
extern char **environ;
#endif

#include "shared_world.h"
#include "world_section.h"

namespace eos_sim::sim {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Done = std::function<void(EOS_EResult, const json &)>;

const auto kCore = EOS_ELogCategory::EOS_LC_Core;
constexpr auto kRetry = std::chrono::milliseconds(100);  // between attempts to connect
// Requests made before the first connection wait this long for it (a hub the copy starts needs a
// moment to load its world); later, a copy without a connection answers EOS_NoConnection at once.
constexpr auto kFirstConnection = std::chrono::seconds(5);
constexpr size_t kMaxUnsent = size_t(64) << 20;  // bytes the hub has not taken: then the copy reconnects
// Bytes read and not yet taken by a tick: past this the copy stops reading, so that a game that
// does not tick holds no more; the hub holds the rest, up to its own limit.
constexpr size_t kMaxUnread = size_t(64) << 20;

// What the I/O thread hands the game's thread.
struct Event {
    enum class Kind { Up, Message, Down } kind;
    uint64_t connection;
    json message;
    size_t bytes = 0;  // of the message's frame
};

// The connection, owned by the I/O thread but for `events` (under `mutex`).
struct Link {
    asio::io_context io;
    tcp::socket socket{io};
    asio::steady_timer timer{io};
    uint16_t port = 0;
    uint64_t connection = 0;  // number of the current connection, from 1
    bool up = false;
    bool stopping = false;
    unsigned char header[4] = {};
    std::string body;
    std::deque<std::string> out;
    size_t out_bytes = 0;
    bool writing = false;
    bool paused = false;                     // not reading: the game has not taken what was read
    std::function<void()> on_first_refusal;  // starts a hub, once
    std::mutex mutex;
    std::deque<Event> events;
    size_t unread = 0;  // bytes of the messages in `events`
    std::thread thread;
};

// Queues an event for the game's thread; false when the game has too much to take already.
bool push(Link &l, Event e)
{
    std::lock_guard<std::mutex> lock(l.mutex);
    l.unread += e.bytes;
    l.events.push_back(std::move(e));
    return l.unread <= kMaxUnread;
}

void attempt(Link &l);

void retry(Link &l)
{
    if (l.stopping)
        return;
    l.timer.expires_after(kRetry);
    l.timer.async_wait([&l](const asio::error_code &ec) {
        if (!ec)
            attempt(l);
    });
}

void down(Link &l, uint64_t connection)
{
    if (!l.up || connection != l.connection)
        return;
    l.up = false;
    asio::error_code ignored;
    l.socket.close(ignored);
    l.out.clear();
    l.out_bytes = 0;
    push(l, {Event::Kind::Down, connection, nullptr, 0});
    retry(l);
}

void write_next(Link &l)
{
    if (l.out.empty() || !l.up) {
        l.writing = false;
        return;
    }
    l.writing = true;
    const uint64_t c = l.connection;
    asio::async_write(l.socket, asio::buffer(l.out.front()), [&l, c](const asio::error_code &ec, size_t) {
        if (c != l.connection || !l.up)
            return;
        if (ec) {
            down(l, c);
            return;
        }
        l.out_bytes -= l.out.front().size();
        l.out.pop_front();
        write_next(l);
    });
}

void queue_frame(Link &l, std::string frame)
{
    if (!l.up)
        return;
    if (l.out_bytes + frame.size() > kMaxUnsent) {
        down(l, l.connection);
        return;
    }
    l.out_bytes += frame.size();
    l.out.push_back(std::move(frame));
    if (!l.writing)
        write_next(l);
}

void read_header(Link &l);

void read_body(Link &l)
{
    const uint64_t c = l.connection;
    asio::async_read(l.socket, asio::buffer(l.body), [&l, c](const asio::error_code &ec, size_t) {
        if (c != l.connection || !l.up)
            return;
        if (ec) {
            down(l, c);
            return;
        }
        shared::Parsed p = shared::parse_message(l.body);
        const size_t bytes = l.body.size() + 4;
        l.body.clear();
        l.body.shrink_to_fit();
        if (!p.error.empty()) {
            // A message lost would leave the replica behind: start again from a snapshot.
            log(kCore, EOS_ELogLevel::EOS_LOG_Error, "Shared world: message from the hub dropped: " + p.error);
            down(l, c);
            return;
        }
        if (push(l, {Event::Kind::Message, c, std::move(p.message), bytes}))
            read_header(l);
        else
            l.paused = true;
    });
}

void read_header(Link &l)
{
    const uint64_t c = l.connection;
    asio::async_read(l.socket, asio::buffer(l.header), [&l, c](const asio::error_code &ec, size_t) {
        if (c != l.connection || !l.up)
            return;
        if (ec) {
            down(l, c);
            return;
        }
        const uint32_t length = shared::frame_length(l.header);
        if (length == 0 || length > shared::kMaxFromHub) {
            log(kCore, EOS_ELogLevel::EOS_LOG_Error,
                "Shared world: message of " + std::to_string(length) + " bytes from the hub refused");
            down(l, c);
            return;
        }
        l.body.assign(length, '\0');
        read_body(l);
    });
}

void attempt(Link &l)
{
    if (l.stopping)
        return;
    asio::error_code ignored;
    l.socket.close(ignored);
    l.socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), l.port), [&l](const asio::error_code &ec) {
        if (l.stopping)
            return;
        if (ec) {
            if (l.on_first_refusal) {
                asio::error_code ignored2;
                l.socket.close(ignored2);  // not inherited by the hub started now
                auto start_hub = std::move(l.on_first_refusal);
                l.on_first_refusal = nullptr;
                start_hub();
            }
            retry(l);
            return;
        }
        asio::error_code ignored2;
        l.socket.set_option(tcp::no_delay(true), ignored2);
        l.on_first_refusal = nullptr;  // a hub answered: one lost later is never replaced from here
        l.up = true;
        l.paused = false;
        ++l.connection;
        push(l, {Event::Kind::Up, l.connection, nullptr, 0});
        queue_frame(l, shared::frame({{"t", "hello"}, {"version", shared::kProtocolVersion}}));
        read_header(l);
    });
}

// The folder of the simulator's library, where tarnwick-world is built and shipped.
std::filesystem::path library_folder()
{
#ifdef _WIN32
    HMODULE module = nullptr;
    wchar_t path[32768];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&library_folder), &module))
        return {};
    const DWORD n = GetModuleFileNameW(module, path, 32768);
    if (n == 0 || n >= 32768)
        return {};
    return std::filesystem::path(std::wstring(path, n)).parent_path();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&library_folder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::absolute(info.dli_fname).parent_path();
#endif
}

// Starts `tarnwick-world --until-idle --port P [--world FILE]` beside the library, in a process
// group of its own, so that it outlives this copy while other copies remain. Runs on the I/O
// thread; logs what failed.
void start_hub(uint16_t port, const std::string &world_file)
{
    std::vector<std::string> args = {"--until-idle", "--port", std::to_string(port)};
    if (!world_file.empty()) {
        args.push_back("--world");
        args.push_back(world_file);
    }
#ifdef _WIN32
    const std::filesystem::path program = library_folder() / "tarnwick-world.exe";
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const auto &a : args)
        line += L" \"" + std::filesystem::u8path(a).wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        log(kCore, EOS_ELogLevel::EOS_LOG_Warning, "Shared world: cannot start " + program.u8string());
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
#else
    const std::string program = (library_folder() / "tarnwick-world").string();
    std::vector<char *> argv = {const_cast<char *>(program.c_str())};
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // none of the game's descriptors
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        log(kCore, EOS_ELogLevel::EOS_LOG_Warning, "Shared world: cannot start " + program);
#endif
}

// The client, on the game's thread.
struct Client {
    bool on = false;
    uint16_t port = 0;
    std::unique_ptr<Link> link;
    uint64_t connection = 0;  // the connection whose messages are read (its Up seen)
    bool connected = false;   // welcomed on it
    bool ever_connected = false;
    Clock::time_point first_connection_by;
    uint64_t copy = 0;
    uint64_t seq = 0;
    int64_t next_ref = 1;
    std::map<int64_t, Done> pending;             // sent: waiting for the numbered op or an error
    std::vector<std::pair<json, Done>> waiting;  // before the first connection
    std::vector<std::function<void()>> later;    // for the next tick
    std::map<std::string, uint64_t> holders;     // account -> the copy signed in as it
    std::set<std::string> mine;                  // signed in here: claimed again on reconnection
    Platform *ticking = nullptr;
};

Client &g_client()
{
    static Client *c = new Client;  // outlives the game's static destructors
    return *c;
}

// The handlers of directed bodies, registered at static initialization: they outlive every Client.
std::map<std::string, std::function<void(uint64_t, const json &)>> &directed_handlers()
{
    static auto *handlers = new std::map<std::string, std::function<void(uint64_t, const json &)>>;
    return *handlers;
}

void post(const json &message)
{
    Client &c = g_client();
    if (!c.link)
        return;
    Link *l = c.link.get();
    asio::post(l->io, [l, connection = c.connection, f = shared::frame(message)]() mutable {
        if (l->up && l->connection == connection)
            queue_frame(*l, std::move(f));
    });
}

void fail_later(Done done)
{
    shared_later([done = std::move(done)] { done(EOS_EResult::EOS_NoConnection, nullptr); });
}

// Sends a request the hub answers with a numbered op (or an error) carrying its ref.
void request(json message, Done done)
{
    Client &c = g_client();
    if (c.connected) {
        const int64_t ref = c.next_ref++;
        message["ref"] = ref;
        c.pending.emplace(ref, std::move(done));
        post(message);
    } else if (!c.ever_connected && Clock::now() < c.first_connection_by) {
        c.waiting.emplace_back(std::move(message), std::move(done));
    } else {
        fail_later(std::move(done));
    }
}

void drop_connection()
{
    Client &c = g_client();
    Link *l = c.link.get();
    asio::post(l->io, [l, connection = c.connection] { down(*l, connection); });
}

void lost()
{
    Client &c = g_client();
    if (c.connected)
        log(kCore, EOS_ELogLevel::EOS_LOG_Warning, "Shared world: connection to the hub lost, trying again");
    c.connected = false;
    c.copy = 0;
    c.holders.clear();
    auto pending = std::move(c.pending);
    c.pending.clear();
    for (auto &[ref, done] : pending)
        done(EOS_EResult::EOS_NoConnection, nullptr);
}

void welcome(const json &m)
{
    Client &c = g_client();
    World w;
    try {
        if (!m.contains("copy") || !m["copy"].is_number_unsigned() || !m.contains("seq") ||
            !m["seq"].is_number_unsigned() || !m.contains("world"))
            throw std::runtime_error("not a welcome");
        w = parse_world(m["world"], "the shared world");
    } catch (const std::exception &e) {
        log(kCore, EOS_ELogLevel::EOS_LOG_Error, std::string("Shared world: welcome refused: ") + e.what());
        drop_connection();
        return;
    }
    // The snapshot is the replica; the player on this machine and the hub's port stay this copy's.
    for (const Account &a : w.accounts)
        if (a.name == world().local_account)
            w.local_account = a.name;
    w.shared_port = c.port;
    w.script.clear();
    update_world([&w](World &x) { x = std::move(w); });
    c.connected = true;
    c.ever_connected = true;
    c.copy = m["copy"].get<uint64_t>();
    c.seq = m["seq"].get<uint64_t>();
    c.holders.clear();
    if (m.contains("claims") && m["claims"].is_object())
        for (const auto &[account, copy] : m["claims"].items())
            if (copy.is_number_unsigned())
                c.holders[account] = copy.get<uint64_t>();
    log(kCore, EOS_ELogLevel::EOS_LOG_Info, "Shared world: connected as copy " + std::to_string(c.copy));
    // The players signed in here before the connection broke sign in again.
    for (const std::string &account : std::set<std::string>(c.mine))
        shared_claim(account, [account](EOS_EResult r, const json &) {
            if (r != EOS_EResult::EOS_Success)
                log(kCore, EOS_ELogLevel::EOS_LOG_Warning,
                    "Shared world: " + account + " could not sign in again: " + std::to_string(static_cast<int>(r)));
        });
    auto waiting = std::move(c.waiting);
    c.waiting.clear();
    for (auto &[message, done] : waiting)
        request(std::move(message), std::move(done));
}

void numbered(const json &m)
{
    Client &c = g_client();
    const uint64_t seq = m.value("seq", uint64_t(0));
    if (seq != c.seq + 1) {
        log(kCore, EOS_ELogLevel::EOS_LOG_Error,
            "Shared world: op " + std::to_string(seq) + " after " + std::to_string(c.seq) + ", starting again");
        drop_connection();
        lost();
        return;
    }
    c.seq = seq;
    EOS_EResult result = EOS_EResult::EOS_UnexpectedError;
    const std::string function = m.value("function", std::string());
    const uint64_t from = m.value("copy", uint64_t(0));
    try {
        // What the hub checked before numbering it, against the same world: the replica applies
        // nothing of a shape its apply does not expect.
        const json accounts = m.value(json::json_pointer("/options/accounts"), json::array());
        std::string wrong = function.rfind("hub.", 0) == 0 ? std::string() : shared::check_op(world(), m);
        if (function == "hub.copy_left" && !accounts.is_array())
            wrong = "options.accounts: not an array";
        for (const auto &a : accounts)
            if (!a.is_string())
                wrong = "options.accounts: not names";
        if (!wrong.empty())
            throw std::runtime_error(wrong);
        result = shared::apply_op(world(), m);
        const std::string account =
            m.value("account", json(nullptr)).is_string() ? m["account"].get<std::string>() : std::string();
        if (function == "copy.signed_in") {
            c.holders[account] = from;
        } else if (function == "copy.signed_out") {
            c.holders.erase(account);
        } else if (function == "hub.copy_left") {
            for (const auto &a : accounts)
                c.holders.erase(a.get<std::string>());
        }
    } catch (const std::exception &e) {
        log(kCore, EOS_ELogLevel::EOS_LOG_Error,
            "Shared world: op " + std::to_string(seq) + " not applied: " + e.what());
        drop_connection();
        lost();
        return;
    }
    if (const SharedOp *kind = shared_op(function); kind != nullptr && kind->after_apply)
        kind->after_apply(m, result);
    if (from == c.copy && m.contains("ref") && m["ref"].is_number_integer()) {
        const auto it = c.pending.find(m["ref"].get<int64_t>());
        if (it != c.pending.end()) {
            Done done = std::move(it->second);
            c.pending.erase(it);
            done(result, m);
        }
    }
}

void handle(const json &m)
{
    Client &c = g_client();
    const std::string t = m.contains("t") && m["t"].is_string() ? m["t"].get<std::string>() : std::string();
    if (t == "welcome") {
        welcome(m);
    } else if (!c.connected) {
        // Nothing counts before the welcome (the hub sends it first).
    } else if (t == "op") {
        numbered(m);
    } else if (t == "error") {
        const std::string what = m.value("error", std::string("?"));
        if (!m.contains("ref") || !m["ref"].is_number_integer()) {
            log(kCore, EOS_ELogLevel::EOS_LOG_Warning, "Shared world: the hub says: " + what);
            return;
        }
        const auto it = c.pending.find(m["ref"].get<int64_t>());
        if (it == c.pending.end())
            return;
        Done done = std::move(it->second);
        c.pending.erase(it);
        const EOS_EResult code = m.contains("code") && m["code"].is_number_integer()
                                     ? static_cast<EOS_EResult>(m["code"].get<int>())
                                     : EOS_EResult::EOS_NoConnection;
        log(kCore, EOS_ELogLevel::EOS_LOG_Warning, "Shared world: the hub refused a request: " + what);
        done(code, m);
    } else if (t == "from") {
        const json &body = m.contains("body") ? m["body"] : json(nullptr);
        const std::string k =
            body.is_object() && body.contains("k") && body["k"].is_string() ? body["k"].get<std::string>() : "";
        const auto handler = directed_handlers().find(k);
        if (handler == directed_handlers().end()) {
            log(kCore, EOS_ELogLevel::EOS_LOG_Warning, "Shared world: a directed body of no known kind dropped");
            return;
        }
        handler->second(m.value("copy", uint64_t(0)), body);
    } else if (t == "claimed" && m.contains("ref") && m["ref"].is_number_integer()) {
        const auto it = c.pending.find(m["ref"].get<int64_t>());
        if (it == c.pending.end())
            return;
        Done done = std::move(it->second);
        c.pending.erase(it);
        done(EOS_EResult::EOS_Success, m);
    }
}

std::optional<uint16_t> port_named(const char *text)
{
    const std::string s = text;
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long v = std::stoul(s);
    if (v == 0 || v > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(v);
}

}  // namespace

bool shared_world_on() { return g_client().on; }
bool shared_connected() { return g_client().connected; }
uint64_t shared_copy_id() { return g_client().copy; }

// At EOS_Initialize: turns the shared world on when the world asks for it (World::shared_port)
// or TARNWICK_WORLD names a port, and starts connecting in the background. False (with a line on
// stderr) for a TARNWICK_WORLD that is not a port number.
static void shared_stop();

#ifndef _WIN32
// A game may end without EOS_Shutdown, as the SDK allows: the I/O thread is then stopped at exit,
// before the statics it uses are destroyed under it. The error categories it may touch are made
// first, so that they outlive the handler. (On Windows the process's other threads are ended
// before any static is destroyed.)
static void stop_at_exit()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    asio::error::get_misc_category();
    asio::error::get_netdb_category();
    asio::error::get_addrinfo_category();
    asio::system_category();
    std::atexit([] { shared_stop(); });
}
#endif

static bool shared_start()
{
    Client &c = g_client();
    if (c.on)
        return true;
    uint16_t port = world().shared_port;
    if (const char *env = std::getenv("TARNWICK_WORLD"); env != nullptr && env[0] != '\0') {
        const auto named = port_named(env);
        if (!named) {
            std::fprintf(stderr, "EOS simulator: TARNWICK_WORLD is not a port number (1 to 65535): %s\n", env);
            return false;
        }
        port = *named;
    }
    if (port == 0)
        return true;
    world().shared_port = port;
    world().script.clear();
    script_world_changed();
#ifndef _WIN32
    stop_at_exit();
#endif
    c = Client{};
    c.on = true;
    c.port = port;
    c.first_connection_by = Clock::now() + kFirstConnection;
    c.link = std::make_unique<Link>();
    Link *l = c.link.get();
    l->port = port;
    l->on_first_refusal = [port, file = world_file_path()] { start_hub(port, file); };
    asio::post(l->io, [l] { attempt(*l); });
    l->thread = std::thread([l] {
        auto guard = asio::make_work_guard(l->io);
        l->io.run();
    });
    log(kCore, EOS_ELogLevel::EOS_LOG_Info, "Shared world: connecting to 127.0.0.1:" + std::to_string(port));
    return true;
}

// At EOS_Shutdown, reset() and exit: closes the connection (the hub tells the others this copy left).
static void shared_stop()
{
    Client &c = g_client();
    if (!c.on)
        return;
    Link *l = c.link.get();
    asio::post(l->io, [l] {
        l->stopping = true;
        asio::error_code ignored;
        l->timer.cancel();
        l->socket.shutdown(tcp::socket::shutdown_both, ignored);
        l->socket.close(ignored);
        l->io.stop();
    });
    l->thread.join();
    c = Client{};
}

const bool g_shared_sdk = register_sdk_hooks(shared_start, shared_stop);

// At the start of every EOS_Platform_Tick: applies what the hub sent, in order, and runs what is
// owed from it. True while the shared world is on.
static bool shared_on_tick(Platform *platform)
{
    Client &c = g_client();
    if (!c.on)
        return false;
    c.ticking = platform;
    auto due = std::move(c.later);
    c.later.clear();
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> lock(c.link->mutex);
        events.swap(c.link->events);
        c.link->unread = 0;
    }
    Link *l = c.link.get();
    if (!events.empty())
        asio::post(l->io, [l] {
            if (l->paused && l->up) {
                l->paused = false;
                read_header(*l);
            }
        });
    for (Event &e : events) {
        if (e.kind == Event::Kind::Up) {
            c.connection = e.connection;
        } else if (e.connection != c.connection) {
            // from a connection already given up
        } else if (e.kind == Event::Kind::Message) {
            try {
                handle(e.message);
            } catch (const std::exception &x) {
                // A message of the wrong shape: start again from a new snapshot.
                log(kCore, EOS_ELogLevel::EOS_LOG_Error, std::string("Shared world: message refused: ") + x.what());
                drop_connection();
                lost();
            }
        } else {
            lost();
        }
        if (!c.on)
            return true;  // stopped from a callback
    }
    for (auto &f : due)
        f();
    if (!c.ever_connected && !c.waiting.empty() && Clock::now() >= c.first_connection_by) {
        log(kCore, EOS_ELogLevel::EOS_LOG_Warning,
            "Shared world: no hub answers on 127.0.0.1:" + std::to_string(c.port));
        auto waiting = std::move(c.waiting);
        c.waiting.clear();
        for (auto &[message, done] : waiting)
            done(EOS_EResult::EOS_NoConnection, nullptr);
    }
    c.ticking = nullptr;
    return true;
}

const bool g_shared_tick = register_tick_hook(10, [](Platform *p, uint64_t) { shared_on_tick(p); });

void shared_later(std::function<void()> f) { g_client().later.push_back(std::move(f)); }

void shared_deliver(Platform *platform, const std::string &function, void *client_data, std::function<void()> run)
{
    if (platform == nullptr || platform->released)
        return;
    if (g_client().ticking == platform)
        run();
    else
        queue_job(platform, function, client_data, std::move(run));
}

void send_op(const std::string &function, const std::string &account, json options, Done done)
{
    if (!shared_world_on()) {
        fault(function + ": sent to a shared world while none is on");
        return;
    }
    request({{"t", "op"},
             {"function", function},
             {"account", account.empty() ? json(nullptr) : json(account)},
             {"options", std::move(options)}},
            std::move(done));
}

bool send_to(uint64_t copy, json body)
{
    if (!shared_connected())
        return false;
    post({{"t", "to"}, {"copy", copy}, {"body", std::move(body)}});
    return true;
}

bool on_directed(const std::string &k, std::function<void(uint64_t, const json &)> handler)
{
    return directed_handlers().emplace(k, std::move(handler)).second;
}

uint64_t copy_of(const std::string &account)
{
    const auto &holders = g_client().holders;
    const auto it = holders.find(account);
    return it == holders.end() ? 0 : it->second;
}

}  // namespace eos_sim::sim

uint64_t eos_sim::shared_copy_of(const std::string &account) { return sim::copy_of(account); }

namespace eos_sim::sim {

void shared_claim(const std::string &account, Done done)
{
    if (!shared_world_on()) {
        fault("a sign-in claimed in a shared world while none is on");
        return;
    }
    request({{"t", "claim"}, {"account", account}}, [account, done = std::move(done)](EOS_EResult r, const json &m) {
        if (r != EOS_EResult::EOS_Success || !shared_connected()) {
            done(r, m);
            return;
        }
        // Held: every replica now learns of the sign-in, in the log's order.
        send_op("copy.signed_in", account, json::object(), [account, done](EOS_EResult r2, const json &op) {
            if (r2 == EOS_EResult::EOS_Success)
                g_client().mine.insert(account);
            done(r2, op);
        });
    });
}

void shared_release(const std::string &account)
{
    Client &c = g_client();
    if (!c.on || !c.mine.erase(account) || !c.connected)
        return;
    post({{"t", "op"}, {"function", "copy.signed_out"}, {"account", account}, {"options", json::object()}});
    post({{"t", "release"}, {"account", account}});
}

// ---- ops: sign-ins, and a barrier ------------------------------------------------------------

namespace {

// What only the hub sequences; a copy sending one is refused.
std::string hub_only(const World &, const json &) { return "function: the hub's own"; }

void set_presence(Account &a, EOS_Presence_EStatus status)
{
    Presence p;
    p.status = status;
    if (status != EOS_Presence_EStatus::EOS_PS_Offline)
        p.product_id = kThisProduct;
    a.presence = p;
}

const bool g_signed_in_op = register_shared_op({
    "copy.signed_in",
    true,
    {},
    [](World &, Account *a, const json &) {
        a->has_connect_user = true;  // a first sign-in creates it (EOS_Connect_CreateUser)
        set_presence(*a, EOS_Presence_EStatus::EOS_PS_Online);
        return EOS_EResult::EOS_Success;
    },
    {},
});

const bool g_signed_out_op = register_shared_op({
    "copy.signed_out",
    true,
    {},
    [](World &, Account *a, const json &) {
        set_presence(*a, EOS_Presence_EStatus::EOS_PS_Offline);
        return EOS_EResult::EOS_Success;
    },
    {},
});

std::vector<std::function<void(const std::vector<std::string> &)>> &copy_left_hooks()
{
    static std::vector<std::function<void(const std::vector<std::string> &)>> hooks;
    return hooks;
}

const bool g_copy_left_op = register_shared_op({
    "hub.copy_left",
    false,
    hub_only,
    [](World &w, Account *, const json &op) {
        const json accounts = op.value(json::json_pointer("/options/accounts"), json::array());
        std::vector<std::string> gone;
        for (const auto &name : accounts)
            for (Account &a : w.accounts)
                if (name.is_string() && a.name == name.get<std::string>()) {
                    set_presence(a, EOS_Presence_EStatus::EOS_PS_Offline);
                    gone.push_back(a.name);
                }
        for (const auto &hook : copy_left_hooks())
            hook(gone);
        return EOS_EResult::EOS_Success;
    },
    {},
});

// Changes nothing: its done tells a copy it has applied every op numbered before it.
const bool g_sync_op = register_shared_op({
    "copy.sync",
    false,
    {},
    [](World &, Account *, const json &) { return EOS_EResult::EOS_Success; },
    {},
});

}  // namespace

bool on_copy_left(std::function<void(const std::vector<std::string> &)> hook)
{
    copy_left_hooks().push_back(std::move(hook));
    return true;
}

bool played_here(const std::string &account)
{
    if (elsewhere_world())
        return false;
    if (!shared_world_on())
        return account == world().local_account;
    const uint64_t copy = copy_of(account);
    return copy != 0 && copy == shared_copy_id();
}

std::string check_fields(const json &options, const std::vector<std::pair<const char *, char>> &fields)
{
    for (const auto &[name, type] : fields) {
        const auto it = options.find(name);
        if (it == options.end())
            return std::string("options.") + name + ": missing";
        bool ok = false;
        switch (type) {
            case 's': ok = it->is_string(); break;
            case 'b': ok = it->is_boolean(); break;
            case 'u': ok = it->is_number_unsigned(); break;
            case 'i': ok = it->is_number_integer(); break;
            case 'a': ok = it->is_array(); break;
            case 'o': ok = it->is_object(); break;
        }
        if (!ok)
            return std::string("options.") + name + ": not of its type";
    }
    return {};
}

namespace {

// ---- world file: "shared" --------------------------------------------------------------------

const bool g_shared_section = register_world_section([] {
    WorldSection s;
    s.name = "shared";
    s.order = 90;
    s.keys = {{"shared", "true, or {\"port\": N}: the game processes of this machine share the world through the hub "
                         "on 127.0.0.1 (port 38470 for true)"}};
    s.read = [](const Reader &r, const json &doc, const json &, WorldRefs &, World &w) {
        if (!doc.contains("shared"))
            return;
        const json &v = doc["shared"];
        if (v.is_boolean()) {
            w.shared_port = r.boolean(v, "/shared") ? shared::kDefaultPort : 0;
            return;
        }
        r.object(v, "/shared");
        r.only(v, "/shared", {"port"});
        r.require(v, "/shared", "port");
        w.shared_port = static_cast<uint16_t>(r.integer(v["port"], "/shared/port", 1, 65535));
    };
    s.write = [](const World &w, json &doc) {
        if (w.shared_port == shared::kDefaultPort)
            doc["shared"] = true;
        else if (w.shared_port != 0)
            doc["shared"] = {{"port", w.shared_port}};
    };
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
