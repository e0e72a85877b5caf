// Start-up from the game's configuration object, the tick and shutdown.
#include "tarnwick_test.h"

#include <algorithm>
#include <regex>
#include <string>

using namespace tw;

using Platform = TarnwickTest;

TEST_F(Platform, StartsTheSdkThePlatformAndTheLoginWithTheGamesValues)
{
    using nlohmann::json;
    ASSERT_TRUE(init(config(), nullptr));
    json platform = json::parse(R"({"ClientCredentials": {"ClientId": "client", "ClientSecret": "secret"},
        "DeploymentId": "deployment", "EncryptionKey": null, "IntegratedPlatformOptionsContainerHandle": false,
        "OverrideCountryCode": null, "OverrideLocaleCode": null, "ProductId": "tarnwick-product", "RTCOptions": null,
        "Reserved": false, "SandboxId": "sandbox", "SystemSpecificOptions": false, "TickBudgetInMilliseconds": 0,
        "bIsServer": 0})");
    platform["Flags"] =
        EOS_PF_WINDOWS_ENABLE_OVERLAY_D3D9 | EOS_PF_WINDOWS_ENABLE_OVERLAY_D3D10 | EOS_PF_WINDOWS_ENABLE_OVERLAY_OPENGL;
#ifdef _WIN32
    platform["CacheDirectory"] = "C:\\Temp";
#else
    platform["CacheDirectory"] = "/tmp";
#endif
    json login = json::parse(R"({"Credentials": {"ExternalType": 0, "Id": "localhost:6547",
        "SystemAuthCredentialsOptions": false, "Token": "me"}, "LoginFlags": 0})");
    login["Credentials"]["Type"] = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer);
    login["ScopeFlags"] = static_cast<int>(EOS_EAuthScopeFlags::EOS_AS_BasicProfile) |
                          static_cast<int>(EOS_EAuthScopeFlags::EOS_AS_FriendsList) |
                          static_cast<int>(EOS_EAuthScopeFlags::EOS_AS_Presence);
    const std::pair<const char *, json> expected[] = {
        {"EOS_Initialize", json::parse(R"({"AllocateMemoryFunction": false, "OverrideThreadAffinity": false,
            "ProductName": "tarnwick tests", "ProductVersion": "1.0", "ReallocateMemoryFunction": false,
            "ReleaseMemoryFunction": false, "Reserved": false, "SystemInitializeOptions": false})")},
        {"EOS_Platform_Create", platform},
        {"EOS_Auth_Login", login},
        {"EOS_Logging_SetLogLevel",
         {{"LogCategory", static_cast<int>(EOS_ELogCategory::EOS_LC_ALL_CATEGORIES)},
          {"LogLevel", static_cast<int>(EOS_ELogLevel::EOS_LOG_Info)}}},
        {"EOS_Logging_SetCallback", {{"Callback", true}}}};
    for (const auto &[function, options] : expected)
        EXPECT_EQ(fields_of(function), json::array({options})) << function;
    EXPECT_EQ(egs_lines(), std::vector<std::string>{"[EGS] DEBUG BUILD"});
    // Without a closure the sign-in still runs, and leaves nothing behind.
    EXPECT_EQ(hlrt::root_count(), 0u);
    ASSERT_TRUE(tick_until([&] { return logged("[EGS] EGS Connect Login success"); }));
    expect_clean();

    // Update ticks once per call; exit releases the platform once, and later updates tick nothing.
    uint64_t before = eos_sim::ticks();
    tick(4);
    EXPECT_EQ(eos_sim::ticks(), before + 4);
    p.exit();
    p.exit();
    tick(2);
    EXPECT_EQ(eos_sim::ticks(), before + 4);
    EXPECT_EQ(eos_sim::calls("EOS_Platform_Release").size(), 1u);
    EXPECT_TRUE(eos_sim::calls("EOS_Shutdown").empty());
    EXPECT_TRUE(eos_sim::faults().empty());
}

// The subsystems register themselves, yet the platform's moments reach the SDK in one fixed
// order: every interface handle fetched once, right after the platform is created and before
// any request; the session's subscriptions before the kept handlers' and the sign-in; at exit,
// the session's subscriptions go first, then the invitations', then the platform.
TEST_F(Platform, EachInterfaceIsFetchedOnceAndTheSubsystemsRunInTheirOrder)
{
    host::ClosureRef onInvite = host::make_closure("PBB_v");
    host::ClosureRef onAccepted = host::make_closure("PBB_v");
    p.notify_invite_accepted(onAccepted->vm);
    p.notify_invite_received(onInvite->vm);
    sign_in();
    p.query_friends(nullptr);
    p.query_achievements(nullptr);
    tick(10);
    p.exit();

    // Each subsystem's interface, fetched right after the platform is created, in the subsystems'
    // order (these are today's; one added later may stand anywhere in the run); then the kept
    // handlers subscribe, and the sign-in starts.
    const std::vector<std::string> fetched_in_order = {
        "EOS_Platform_GetAuthInterface",  "EOS_Platform_GetConnectInterface",      "EOS_Platform_GetUserInfoInterface",
        "EOS_Platform_GetLobbyInterface", "EOS_Platform_GetFriendsInterface",      "EOS_Platform_GetPresenceInterface",
        "EOS_Platform_GetUIInterface",    "EOS_Platform_GetAchievementsInterface", "EOS_Platform_GetEcomInterface",
        "EOS_Platform_GetP2PInterface",
    };
    const std::vector<std::string> subscribed = {
        "EOS_Auth_AddNotifyLoginStatusChanged",
        "EOS_Connect_AddNotifyLoginStatusChanged",
        "EOS_Connect_AddNotifyAuthExpiration",
        "EOS_Lobby_AddNotifyLobbyInviteAccepted",
        "EOS_Lobby_AddNotifyJoinLobbyAccepted",
        "EOS_Lobby_AddNotifyLobbyInviteReceived",
        "EOS_Auth_Login",
    };
    const std::vector<std::string> released = {
        "EOS_Auth_RemoveNotifyLoginStatusChanged",
        "EOS_Connect_RemoveNotifyLoginStatusChanged",
        "EOS_Connect_RemoveNotifyAuthExpiration",
        "EOS_Lobby_RemoveNotifyLobbyInviteReceived",
        "EOS_Lobby_RemoveNotifyLobbyInviteAccepted",
        "EOS_Lobby_RemoveNotifyJoinLobbyAccepted",
        "EOS_Platform_Release",
    };
    std::vector<std::string> functions;
    for (const eos_sim::Call &c : eos_sim::calls())
        functions.push_back(c.function);
    auto is_getter = [](const std::string &f) {
        static const std::regex getter("EOS_Platform_Get.+Interface");
        return std::regex_match(f, getter);
    };
    auto at = std::find(functions.begin(), functions.end(), "EOS_Platform_Create");
    ASSERT_NE(at, functions.end());
    const auto getters_end = std::find_if_not(at + 1, functions.end(), is_getter);
    const std::vector<std::string> getters(at + 1, getters_end);
    // Every getter of the session is in that run, once.
    for (const std::string &g : getters)
        EXPECT_EQ(std::count(functions.begin(), functions.end(), g), 1) << g;
    EXPECT_EQ(std::count_if(functions.begin(), functions.end(), is_getter),
              static_cast<std::ptrdiff_t>(getters.size()));
    std::vector<std::string> known;
    for (const std::string &g : getters)
        if (std::find(fetched_in_order.begin(), fetched_in_order.end(), g) != fetched_in_order.end())
            known.push_back(g);
    EXPECT_EQ(known, fetched_in_order);
    ASSERT_GE(functions.end() - getters_end, static_cast<std::ptrdiff_t>(subscribed.size()));
    EXPECT_EQ(std::vector<std::string>(getters_end, getters_end + static_cast<std::ptrdiff_t>(subscribed.size())),
              subscribed);
    ASSERT_GE(functions.size(), released.size());
    EXPECT_EQ(std::vector<std::string>(functions.end() - static_cast<std::ptrdiff_t>(released.size()), functions.end()),
              released);
    EXPECT_TRUE(eos_sim::faults().empty());
}

TEST_F(Platform, TheOverlayFlagChoosesTheFlagsTheProductIdWhoIsOnlineAndSpareIsIgnored)
{
    host::InitConfigValues values = config();
    values.enableOverlay = false;
    values.spare = std::string(5000, 'x');
    values.eosProductId = std::string(64, 'q');
    eos_sim::update_world([&](eos_sim::World &w) {
        w.accounts[1].presence = eos_sim::Presence{EOS_Presence_EStatus::EOS_PS_Away, std::string(64, 'q')};
    });
    ASSERT_TRUE(init(values, nullptr));
    EXPECT_EQ(fields_of("EOS_Platform_Create").at(0).at("Flags"), EOS_PF_DISABLE_OVERLAY);
    for (const eos_sim::Call &call : eos_sim::calls())
        EXPECT_EQ(call.options.dump().find("xxxx"), std::string::npos) << call.function;
    // A friend whose presence names the given id plays this product.
    tick(5);
    host::ClosureRef onFriends = host::make_closure("PA_v");
    p.query_friends(onFriends->vm);
    ASSERT_TRUE(tick_until([&] { return onFriends->count() > 0; }));
    varray *list = arg_array(onFriends->last(), 0);
    ASSERT_NE(list, nullptr);
    auto alice = static_cast<vdynobj *>(host::array_slots(list)[0]);
    EXPECT_EQ(host::field_bool(alice, "online"), std::optional<bool>(true));
}

// The library keeps at most 1023 bytes of the product id; the SDK, which allows
// 64, receives the whole id and refuses the platform. A later init reuses the
// initialized SDK and tries the platform again; after exit none can.
TEST_F(Platform, AnSdkThatRefusesToInitializeOrToCreateThePlatformEndsInitUntilALaterOne)
{
    eos_sim::inject("EOS_Initialize", eos_sim::Failure::once(EOS_EResult::EOS_InvalidParameters));
    host::InitConfigValues values = config();
    values.eosProductId = std::string(1500, 'p');
    host::ClosureRef onLogin = host::make_closure("PiBBB_v");
    host::Held keep(onLogin->vm);  // no failed init keeps it
    EXPECT_FALSE(init(values, onLogin));
    EXPECT_EQ(egs_lines(), std::vector<std::string>{
                               with_code("[EGS] EOS failed to initialize : ", EOS_EResult::EOS_InvalidParameters)});
    auto console = hlrt::console_utf8();
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), "[EGS] EOS failed to initialize : 10\n");
    EXPECT_EQ(eos_sim::calls("EOS_Platform_Create").size(), 0u);
    EXPECT_EQ(hlrt::root_count(), 0u);
    tick(3);

    host::ClosureRef onInvite = host::make_closure("PBB_v");
    p.notify_invite_received(onInvite->vm);
    EXPECT_FALSE(init(values, onLogin));
    EXPECT_EQ(eos_sim::calls("EOS_Platform_Create")[0].options["ProductId"], std::string(1500, 'p'));
    EXPECT_EQ(egs_lines().back(), "[EGS] EOS failed to create platform");
    EXPECT_EQ(hlrt::root_count(), 1u);  // the handler kept for the next init
    tick(3);
    EXPECT_EQ(onLogin->count(), 0u);

    values.eosProductId = "tarnwick-product";
    ASSERT_TRUE(init(values, onLogin));
    ASSERT_TRUE(tick_until([&] { return onLogin->count() > 0; }));
    EXPECT_EQ(arg_i32(onLogin->last(), 0), 0);
    EXPECT_EQ(eos_sim::calls("EOS_Initialize").size(), 2u);
    EXPECT_EQ(eos_sim::calls("EOS_Platform_Create").size(), 2u);
    EXPECT_EQ(eos_sim::calls("EOS_Logging_SetCallback").size(), 1u);
    EXPECT_EQ(log_lines_with("[EGS] DEBUG BUILD").size(), 1u);
    EXPECT_EQ(eos_sim::subscriptions("LobbyInviteReceived").size(), 1u);
    eos_sim::emit_log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Warning, "still hooked");
    EXPECT_EQ(log_lines_with("still hooked").size(), 1u);

    p.exit();
    EXPECT_FALSE(init(values, onLogin));
    EXPECT_EQ(egs_lines().back(), with_code("[EGS] EOS failed to initialize : ", EOS_EResult::EOS_AlreadyConfigured));
    EXPECT_EQ(eos_sim::live_platforms(), 0);
    tick(3);
    EXPECT_EQ(onLogin->count(), 1u);
    expect_clean(0);
}

// Requests of every kind still in flight when exit runs: a lobby created, left
// and destroyed, an invitation accepted, an invitation received on its way to
// the game, the friend list gathering its per-friend and mapping queries,
// achievements, ownership, a sign-in and a login answer queued behind it. Exit
// frees everything they hold (LeakSanitizer sees the records) and roots no
// closure of theirs, and none of them is ever called.
class RequestsAtExit : public TarnwickTest {
protected:
    // answer_ receives the login answered while the sign-in runs; it is made
    // when it is handed over, as a game's closure is, so that no collection
    // before then finds it unreachable.
    void start_requests(host::ClosureBehaviour behaviour = {})
    {
        sign_in();
        p.notify_invite_received(closure("PBB_v"));
        eos_sim::hold(true);
        std::string owned = eos_sim::remote_create_lobby("alice", {eos_sim::Attribute::string("connection_key", "k")});
        eos_sim::remote_invite("alice", owned);  // its chain waits on the sender's mappings
        std::string joined = eos_sim::remote_create_lobby("bob", {eos_sim::Attribute::string("connection_key", "k")});
        std::string invite = eos_sim::remote_invite("bob", joined);
        tick(1);
        p.accept_invite(host::bytes(invite), closure("PBB_v"));
        p.create_lobby(host::bytes("key"), closure("PB_v"));
        p.leave_lobby(host::bytes(owned), closure("Pi_v"));
        p.destroy_lobby(host::bytes(owned), closure("Pi_v"));
        p.query_achievements(closure("PA_v"));
        varray *items = hl_alloc_array(&hlt_bytes, 1);
        hl_aptr(items, vbyte *)[0] = host::bytes("base_game");
        p.query_ownership(items, closure("PA_v"));
        p.query_friends(closure("PA_v"));
        // The friend list itself answers; its per-friend and mapping queries wait.
        for (const eos_sim::Pending &held : eos_sim::pending())
            if (held.function == "EOS_Friends_QueryFriends")
                eos_sim::release(held.id);
        tick(1);
        ASSERT_TRUE(delivered("EOS_Friends_QueryFriends"));
        std::vector<eos_sim::Pending> pending = eos_sim::pending();
        for (const char *function :
             {"EOS_Connect_QueryProductUserIdMappings", "EOS_Lobby_JoinLobby", "EOS_Lobby_CreateLobby",
              "EOS_Lobby_LeaveLobby", "EOS_Lobby_DestroyLobby", "EOS_Achievements_QueryPlayerAchievements",
              "EOS_Ecom_QueryOwnership", "EOS_UserInfo_QueryUserInfo", "EOS_Presence_QueryPresence",
              "EOS_Connect_QueryExternalAccountMappings"})
            EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                                    [&](const eos_sim::Pending &held) { return held.function == function; }))
                << function << " is not in flight";
        // A lost session and a sign-in again, with a second login answered while it runs.
        eos_sim::sign_out("me");
        tick(1);
        p.login(developer(), host::bytes("localhost:6547"), host::bytes("me"), 0, closure("PiBBB_v"));
        answer_ = host::make_closure("PiBBB_v", behaviour);
        p.login(developer(), host::bytes("localhost:6547"), host::bytes("me"), 0, answer_->vm);
        EXPECT_TRUE(
            logged(with_code("[EGS] A sign-in is already running, login ignored : ", EOS_EResult::EOS_AlreadyPending)));
    }

    // After exit: no closure of a request was called, none is rooted.
    void expect_nothing_left()
    {
        eos_sim::hold(false);
        tick(3);
        for (const host::ClosureRef &c : closures_)
            EXPECT_EQ(c->count(), 0u);
        expect_clean(0);
    }

    static int developer() { return static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer); }

    vclosure *closure(const std::string &signature)
    {
        closures_.push_back(host::make_closure(signature));
        return closures_.back()->vm;
    }

    std::vector<host::ClosureRef> closures_;
    host::ClosureRef answer_;
};

TEST_F(RequestsAtExit, ExitFreesWhatEveryRequestInFlightHolds)
{
    start_requests();
    p.exit();
    expect_nothing_left();
    EXPECT_EQ(answer_->count(), 0u);
}

TEST_F(RequestsAtExit, ExitFromInsideAClosureFreesThemOnceTheTickIsOver)
{
    // The login answered while the sign-in runs is delivered inside the next
    // update, and asks for exit there.
    start_requests({[this](const host::Call &) { p.exit(); }});
    tick(1);
    ASSERT_EQ(answer_->count(), 1u);
    expect_nothing_left();
}
