// Completion order: the SDK may complete requests in any order, spread over
// any number of ticks, and may first answer with a result that is not final.
// For each kind of request the same round is played once in order and then
// for many seeds with the queued completions released in a random order, some
// held back for a few ticks and some answered "not final" first: the game must
// be told exactly what the in-order round told it, each answer exactly once.
#include "reliability.h"

#include <algorithm>
#include <random>

using namespace tw;
using json = nlohmann::json;

namespace {

constexpr uint32_t kSeeds = 64;

class OrderFuzz : public ReliabilityTest {
protected:
    // One round's view of what the game was told: ids by name, every closure's
    // calls sorted (answers to different requests may come in any order), and
    // the library's own log lines, sorted.
    struct Outcome {
        Told told;
        std::vector<std::string> lines;
    };

    // Starts a round: completions are held from now on when a seed is given,
    // and the async calls in `retried` sometimes answer "not final" first.
    void begin(std::optional<uint32_t> seed, const std::vector<std::string> &retried)
    {
        game_ = Recorder();
        names_.clear();
        rng_.seed(seed ? *seed : 0);
        seeded_ = seed.has_value();
        lines_from_ = egs_lines().size();
        roots_before_ = hlrt::root_count();
        if (!seeded_)
            return;
        eos_sim::hold(true);
        for (const std::string &function : retried)
            if (rng_() % 3 == 0)
                eos_sim::inject(function, eos_sim::Failure::retry(1 + static_cast<int>(rng_() % 2)));
    }

    // Runs every queued completion: in order without a seed; with one, the
    // held completions are released in a random order each tick and some of
    // them skip a tick or two.
    void drain()
    {
        for (int round = 0; round < 400; ++round) {
            if (seeded_) {
                eos_sim::release_shuffled(static_cast<uint32_t>(rng_()));
                for (const eos_sim::Pending &p : eos_sim::pending())
                    if (rng_() % 2 == 0)
                        eos_sim::delay(p.id, static_cast<int>(rng_() % 3));
            }
            tick(1);
            if (round > 0 && eos_sim::pending().empty())
                break;
        }
        tick(1);
        EXPECT_TRUE(eos_sim::pending().empty()) << "completions still queued";
    }

    // Ends a round: nothing held, no copy outstanding, no root but those kept
    // before the round, no fault.
    Outcome end()
    {
        eos_sim::hold(false);
        eos_sim::clear_injections();
        EXPECT_EQ(eos_sim::outstanding_total(), 0);
        EXPECT_TRUE(eos_sim::faults().empty()) << (eos_sim::faults().empty() ? "" : eos_sim::faults().front());
        EXPECT_EQ(hlrt::root_count(), roots_before_);
        for (const eos_sim::Call &c : eos_sim::calls("EOS_Connect_Login"))
            names_[c.options["Credentials"].value("Token", std::string())] = "token";
        for (const eos_sim::Account &a : eos_sim::get_world().accounts) {
            names_[a.epic_id] = "epic:" + a.name;
            names_[a.product_user_id] = "puid:" + a.name;
        }
        Outcome o;
        for (auto &[closure, calls] : game_.told) {
            std::vector<std::string> &out = o.told[closure];
            for (const std::string &c : calls)
                out.push_back(canonical(c));
            std::sort(out.begin(), out.end());
        }
        std::vector<std::string> lines = egs_lines();
        for (size_t i = lines_from_; i < lines.size(); ++i)
            o.lines.push_back(canonical(lines[i]));
        std::sort(o.lines.begin(), o.lines.end());
        return o;
    }

    std::string canonical(std::string text) const
    {
        for (const auto &[id, name] : names_)
            text = replace_all(text, id, "<" + name + ">");
        return text;
    }

    vclosure *closure(const std::string &name, const std::string &signature)
    {
        host::ClosureRef c = game_.closure(name, signature);
        closures_.push_back(c);
        return c->vm;
    }

    // The first bytes argument the named closure received, if it was called.
    std::optional<std::string> answer(const std::string &name) const
    {
        auto it = game_.told.find(name);
        if (it == game_.told.end() || it->second.empty())
            return std::nullopt;
        const std::string &call = it->second[0];
        size_t open = call.find('\'');
        if (open == std::string::npos)
            return std::nullopt;
        return call.substr(open + 1, call.find('\'', open + 1) - open - 1);
    }

    // A lobby of `owner` publishing `key`, with an invitation of the local player to it.
    std::string invitation(const std::string &owner, const std::string &name)
    {
        std::string lobby =
            eos_sim::remote_create_lobby(owner, {eos_sim::Attribute::string("connection_key", name + "-key")});
        std::string invite = eos_sim::remote_invite(owner, lobby);
        names_[lobby] = "lobby-" + name;
        names_[invite] = "invite-" + name;
        return invite;
    }

    // A public lobby of `owner` publishing "<owner>-key", with `change` made to it, shown as <name>.
    std::string public_lobby(const std::string &owner, const std::string &name,
                             const std::function<void(eos_sim::Lobby &)> &change)
    {
        std::string id =
            eos_sim::remote_create_lobby(owner, {eos_sim::Attribute::string("connection_key", owner + "-key")});
        eos_sim::update_world([&](eos_sim::World &w) {
            for (eos_sim::Lobby &l : w.lobbies)
                if (l.id == id) {
                    l.permission = EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED;
                    change(l);
                }
        });
        names_[id] = name;
        return id;
    }

    // Plays a round in order, then once per seed; every seed must match. A
    // round makes `requests` (the calls in `retried` sometimes answer "not
    // final" first) and runs every completion. Given `first` (done before the
    // round starts), the round signs in: each runs in a process of its own
    // (one sign-in chain per process), with half the seeds. Returns the
    // in-order outcome.
    Outcome fuzz(const std::string &kind, const std::vector<std::string> &retried,
                 const std::function<void()> &requests, const std::function<void()> &first = nullptr)
    {
        const bool forked = first != nullptr;
        auto round = [&](std::optional<uint32_t> seed) {
            auto play = [&] {
                if (forked)
                    first();
                begin(seed, retried);
                requests();
                drain();
                return end();
            };
            return forked ? round_in_child(seed, play) : play();
        };
        Outcome in_order = round(std::nullopt);
        EXPECT_FALSE(in_order.told.empty());
        uint32_t seeds = 0;
        for (uint32_t seed = 1; seed <= (forked ? kSeeds / 2 : kSeeds) && !HasFailure(); ++seed, ++seeds) {
            Outcome o = round(seed);
            EXPECT_EQ(o.told, in_order.told) << kind << ", seed " << seed << ":\n"
                                             << show(o.told) << "in order:\n"
                                             << show(in_order.told);
            EXPECT_EQ(o.lines, in_order.lines) << kind << ", seed " << seed;
        }
        std::printf("[ fuzz     ] %s: %u seeds in random orders matched the in-order round\n", kind.c_str(), seeds);
        return in_order;
    }

    // Starts the library with the test's configuration.
    void start(vclosure *onLogin)
    {
        void *object = host::init_config(config());
        host::Held keep(object);
        EXPECT_TRUE(p.init(object, onLogin));
    }

    Recorder game_;
    std::vector<host::ClosureRef> closures_;
    std::map<std::string, std::string> names_;
    std::mt19937 rng_;
    bool seeded_ = false;
    size_t lines_from_ = 0;
    size_t roots_before_ = 0;

    // Plays a round in a process of its own and brings back its outcome.
    Outcome round_in_child(std::optional<uint32_t> seed, const std::function<Outcome()> &play)
    {
        ChildRun child = in_child([&] {
            Outcome o = play();
            return json{{"told", o.told}, {"lines", o.lines}}.dump();
        });
        EXPECT_TRUE(child.clean()) << "seed " << (seed ? *seed : 0) << ": " << child.describe();
        json in = json::parse(child.output, nullptr, false);
        Outcome o;
        if (!in.is_discarded()) {
            o.told = in["told"].get<Told>();
            o.lines = in["lines"].get<std::vector<std::string>>();
        }
        return o;
    }
};

TEST_F(OrderFuzz, SignIn)
{
    for (bool new_player : {false, true}) {
        Outcome in_order = fuzz(
            std::string("sign-in (") + (new_player ? "new" : "returning") + " player)",
            {"EOS_Auth_Login", "EOS_Connect_Login", "EOS_Connect_CreateUser"},
            [&] { start(closure("onLogin", "PiBBB_v")); },
            [&] {
                if (new_player)
                    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].has_connect_user = false; });
            });
        EXPECT_EQ(in_order.told["onLogin"], std::vector<std::string>{"(0, '<epic:me>', 'Local Player', '<token>')"});
    }
}

TEST_F(OrderFuzz, RefreshLostSessionAndSigningInAgain)
{
    Outcome in_order = fuzz(
        "refresh, lost session and sign-in again", {"EOS_Auth_Login", "EOS_Connect_Login"},
        [&] {
            start(closure("onLogin", "PiBBB_v"));
            drain();
            eos_sim::end_connect_in("me", 60);  // told at once; the refresh has time enough
            drain();
            eos_sim::expire_connect("me");
            drain();
            const int developer = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer);
            p.login(developer, host::bytes("localhost:6547"), host::bytes("me"), 0, closure("onRelogin", "PiBBB_v"));
            p.login(developer, host::bytes("localhost:6547"), host::bytes("me"), 0, closure("onRacing", "PiBBB_v"));
        },
        [&] { p.notify_login_status(closure("onStatus", "Pi_v")); });
    EXPECT_EQ(in_order.told["onStatus"], (std::vector<std::string>{"(0)", "(2)", "(2)"}));
    EXPECT_EQ(in_order.told["onRelogin"], std::vector<std::string>{"(0, '<epic:me>', 'Local Player', '<token>')"});
    // The racing login signed no one in: nothing of the lost session comes with its answer.
    EXPECT_EQ(in_order.told["onRacing"], std::vector<std::string>{"(9, null, '', null)"});
}

TEST_F(OrderFuzz, CreateLeaveAndDestroyLobbies)
{
    sign_in();
    const std::vector<std::string> retried = {"EOS_Lobby_CreateLobby", "EOS_Lobby_UpdateLobby", "EOS_Lobby_LeaveLobby",
                                              "EOS_Lobby_DestroyLobby"};
    fuzz("create, leave and destroy", retried, [this] {
        for (const char *name : {"a", "b", "c"})
            p.create_lobby(host::bytes(std::string(name) + "-key"), closure(std::string("onCreated-") + name, "PB_v"));
        drain();
        std::map<std::string, std::string> lobby;
        for (const char *name : {"a", "b", "c"}) {
            std::optional<std::string> id = answer(std::string("onCreated-") + name);
            if (!id)
                continue;
            lobby[name] = *id;
            names_[*id] = std::string("lobby-") + name;
            // Each lobby publishes its own key, whatever order the requests took.
            std::optional<eos_sim::Lobby> l = eos_sim::find_lobby(*id);
            std::string published = "none";
            if (l)
                for (const eos_sim::Attribute &a : l->attributes)
                    if (a.key == "connection_key")
                        published = a.as_utf8;
            game_.told[std::string("published-") + name].push_back(published);
        }
        if (lobby.size() == 3) {
            p.destroy_lobby(host::bytes(lobby["a"]), closure("onDestroyed-a", "Pi_v"));
            p.leave_lobby(host::bytes(lobby["b"]), closure("onLeft-b", "Pi_v"));
            p.destroy_lobby(host::bytes(lobby["c"]), closure("onDestroyed-c", "Pi_v"));
            p.leave_lobby(host::bytes("no-such-lobby"), closure("onLeft-none", "Pi_v"));
        }
    });
}

TEST_F(OrderFuzz, AcceptInvitations)
{
    sign_in();
    p.notify_invite_accepted(closure("onAccepted", "PBB_v"));
    fuzz("accept", {"EOS_Lobby_JoinLobby", "EOS_Lobby_RejectInvite", "EOS_Lobby_LeaveLobby"}, [this] {
        std::map<std::string, std::string> invite;
        for (const char *owner : {"alice", "bob", "carol"})
            invite[owner] = invitation(owner, owner);
        std::string overlay = invitation("alice", "overlay");
        for (const char *owner : {"alice", "bob", "carol"})
            p.accept_invite(host::bytes(invite[owner]), closure(std::string("onJoined-") + owner, "PBB_v"));
        p.accept_invite(host::bytes("no-such-invite"), closure("onJoined-none", "PBB_v"));
        eos_sim::raise_invite_accepted(overlay);
        drain();
        // Leaving every lobby reached keeps the rounds alike.
        for (const char *owner : {"alice", "bob", "carol"})
            if (std::optional<std::string> lobby = answer(std::string("onJoined-") + owner))
                p.leave_lobby(host::bytes(*lobby), closure(std::string("onLeft-") + owner, "Pi_v"));
    });
}

TEST_F(OrderFuzz, InvitationsReceived)
{
    sign_in();
    p.notify_invite_received(closure("onInvite", "PBB_v"));
    fuzz("invite received", {"EOS_Connect_QueryProductUserIdMappings", "EOS_UserInfo_QueryUserInfo"}, [this] {
        invitation("alice", "alice-1");
        invitation("bob", "bob");
        invitation("alice", "alice-2");
        invitation("carol", "carol");
    });
}

TEST_F(OrderFuzz, Friends)
{
    eos_sim::update_world([](eos_sim::World &w) {
        auto add = [&](const std::string &name, std::optional<std::string> display, std::optional<std::string> product,
                       bool connect) {
            eos_sim::Account a;
            a.name = name;
            a.display_name = display;
            a.has_connect_user = connect;
            a.friends = {{"me"}};
            if (product)
                a.presence = eos_sim::Presence{EOS_Presence_EStatus::EOS_PS_Online, product};
            w.accounts.push_back(a);
            w.accounts[0].friends.push_back({name});
        };
        add("dan", "Dan", std::string(eos_sim::kThisProduct), true);
        add("erin", std::nullopt, std::string("another-product"), true);
        add("frank", "Frank", std::nullopt, false);
        add("gina", "Gina", std::string(eos_sim::kThisProduct), true);
        w.accounts[0].friends.push_back({"ghost", true});
        w.accounts[0].friends.push_back({"dan"});  // listed twice: both slots filled by dan's answers
    });
    sign_in();
    fuzz("friends",
         {"EOS_Friends_QueryFriends", "EOS_UserInfo_QueryUserInfo", "EOS_Presence_QueryPresence",
          "EOS_Connect_QueryExternalAccountMappings"},
         [this] {
             p.query_friends(closure("onFriends-1", "PA_v"));
             p.query_friends(closure("onFriends-2", "PA_v"));
         });
}

TEST_F(OrderFuzz, AchievementsAndOwnership)
{
    sign_in();
    p.set_achievement(host::bytes("first_win"));
    tick(3);
    fuzz("achievements and ownership", {"EOS_Achievements_QueryPlayerAchievements", "EOS_Ecom_QueryOwnership"}, [this] {
        p.query_achievements(closure("onAchievements-1", "PA_v"));
        p.query_ownership(host::bytes_array(std::vector<std::string>{"item_sword", "item_shield"}),
                          closure("onOwned-1", "PA_v"));
        p.query_achievements(closure("onAchievements-2", "PA_v"));
        p.query_ownership(host::bytes_array(std::vector<std::string>{}), closure("onOwned-2", "PA_v"));
        p.query_ownership(host::bytes_array(std::vector<std::string>{"nothing", "item_sword"}),
                          closure("onOwned-3", "PA_v"));
    });
}

// An Int array, as the game's NativeArray<Int>.
varray *ints(const std::vector<int> &items)
{
    varray *a = hl_alloc_array(&hlt_i32, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        hl_aptr(a, int)[i] = items[i];
    return a;
}

TEST_F(OrderFuzz, LobbiesHostedSearchedJoinedAndTheirMembers)
{
    const std::vector<std::string> retried = {"EOS_Lobby_CreateLobby",      "EOS_Lobby_UpdateLobby",
                                              "EOS_LobbySearch_Find",       "EOS_Lobby_JoinLobbyById",
                                              "EOS_Lobby_JoinLobby",        "EOS_Connect_QueryProductUserIdMappings",
                                              "EOS_UserInfo_QueryUserInfo", "EOS_Lobby_KickMember"};
    Outcome in_order = fuzz(
        "lobbies hosted, searched, joined and listed", retried,
        [&] {
            start(closure("onLogin", "PiBBB_v"));
            drain();
            std::string theirs = public_lobby("alice", "lobby-alice", [](eos_sim::Lobby &l) {
                l.bucket_id = "fuzz";
                l.presence_enabled = false;
            });
            std::string invite = invitation("carol", "carol");
            p.create_lobby_with(0, 4, host::bytes("fuzz"), 2 | 4,
                                host::bytes_array(std::vector<std::string>{"connection_key", "level"}),
                                host::bytes_array(std::vector<std::string>{"mine-key", "5"}), ints({3, 1}),
                                closure("onCreated", "PiB_v"));
            p.join_lobby_by_id(host::bytes(theirs), closure("onJoinedById", "PiBB_v"));
            p.accept_invite_answered(host::bytes(invite), closure("onAccepted", "PiBB_v"));
            p.accept_invite_answered(host::bytes("no-such-invite"), closure("onAcceptedNone", "PiBB_v"));
            drain();
            std::optional<std::string> mine;
            auto it = game_.told.find("onCreated");
            if (it != game_.told.end() && !it->second.empty()) {
                const std::string &call = it->second[0];
                size_t open = call.find('\'');
                if (open != std::string::npos)
                    mine = call.substr(open + 1, call.find('\'', open + 1) - open - 1);
            }
            if (!mine)
                return;
            names_[*mine] = "lobby-mine";
            // A member joins while a search and a member listing are on their way:
            // both answer with the lobby as it is when they complete.
            eos_sim::remote_join("bob", *mine);
            p.search_lobbies(host::bytes("fuzz"), nullptr, nullptr, nullptr, nullptr, nullptr, 10,
                             closure("onFound", "PiA_v"));
            p.get_lobby_members(host::bytes(*mine), closure("onMembers", "PiA_v"));
            eos_sim::remote_join("alice", *mine);
            drain();
            p.kick_member(host::bytes(*mine), host::bytes(puid_of("bob")), closure("onKicked", "Pi_v"));
            drain();
            p.get_lobby_members(host::bytes(*mine), closure("onMembersAfter", "PiA_v"));
            p.get_lobby_owner(host::bytes(*mine), closure("onOwner", "PiB_v"));
        },
        [&] {
            p.notify_member_status(closure("onStatus", "PBBi_v"));
            p.notify_lobby_updated(closure("onUpdated", "PBB_v"));
        });
    EXPECT_EQ(in_order.told["onAcceptedNone"].size(), 1u);
    EXPECT_EQ(in_order.told["onOwner"], std::vector<std::string>{"(0, '<puid:me>')"});
}

TEST_F(OrderFuzz, LobbyNotificationsAndMembersLeavingWhileASearchAJoinOrAListingIsInFlight)
{
    const std::vector<std::string> retried = {"EOS_Lobby_CreateLobby", "EOS_Lobby_UpdateLobby", "EOS_LobbySearch_Find",
                                              "EOS_Lobby_JoinLobbyById", "EOS_Connect_QueryProductUserIdMappings"};
    Outcome in_order = fuzz(
        "lobby notifications, members leaving while requests are in flight", retried,
        [&] {
            start(closure("onLogin", "PiBBB_v"));
            drain();
            // alice's public lobby, which bob is in and the player joins by id.
            std::string theirs =
                public_lobby("alice", "lobby-theirs", [](eos_sim::Lobby &l) { l.allow_join_by_id = true; });
            eos_sim::remote_join("bob", theirs);
            p.create_lobby_with(
                0, 4, host::bytes("fuzz"), 2 | 4, host::bytes_array(std::vector<std::string>{"connection_key"}),
                host::bytes_array(std::vector<std::string>{"mine-key"}), ints({3}), closure("onCreated", "PiB_v"));
            drain();
            std::optional<std::string> mine = answer("onCreated");
            if (!mine)
                return;
            names_[*mine] = "lobby-mine";
            eos_sim::remote_join("alice", *mine);
            eos_sim::remote_join("bob", *mine);
            drain();
            // bob leaves the player's lobby while a search for it is on its way, and alice's
            // while the player's join is; alice leaves the player's lobby while its members are
            // listed. Each answers with the lobby as it is when it completes.
            p.search_lobbies(host::bytes("fuzz"), nullptr, nullptr, nullptr, nullptr, nullptr, 10,
                             closure("onFound", "PiA_v"));
            eos_sim::remote_leave("bob", *mine);
            p.join_lobby_by_id(host::bytes(theirs), closure("onJoinedById", "PiBB_v"));
            eos_sim::remote_leave("bob", theirs);
            eos_sim::remote_set_member_attribute("alice", *mine, eos_sim::Attribute::int64("team", 2));
            drain();
            p.get_lobby_members(host::bytes(*mine), closure("onMembers", "PiA_v"));
            eos_sim::remote_leave("alice", *mine);
            // In alice's lobby: she changes it, then leaves it to the player.
            eos_sim::remote_set_attribute("alice", theirs, eos_sim::Attribute::string("map", "dune"));
            eos_sim::remote_leave("alice", theirs);
        },
        [&] {
            p.notify_member_status(closure("onStatus", "PBBi_v"));
            p.notify_member_updated(closure("onMemberUpdated", "PBB_v"));
            p.notify_lobby_updated(closure("onUpdated", "PBB_v"));
        });
    // Every kind of notification was heard, and the answers saw the members who had left.
    EXPECT_EQ(in_order.told["onMemberUpdated"], std::vector<std::string>{"('<lobby-mine>', '<puid:alice>')"});
    EXPECT_FALSE(in_order.told["onUpdated"].empty());
    const std::vector<std::string> &status = in_order.told["onStatus"];
    for (const char *expected : {"('<lobby-mine>', '<puid:bob>', 1)", "('<lobby-mine>', '<puid:alice>', 1)",
                                 "('<lobby-theirs>', '<puid:me>', 4)"})
        EXPECT_NE(std::find(status.begin(), status.end(), expected), status.end()) << expected << "\n"
                                                                                   << show(in_order.told);
    EXPECT_EQ(in_order.told["onJoinedById"], std::vector<std::string>{"(0, '<lobby-theirs>', 'alice-key')"});
    ASSERT_EQ(in_order.told["onFound"].size(), 1u);
    EXPECT_NE(in_order.told["onFound"][0].find("members=2 "), std::string::npos) << in_order.told["onFound"][0];
    ASSERT_EQ(in_order.told["onMembers"].size(), 1u);
    EXPECT_EQ(in_order.told["onMembers"][0].find("<puid:alice>"), std::string::npos) << in_order.told["onMembers"][0];
}

TEST_F(OrderFuzz, EverythingAtOnce)
{
    sign_in();
    p.notify_invite_received(closure("onInvite", "PBB_v"));
    p.notify_invite_accepted(closure("onAccepted", "PBB_v"));
    fuzz("everything at once",
         {"EOS_Lobby_CreateLobby", "EOS_Lobby_JoinLobby", "EOS_Friends_QueryFriends", "EOS_Presence_QueryPresence",
          "EOS_UserInfo_QueryUserInfo", "EOS_Ecom_QueryOwnership"},
         [this] {
             std::string joined = invitation("bob", "joined");
             std::string overlay = invitation("carol", "overlay");
             drain();  // the game hears of both invitations
             p.create_lobby(host::bytes("mine-key"), closure("onCreated", "PB_v"));
             p.accept_invite(host::bytes(joined), closure("onJoined", "PBB_v"));
             eos_sim::raise_invite_accepted(overlay);
             invitation("alice", "received");
             p.query_friends(closure("onFriends", "PA_v"));
             p.query_achievements(closure("onAchievements", "PA_v"));
             p.query_ownership(host::bytes_array(std::vector<std::string>{"item_sword"}), closure("onOwned", "PA_v"));
             p.show_friends();
             drain();
             if (std::optional<std::string> mine = answer("onCreated")) {
                 names_[*mine] = "lobby-mine";
                 p.destroy_lobby(host::bytes(*mine), closure("onDestroyed", "Pi_v"));
             }
             if (std::optional<std::string> lobby = answer("onJoined"))
                 p.leave_lobby(host::bytes(*lobby), closure("onLeft", "Pi_v"));
         });
}

}  // namespace
