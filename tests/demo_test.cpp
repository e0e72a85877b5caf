// The demo tour end to end: what the game receives at each step in the built-in world, in a large
// generated world, and the tarnwick-demo program itself (exit status, step names).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <tarnwick_test.h>
#include <tour.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::ElementsAre;
using testing::HasSubstr;

std::string read_text(const fs::path &path) { return tw::read_file(path.string()); }

class Demo : public testing::Test {
protected:
    void SetUp() override
    {
        eos_sim::reset();
        hlrt::reset();
        tw::set_env("EOS_SIM_WORLD", nullptr);
    }

    tour::Report play(tour::Options o = {})
    {
        o.hdll = TARNWICK_HDLL_PATH;
        std::ostringstream out;
        tour::Report r = tour::run(o, out);
        output_ = out.str();
        return r;
    }

    std::vector<std::string> library_lines() const { return tw::library_lines(dir_ + "/egs.log"); }

    struct Run {
        int status = -1;
        std::string out, err;
    };
    Run run_program(const std::string &args)
    {
#ifdef _WIN32
        // cmd.exe takes the outer quotes off a command line that starts with one.
        const std::string cmd = std::string("\"\"") + TARNWICK_DEMO_EXE + "\" " + args + " >out.txt 2>err.txt\"";
#else
        const std::string cmd = std::string("'") + TARNWICK_DEMO_EXE + "' " + args + " >out.txt 2>err.txt";
#endif
        const int raw = std::system(cmd.c_str());
        Run r;
#ifdef _WIN32
        r.status = raw;
#else
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        r.out = read_text(fs::path(dir_) / "out.txt");
        r.err = read_text(fs::path(dir_) / "err.txt");
        return r;
    }

    tw::TempDir temp_{"tarnwick-demo-test-"};
    const std::string &dir_ = temp_.path;
    std::string output_;
};

eos_sim::Account account_of(const std::string &name)
{
    for (const auto &a : eos_sim::get_world().accounts)
        if (a.name == name)
            return a;
    ADD_FAILURE() << "no account " << name;
    return {};
}

TEST_F(Demo, TourInTheBuiltInWorldReceivesEverythingAGameShould)
{
    const tour::Report r = play();
    ASSERT_EQ(r.failed_step, "") << output_;

    const auto player = account_of("player"), alice = account_of("alice"), bob = account_of("bob"),
               carol = account_of("carol");
    EXPECT_EQ(r.login_result, 0);
    EXPECT_EQ(r.account, player.epic_id);
    EXPECT_EQ(r.display_name, std::optional<std::string>("Player"));
    EXPECT_TRUE(r.token.has_value());

    using Seen = std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<bool>,
                            std::optional<std::string>>;  // epic id, name, online, product user id
    std::vector<Seen> friends;
    for (const tour::FriendSeen &f : r.friends)
        friends.emplace_back(f.epic_id, f.name, f.online, f.product_id);
    // bob plays another game; carol has no display name and never played, so has no product user.
    EXPECT_EQ(friends, (std::vector<Seen>{{alice.epic_id, "Alice", true, alice.product_user_id},
                                          {bob.epic_id, bob.display_name, false, bob.product_user_id},
                                          {carol.epic_id, std::nullopt, false, std::nullopt}}));

    EXPECT_EQ(r.unlocked, "explorer");
    ASSERT_EQ(r.achievements.size(), 2u);
    EXPECT_FALSE(r.achievements[1].unlocked);
    ASSERT_EQ(r.achievements_after_unlock.size(), 2u);
    EXPECT_TRUE(r.achievements_after_unlock[0].unlocked);
    EXPECT_TRUE(r.achievements_after_unlock[1].unlocked);
    EXPECT_EQ(r.owned, (std::vector<std::string>{"base_game", "soundtrack"}));

    ASSERT_TRUE(r.lobby_id.has_value());
    EXPECT_EQ(r.invited, "alice");
    EXPECT_EQ(eos_sim::find_lobby(*r.lobby_id), std::nullopt) << "destroyed at the end";

    // alice's scripted invitation, then the lounge one, each with her name.
    ASSERT_EQ(r.invitations.size(), 2u);
    EXPECT_EQ(r.invitations[0].second, "Alice");
    EXPECT_EQ(r.invitations[1].second, "Alice");
    EXPECT_GE(r.invitation_ticks[0], *eos_sim::script_fired("alice-invites"));
    EXPECT_EQ(r.joined.connection_key, std::optional<std::string>("alice-host:7777"));
    EXPECT_EQ(r.overlay.lobby_id, std::optional<std::string>("alice-lounge"));
    EXPECT_EQ(r.overlay.connection_key, std::optional<std::string>("alice-lounge:7777"));
    EXPECT_EQ(r.overlay.tick, *eos_sim::script_fired("overlay-accept")) << "an overlay acceptance arrives on its tick";
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.destroyed, 0);
    // The public lobby: found by its attribute, and its host saw alice join, by name, and leave.
    ASSERT_TRUE(r.public_lobby_id.has_value());
    EXPECT_EQ(r.found, std::vector<std::string>{*r.public_lobby_id});
    EXPECT_EQ(r.guest, "alice");
    EXPECT_EQ(r.guest_name, std::optional<std::string>("Alice"));
    EXPECT_EQ(r.guest_statuses, (std::vector<int>{0, 1}));
    EXPECT_EQ(eos_sim::find_lobby(*r.public_lobby_id), std::nullopt);
    EXPECT_LT(r.p2p_tick, 40u) << "the lobby part of the tour";

    // Handlers set before init, a first sign-in that fails and one through login, and a Connect
    // session that expires during the tour and is refreshed.
    EXPECT_EQ(r.first_login_result, static_cast<int>(EOS_EResult::EOS_NoConnection));
    EXPECT_GE(r.refreshes, 1);
    EXPECT_EQ(r.statuses, std::vector<int>{2});
    EXPECT_THAT(library_lines(),
                ElementsAre("[EGS] No EOS platform yet, notify_invite_received kept until init",
                            "[EGS] No EOS platform yet, notify_invite_accepted kept until init",
                            "[EGS] No EOS platform yet, notify_login_status kept until init", "[EGS] DEBUG BUILD",
                            tw::with_code("[EGS] Failed to auth to EGS : ", EOS_EResult::EOS_NoConnection),
                            "[EGS] EGS Auth Login success", "[EGS] EGS Connect Login success",
                            tw::with_code("[EGS] Can't copy presence info : ", EOS_EResult::EOS_NotFound),
                            "[EGS] EGS Connect Login expires soon, refreshing", "[EGS] EGS Connect Login refreshed",
                            "[EGS] on lobby joined : " + *r.joined.lobby_id, "[EGS] call lobby joined callback",
                            "[EGS] Accept to join the lobby alice-lounge",
                            // The public lobby's part of the tour outlasts a second Connect session.
                            "[EGS] EGS Connect Login expires soon, refreshing", "[EGS] EGS Connect Login refreshed",
                            // P2P waits for a third, which lasts the rest of the tour.
                            "[EGS] EGS Connect Login expires soon, refreshing", "[EGS] EGS Connect Login refreshed"));
    const std::string log = read_text(fs::path(dir_) / "egs.log");
    EXPECT_THAT(log, HasSubstr("Script: \"alice-invites\": alice invites player"));
    EXPECT_THAT(log, HasSubstr("Script: alice accepts invitation"));
    EXPECT_THAT(output_, HasSubstr("[tick " + std::to_string(r.login_tick) +
                                   "] signed in: result 0 (EOS_Success), account " + player.epic_id.substr(0, 8)));
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
    EXPECT_TRUE(eos_sim::faults().empty());
}

// The P2P part: the host's key names its product user id and socket, the friend who joins
// connects directly with it and answers on each reliability, and the player behind a strict NAT
// connects through a relay, with the longer round trip that takes.
TEST_F(Demo, TourTalksOverP2PWithTheFriendWhoJoinsAndThroughARelay)
{
    const tour::Report r = play();
    ASSERT_EQ(r.failed_step, "") << output_;
    const auto player = account_of("player"), alice = account_of("alice"), dana = account_of("dana");
    EXPECT_EQ(r.nat_type_result, 0);
    EXPECT_EQ(r.nat_type, static_cast<int>(EOS_ENATType::EOS_NAT_Moderate));
    EXPECT_EQ(r.p2p_key, "eos:" + player.product_user_id + "/game");
    ASSERT_TRUE(r.p2p_lobby_id.has_value());
    EXPECT_EQ(eos_sim::find_lobby(*r.p2p_lobby_id), std::nullopt) << "destroyed at the end";

    ASSERT_EQ(r.peers.size(), 2u) << output_;
    const tour::PeerSeen &mate = r.peers[0], &relayed = r.peers[1];
    using Received = std::vector<std::pair<int, std::string>>;
    struct Expected {
        const tour::PeerSeen &seen;
        std::string account, product_id;
        int network;
        Received received;
    };
    const Expected expected[] = {
        {mate,
         "alice",
         alice.product_user_id,
         1,
         {{0, "Alice got: hello, unreliable unordered"},
          {1, "Alice got: hello, reliable unordered"},
          {2, "Alice got: hello, reliable ordered"}}},
        {relayed, "dana", dana.product_user_id, 2, {}},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.account);
        EXPECT_EQ(e.seen.account, e.account);
        EXPECT_EQ(e.seen.product_id, e.product_id);
        EXPECT_TRUE(e.seen.requested) << "the host's game decided on the request";
        EXPECT_EQ(e.seen.kind, 0) << "a new connection";
        EXPECT_EQ(e.seen.network, e.network);
        EXPECT_EQ(e.seen.received, e.received);
        EXPECT_GT(e.seen.rtt, 0);
        EXPECT_EQ(e.seen.closed, static_cast<int>(EOS_EConnectionClosedReason::EOS_CCR_ClosedByLocalUser));
    }
    EXPECT_GT(relayed.rtt, mate.rtt) << "the relay adds latency both ways";
    EXPECT_EQ(r.no_relayed_peer, "");
    for (const std::string &line :
         {"P2P lobby created: id " + r.p2p_lobby_id->substr(0, 8) + "\xe2\x80\xa6, publishing connection key \"eos:" +
              player.product_user_id.substr(0, 8) + "\xe2\x80\xa6/game\"",
          "connected to Alice (" + alice.product_user_id.substr(0, 8) +
              "\xe2\x80\xa6) on \"game\": a new connection, direct",
          "connected to Dana (" + dana.product_user_id.substr(0, 8) +
              "\xe2\x80\xa6) on \"game\": a new connection, relayed",
          "round-trip time to Dana (" + dana.product_user_id.substr(0, 8) +
              "\xe2\x80\xa6): " + std::to_string(relayed.rtt) + " ticks (relayed connection)"})
        EXPECT_THAT(output_, HasSubstr(line));
    // The other games' platforms are released with the player's, and nothing is left behind.
    EXPECT_EQ(eos_sim::live_platforms(), 0);
    EXPECT_TRUE(eos_sim::subscriptions().empty());
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
    EXPECT_TRUE(eos_sim::faults().empty());
}

// The tour's connections follow the world's NAT types and relay controls, and a connection
// that cannot be made is a step that did not happen.
TEST_F(Demo, ProgramShowsEachConnectionAsTheWorldsNatTypesMakeIt)
{
    struct Case {
        const char *account, *key, *value;
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // An open NAT reaches a strict one directly.
        {"player",
         "nat_type",
         "open",
         0,
         {"Alice (", "a new connection, direct", "Dana (", "a new connection, direct"}},
        // Two NATs that leave no direct path: the friend's connection is relayed too.
        {"alice", "nat_type", "strict", 0, {"Alice (", "a new connection, relayed"}},
        // No relays for the strict player: her connection fails, and the tour says which step.
        {"dana",
         "relay_control",
         "no_relays",
         1,
         {"closed: 7 (EOS_CCR_ConnectionFailed)", "step \"a player behind a strict NAT connects\" failed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.account) + " " + c.key + " " + c.value);
        json world = eos_sim::world_to_json(eos_sim::default_world());
        for (json &a : world["accounts"])
            if (a["name"] == c.account)
                a[c.key] = c.value;
        std::ofstream(fs::path(dir_) / "nat.json") << world.dump();
        const Run run = run_program("--world nat.json");
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // The lines in the order given, each after the one before.
        size_t at = 0;
        for (const std::string &line : c.shown) {
            at = run.out.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << run.out;
        }
    }
}

// 200 friends, 50 script events: every friend is listed and every invitation reaches the game.
TEST_F(Demo, TourInAGeneratedCrowdedWorld)
{
    json doc = {{"local_account", "me"}};
    json friends = json::array();
    json accounts = json::array();
    for (int i = 0; i < 200; ++i) {
        const std::string name = "friend" + std::to_string(i);
        friends.push_back(name);
        json a = {{"name", name}, {"display_name", "Friend " + std::to_string(i)}, {"friends", {"me"}}};
        if (i % 3 == 0)
            a["presence"] = {{"status", "online"}, {"product", "@product"}};
        if (i == 7)
            a["accepts_invites_after"] = 1;
        accounts.push_back(a);
    }
    accounts[0]["presence"] = {{"status", "offline"}};  // the tour invites friend 3, the first in this game
    accounts[3]["accepts_invites_after"] = 1;
    accounts.push_back({{"name", "me"}, {"display_name", "Me"}, {"friends", friends}});
    doc["accounts"] = accounts;
    doc["lobbies"] = json::parse(R"([{"id": "big-room", "owner": "friend1",
                                      "attributes": [{"key": "connection_key", "value": "big"}]}])");
    // A chain of invitations, one every tick, then one to the room, accepted in the overlay.
    json script = json::parse(R"([{"name": "e0", "after_sign_in": 2, "do": "invite", "from": "friend10",
                                   "connection_key": "k10"}])");
    for (int i = 1; i < 47; ++i)
        script.push_back({{"name", "e" + std::to_string(i)},
                          {"after", "e" + std::to_string(i - 1)},
                          {"ticks", 1},
                          {"do", "invite"},
                          {"from", "friend" + std::to_string(10 + i)},
                          {"connection_key", "k" + std::to_string(10 + i)}});
    for (const char *event :
         {R"({"name": "room", "after": "e46", "ticks": 1, "do": "invite", "from": "friend1", "lobby": "big-room"})",
          R"({"after": "room", "ticks": 3, "do": "overlay_accept_invite", "invite": "room"})",
          R"({"at": 5, "do": "overlay_accept_join", "lobby": "big-room"})"})
        script.push_back(json::parse(event));
    doc["script"] = script;
    ASSERT_EQ(doc["script"].size(), 50u);
    std::ofstream(fs::path(dir_) / "crowd.json") << doc.dump();

    tour::Options o;
    o.world_file = (fs::path(dir_) / "crowd.json").string();
    const tour::Report r = play(o);
    ASSERT_EQ(r.failed_step, "") << output_;
    ASSERT_EQ(r.friends.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(r.friends[i].name, "Friend " + std::to_string(i));
        EXPECT_EQ(r.friends[i].online, std::optional<bool>(i % 3 == 0 && i != 0));
    }
    EXPECT_EQ(r.invited, "friend3");
    ASSERT_EQ(r.invitations.size(), 48u);
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(r.invitations[i].second, "Friend " + std::to_string(10 + i));
    EXPECT_EQ(r.joined.connection_key, std::optional<std::string>("k10"));
    EXPECT_EQ(r.overlay.connection_key, std::optional<std::string>("big"));
    EXPECT_THAT(library_lines(), testing::Contains("[EGS] On join lobby accepted"));
    // No one in this world is behind a strict NAT: the friend who joined connects, and the tour
    // says there is no relayed connection to show.
    ASSERT_EQ(r.peers.size(), 1u) << output_;
    EXPECT_EQ(r.peers[0].account, "friend3");
    EXPECT_EQ(r.peers[0].network, 1);
    EXPECT_EQ(r.peers[0].received.size(), 3u);
    EXPECT_THAT(output_, HasSubstr("no other player of this world is behind a strict NAT"));
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
    EXPECT_TRUE(eos_sim::faults().empty());
}

TEST_F(Demo, ProgramCompletesTheTourAndNamesTheStepThatDoesNotHappen)
{
    const Run ok = run_program("");
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_THAT(ok.out, HasSubstr("] signed in: result 0 (EOS_Success)"));
    EXPECT_THAT(ok.out, HasSubstr("invitation accepted in the overlay: lobby alice-lounge"));
    EXPECT_THAT(ok.out, HasSubstr("on \"game\": a new connection, relayed"));
    EXPECT_THAT(ok.out, HasSubstr("tour complete"));
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "egs.log"));

    // Nobody accepts invitations in this world: the tour stops at that step.
    json world = eos_sim::world_to_json(eos_sim::default_world());
    world["accounts"][1].erase("accepts_invites_after");
    std::ofstream(fs::path(dir_) / "lonely.json") << world.dump();
    const Run lonely = run_program("--world lonely.json --max-ticks 15");
    EXPECT_EQ(lonely.status, 1);
    EXPECT_THAT(lonely.err, HasSubstr("step \"friend joins the lobby\" did not happen"));

    std::ofstream(fs::path(dir_) / "bad.json")
        << R"({"local_account": "me", "accounts": [{"name": "me", "friends": ["zed"]}]})";
    const Run bad = run_program("--world bad.json");
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.err, HasSubstr("bad.json: /accounts/0/friends/0: \"zed\" is not an account"));
    EXPECT_THAT(bad.err, HasSubstr("step \"start\""));

    EXPECT_EQ(run_program("--max-ticks zero").status, 2);
    // An empty value is refused, not taken for the default (the built-in world, the demo itself).
    const std::pair<const char *, const char *> empty[] = {
        {"--world \"\"", "--world needs a world file, not an empty string"},
        {"--hdll \"\"", "--hdll needs the path of tarnwick.hdll, not an empty string"},
        {"--login \"\"", "--login needs a credential, not an empty string"},
    };
    for (const auto &[args, message] : empty) {
        const Run refused = run_program(args);
        EXPECT_EQ(refused.status, 2) << args;
        EXPECT_THAT(refused.err, HasSubstr(message));
        EXPECT_EQ(refused.out, "") << "nothing was played";
    }
}

// Two game processes in one shared world: the host invites, the guest accepts and joins, the
// host hears it, they talk over P2P with the lobby's key, and the guest leaves; each player
// writes its own log.
TEST_F(Demo, TwoPlayersInTwoProcessesShareOneWorld)
{
    const Run both = run_program("--players 2");
    EXPECT_EQ(both.status, 0) << both.out << both.err;
    for (const char *line : {"host  | [tick ", "\"Alice\" is signed in, in another game process", "guest | [tick ",
                             "] invitation received from \"Player\"",
                             "] joined the lobby, connection key \"eos:", "] lobby member \"Alice\": joined",
                             "] connected to \"Alice\" over P2P on \"game\" (direct)",
                             "] received \"hello from Alice\"", "] received \"welcome, Alice\"", "] median round trip ",
                             "] left the lobby: result 0", "] lobby member \"Alice\": left",
                             "] P2P connection to \"Alice\" closed: reason 2", "both players played every step"})
        EXPECT_THAT(both.out, HasSubstr(line));
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "host" / "egs.log"));
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "guest" / "egs.log"));

    std::ofstream(fs::path(dir_) / "alone.json") << R"({"local_account": "me", "accounts": [{"name": "me"}]})";
    const Run alone = run_program("--players 2 --world alone.json");
    EXPECT_EQ(alone.status, 1);
    EXPECT_THAT(alone.out, HasSubstr("the world's local player has no friend in it to play with"));
    EXPECT_EQ(run_program("--players 3").status, 2);
}

}  // namespace
