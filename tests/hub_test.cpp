// The shared world's hub (tarnwick-world) run in this process: framing, sequencing, claims,
// lifetime and the saved world, and a fuzz of hostile messages it must survive unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <asio.hpp>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "eos_sim.h"
#include "shared_world.h"
#include "hub.h"

namespace {

using asio::ip::tcp;
using json = nlohmann::json;
namespace shared = eos_sim::shared;
using namespace std::chrono_literals;

// A hub serving on its own thread, on a free loopback port.
struct RunningHub {
    explicit RunningHub(tarnwick_world::Options o = {})
        : hub(std::move(o), [this](const std::string &line) {
              std::lock_guard<std::mutex> lock(log_mutex);
              log.push_back(line);
          })
    {
        const std::string error = hub.start();
        EXPECT_EQ(error, "");
        thread = std::thread([this] { hub.run(); });
    }
    ~RunningHub()
    {
        hub.stop();
        thread.join();
    }
    size_t log_lines_with(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(log_mutex);
        size_t n = 0;
        for (const auto &l : log)
            n += l.find(text) != std::string::npos;
        return n;
    }
    std::mutex log_mutex;
    std::vector<std::string> log;
    tarnwick_world::Hub hub;
    std::thread thread;
};

// A copy's side of the wire, blocking, with a deadline on every read.
struct Wire {
    explicit Wire(uint16_t port) : socket(io) { socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port)); }
    // A hostile copy goes on writing after the hub has closed its connection.
    void raw(const std::string &bytes)
    {
        asio::error_code ec;
        asio::write(socket, asio::buffer(bytes), ec);
        if (ec && !hostile)
            throw asio::system_error(ec);
    }
    void send(const json &m) { raw(shared::frame(m)); }
    bool read_exact(char *out, size_t n, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        size_t got = 0;
        socket.non_blocking(true);
        while (got < n) {
            asio::error_code ec;
            got += socket.read_some(asio::buffer(out + got, n - got), ec);
            if (ec == asio::error::would_block) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(1ms);
            } else if (ec) {
                return false;
            }
        }
        return true;
    }
    // The next message, or null when none came in time or the hub closed the connection.
    json next(std::chrono::milliseconds timeout = 5000ms)
    {
        unsigned char header[4];
        if (!read_exact(reinterpret_cast<char *>(header), 4, timeout))
            return nullptr;
        std::string body(shared::frame_length(header), '\0');
        if (!read_exact(body.data(), body.size(), timeout))
            return nullptr;
        return json::parse(body);
    }
    json hello()
    {
        send({{"t", "hello"}, {"version", shared::kProtocolVersion}});
        return next();
    }
    asio::io_context io;
    tcp::socket socket;
    bool hostile = false;
};

json unlock(const std::string &account, const std::string &id, int ref)
{
    return {{"t", "op"},
            {"ref", ref},
            {"function", "EOS_Achievements_UnlockAchievements"},
            {"account", account},
            {"options", {{"AchievementIds", {id}}}}};
}

int64_t unlock_time(const json &world, const std::string &account, const std::string &id)
{
    for (const auto &a : world["accounts"])
        if (a["name"] == account)
            for (const auto &ach : a.value("achievements", json::array()))
                if (ach.is_object() && ach.value("id", "") == id)
                    return ach.value("unlock_time", int64_t(-1));
    return -2;
}

TEST(Hub, ArgumentsListenOnLoopbackOnly)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        uint16_t port;
    };
    const Case cases[] = {
        {{}, true, shared::kDefaultPort},
        {{"--port", "4000", "--host", "127.0.0.1", "--until-idle"}, true, 4000},
        {{"--host", "localhost"}, true, shared::kDefaultPort},
        {{"--host", "0.0.0.0"}, false, 0},
        {{"--host", "192.168.1.4"}, false, 0},
        {{"--host", "::"}, false, 0},
        {{"--port", "65536"}, false, 0},
        {{"--port", "-1"}, false, 0},
        {{"--port"}, false, 0},
        {{"--listen-anywhere"}, false, 0},
    };
    for (const Case &c : cases) {
        tarnwick_world::Options o;
        const std::string error = tarnwick_world::parse_args(c.args, &o);
        EXPECT_EQ(error.empty(), c.ok) << ::testing::PrintToString(c.args) << ": " << error;
        if (c.ok) {
            EXPECT_EQ(o.port, c.port);
        }
    }
}

// Every copy receives every op in one order; a late joiner gets the world as it stands with the
// number of the last op; a second copy signing in as an account already held is refused with
// EOS_DuplicateNotAllowed, and may take it once the first copy has gone.
TEST(Hub, SequencesOpsClaimsAccountsAndSendsLateJoinersTheWorld)
{
    RunningHub h;
    Wire a(h.hub.port()), b(h.hub.port());
    json wa = a.hello(), wb = b.hello();
    ASSERT_EQ(wa["t"], "welcome");
    EXPECT_EQ(wa["seq"], 0);
    EXPECT_NE(wa["copy"], wb["copy"]);

    a.send({{"t", "claim"}, {"account", "player"}, {"ref", 1}});
    EXPECT_EQ(a.next()["t"], "claimed");
    b.send({{"t", "claim"}, {"account", "player"}, {"ref", 2}});
    json refused = b.next();
    EXPECT_EQ(refused["t"], "error");
    EXPECT_EQ(refused["code"], static_cast<int>(EOS_EResult::EOS_DuplicateNotAllowed));
    EXPECT_EQ(refused["ref"], 2);

    // b may not act as the account a holds.
    b.send(unlock("player", "explorer", 3));
    EXPECT_EQ(b.next()["error"], "account: not signed in in this copy");

    a.send(unlock("player", "first_steps", 4));
    a.send(unlock("player", "no_such_achievement", 5));
    for (Wire *w : {&a, &b}) {
        json first = w->next(), second = w->next();
        EXPECT_EQ(first["seq"], 1);
        EXPECT_EQ(first["ref"], 4);
        EXPECT_EQ(second["seq"], 2);  // sequenced: every replica finds it fails alike
    }

    Wire late(h.hub.port());
    json wl = late.hello();
    EXPECT_EQ(wl["seq"], 2);
    EXPECT_EQ(wl["claims"], json({{"player", wa["copy"]}}));  // who is signed in where
    EXPECT_GE(unlock_time(wl["world"], "player", "first_steps"), 0);
    EXPECT_EQ(unlock_time(wl["world"], "player", "explorer"), -1);

    a.socket.close();
    json left = b.next();
    EXPECT_EQ(left["function"], "hub.copy_left");
    EXPECT_EQ(left["options"]["accounts"], json::array({"player"}));
    EXPECT_EQ(left["seq"], 3);
    b.send({{"t", "claim"}, {"account", "player"}});
    EXPECT_EQ(b.next()["t"], "claimed");
}

// A hub started by a copy ends when the last copy has gone and writes its world back whole,
// leaving no temporary file; a hub started on that file serves the saved world.
TEST(Hub, EndsWhenIdleAndSavesTheWorldAtomically)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarnwick-hub-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    const std::string save = (dir / "world.json").string();
    {
        std::ofstream(save) << "a file the hub replaces";
    }
    tarnwick_world::Options o;
    o.until_idle = true;
    o.save = save;
    tarnwick_world::Hub hub(o, nullptr);
    ASSERT_EQ(hub.start(), "");
    std::thread runner([&] { hub.run(); });
    {
        Wire a(hub.port());
        a.hello();
        a.send({{"t", "claim"}, {"account", "player"}});
        a.next();
        a.send(unlock("player", "explorer", 1));
        ASSERT_EQ(a.next()["seq"], 1);
    }
    runner.join();  // ends by itself once the copy has gone

    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    eos_sim::World saved = eos_sim::load_world_file(save);
    const json saved_json = eos_sim::world_to_json(saved);
    EXPECT_GE(unlock_time(saved_json, "player", "explorer"), 0);

    tarnwick_world::Options again;
    again.world = save;
    RunningHub h2(again);
    Wire b(h2.hub.port());
    EXPECT_EQ(b.hello()["world"], saved_json);
    std::filesystem::remove_all(dir);
}

TEST(Hub, AHubStartedByACopyEndsWhenNoCopyComes)
{
    tarnwick_world::Options o;
    o.until_idle = true;
    o.first_copy_ms = 50;
    tarnwick_world::Hub hub(o, nullptr);
    ASSERT_EQ(hub.start(), "");
    hub.run();  // returns: nobody came
}

// A lobby op changes the hub's replica, which a late copy receives; one whose values are wrong
// inside a right shape is numbered but changes nothing, and one of the wrong shape is refused.
TEST(Hub, LobbyOpsChangeItsReplicaAndWrongValuesChangeNothing)
{
    RunningHub h;
    Wire good(h.hub.port());
    good.hello();
    good.send({{"t", "claim"}, {"account", "player"}});
    ASSERT_EQ(good.next()["t"], "claimed");
    const size_t lobbies = h.hub.snapshot()["world"].value("lobbies", json::array()).size();
    const json create = {{"MaxLobbyMembers", 4},
                         {"PermissionLevel", 2},
                         {"bPresenceEnabled", true},
                         {"bAllowInvites", true},
                         {"bDisableHostMigration", false},
                         {"BucketId", ""},
                         {"bEnableJoinById", true},
                         {"bRejoinAfterKickRequiresInvite", false},
                         {"AllowedPlatformIds", json::array()},
                         {"LobbyId", "the-hub-lobby"}};
    auto op = [](int ref, const char *function, json options) {
        return json{{"t", "op"}, {"ref", ref}, {"function", function}, {"account", "player"}, {"options", options}};
    };
    good.send(op(1, "EOS_Lobby_CreateLobby", create));
    EXPECT_EQ(good.next()["seq"], 1);
    const json made = h.hub.snapshot()["world"];
    ASSERT_EQ(made["lobbies"].size(), lobbies + 1);
    EXPECT_EQ(made["lobbies"].back()["id"], "the-hub-lobby");
    EXPECT_EQ(made["lobbies"].back()["owner"], "player");

    json zero = create;
    zero["MaxLobbyMembers"] = 0;
    zero["LobbyId"] = "another-lobby";
    const json bad_attribute = {{"Key", "k"}, {"ValueType", 3}, {"Visibility", 0}, {"Value", 5}};
    const json bad_type = {{"Key", "k"}, {"ValueType", 9}, {"Visibility", 0}, {"Value", "v"}};
    const json wrong[] = {
        op(2, "EOS_Lobby_CreateLobby", zero),
        op(3, "EOS_Lobby_UpdateLobby", {{"LobbyId", "the-hub-lobby"}, {"Attributes", {bad_attribute}}}),
        op(4, "EOS_Lobby_UpdateLobby", {{"LobbyId", "the-hub-lobby"}, {"Attributes", {bad_type}}}),
        op(5, "EOS_Lobby_UpdateLobby", {{"LobbyId", "the-hub-lobby"}, {"MaxMembers", "many"}}),
        op(6, "EOS_Lobby_KickMember", {{"LobbyId", "the-hub-lobby"}, {"Target", "player"}}),
    };
    for (const json &m : wrong) {
        good.send(m);
        EXPECT_EQ(good.next()["t"], "op") << m.dump();
    }
    EXPECT_EQ(h.hub.snapshot()["world"], made);
    for (const json &m : {op(7, "EOS_Lobby_CreateLobby", json::object()),
                          op(8, "EOS_Lobby_JoinLobby", {{"LobbyId", 5}, {"FromSearch", true}})}) {
        good.send(m);
        EXPECT_EQ(good.next()["t"], "error") << m.dump();
    }
    Wire late(h.hub.port());
    EXPECT_EQ(late.hello()["world"], made);
}

// Thousands of hostile messages on other connections: each is answered or dropped with a log
// line, the hub keeps serving a well-behaved copy, and no hostile message reaches the log of
// ops or the world.
TEST(Hub, SurvivesMalformedTruncatedAndOversizedMessages)
{
    RunningHub h;
    Wire good(h.hub.port());
    good.hello();
    good.send({{"t", "claim"}, {"account", "player"}});
    ASSERT_EQ(good.next()["t"], "claimed");
    const json before = h.hub.snapshot();

    auto length = [](uint32_t n) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[i] = static_cast<char>(n >> (8 * i));
        return s;
    };
    auto framed = [&](const std::string &body) { return length(static_cast<uint32_t>(body.size())) + body; };
    const std::string hello = shared::frame({{"t", "hello"}, {"version", shared::kProtocolVersion}});
    const std::vector<std::string> bad_bodies = {
        "",
        "{",
        "nul",
        "[1,2,3]",
        "\"text\"",
        "42",
        std::string(100000, '['),
        std::string(40, '{'),
        "{\"t\":1}",
        "{\"t\":\"op\"}",
        "{\"t\":\"op\",\"function\":\"EOS_Achievements_UnlockAchievements\",\"account\":\"player\",\"options\":{}}",
        "{\"t\":\"op\",\"function\":\"EOS_Achievements_UnlockAchievements\",\"account\":\"alice\",\"options\":{"
        "\"AchievementIds\":[\"x\"]}}",
        "{\"t\":\"op\",\"function\":\"hub.copy_left\",\"options\":{\"accounts\":[\"player\"]}}",
        "{\"t\":\"op\",\"function\":\"EOS_Auth_Logout\",\"account\":null,\"options\":{}}",
        "{\"t\":\"op\",\"function\":\"EOS_Lobby_CreateLobby\",\"account\":\"player\",\"options\":{}}",
        "{\"t\":\"op\",\"function\":\"EOS_Lobby_UpdateLobby\",\"account\":\"player\",\"options\":{"
        "\"LobbyId\":[]}}",
        "{\"t\":\"op\",\"function\":\"EOS_Lobby_SendInvite\",\"account\":\"alice\",\"options\":{"
        "\"LobbyId\":\"x\"}}",
        "{\"t\":\"op\",\"function\":[],\"account\":{},\"options\":[]}",
        "{\"t\":\"claim\",\"account\":\"player\"}",
        "{\"t\":\"claim\",\"account\":\"nobody\"}",
        "{\"t\":\"claim\",\"account\":7}",
        "{\"t\":\"to\",\"copy\":99999,\"body\":{}}",
        "{\"t\":\"to\",\"copy\":-1}",
        "{\"t\":\"hello\",\"version\":1}",
        "{\"t\":\"hello\",\"version\":2}",
        "{\"t\":\"nonsense\",\"ref\":1.5}",
        std::string("{\"t\":\"op\",\"\xff\xfe\":\"\xc3\"}"),
        "{\"t\":\"op\",\"function\":\"EOS_Achievements_UnlockAchievements\",\"account\":\"player\",\"options\":{"
        "\"AchievementIds\":[\"" +
            std::string(300, 'a') + "\"]}}",
    };

    std::mt19937 rng(28);
    const int kCases = 5000;
    int sessions = 0;
    for (int i = 0; i < kCases;) {
        Wire hostile(h.hub.port());
        hostile.hostile = true;
        ++sessions;
        const bool greeted = rng() % 2 == 0;
        if (greeted)
            hostile.raw(hello);
        // A few messages on one connection, then one of the ways a connection breaks framing.
        for (int k = 0; k < 8 && i < kCases; ++k, ++i) {
            switch (rng() % 4) {
                case 0: hostile.raw(framed(bad_bodies[rng() % bad_bodies.size()])); break;
                case 1: {
                    std::string junk(rng() % 64 + 1, '\0');
                    for (char &ch : junk)
                        ch = static_cast<char>(rng());
                    hostile.raw(framed(junk));
                    break;
                }
                case 2: {
                    std::string body = bad_bodies[rng() % bad_bodies.size()];
                    if (!body.empty())
                        body[rng() % body.size()] = static_cast<char>(rng());
                    hostile.raw(framed(body));
                    break;
                }
                default: break;
            }
        }
        asio::error_code ignored;
        switch (rng() % 4) {
            case 0:
                hostile.raw(length(shared::kMaxToHub + 1 + rng() % 1000));  // oversized
                break;
            case 1: hostile.raw(length(0)); break;
            case 2:
                hostile.raw(length(200) + "{\"t\":\"hel");  // truncated by the close
                break;
            default:
                hostile.raw(std::string(1 + rng() % 3, '\x10'));  // inside a length
                break;
        }
        hostile.socket.close(ignored);
        if (sessions % 50 == 0) {
            // Still serving, and nothing hostile was sequenced.
            good.send({{"t", "claim"}, {"account", "player"}, {"ref", sessions}});
            json m = good.next();
            ASSERT_EQ(m["t"], "claimed") << m.dump();
            ASSERT_EQ(h.hub.snapshot(), before);
        }
    }
    good.send(unlock("player", "explorer", 1));
    json op = good.next();
    EXPECT_EQ(op["seq"], 1);
    EXPECT_EQ(op["ref"], 1);
    json after = h.hub.snapshot();
    EXPECT_EQ(after["seq"], 1);
    // The world is the one before the fuzz with that one op applied.
    eos_sim::World expected = eos_sim::parse_world(before["world"], "before");
    shared::apply_op(expected, op);
    EXPECT_EQ(after["world"], eos_sim::world_to_json(expected));
    // Every hostile connection was closed and forgotten, the good one alone is left.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (h.log_lines_with(" gone: ") < static_cast<size_t>(sessions) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(h.log_lines_with(" gone: "), static_cast<size_t>(sessions));
    EXPECT_GE(h.log_lines_with("message dropped"), 100u);
}

#ifndef _WIN32
// The program itself: an address other than loopback stops it before it listens; SIGTERM ends
// it with the world saved.
TEST(Hub, TheProgramRefusesOtherAddressesAndSavesOnSigterm)
{
    auto spawn = [](std::vector<std::string> args) {
        args.insert(args.begin(), TW_HUB_PATH);
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    };
    auto exit_status = [](pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(exit_status(spawn({"--host", "0.0.0.0"})), 2);
    EXPECT_EQ(exit_status(spawn({"--port", "x"})), 2);

    // A free port: taken from the system, then given up for the program.
    uint16_t port;
    {
        asio::io_context io;
        tcp::acceptor probe(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = probe.local_endpoint().port();
    }
    const std::string save =
        (std::filesystem::temp_directory_path() / ("tarnwick-hub-term-" + std::to_string(getpid()) + ".json")).string();
    std::filesystem::remove(save);
    const pid_t hub = spawn({"--port", std::to_string(port), "--save", save});
    std::unique_ptr<Wire> copy;
    for (int i = 0; i < 500 && !copy; ++i) {
        try {
            copy = std::make_unique<Wire>(port);
        } catch (const std::exception &) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_TRUE(copy);
    copy->hello();
    copy->send({{"t", "claim"}, {"account", "player"}});
    copy->next();
    copy->send(unlock("player", "explorer", 1));
    ASSERT_EQ(copy->next()["seq"], 1);
    kill(hub, SIGTERM);
    EXPECT_EQ(exit_status(hub), 0);
    EXPECT_GE(unlock_time(eos_sim::world_to_json(eos_sim::load_world_file(save)), "player", "explorer"), 0);
    std::filesystem::remove(save);
}
#endif

}  // namespace
