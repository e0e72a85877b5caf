// Sessions that last: handlers given before init, signing in again through
// login, the Connect refresh across many expiries, the login status the game
// hears, and exit in the middle of it all.
#include "lobby_flows.h"

#include <tuple>

using namespace tw;

namespace {

// The developer credential type as an int, the default of login() and the only type answered_login
// pairs with the "localhost:6547" id.
const int kDeveloper = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer);

// Gives every test a status closure whose answers statuses() reads in order; the tests expect 2
// when a sign-in succeeds and 0 when the session is lost, so signed in, lost and signed in again
// reads {2, 0, 2}.
class Session : public TarnwickTest {
protected:
    void SetUp() override
    {
        TarnwickTest::SetUp();
        // Made in every test, including those that never pass it to notify_login_status;
        // statuses() then stays empty.
        onStatus = host::make_closure("Pi_v");
        // Some tests hand it over only after collecting ticks.
        hlrt::hold(onStatus->vm);
    }

    // Connect sessions of `length` ticks, told `notice` ticks before the end.
    static void short_sessions(uint64_t length, uint64_t notice)
    {
        // Both values are in ticks. For example, short_sessions(40, 10) gives Connect sessions of
        // 40 ticks with the expiry notice at their 30th tick.
        eos_sim::update_world([&](eos_sim::World &w) {
            w.connect_session_ticks = length;
            w.expiration_notice_ticks = notice;
        });
    }

    void login(const char *token, const host::ClosureRef &onLogin, int type = kDeveloper)
    {
        // A null token reaches the library as null bytes, which the tests expect to be answered
        // with EOS_InvalidParameters. The id is the developer host whatever the type, and the
        // flags are 0.
        p.login(type, host::bytes("localhost:6547"), token ? host::bytes(token) : nullptr, 0, vm(onLogin));
    }

    // Logs in with a new closure and ticks until it is answered; the result code.
    int answered_login(int type, const char *token)
    {
        // A fresh closure on each call, so each answer is counted on its own.
        host::ClosureRef onLogin = host::make_closure("PiBBB_v");
        // Only the developer type gets the host id; exchange codes and persistent auth pass a null
        // id.
        vbyte *id = type == kDeveloper ? host::bytes("localhost:6547") : nullptr;
        p.login(type, id, token ? host::bytes(token) : nullptr, 0, vm(onLogin));
        // EXPECT rather than ASSERT because the helper returns a value; a timeout records the
        // failure and falls through.
        EXPECT_TRUE(tick_until([&] { return onLogin->count() > 0; }));
        // -1 when no answer came, so the caller's comparison with a result code fails as well.
        return onLogin->count() ? arg_i32(onLogin->last(), 0) : -1;
    }

    // The code each call of `closure` was given, in order.
    static std::vector<int> codes(const host::ClosureRef &closure)
    {
        // Argument 0 of each call, in call order; a status closure told signed in, lost and signed
        // in again gives {2, 0, 2}.
        std::vector<int> out;
        for (const host::Call &c : closure->calls)
            out.push_back(arg_i32(c, 0));
        return out;
    }
    std::vector<int> statuses() const { return codes(onStatus); }

    // What a sign-in closure was told: (result, account id, display name, token).
    using Answer = std::tuple<int, std::optional<std::string>, std::optional<std::string>, std::optional<std::string>>;
    static Answer answer_of(const host::Call &c)
    {
        // Arguments 1 to 3 are absent when null. For example, a refused racing login reads
        // (code(EOS_AlreadyPending), nullopt, "", nullopt).
        return {arg_i32(c, 0), arg_bytes(c, 1), arg_bytes(c, 2), arg_bytes(c, 3)};
    }

    // The LocalUserId of the latest recorded call of `function`, null when it had none.
    static std::optional<std::string> acting_for(const char *function)
    {
        std::vector<eos_sim::Call> calls = eos_sim::calls(function);
        // is_string is checked first because get<std::string>() on a null JSON value throws.
        // Callers read this right after issuing a request and before any tick.
        if (calls.empty() || !calls.back().options["LocalUserId"].is_string())
            return std::nullopt;
        return calls.back().options["LocalUserId"].get<std::string>();
    }

    // A count of matching log lines; tests take it before and after a stretch of ticks and compare
    // the two.
    size_t lines_with(const std::string &part) const { return log_lines_with(part).size(); }

    host::ClosureRef onStatus;
};

TEST_F(Session, HandlersGivenBeforeInitAreSubscribedOnceThePlatformExistsInTheOrderGiven)
{
    // Rooted by the test itself, so the collect below cannot free it; its count staying 0 shows
    // that the later handler replaced it.
    host::ClosureRef dropped = host::make_closure("PBB_v");
    host::ClosureRef onInvite = host::make_closure("PBB_v");
    host::ClosureRef onAccepted = host::make_closure("PBB_v");
    hlrt::hold(dropped->vm);
    p.notify_invite_received(dropped->vm);
    p.notify_invite_accepted(onAccepted->vm);
    p.notify_invite_received(onInvite->vm);  // the last call wins
    p.notify_login_status(onStatus->vm);
    // Each of the four calls logs once, including the handler that is then replaced.
    EXPECT_EQ(log_lines_with("kept until init").size(), 4u);
    EXPECT_EQ(hlrt::root_count(), 3u);  // the three kept
    // Collects while only the kept roots hold the handlers, so the invitation checks below show
    // the kept closures survived.
    hlrt::collect();

    // A failed init keeps them for the next one.
    eos_sim::inject("EOS_Initialize", eos_sim::Failure::once(EOS_EResult::EOS_UnexpectedError));
    // The failure is injected only once: this init fails and subscribes nothing, and the init
    // inside sign_in then succeeds.
    EXPECT_FALSE(init(config(), nullptr));
    EXPECT_TRUE(eos_sim::subscriptions("LobbyInviteReceived").empty());
    sign_in();

    const std::vector<std::string> order = {"EOS_Lobby_AddNotifyLobbyInviteAccepted",
                                            "EOS_Lobby_AddNotifyJoinLobbyAccepted",
                                            "EOS_Lobby_AddNotifyLobbyInviteReceived", "EOS_Auth_Login"};
    // The accepted handler was given first, so its two subscriptions come before the received one,
    // and all come before the login.
    EXPECT_EQ(call_order(order), order);

    std::string lobby = eos_sim::remote_create_lobby("alice", {eos_sim::Attribute::string("connection_key", "a:1")});
    std::string invite = eos_sim::remote_invite("alice", lobby);
    ASSERT_TRUE(tick_until([&] { return onInvite->count() > 0; }));
    // The received handler's argument 1 is the sender's display name.
    EXPECT_EQ(arg_bytes(onInvite->last(), 1), std::optional<std::string>("Alice"));
    eos_sim::raise_invite_accepted(invite);
    ASSERT_TRUE(tick_until([&] { return onAccepted->count() > 0; }));
    // The accepted handler's argument 1 is the lobby's connection_key, "a:1" as set at creation.
    EXPECT_EQ(arg_bytes(onAccepted->last(), 1), std::optional<std::string>("a:1"));
    EXPECT_EQ(dropped->count(), 0u);
    // One status only: the invitations changed nothing about the sign-in.
    EXPECT_EQ(statuses(), std::vector<int>{2});
    expect_clean(3);  // two subscriptions and the status closure

    // Exit removes every subscription; handlers given afterwards are dropped.
    p.exit();
    // Exit removes every subscription.
    EXPECT_TRUE(eos_sim::subscriptions().empty());
    p.notify_invite_received(onInvite->vm);
    p.notify_login_status(onStatus->vm);
    // After exit, neither handler is kept, as expect_clean(0) confirms.
    EXPECT_TRUE(logged("[EGS] No EOS platform, notify_invite_received ignored"));
    EXPECT_TRUE(logged("[EGS] No EOS platform, notify_login_status ignored"));
    expect_clean(0);
}

TEST_F(Session, LoginRecoversAFailedSignInAndAnswersOnceWhileOneRunsOrOnceSignedIn)
{
    host::ClosureRef early = host::make_closure("PiBBB_v");
    hlrt::hold(early->vm);
    // With no platform yet, this login is only logged; early is never answered, as checked at the
    // end.
    login("me", early);
    EXPECT_TRUE(logged("[EGS] No EOS platform, login ignored"));

    host::InitConfigValues values = config();
    // A token of "nobody" makes the sign-in run by init fail; first is told
    // EOS_InvalidCredentials, checked at the end.
    values.loginToken = "nobody";
    host::ClosureRef first = host::make_closure("PiBBB_v");
    ASSERT_TRUE(init(values, first));
    ASSERT_TRUE(tick_until([&] { return first->count() > 0; }));

    // Odd arguments get the SDK's answer, once each.
    host::ClosureRef odd_type = host::make_closure("PiBBB_v");
    // An unknown type, a null id and token, and flags of -1.
    p.login(1000, nullptr, nullptr, -1, vm(odd_type));
    tick(3);
    host::ClosureRef no_token = host::make_closure("PiBBB_v");
    login(nullptr, no_token);
    tick(3);
    EXPECT_EQ(codes(odd_type), std::vector<int>{code(EOS_EResult::EOS_InvalidParameters)});
    EXPECT_EQ(codes(no_token), std::vector<int>{code(EOS_EResult::EOS_InvalidParameters)});

    host::ClosureRef again = host::make_closure("PiBBB_v");
    host::ClosureRef racing = host::make_closure("PiBBB_v");
    p.notify_login_status(onStatus->vm);
    // The first of these runs the sign-in; the second arrives while it runs and is refused with
    // EOS_AlreadyPending.
    login("me", again);
    login("me", racing);
    EXPECT_EQ(racing->count(), 0u);  // answered inside the next update
    // Collecting between ticks while the sign-in runs, so the waiting closures must stay reachable
    // to be answered.
    tick_collecting(12);
    EXPECT_EQ(codes(racing), std::vector<int>{code(EOS_EResult::EOS_AlreadyPending)});
    ASSERT_EQ(codes(again), std::vector<int>{0});
    EXPECT_EQ(arg_bytes(again->last(), 2), std::optional<std::string>("Local Player"));
    // Still one status: the failed sign-in from init told none.
    EXPECT_EQ(statuses(), std::vector<int>{2});

    host::ClosureRef signed_in = host::make_closure("PiBBB_v");
    login("me", signed_in);
    tick(1);
    // Once signed in, a login is answered at once with EOS_NoChange, the account id and the token
    // the successful sign-in gave.
    ASSERT_EQ(codes(signed_in), std::vector<int>{code(EOS_EResult::EOS_NoChange)});
    EXPECT_EQ(arg_bytes(signed_in->last(), 1), std::optional<std::string>(epic_of("me")));
    EXPECT_EQ(arg_bytes(signed_in->last(), 3), arg_bytes(again->last(), 3));
    // A closure that asks again from its answer hears the next one in the next update.
    int asked = 0;
    host::ClosureRef insisting;
    host::ClosureBehaviour ask_again;
    // The closure logs in again from inside its own answer, once; asked counts its answers.
    ask_again.on_call = [&](const host::Call &) {
        if (++asked < 2)
            login("me", insisting);
    };
    insisting = host::make_closure("PiBBB_v", ask_again);
    login("me", insisting);
    // Each answer comes in a separate update, so one tick gives one answer.
    tick(1);
    EXPECT_EQ(asked, 1);
    tick(1);
    EXPECT_EQ(asked, 2);

    EXPECT_TRUE(
        logged(with_code("[EGS] A sign-in is already running, login ignored : ", EOS_EResult::EOS_AlreadyPending)));
    EXPECT_TRUE(logged(with_code("[EGS] Already signed in, login ignored : ", EOS_EResult::EOS_NoChange)));
    // The failed first sign-in answered exactly once.
    EXPECT_EQ(codes(first), std::vector<int>{code(EOS_EResult::EOS_InvalidCredentials)});
    for (const host::ClosureRef *c : {&odd_type, &no_token, &again, &racing, &signed_in})
        EXPECT_EQ((*c)->count(), 1u);
    EXPECT_EQ(early->count(), 0u);
    expect_clean(1);  // the status closure
}

TEST_F(Session, ASessionOfManyExpiriesKeepsItsLobbyAndInvitationsUntilItsRefreshAlwaysFails)
{
    // 40-tick sessions with the notice 10 ticks before each end.
    short_sessions(40, 10);
    host::ClosureRef onInvite = host::make_closure("PBB_v");
    p.notify_invite_received(onInvite->vm);
    p.notify_login_status(onStatus->vm);
    sign_in();
    host::ClosureRef onCreated = host::make_closure("PB_v");
    p.create_lobby(host::bytes("host:7777"), onCreated->vm);
    ASSERT_TRUE(tick_until([&] { return onCreated->count() > 0; }));
    ASSERT_TRUE(arg_bytes(onCreated->last(), 0).has_value());

    // Four simulated sessions' worth, collecting before every tick.
    tick_collecting(170);
    EXPECT_GE(lines_with("[EGS] EGS Connect Login expires soon, refreshing"), 4u);
    // Every refresh that was started also finished.
    EXPECT_EQ(lines_with("[EGS] EGS Connect Login refreshed"), lines_with("expires soon, refreshing"));
    EXPECT_EQ(statuses(), std::vector<int>{2});

    // The lobby is still there and the player still hears of invitations.
    std::string lobby = *arg_bytes(onCreated->last(), 0);
    EXPECT_TRUE(eos_sim::find_lobby(lobby).has_value());
    p.send_invite(host::bytes(puid_of("alice")), host::bytes(lobby));
    std::string theirs = eos_sim::remote_create_lobby("bob", {eos_sim::Attribute::string("connection_key", "b:2")});
    eos_sim::remote_invite("bob", theirs);
    ASSERT_TRUE(tick_until([&] { return onInvite->count() > 0; }));
    EXPECT_EQ(arg_bytes(onInvite->last(), 1), std::optional<std::string>("Bob"));
    tick(3);
    EXPECT_TRUE(log_lines_with("[EGS] Failed").empty());
    // The invitation handler and the status closure.
    expect_clean(2);

    // A refresh that always fails loses the session once, and login recovers it.
    eos_sim::inject("EOS_Connect_Login", eos_sim::Failure::always(EOS_EResult::EOS_NoConnection));
    tick_collecting(50);
    // Three failed attempts, then the session is given up with the last code and the status turns
    // 0 once.
    EXPECT_EQ(lines_with(with_code("[EGS] Failed to refresh EGS Connect Login : ", EOS_EResult::EOS_NoConnection)), 3u);
    EXPECT_TRUE(
        logged(with_code("[EGS] Connect session not refreshed after 3 attempts : ", EOS_EResult::EOS_NoConnection)));
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0}));
    EXPECT_TRUE(logged("[EGS] Signed out, login status : 0"));

    // What needs the session fails; what does not goes on working.
    host::ClosureRef onRefused = host::make_closure("PB_v");
    host::ClosureRef onFriends = host::make_closure("PA_v");
    // Lobby creation needs the Connect session and is refused with a null id, while the friend
    // list is still answered.
    p.create_lobby(host::bytes("k"), onRefused->vm);
    p.query_friends(onFriends->vm);
    ASSERT_TRUE(tick_until([&] { return onRefused->count() > 0 && onFriends->count() > 0; }));
    EXPECT_EQ(arg_bytes(onRefused->last(), 0), std::nullopt);
    EXPECT_TRUE(logged(with_code("[EGS] Failed to create lobby : ", EOS_EResult::EOS_InvalidAuth)));
    ASSERT_NE(arg_array(onFriends->last(), 0), nullptr);

    // Lets the login below succeed.
    eos_sim::clear_injections();
    // The baseline, so the check below only counts refreshes of the new session.
    size_t refreshed = lines_with("[EGS] EGS Connect Login refreshed");
    EXPECT_EQ(answered_login(kDeveloper, "me"), 0);
    tick_collecting(50);  // and the new session is refreshed as the first was
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0, 2}));
    EXPECT_GT(lines_with("[EGS] EGS Connect Login refreshed"), refreshed);
    expect_clean(2);
}

TEST_F(Session, AnEpicAccountSignedOutElsewhereIsTheGamesOnceAndExitBeforeARefreshLeavesNothing)
{
    short_sessions(30, 8);
    p.notify_login_status(onStatus->vm);
    sign_in();
    tick(2);
    // With the Epic account signed out, the refresh cannot get its token and fails with
    // EOS_NotFound.
    eos_sim::sign_out("me");
    tick_collecting(40);  // the refresh finds no token, then the session runs out
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0}));
    EXPECT_TRUE(
        logged(with_code("[EGS] Connect session not refreshed after 3 attempts : ", EOS_EResult::EOS_NotFound)));
    EXPECT_EQ(answered_login(kDeveloper, "me"), 0);
    tick(2);
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0, 2}));
    expect_clean(1);

    // Exit between the new session's expiry notice and its refresh leaves nothing to call.
    const std::string notice = "[EGS] EGS Connect Login expires soon, refreshing";
    size_t notices = lines_with(notice);
    // Keeps SDK requests pending, so the refresh's Connect login stays in flight when exit runs.
    eos_sim::hold(true);
    ASSERT_TRUE(tick_until([&] { return lines_with(notice) > notices; }));
    EXPECT_FALSE(eos_sim::pending().empty());  // the refresh's Connect login
    p.exit();
    eos_sim::hold(false);
    // After releasing the held requests, nothing is called and the status list does not change.
    tick(5);
    EXPECT_TRUE(eos_sim::subscriptions().empty());
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0, 2}));
    expect_clean(0);
}

TEST_F(Session, ASignInAfterALostSessionAnswersWithWhatItGotAndRequestsActForThatOnly)
{
    const int exchange = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_ExchangeCode);
    // A single exchange code: the first sign-in uses it, so reusing it in the first step below
    // fails.
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].exchange_codes = {"code-1"}; });
    p.notify_login_status(onStatus->vm);
    host::InitConfigValues values = config();
    values.loginType = exchange;
    values.loginId = std::nullopt;
    values.loginToken = "code-1";
    // The token given by the first sign-in, at argument 3.
    const std::optional<std::string> lost = arg_bytes(sign_in(values)->last(), 3);
    ASSERT_TRUE(lost.has_value());
    // Signed out elsewhere: the Epic login and its token die, the Connect session lives on.
    eos_sim::sign_out("me");
    ASSERT_TRUE(tick_until([&] { return statuses().size() == 2; }));
    ASSERT_EQ(statuses(), (std::vector<int>{2, 0}));

    const std::optional<std::string> none, me = epic_of("me"), player = std::string("Local Player");
    // A failed sign-in reports an empty name rather than no name, as the racing check below
    // expects.
    const std::optional<std::string> nameless = std::string();
    struct Step {
        const char *what;
        int type;
        const char *token;
        const char *fails;  // or null
        EOS_EResult code;
        std::optional<std::string> account, name;
        bool token_given;
    };
    // Each step fails at a later stage: a reused code yields no account; a failed token copy
    // yields an account and name but no token; a failed Connect login yields the token but no
    // product user.
    const Step steps[] = {
        {"a used exchange code", exchange, "code-1", nullptr, EOS_EResult::EOS_Auth_ExchangeCodeNotFound, none,
         nameless, false},
        {"no token", kDeveloper, "me", "EOS_Auth_CopyUserAuthToken", EOS_EResult::EOS_NotFound, me, player, false},
        {"no Connect login", kDeveloper, "me", "EOS_Connect_Login", EOS_EResult::EOS_AccessDenied, me, player, true},
    };
    std::vector<Answer> answers;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.fails)
            eos_sim::inject(step.fails, eos_sim::Failure::once(step.code));
        host::ClosureRef onLogin = host::make_closure("PiBBB_v"), racing = host::make_closure("PiBBB_v");
        p.login(step.type, step.type == kDeveloper ? host::bytes("localhost:6547") : nullptr, host::bytes(step.token),
                0, vm(onLogin));
        // Refused with EOS_AlreadyPending whatever its arguments, because a sign-in is running.
        p.login(step.type, nullptr, nullptr, 0, vm(racing));
        ASSERT_TRUE(tick_until([&] { return onLogin->count() > 0; }));
        ASSERT_EQ(racing->count(), 1u);
        // A refused login signed no one in.
        EXPECT_EQ(answer_of(racing->last()), (Answer{code(EOS_EResult::EOS_AlreadyPending), none, nameless, none}));
        Answer got = answer_of(onLogin->last());
        // Only the token's presence is compared, since its value differs from one sign-in to the
        // next.
        EXPECT_EQ(std::make_tuple(std::get<0>(got), std::get<1>(got), std::get<2>(got), std::get<3>(got).has_value()),
                  std::make_tuple(code(step.code), step.account, step.name, step.token_given));
        answers.push_back(got);

        // Requests act for what this sign-in got: never the lost session's accounts.
        host::ClosureRef onFriends = host::make_closure("PA_v"), onCreated = host::make_closure("PB_v");
        p.query_friends(onFriends->vm);
        p.create_lobby(host::bytes("k"), onCreated->vm);
        // Friends act for whichever Epic account this step got, and none in the first step. Lobby
        // creation has no product user, since no Connect login succeeded, and so answers a null
        // id.
        EXPECT_EQ(acting_for("EOS_Friends_QueryFriends"), step.account);
        EXPECT_EQ(acting_for("EOS_Lobby_CreateLobby"), none);
        ASSERT_TRUE(tick_until([&] { return onFriends->count() > 0 && onCreated->count() > 0; }));
        EXPECT_EQ(arg_bytes(onCreated->last(), 0), none);
        // Drains what the step left before the next injection.
        tick(2);
    }
    host::ClosureRef onLogin = host::make_closure("PiBBB_v");
    login("me", onLogin);
    ASSERT_TRUE(tick_until([&] { return onLogin->count() > 0 && statuses().size() == 3; }));
    answers.push_back(answer_of(onLogin->last()));
    EXPECT_EQ(std::get<0>(answers.back()), 0);
    p.create_lobby(host::bytes("k"), nullptr);
    // The new sign-in's product user now acts for requests.
    EXPECT_EQ(acting_for("EOS_Lobby_CreateLobby"), puid_of("me"));
    for (const Answer &a : answers)
        EXPECT_NE(std::get<3>(a), lost);
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0, 2}));
    tick(3);
    expect_clean(1);
}

TEST_F(Session, APreviousPlayersRefreshAndLeftoverConnectSessionAreNotTheNewPlayers)
{
    const std::string notice = "[EGS] EGS Connect Login expires soon, refreshing";
    p.notify_login_status(onStatus->vm);
    sign_in();
    // "me" is signed out elsewhere while its refresh is on its way, and keeps a Connect session.
    eos_sim::hold(true);
    // Ends "me"'s Connect session 200 ticks from now; the wait stops at its notice, with the
    // refresh held.
    eos_sim::end_connect_in("me", 200);
    ASSERT_TRUE(tick_until([&] { return lines_with(notice) == 1; }));
    eos_sim::sign_out("me");
    ASSERT_TRUE(tick_until([&] { return statuses().size() == 2; }));
    host::ClosureRef onLogin = host::make_closure("PiBBB_v");
    login("alice", onLogin);
    // The abandoned refresh for "me" completes before alice's sign-in.
    eos_sim::hold(false);  // the refresh's Connect login completes first
    ASSERT_TRUE(tick_until([&] { return onLogin->count() > 0 && statuses().size() == 3; }));
    EXPECT_EQ(arg_i32(onLogin->last(), 0), 0);
    // The abandoned refresh's failure is not the player's.
    EXPECT_EQ(lines_with("[EGS] Failed to refresh") + lines_with("not refreshed"), 0u);

    // Its leftover session's expiry notice, then its end.
    eos_sim::end_connect_in("me", 5);
    // The leftover session of "me" expires: it is logged with its product user, but no status is
    // told and no refresh notice is given.
    tick(10);
    EXPECT_EQ(log_lines_with("Connect session expired: product user " + puid_of("me")).size(), 1u);
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(lines_with(notice), 1u);
    host::ClosureRef again = host::make_closure("PiBBB_v");
    login("alice", again);
    tick(1);
    ASSERT_EQ(again->count(), 1u);
    // Alice is still signed in: the answer is EOS_NoChange with alice's Epic id.
    EXPECT_EQ(arg_i32(again->last(), 0), code(EOS_EResult::EOS_NoChange));
    EXPECT_EQ(arg_bytes(again->last(), 1), std::optional<std::string>(epic_of("alice")));

    // The player's own session is refreshed.
    eos_sim::end_connect_in("alice", 5);
    // Alice's session, unlike the leftover one, gets a notice and a refresh.
    ASSERT_TRUE(tick_until([&] { return logged("[EGS] EGS Connect Login refreshed"); }));
    EXPECT_EQ(lines_with(notice), 2u);
    tick(10);
    EXPECT_EQ(statuses(), (std::vector<int>{2, 0, 2}));
    expect_clean(1);
}

TEST_F(Session, ExchangeCodesSignInOnceAndAStoredLoginIsNeededForPersistentAuth)
{
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].exchange_codes = {"code-1"}; });
    host::InitConfigValues values = config();
    values.loginType = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_ExchangeCode);
    values.loginId = std::nullopt;
    values.loginToken = "code-1";
    host::ClosureRef first = host::make_closure("PiBBB_v");
    ASSERT_TRUE(init(values, first));
    ASSERT_TRUE(tick_until([&] { return first->count() > 0; }));
    EXPECT_EQ(arg_i32(first->last(), 0), 0);

    // Reused, and then persistent auth without and with a stored login.
    eos_sim::expire_connect("me");
    tick(2);
    const int exchange = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_ExchangeCode);
    const int persistent = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_PersistentAuth);
    EXPECT_EQ(answered_login(exchange, "code-1"), code(EOS_EResult::EOS_Auth_ExchangeCodeNotFound));
    // Persistent auth fails with EOS_NotFound until the account has a stored login.
    EXPECT_EQ(answered_login(persistent, nullptr), code(EOS_EResult::EOS_NotFound));
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].stored_login = true; });
    EXPECT_EQ(answered_login(persistent, nullptr), 0);
    expect_clean();
}

}  // namespace
