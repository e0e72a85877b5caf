// The shared world across processes: a hub (tarnwick-world) and copies of a game (shared_copy),
// each signed in as its own account: presence, sign-ins held by one copy, achievements, a copy
// killed, the hub killed and started again, the world saved and loaded, a hub started by a copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "shared_copies.h"

namespace {

using namespace shared_copies;
using Copy = std::unique_ptr<Process>;

const char *const kWorld = R"({"local_account": "host", "accounts": [
  {"name": "host", "display_name": "Host", "friends": ["guest"],
   "achievements": [{"id": "first_steps"}, {"id": "explorer"}]},
  {"name": "guest", "display_name": "Guest", "friends": ["host"], "achievements": [{"id": "first_steps"}]}]})";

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
    std::string world, save;
};

// Signing in shows a copy online to its friend in another copy; a second copy signing in as the
// same account is refused with EOS_DuplicateNotAllowed; an achievement unlocked in one copy is
// seen by a query in another; a copy killed shows offline and frees its account, while the hub
// goes on serving the others.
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
// the port is found, the copy signs in again by itself and its requests work.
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

    auto again = hub({"--port", std::to_string(port)});
    EXPECT_TRUE(host->expect("connected "));
    EXPECT_TRUE(guest->expect("connected "));
    EXPECT_EQ(host->ask("unlock first_steps", "unlock "), "unlock 0");
    EXPECT_EQ(guest->ask("sync", "sync "), "sync 0");
    EXPECT_EQ(guest->ask("achievements host", "achievements host"), "achievements host 0 first_steps=1 explorer=0");
    EXPECT_EQ(presence(*guest, "host"), "presence host 0 1");
    EXPECT_EQ(guest->ask("holder host", "holder "), host->ask("holder host", "holder "));
}

// --save writes the world when the hub ends (SIGTERM); a hub started with it as its world has
// the unlock.
TEST_F(SharedWorld, AnUnlockSurvivesTheHubThroughItsSave)
{
    {
        auto h = hub({"--save", save});
        Copy host = copy("host", h->port);
        EXPECT_EQ(host->ask("unlock explorer", "unlock "), "unlock 0");
        h->process->kill(SIGTERM);
        EXPECT_EQ(h->process->wait(), 0);
    }
    ASSERT_TRUE(std::filesystem::exists(save));
    std::filesystem::copy_file(save, world, std::filesystem::copy_options::overwrite_existing);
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

}  // namespace
