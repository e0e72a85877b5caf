// The shared world across processes: a hub (tarnwick-world) and copies of a game (shared_copy),
// each signed in as its own account: presence, sign-ins held by one copy, achievements, a copy
// killed, the hub killed and started again, the world saved and loaded, a hub started by a copy.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shared_copies.h"
#include "p2p_internal.h"
#include "shared_client.h"
#include "shared_world.h"
#include "sim_test_util.h"

namespace {

using namespace shared_copies;
using Copy = std::unique_ptr<Process>;

const char *const kWorld = R"({"local_account": "host", "accounts": [
  {"name": "host", "display_name": "Host", "friends": ["guest"],
   "achievements": [{"id": "first_steps"}, {"id": "explorer"}]},
  {"name": "guest", "display_name": "Guest", "friends": ["host"], "achievements": [{"id": "first_steps"}]},
  {"name": "newbie", "product_user_id": null},
  {"name": "p3"}, {"name": "p4"}, {"name": "p5"}, {"name": "p6"}, {"name": "p7"}, {"name": "p8"}]})";

class SharedWorld : public testing::Test {
protected:
    void SetUp() override
    {
        const auto dir = std::filesystem::temp_directory_path();
        const std::string tag = std::to_string(getpid());
        world = (dir / ("tarnwick-shared-" + tag + ".json")).string();
        save = (dir / ("tarnwick-shared-saved-" + tag + ".json")).string();
        std::ofstream(world) << kWorld;
    }
    void TearDown() override
    {
        std::filesystem::remove(world);
        std::filesystem::remove(save);
    }
    std::unique_ptr<Hub> hub(std::vector<std::string> args = {})
    {
        args.insert(args.begin(), {"--world", world});
        auto h = std::make_unique<Hub>(TW_HUB_PATH, args);
        EXPECT_NE(h->port, 0);
        return h;
    }
    // A copy connected to the hub on `port` and signed in as `account` (or refused: `want`).
    Copy copy(const std::string &account, uint16_t port, const std::string &want = "login 0")
    {
        Copy c = start_copy(TW_SHARED_COPY_PATH, account, port, world);
        EXPECT_TRUE(c->started());
        EXPECT_TRUE(c->expect("connected "));
        EXPECT_EQ(c->ask("login", "login "), want) << account;
        return c;
    }
    // What `viewer` sees of `account`'s presence once it has applied everything numbered so far.
    static std::string presence(Process &viewer, const std::string &account)
    {
        EXPECT_EQ(viewer.ask("sync", "sync "), "sync 0");
        return viewer.ask("presence " + account, "presence " + account).value_or("");
    }
    // Both copies listen on "game"; the host sends `packets` to the guest, whose copy is asked to
    // accept; both sides come up.
    static void connect_over_p2p(Process &host, Process &guest, int packets)
    {
        EXPECT_EQ(guest.ask("p2p_listen", "p2p_listen"), "p2p_listen 0");
        EXPECT_EQ(host.ask("p2p_listen", "p2p_listen"), "p2p_listen 0");
        EXPECT_EQ(host.ask("p2p_send guest " + std::to_string(packets), "p2p_send"), "p2p_send 0");
        EXPECT_EQ(guest.expect("p2p_request "), "p2p_request 0");
        EXPECT_TRUE(guest.expect("p2p_established"));
        EXPECT_TRUE(host.expect("p2p_established"));
    }
    std::string world, save;
};

// Signing in shows a copy online to its friend in another copy; a second copy signing in as the
// same account is refused with EOS_DuplicateNotAllowed, a first sign-in's user creation too; an achievement unlocked in
// one copy is seen by a query in another; a copy killed shows offline and frees its account, while the hub goes on
// serving the others.
TEST_F(SharedWorld, CopiesSeeEachOthersSignInsUnlocksAndDeaths)
{
    auto h = hub();
    Copy host = copy("host", h->port);
    Copy guest = copy("guest", h->port);
    EXPECT_EQ(presence(*guest, "host"), "presence host 0 1");
    const std::string host_copy = host->ask("holder host", "holder ").value_or("");
    EXPECT_EQ(guest->ask("holder host", "holder "), host_copy);
    EXPECT_NE(host_copy, "holder host 0");

    Copy twin = copy("host", h->port, "login 24");
    // A first sign-in creates the Connect user, for every copy: a second copy is refused alike.
    Copy newbie = copy("newbie", h->port);
    EXPECT_EQ(presence(*guest, "newbie"), "presence newbie 0 1");
    Copy newbie_twin = copy("newbie", h->port, "login 24");

    EXPECT_EQ(host->ask("unlock first_steps", "unlock "), "unlock 0");
    EXPECT_EQ(host->ask("unlock no_such", "unlock "), "unlock 18");  // EOS_NotFound, in every replica
    EXPECT_EQ(guest->ask("sync", "sync "), "sync 0");
    EXPECT_EQ(guest->ask("achievements host", "achievements host"), "achievements host 0 first_steps=1 explorer=0");
    EXPECT_EQ(guest->ask("achievements guest", "achievements guest"), "achievements guest 0 first_steps=0");

    host->kill();
    std::string seen;
    for (int i = 0; i < 100 && seen != "presence host 0 0"; ++i)
        seen = presence(*guest, "host");
    EXPECT_EQ(seen, "presence host 0 0");
    EXPECT_EQ(guest->ask("holder host", "holder "), "holder host 0");
    EXPECT_EQ(twin->ask("login", "login "), "login 0");  // the account is free again
    EXPECT_EQ(presence(*guest, "host"), "presence host 0 1");
}

// The hub killed: requests fail with EOS_NoConnection and no copy hangs; a hub started again on
// the port is found, the copy signs in again by itself and its requests work; a sign-out then
// shows offline and frees the account.
TEST_F(SharedWorld, CopiesOutliveTheHubAndReconnect)
{
    auto h = hub();
    const uint16_t port = h->port;
    Copy host = copy("host", port);
    Copy guest = copy("guest", port);
    h->process->kill();
    EXPECT_TRUE(host->expect("disconnected"));
    EXPECT_EQ(host->ask("unlock first_steps", "unlock "), "unlock 1");  // EOS_NoConnection
    EXPECT_EQ(guest->ask("sync", "sync "), "sync 1");
    // Neither copy starts a hub of its own once it has had one: nothing answers on the port.
    std::this_thread::sleep_for(500ms);
    {
        asio::io_context io;
        asio::ip::tcp::socket probe(io);
        asio::error_code ec;
        probe.connect({asio::ip::address_v4::loopback(), port}, ec);
        EXPECT_TRUE(ec) << "a hub was started on the port";
    }

    auto again = hub({"--port", std::to_string(port)});
    EXPECT_TRUE(host->expect("connected "));
    EXPECT_TRUE(guest->expect("connected "));
    EXPECT_EQ(host->ask("unlock first_steps", "unlock "), "unlock 0");
    EXPECT_EQ(guest->ask("sync", "sync "), "sync 0");
    EXPECT_EQ(guest->ask("achievements host", "achievements host"), "achievements host 0 first_steps=1 explorer=0");
    EXPECT_EQ(presence(*guest, "host"), "presence host 0 1");
    EXPECT_EQ(guest->ask("holder host", "holder "), host->ask("holder host", "holder "));

    // A sign-out is seen as the copy's going is, and frees the account.
    EXPECT_EQ(guest->ask("signout", "signout"), "signout");
    EXPECT_EQ(guest->ask("sync", "sync "), "sync 0");
    EXPECT_EQ(presence(*host, "guest"), "presence guest 0 0");
    EXPECT_EQ(host->ask("holder guest", "holder "), "holder guest 0");
    Copy another = copy("guest", port);
}

// An invitation sent in one copy is received in the other, which joins through it; both copies
// then hold the same lobby (members, owner, attributes) and each hears of the other's changes;
// a third copy arriving late receives it with the world.
TEST_F(SharedWorld, AnInvitationFromOneCopyIsAcceptedInAnotherAndBothHoldTheSameLobby)
{
    auto h = hub();
    Copy host = copy("host", h->port);
    Copy guest = copy("guest", h->port);
    EXPECT_EQ(host->ask("watch", "watch "), "watch 0");
    EXPECT_EQ(guest->ask("watch", "watch "), "watch 0");
    const std::string created = host->ask("create 4", "create ").value_or("");
    ASSERT_EQ(created.rfind("create 0 ", 0), 0u) << created;
    const std::string lobby = created.substr(9);
    EXPECT_EQ(host->ask("setattr " + lobby + " connection_key k-host", "setattr "), "setattr 0 " + lobby);
    EXPECT_EQ(host->ask("invite " + lobby + " guest", "invite "), "invite 0 " + lobby);

    const std::string invited = guest->expect("invited ").value_or("");
    ASSERT_EQ(invited.substr(invited.rfind(' ')), " host") << invited;
    const std::string invite = invited.substr(8, invited.rfind(' ') - 8);
    EXPECT_EQ(guest->ask("accept " + invite, "join "), "join 0 " + lobby);
    EXPECT_EQ(host->expect("status " + lobby + " guest"), "status " + lobby + " guest 0");  // JOINED
    const std::string both = "members " + lobby + " 0 owner=host host guest connection_key=k-host";
    EXPECT_EQ(guest->ask("members " + lobby, "members "), both);
    EXPECT_EQ(host->ask("members " + lobby, "members "), both);

    EXPECT_EQ(guest->ask("setattr " + lobby + " mine team red", "setattr "), "setattr 0 " + lobby);
    EXPECT_EQ(host->expect("member_updated "), "member_updated " + lobby + " guest");
    EXPECT_EQ(host->ask("setattr " + lobby + " mode ctf", "setattr "), "setattr 0 " + lobby);
    EXPECT_EQ(guest->expect("updated "), "updated " + lobby);
    EXPECT_EQ(guest->ask("setattr " + lobby + " mode dm", "setattr "), "setattr 9000 " + lobby);  // NotOwner

    Copy late = copy("p3", h->port);
    EXPECT_EQ(late->ask("watch", "watch "), "watch 0");
    EXPECT_EQ(late->ask("joinid " + lobby, "joinid "), "joinid 0 " + lobby);
    EXPECT_EQ(late->ask("members " + lobby, "members "),
              "members " + lobby + " 0 owner=host host guest p3 connection_key=k-host mode=ctf");
    EXPECT_EQ(guest->ask("leave " + lobby, "leave "), "leave 0 " + lobby);
    EXPECT_EQ(host->expect("status " + lobby + " guest"), "status " + lobby + " guest 1");  // LEFT
    EXPECT_EQ(late->expect("status " + lobby + " guest"), "status " + lobby + " guest 1");
}

// Eight copies in one public lobby, found by a search: each hears of every member joining after
// it; the host's copy killed, the others hear it disconnected and the first to have joined after
// it promoted; a kick by the new owner is heard by all, the kicked included.
TEST_F(SharedWorld, EightCopiesInOneLobbyHearEveryMemberAndTheHostMigratesWhenItsCopyDies)
{
    auto h = hub();
    const std::vector<std::string> names = {"host", "guest", "p3", "p4", "p5", "p6", "p7", "p8"};
    std::vector<Copy> copies;
    for (const auto &n : names) {
        copies.push_back(copy(n, h->port));
        EXPECT_EQ(copies.back()->ask("watch", "watch "), "watch 0") << n;
    }
    const std::string created = copies[0]->ask("create 8 public", "create ").value_or("");
    ASSERT_EQ(created.rfind("create 0 ", 0), 0u) << created;
    const std::string lobby = created.substr(9);
    EXPECT_EQ(copies[0]->ask("setattr " + lobby + " mode eight", "setattr "), "setattr 0 " + lobby);
    for (size_t i = 1; i < copies.size(); ++i) {
        // A search reads the copy's replica: first every op numbered so far is applied there.
        EXPECT_EQ(copies[i]->ask("sync", "sync "), "sync 0") << names[i];
        EXPECT_EQ(copies[i]->ask("search mode eight", "search "), "search 0 1 " + lobby) << names[i];
        EXPECT_EQ(copies[i]->ask("joinid " + lobby, "joinid "), "joinid 0 " + lobby) << names[i];
    }
    std::string everyone = "members " + lobby + " 0 owner=host";
    for (const auto &n : names)
        everyone += " " + n;
    for (size_t i = 0; i < copies.size(); ++i) {
        for (size_t j = i + 1; j < copies.size(); ++j)
            EXPECT_EQ(copies[i]->expect("status " + lobby + " " + names[j] + " "),
                      "status " + lobby + " " + names[j] + " 0")
                << names[i] << " hears " << names[j] << " join";
        EXPECT_EQ(copies[i]->ask("members " + lobby, "members "), everyone + " mode=eight") << names[i];
    }
    EXPECT_EQ(copies[1]->ask("search mode eight", "search "), "search 0 0") << "a full lobby is not found";

    copies[0]->kill();
    for (size_t i = 1; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i]->expect("status " + lobby + " host "), "status " + lobby + " host 2") << names[i];
        EXPECT_EQ(copies[i]->expect("status " + lobby + " guest "), "status " + lobby + " guest 4") << names[i];
    }
    EXPECT_EQ(copies[1]->ask("kick " + lobby + " p8", "kick "), "kick 0 " + lobby);
    for (size_t i = 2; i < copies.size(); ++i)
        EXPECT_EQ(copies[i]->expect("status " + lobby + " p8 "), "status " + lobby + " p8 3") << names[i];
    EXPECT_EQ(copies[7]->ask("members " + lobby, "members "), "members " + lobby + " 18");  // NotFound
    EXPECT_EQ(copies[2]->ask("members " + lobby, "members "),
              "members " + lobby + " 0 owner=guest guest p3 p4 p5 p6 p7 mode=eight");
}

// A game that signs in through the account portal plays the account TARNWICK_ACCOUNT names, so
// two copies of it are two players; a name the world does not have fails EOS_Initialize.
TEST_F(SharedWorld, TheAccountPortalSignsInTheAccountTheEnvironmentNames)
{
    auto h = hub();
    Copy host = copy("host", h->port);
    Copy portal = start_copy(TW_SHARED_COPY_PATH, "guest", h->port, world, {"TARNWICK_ACCOUNT=guest"});
    EXPECT_TRUE(portal->expect("connected "));
    EXPECT_EQ(portal->ask("login portal", "login "), "login 0");
    EXPECT_EQ(presence(*host, "guest"), "presence guest 0 1");
    EXPECT_EQ(host->ask("holder guest", "holder "), portal->ask("holder guest", "holder "));
    Copy nobody = start_copy(TW_SHARED_COPY_PATH, "guest", h->port, world, {"TARNWICK_ACCOUNT=nobody"});
    EXPECT_EQ(nobody->expect("init "), "init failed");
}

// --save writes the world when the hub ends (here once its last copy has gone); a hub started
// with it as its world has the unlock.
TEST_F(SharedWorld, AnUnlockSurvivesTheHubThroughItsSave)
{
    {
        auto h = hub({"--save", save, "--until-idle"});
        Copy host = copy("host", h->port);
        EXPECT_EQ(host->ask("unlock explorer", "unlock "), "unlock 0");
        EXPECT_EQ(host->ask("quit", "bye"), "bye");
        EXPECT_EQ(h->process->wait(), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(save));
    std::filesystem::remove(world);
    std::filesystem::rename(save, world);
    auto h = hub();
    Copy guest = copy("guest", h->port);
    EXPECT_EQ(guest->ask("achievements host", "achievements host"), "achievements host 0 first_steps=0 explorer=1");
}

// A copy that finds no hub starts one beside the simulator's library, which ends once the last
// copy has gone.
TEST_F(SharedWorld, TheFirstCopyStartsTheHub)
{
    const uint16_t port = free_port();
    Copy host = copy("host", port);
    Copy guest = copy("guest", port);
    EXPECT_EQ(presence(*guest, "host"), "presence host 0 1");
    EXPECT_EQ(host->ask("quit", "bye"), "bye");
    EXPECT_EQ(guest->ask("quit", "bye"), "bye");
    EXPECT_EQ(host->wait(), 0);
    EXPECT_EQ(guest->wait(), 0);
    // The hub has ended: a copy now starts a new one (a world with nothing unlocked yet).
    Copy late = copy("guest", port);
    EXPECT_EQ(late->ask("holder host", "holder "), "holder host 0");
}

// Sets (or, with "", removes) a variable of this process's environment.
void set_env(const char *name, const char *value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    if (value[0] == '\0')
        unsetenv(name);
    else
        setenv(name, value, 1);
#endif
}

// The world key: true is the default port, an object names one; anything else is refused with
// its place, and the file form gives back what was read.
TEST(SharedWorldKey, TrueOrAPortOnly)
{
    struct Case {
        const char *value;
        int port;  // -1: refused
    };
    const Case cases[] = {
        {"true", 38470},
        {"false", 0},
        {R"({"port": 4000})", 4000},
        {R"({"port": 38470})", 38470},
        {R"({"port": 0})", -1},
        {R"({"port": 65536})", -1},
        {R"({})", -1},
        {R"({"port": 4000, "host": "0.0.0.0"})", -1},
        {R"("yes")", -1},
        {"4000", -1},
    };
    for (const Case &c : cases) {
        const std::string text =
            std::string(R"({"local_account": "me", "accounts": [{"name": "me"}], "shared": )") + c.value + "}";
        try {
            const eos_sim::World w = eos_sim::parse_world(nlohmann::json::parse(text), "test");
            EXPECT_EQ(w.shared_port, c.port) << c.value;
            const eos_sim::World again = eos_sim::parse_world(eos_sim::world_to_json(w), "again");
            EXPECT_EQ(again.shared_port, w.shared_port) << c.value;
        } catch (const std::exception &e) {
            EXPECT_EQ(c.port, -1) << c.value << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("/shared"), std::string::npos) << e.what();
        }
    }
}

// TARNWICK_WORLD must be a port: anything else fails EOS_Initialize rather than sharing nothing
// behind the developer's back.
TEST(SharedWorldEnvironment, NotAPortFailsInitialize)
{
    for (const char *value : {"x", "0", "65536", "38470x", "-1"}) {
        eos_sim::reset();
        set_env("TARNWICK_WORLD", value);
        EXPECT_EQ(simtest::initialize(), EOS_EResult::EOS_InvalidParameters) << value;
    }
    set_env("TARNWICK_WORLD", "");
    eos_sim::reset();
}

// Something on the port that takes the connection and never says welcome: EOS_Initialize and
// every tick return at once, and a request waits for the first connection a bounded time, then
// fails with EOS_NoConnection.
TEST(SharedWorldEnvironment, ASilentHubNeverHangsTheGame)
{
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::vector<asio::ip::tcp::socket> taken;
    std::function<void()> take = [&] {
        silent.async_accept([&](const asio::error_code &ec, asio::ip::tcp::socket s) {
            if (!ec) {
                taken.push_back(std::move(s));
                take();
            }
        });
    };
    take();
    std::thread server([&] { io.run_for(20s); });

    eos_sim::reset();
    set_env("TARNWICK_WORLD", std::to_string(silent.local_endpoint().port()).c_str());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(simtest::initialize(), EOS_EResult::EOS_Success);
    auto o = simtest::platform_options();
    EOS_HPlatform platform = EOS_Platform_Create(&o);
    ASSERT_NE(platform, nullptr);
    // Well below the 5 s a request waits for the first connection (loose: Wine and loaded machines).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    eos_sim::sign_in(eos_sim::get_world().local_account);
    const char *ids[] = {"anything"};
    EOS_Achievements_UnlockAchievementsOptions u{};
    u.ApiVersion = EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST;
    u.UserId = eos_sim::product_user_id(eos_sim::get_world().local_account);
    u.AchievementIds = ids;
    u.AchievementsCount = 1;
    simtest::Last<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo> unlocked;
    EOS_Achievements_UnlockAchievements(EOS_Platform_GetAchievementsInterface(platform), &u, &unlocked,
                                        simtest::capture<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>);
    auto longest = std::chrono::steady_clock::duration::zero();
    while (unlocked.calls == 0 && std::chrono::steady_clock::now() - start < 15s) {
        const auto before = std::chrono::steady_clock::now();
        simtest::tick_platform(platform);
        longest = std::max(longest, std::chrono::steady_clock::now() - before);
        std::this_thread::sleep_for(5ms);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(unlocked.calls, 1);
    EXPECT_EQ(unlocked.result, EOS_EResult::EOS_NoConnection);
    EXPECT_GE(waited, 4s);
    EXPECT_LT(longest, 2s);
    EXPECT_FALSE(eos_sim::sim::shared_connected());

    EOS_Platform_Release(platform);
    EXPECT_EQ(EOS_Shutdown(), EOS_EResult::EOS_Success);
    set_env("TARNWICK_WORLD", "");
    eos_sim::reset();
    io.stop();
    server.join();
}

// A hub that sends what no hub sends (an op of the wrong shape, fields of the wrong type, a
// broken frame, a welcome without its fields): the copy applies none of it, never crashes, and
// starts again from a new connection and snapshot each time, until a hub that behaves is met.
TEST(SharedWorldEnvironment, AHubThatSendsNonsenseIsLeftAndTheCopyConnectsAgain)
{
    using asio::ip::tcp;
    using nlohmann::json;
    namespace shared = eos_sim::shared;
    eos_sim::reset();
    eos_sim::World w = eos_sim::parse_world(json::parse(R"({"local_account": "me", "accounts": [
      {"name": "me", "achievements": [{"id": "first_steps"}]}]})"),
                                            "test");
    const json welcome = {
        {"t", "welcome"}, {"version", 1}, {"copy", 7}, {"seq", 0}, {"world", eos_sim::world_to_json(w)}};
    auto op = [](json fields) {
        json m = {{"t", "op"},
                  {"seq", 1},
                  {"time", 5},
                  {"copy", 9},
                  {"account", "me"},
                  {"function", "EOS_Achievements_UnlockAchievements"},
                  {"options", {{"AchievementIds", {"first_steps"}}}}};
        m.update(fields);
        return shared::frame(m);
    };
    const std::string not_an_object = std::string("\x03\0\0\0", 4) + "[1]";
    const std::vector<std::pair<bool, std::string>> hostile = {
        // (welcome first, what follows)
        {true, op({{"options", {{"AchievementIds", "first_steps"}}}})},
        {true, op({{"seq", "one"}})},
        {true, op({{"seq", 2}})},
        {true, op({{"function", "hub.copy_left"}, {"account", nullptr}, {"options", {{"accounts", {1}}}}})},
        {true, op({{"account", 3}})},
        {true, std::string("\0\0\0\0", 4)},
        {true, std::string("\xff\xff\xff\xff", 4)},
        {true, not_an_object},
        {false, shared::frame({{"t", "welcome"}, {"copy", "seven"}})},
    };
    asio::io_context io;
    tcp::acceptor hub(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    std::atomic<int> left{0};
    std::thread server([&] {
        auto serve = [&](const std::vector<std::string> &frames) {
            tcp::socket s(io);
            hub.accept(s);
            unsigned char header[4];
            asio::read(s, asio::buffer(header));
            std::string hello(shared::frame_length(header), '\0');
            asio::read(s, asio::buffer(hello));
            for (const auto &f : frames)
                asio::write(s, asio::buffer(f));
            return s;
        };
        for (const auto &[welcomed, frame] : hostile) {
            tcp::socket s = welcomed ? serve({shared::frame(welcome), frame}) : serve({frame});
            // Until the copy lets go of the connection.
            s.non_blocking(true);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            for (char c; std::chrono::steady_clock::now() < deadline;) {
                asio::error_code ec;
                s.read_some(asio::buffer(&c, 1), ec);
                if (ec && ec != asio::error::would_block) {
                    ++left;
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
        }
        tcp::socket good = serve({shared::frame(welcome), op({{"time", 1234}})});
        std::this_thread::sleep_for(1s);
    });

    eos_sim::set_world(w);
    set_env("TARNWICK_WORLD", std::to_string(hub.local_endpoint().port()).c_str());
    ASSERT_EQ(simtest::initialize(), EOS_EResult::EOS_Success);
    auto o = simtest::platform_options();
    EOS_HPlatform platform = EOS_Platform_Create(&o);
    ASSERT_NE(platform, nullptr);
    auto unlocked_at = [] { return eos_sim::get_world().accounts.at(0).achievements.at(0).unlock_time; };
    const auto start = std::chrono::steady_clock::now();
    while (unlocked_at() == -1 && std::chrono::steady_clock::now() - start < 30s) {
        simtest::tick_platform(platform);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(left, static_cast<int>(hostile.size()));
    EXPECT_EQ(unlocked_at(), 1234);  // the behaving hub's op, nothing of the others'
    EXPECT_EQ(eos_sim::sim::shared_copy_id(), 7u);
    EOS_Platform_Release(platform);
    EXPECT_EQ(EOS_Shutdown(), EOS_EResult::EOS_Success);
    set_env("TARNWICK_WORLD", "");
    eos_sim::reset();
    server.join();
}

// ---- P2P between copies -------------------------------------------------------------------------

const char *const kP2PWorld = R"({"seed": 7, "local_account": "host", "accounts": [
  {"name": "host", "nat_type": "moderate"}, {"name": "guest", "nat_type": "moderate"}],
  "p2p": {"links": [{"between": ["host", "guest"], "latency": 2, "jitter": 1, "loss": 0.2, "reorder": 0.2,
                     "reorder_ticks": 4}]}})";

// A connection between two copies over a lossy, reordering link: the request reaches the other
// copy, both sides come up, reliable ordered packets all arrive once and in order; the sender's
// copy killed, the receiver's connection closes with EOS_CCR_ConnectionClosed (peer gone silently).
TEST_F(SharedWorld, P2PBetweenCopiesInOrderOverALossyLinkAndClosedWhenACopyDies)
{
    std::ofstream(world, std::ios::trunc) << kP2PWorld;
    auto h = hub();
    Copy host = copy("host", h->port);
    Copy guest = copy("guest", h->port);
    connect_over_p2p(*host, *guest, 40);

    std::string want, got;
    for (int i = 1; i <= 40; ++i)
        want += " m" + std::to_string(i);
    for (int i = 0; i < 300 && got.size() < want.size(); ++i) {
        got += guest->ask("p2p_recv", "p2p_recv").value_or("").substr(8);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(got, want);

    host->kill();
    EXPECT_EQ(guest->expect("p2p_closed ", 20s), "p2p_closed 8");
}

// The hub killed while two copies are connected over P2P: each side's connection is interrupted,
// then closed with EOS_CCR_ConnectionClosed, as the SDK's are when the network goes.
TEST_F(SharedWorld, P2PBetweenCopiesIsInterruptedThenClosedWhenTheHubDies)
{
    auto h = hub();
    Copy host = copy("host", h->port);
    Copy guest = copy("guest", h->port);
    connect_over_p2p(*host, *guest, 3);
    h->process->kill();
    for (Process *c : {host.get(), guest.get()}) {
        EXPECT_TRUE(c->expect("p2p_interrupted"));
        EXPECT_EQ(c->expect("p2p_closed ", 20s), "p2p_closed 8");
    }
}

// Packet bodies between copies carry their bytes in base64: every length round-trips, and text
// that is not base64 is refused rather than read as something else.
TEST(SharedP2PBodies, Base64RoundTripsAndMalformedTextIsRefused)
{
    namespace p2p = eos_sim::sim::p2p;
    std::vector<uint8_t> data;
    for (int n = 0; n < 70; ++n) {
        std::vector<uint8_t> back;
        ASSERT_TRUE(p2p::decode_base64(p2p::encode_base64(data), &back)) << n;
        EXPECT_EQ(back, data) << n;
        data.push_back(static_cast<uint8_t>(n * 37 + 11));
    }
    EXPECT_EQ(p2p::encode_base64({'h', 'i', '!', '?'}), "aGkhPw==");
    for (const char *bad : {"a", "abc", "ab=c", "a===", "ab\ncd==", "abc*", "=abc", "aGkhPw==aGkh"}) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(p2p::decode_base64(bad, &out)) << bad;
    }
}

}  // namespace
