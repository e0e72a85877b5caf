// The sign-in chain: Auth login, display name and token, Connect login, user
// creation, and its single report to the game.
#include "tarnwick_test.h"

using namespace tw;

class Login : public TarnwickTest {
protected:
    struct Outcome {
        int code;
        std::optional<std::string> account, name, token;
        bool operator==(const Outcome &o) const
        {
            return code == o.code && account == o.account && name == o.name && token == o.token;
        }
        friend void PrintTo(const Outcome &o, std::ostream *os)
        {
            *os << o.code << ", " << o.account.value_or("null") << ", " << o.name.value_or("null") << ", "
                << o.token.value_or("null");
        }
    };

    void SetUp() override
    {
        TarnwickTest::SetUp();
        onLogin = host::make_closure("PiBBB_v");
    }

    // Starts the chain and ticks (collecting before every tick) until it has
    // reported; the report must come exactly once.
    Outcome run()
    {
        EXPECT_TRUE(init(config(), onLogin));
        for (int i = 0; i < 40 && onLogin->count() == 0; ++i) {
            hlrt::collect();
            EXPECT_EQ(tick(), nullptr);
        }
        tick_collecting(5);
        EXPECT_EQ(onLogin->count(), 1u);
        if (onLogin->count() == 0)
            return {-1, {}, {}, {}};
        const host::Call &c = onLogin->last();
        EXPECT_EQ(c.args.size(), 4u);
        return {arg_i32(c, 0), arg_bytes(c, 1), arg_bytes(c, 2), arg_bytes(c, 3)};
    }

    std::string me_id() const { return eos_sim::get_world().accounts[0].epic_id; }
    std::string token_of_me() const
    {
        auto logins = eos_sim::calls("EOS_Connect_Login");
        return logins.empty() ? std::string() : logins[0].options["Credentials"]["Token"].get<std::string>();
    }

    host::ClosureRef onLogin;
};

TEST_F(Login, AReturningPlayerSignsInToBothServices)
{
    Outcome o = run();
    EXPECT_EQ(o, (Outcome{0, me_id(), "Local Player", token_of_me()}));
    EXPECT_EQ(egs_lines(), (std::vector<std::string>{"[EGS] DEBUG BUILD", "[EGS] EGS Auth Login success",
                                                     "[EGS] EGS Connect Login success"}));
    EXPECT_TRUE(eos_sim::calls("EOS_Connect_CreateUser").empty());
    // The access token never reaches the log or the console.
    ASSERT_FALSE(o.token.value_or("").empty());
    for (const std::string &line : log_lines())
        EXPECT_EQ(line.find(*o.token), std::string::npos) << line;
    for (const std::string &line : hlrt::console_utf8())
        EXPECT_EQ(line.find(*o.token), std::string::npos) << line;

    // The SDK keeps no user info it was not asked for, the player's own
    // included: the chain asks for it and copies it again.
    const nlohmann::json own = {{"LocalUserId", me_id()}, {"TargetUserId", me_id()}};
    EXPECT_EQ(fields_of("EOS_UserInfo_CopyUserInfo"), nlohmann::json::array({own, own}));
    EXPECT_EQ(fields_of("EOS_UserInfo_QueryUserInfo"), nlohmann::json::array({own}));
    auto copy = eos_sim::calls("EOS_UserInfo_CopyUserInfo");
    EXPECT_EQ(copy.at(0).result, EOS_EResult::EOS_NotFound);
    EXPECT_EQ(copy.at(1).result, EOS_EResult::EOS_Success);
    EXPECT_LT(eos_sim::calls("EOS_UserInfo_QueryUserInfo").at(0).seq, copy[1].seq);
    EXPECT_LT(copy[1].seq, eos_sim::calls("EOS_Auth_CopyUserAuthToken")[0].seq);
    nlohmann::json connect = eos_sim::calls("EOS_Connect_Login")[0].options;
    EXPECT_EQ(connect["Credentials"]["Type"], 0);
    EXPECT_TRUE(connect["UserLoginInfo"].is_null() || connect["UserLoginInfo"] == false);

    // Later requests act for the product user the Connect login gave.
    p.create_lobby(host::bytes("key"), nullptr);
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_CreateLobby")[0].options["LocalUserId"],
              eos_sim::get_world().accounts[0].product_user_id);
    expect_clean();
}

TEST_F(Login, AFirstTimePlayerHasTheirConnectUserCreated)
{
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].has_connect_user = false; });
    Outcome o = run();
    EXPECT_EQ(o, (Outcome{0, me_id(), "Local Player", token_of_me()}));
    EXPECT_EQ(egs_lines(),
              (std::vector<std::string>{"[EGS] DEBUG BUILD", "[EGS] EGS Auth Login success",
                                        "[EGS] Invalid User, Create it", "[EGS] EGS Connect Create user success"}));
    auto create = eos_sim::calls("EOS_Connect_CreateUser");
    ASSERT_EQ(create.size(), 1u);
    EXPECT_FALSE(create[0].options["ContinuanceToken"].is_null());
    p.create_lobby(host::bytes("key"), nullptr);
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_CreateLobby")[0].options["LocalUserId"],
              eos_sim::get_world().accounts[0].product_user_id);
    expect_clean();
}

// The id the Connect login gave, from the answer until exit; asked silently.
TEST_F(Login, TheProductUserIdIsTheConnectLoginsUntilExit)
{
    const std::string mine = eos_sim::get_world().accounts[0].product_user_id;
    EXPECT_EQ(host::read_bytes(p.get_product_user_id()), std::nullopt);
    EXPECT_EQ(run().code, 0);
    const size_t lines = log_lines().size();
    hlrt::collect();
    EXPECT_EQ(host::read_bytes(p.get_product_user_id()), std::optional<std::string>(mine));
    EXPECT_EQ(log_lines().size(), lines);
    p.exit();
    EXPECT_EQ(host::read_bytes(p.get_product_user_id()), std::nullopt);
    expect_clean();
}

// One step of the chain fails: the step the chain no longer takes, and no product user for later
// requests. (What the game is told and the step's line, the fault sweep checks for every step.)
struct ChainFailure {
    const char *function;
    EOS_EResult code;
    bool new_player;
    const char *not_called;  // or null
};

void PrintTo(const ChainFailure &c, std::ostream *os) { *os << c.function; }

class LoginFailure : public Login, public ::testing::WithParamInterface<ChainFailure> {};

TEST_P(LoginFailure, StopsTheChainAndLeavesNoProductUser)
{
    const ChainFailure &c = GetParam();
    eos_sim::update_world([&](eos_sim::World &w) { w.accounts[0].has_connect_user = !c.new_player; });
    eos_sim::inject(c.function, eos_sim::Failure::once(c.code));
    EXPECT_EQ(run().code, code(c.code));
    if (c.not_called) {
        EXPECT_TRUE(eos_sim::calls(c.not_called).empty()) << c.not_called;
    }
    EXPECT_EQ(host::read_bytes(p.get_product_user_id()), std::nullopt);
    // Without a Connect login, a later request goes out with a null product user.
    p.create_lobby(host::bytes("key"), nullptr);
    EXPECT_TRUE(eos_sim::calls("EOS_Lobby_CreateLobby")[0].options["LocalUserId"].is_null());
    tick(3);
    expect_clean();
}

INSTANTIATE_TEST_SUITE_P(
    Login, LoginFailure,
    ::testing::Values(ChainFailure{"EOS_Auth_Login", EOS_EResult::EOS_InvalidCredentials, false, "EOS_Connect_Login"},
                      ChainFailure{"EOS_Auth_CopyUserAuthToken", EOS_EResult::EOS_NotFound, false, "EOS_Connect_Login"},
                      ChainFailure{"EOS_Connect_Login", EOS_EResult::EOS_AccessDenied, false, "EOS_Connect_CreateUser"},
                      ChainFailure{"EOS_Connect_CreateUser", EOS_EResult::EOS_TooManyRequests, true, nullptr}),
    [](const auto &info) { return std::string(info.param.function + 4); });

TEST_F(Login, AnSdkThatKnowsThePlayersInfoAtLoginIsNotAskedForIt)
{
    eos_sim::update_world([](eos_sim::World &w) { w.login_caches_own_user_info = true; });
    EXPECT_EQ(run().name, std::optional<std::string>("Local Player"));
    EXPECT_EQ(eos_sim::calls("EOS_UserInfo_CopyUserInfo").size(), 1u);
    EXPECT_TRUE(eos_sim::calls("EOS_UserInfo_QueryUserInfo").empty());
}

// (display name from the SDK, what the game receives)
class LoginName : public Login, public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(LoginName, KeepsItsFirst64BytesAndNeverCutsACharacter)
{
    eos_sim::update_world([&](eos_sim::World &w) { w.accounts[0].display_name = GetParam().first; });
    EXPECT_EQ(run().name, std::optional<std::string>(GetParam().second));
}

// Beyond 64 bytes only a careless SDK sends them.
const std::string kAcute = "\xC3\xA9", kSmile = "\xF0\x9F\x98\x80";
INSTANTIATE_TEST_SUITE_P(Login, LoginName,
                         ::testing::Values(std::make_pair(std::string(64, 'm'), std::string(64, 'm')),
                                           std::make_pair(std::string(64, 'm') + "tail", std::string(64, 'm')),
                                           std::make_pair(std::string(63, 'm') + kAcute, std::string(63, 'm')),
                                           std::make_pair(std::string(61, 'm') + kSmile, std::string(61, 'm')),
                                           std::make_pair(std::string(60, 'm') + kSmile + kSmile,
                                                          std::string(60, 'm') + kSmile)),
                         [](const auto &info) {
                             return "Case" + std::to_string(info.index) + "Of" +
                                    std::to_string(info.param.first.size()) + "BytesKeeps" +
                                    std::to_string(info.param.second.size());
                         });

TEST_F(Login, ANameOf16FourByteCharactersReachesTheGameWholeEverywhere)
{
    // 64 bytes, the longest name the SDK documents: from sign-in, the friend
    // list and an invitation alike.
    std::string name;
    for (int i = 0; i < 16; ++i)
        name += std::string("\xF0\x9F\x98") + static_cast<char>(0x80 + i);
    eos_sim::update_world([&](eos_sim::World &w) {
        w.accounts[0].display_name = name;
        w.accounts[1].display_name = name;
    });
    Outcome o = run();
    EXPECT_EQ(o.name, std::optional<std::string>(name));

    host::ClosureRef onInvite = host::make_closure("PBB_v");
    // The list is read while the closure runs: nothing keeps it afterwards.
    std::optional<std::string> alice;
    host::ClosureBehaviour reading;
    reading.on_call = [&](const host::Call &c) {
        std::vector<void *> friends = host::array_slots(arg_array(c, 0));
        if (!friends.empty())
            alice = host::field_bytes(static_cast<vdynobj *>(friends[0]), "name");
    };
    host::ClosureRef onFriends = host::make_closure("PA_v", reading);
    p.notify_invite_received(onInvite->vm);
    p.query_friends(onFriends->vm);
    std::string lobby = eos_sim::remote_create_lobby("alice", {eos_sim::Attribute::string("connection_key", "k")});
    eos_sim::remote_invite("alice", lobby);
    ASSERT_TRUE(tick_until([&] { return onInvite->count() > 0 && onFriends->count() > 0; }));
    EXPECT_EQ(arg_bytes(onInvite->last(), 1), std::optional<std::string>(name));
    EXPECT_EQ(alice, std::optional<std::string>(name));
    expect_clean(1);
}
