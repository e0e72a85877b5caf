// The simulator's strictness and its fault controls: misuse recorded as faults, injected
// failures, refused versions and options, and the count of outstanding copies.
#include "sim_test_util.h"

namespace {

using namespace simtest;

TEST_F(Sim, UseOfAReleasedPlatformIsAFaultAndDeliversNothing)
{
    expect_faults = true;
    Got got;
    // Releasing the platform while a login is pending is not itself a fault, as the next check
    // shows.
    login(&got);  // still pending when the platform goes
    EOS_Platform_Release(platform);
    EXPECT_THAT(eos_sim::faults(), IsEmpty());

    // Each of the five calls from here to the second release gives one fault: the tick, the lobby
    // interface, the login, the user info copy and the release. So f[1] is the lobby interface
    // call and f[3] is the copy.
    tick();
    EXPECT_EQ(EOS_Platform_GetLobbyInterface(platform), nullptr);
    login(&got);  // through the Auth interface of the released platform
    EOS_UserInfo *info = nullptr;
    // Using the released platform fails and leaves the out pointer null.
    EXPECT_NE(copy_user_info(epic("me"), &info), R::EOS_Success);
    EXPECT_EQ(info, nullptr);
    EOS_Platform_Release(platform);
    // Neither login is ever delivered, neither the pending one nor the later one.
    EXPECT_THAT(got.codes, IsEmpty());
    const auto f = eos_sim::faults();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_THAT(f[0], HasSubstr("EOS_Platform_Tick"));
    EXPECT_THAT(f[2], HasSubstr("EOS_Auth_Login"));
    EXPECT_THAT(f[4], HasSubstr("EOS_Platform_Release"));

    int not_a_handle = 0;
    // Cleared so the next three calls are counted alone: two pointers that were never handles, and
    // a null platform, each give one fault.
    eos_sim::clear_faults();
    EOS_Platform_Tick(reinterpret_cast<EOS_HPlatform>(&not_a_handle));
    EOS_Lobby_RemoveNotifyJoinLobbyAccepted(reinterpret_cast<EOS_HLobby>(&not_a_handle), 1);
    EOS_Platform_Tick(nullptr);
    EXPECT_EQ(eos_sim::faults().size(), 3u);
}

TEST_F(Sim, ReleasingThePlatformOrTickingInsideACallbackIsAFault)
{
    expect_faults = true;
    // Static so that the captureless lambdas can reach the platform.
    static EOS_HPlatform s_platform;
    s_platform = platform;
    const auto portal = EOS_ELoginCredentialType::EOS_LCT_AccountPortal;
    login(nullptr, portal, nullptr, nullptr, EOS_AUTH_LOGIN_API_LATEST,
          [](const EOS_Auth_LoginCallbackInfo *) { EOS_Platform_Tick(s_platform); });
    login(nullptr, portal, nullptr, nullptr, EOS_AUTH_LOGIN_API_LATEST,
          [](const EOS_Auth_LoginCallbackInfo *) { EOS_Platform_Release(s_platform); });
    // Both callbacks run in this single tick, so the faults arrive in login order: the nested tick
    // first, then the release.
    tick();
    const auto f = eos_sim::faults();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_THAT(f[0], HasSubstr("inside a callback"));
    EXPECT_THAT(f[1], HasSubstr("during EOS_Platform_Tick"));
}

TEST_F(Sim, CopiesAreCountedAndABadReleaseIsAFault)
{
    expect_faults = true;
    eos_sim::sign_in("me");
    EOS_UserInfo *info = nullptr;
    ASSERT_EQ(copy_user_info(epic("me"), &info), R::EOS_Success);
    EOS_Auth_CopyUserAuthTokenOptions o{EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST};
    EOS_Auth_Token *token = nullptr;
    ASSERT_EQ(EOS_Auth_CopyUserAuthToken(auth, &o, epic("me"), &token), R::EOS_Success);
    // Copies are counted per type: one EOS_UserInfo plus one token make a total of two.
    EXPECT_EQ(eos_sim::outstanding_copies("EOS_UserInfo"), 1);
    EXPECT_EQ(eos_sim::outstanding_total(), 2);

    // Releasing a user info through the token's release is a fault and frees nothing, so both
    // counts stay at two.
    EOS_Auth_Token_Release(reinterpret_cast<EOS_Auth_Token *>(info));  // wrong pair
    EXPECT_EQ(eos_sim::outstanding_total(), 2);
    EOS_UserInfo_Release(info);
    EOS_Auth_Token_Release(token);
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
    EXPECT_THAT(eos_sim::outstanding_copies(), IsEmpty());
    // Of the last three releases, the double release and the never-copied struct are faults and
    // null is not, giving three faults with the wrong pair.
    EOS_UserInfo_Release(info);  // twice
    EOS_UserInfo local{};
    EOS_UserInfo_Release(&local);   // never copied
    EOS_UserInfo_Release(nullptr);  // harmless
    const auto f = eos_sim::faults();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_THAT(f[0], HasSubstr("instead of"));
    EXPECT_THAT(f[1], HasSubstr("released twice"));
    EXPECT_THAT(f[2], HasSubstr("unknown pointer"));
}

// Failures of calls giving a handle or an id, and a first EOS_OperationWillRetry delivery, are
// played by fault_sweep_test.
TEST_F(Sim, InjectedFailuresHitTheChosenCallsOfAFunction)
{
    eos_sim::sign_in("me");
    EOS_UserInfo *info = nullptr;
    // repeated(..., 2) fails the first two calls and lets the third succeed; a failed call leaves
    // info null.
    eos_sim::inject("EOS_UserInfo_CopyUserInfo", eos_sim::Failure::repeated(R::EOS_ServiceFailure, 2));
    EXPECT_EQ(copy_user_info(epic("me"), &info), R::EOS_ServiceFailure);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(copy_user_info(epic("me"), &info), R::EOS_ServiceFailure);
    ASSERT_EQ(copy_user_info(epic("me"), &info), R::EOS_Success);
    EOS_UserInfo_Release(info);

    eos_sim::clear_calls();
    // once(...).on_call(2) fails only the second of the three calls below.
    eos_sim::inject("EOS_Auth_CopyUserAuthToken", eos_sim::Failure::once(R::EOS_TimedOut).on_call(2));
    EOS_Auth_CopyUserAuthTokenOptions o{EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST};
    std::vector<R> results;
    for (int i = 0; i < 3; ++i) {
        EOS_Auth_Token *t = nullptr;
        results.push_back(EOS_Auth_CopyUserAuthToken(auth, &o, epic("me"), &t));
        EOS_Auth_Token_Release(t);
    }
    EXPECT_THAT(results, ElementsAre(R::EOS_Success, R::EOS_TimedOut, R::EOS_Success));
}

TEST_F(Sim, WrongApiVersionsAreRefusedOlderAcceptedOnesAreNot)
{
    eos_sim::sign_in("me");
    EOS_UserInfo *info = nullptr;
    // A version above the latest is refused at once; version 2, below it, is accepted.
    EXPECT_EQ(copy_user_info(epic("me"), &info, EOS_USERINFO_COPYUSERINFO_API_LATEST + 1), R::EOS_IncompatibleVersion);
    ASSERT_EQ(copy_user_info(epic("me"), &info, 2), R::EOS_Success) << "1.15's version is still accepted";
    EOS_UserInfo_Release(info);

    Got create, login_v1;
    create_lobby(&create, 10, EOS_LOBBY_CREATELOBBY_API_LATEST + 1);
    // Asynchronous calls with bad versions get their refusal as a completion on the next tick, not
    // at the call.
    login(&login_v1, EOS_ELoginCredentialType::EOS_LCT_AccountPortal, nullptr, nullptr, 1);
    EXPECT_THAT(create.codes, IsEmpty()) << "refusals also arrive through the tick";
    tick();
    EXPECT_THAT(create.codes, ElementsAre(R::EOS_IncompatibleVersion));
    EXPECT_THAT(create.texts, ElementsAre("<null>"));
    EXPECT_THAT(login_v1.codes, ElementsAre(R::EOS_IncompatibleVersion));
}

TEST_F(Sim, RequestsBeforeSignInFailCleanly)
{
    Got create, query;
    // A null local user makes lobby creation fail; the query made before sign-in fails with
    // EOS_InvalidUser.
    create_lobby(&create, 10, EOS_LOBBY_CREATELOBBY_API_LATEST, nullptr);  // no product user id yet
    query_user_info(epic("alice"), &query);
    // Null options: this completes with EOS_InvalidParameters to the same Got, after the first
    // creation, and is recorded with null options.
    EOS_Lobby_CreateLobby(lobby, nullptr, &create, on_lobby<EOS_Lobby_CreateLobbyCallbackInfo>);
    EOS_UserInfo *info = nullptr;
    EXPECT_EQ(copy_user_info(epic("me"), &info), R::EOS_InvalidUser);
    // Null options give EOS_InvalidParameters, not the EOS_InvalidUser above.
    EXPECT_EQ(EOS_UserInfo_CopyUserInfo(user_info, nullptr, &info), R::EOS_InvalidParameters);
    tick();
    EXPECT_THAT(create.codes, ElementsAre(R::EOS_InvalidParameters, R::EOS_InvalidParameters));
    EXPECT_THAT(query.codes, ElementsAre(R::EOS_InvalidUser));
    // Index 1 is the second CreateLobby call, the one made with null options.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_CreateLobby")[1].options, nullptr);
}

// What the simulator keeps of its records is bounded, so that a long session runs in constant
// memory: the last calls (all of them when asked) and the first faults.
TEST_F(Sim, RecordsKeepTheLastCallsAndTheFirstFaults)
{
    eos_sim::sign_in("me");
    eos_sim::clear_calls();
    const uint64_t dropped = eos_sim::dropped_calls();
    auto tick_n = [this](size_t n) {
        for (size_t i = 0; i < n; ++i)
            tick();
    };
    // A request whose record is dropped before it completes leaves the kept records alone.
    Got query;
    query_user_info(epic("alice"), &query);
    // Limit 1 with the query still pending: once the tick is recorded, the query's record is gone,
    // yet its completion still reaches the caller.
    eos_sim::set_recording_limit(1);
    tick();
    ASSERT_THAT(query.codes, ElementsAre(R::EOS_Success));
    ASSERT_EQ(eos_sim::calls().size(), 1u);
    EXPECT_EQ(eos_sim::calls()[0].function, "EOS_Platform_Tick");
    // The delivery belonged to the dropped query record, so the kept tick record has none.
    EXPECT_THAT(eos_sim::calls()[0].deliveries, IsEmpty());
    eos_sim::set_recording_limit(3);
    // Trace: the kept record is the first tick, three more ticks make four records, and the oldest
    // goes. Counting the query dropped earlier, that is two drops.
    tick_n(3);
    std::vector<eos_sim::Call> kept = eos_sim::calls();
    ASSERT_EQ(kept.size(), 3u);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].seq, kept[0].seq + i) << "consecutive, oldest first";
    EXPECT_EQ(eos_sim::dropped_calls(), dropped + 2);

    // A limit of 0 keeps everything: 3 kept records plus kRecordedCalls + 10 ticks gives
    // kRecordedCalls + 13.
    eos_sim::set_recording_limit(0);  // every call from now on
    tick_n(eos_sim::kRecordedCalls + 10);
    EXPECT_EQ(eos_sim::calls().size(), eos_sim::kRecordedCalls + 13);
    // Lowering the limit trims at once to the newest records, which stay consecutive.
    eos_sim::set_recording_limit(eos_sim::kRecordedCalls);
    EXPECT_EQ(eos_sim::calls().size(), eos_sim::kRecordedCalls);
    EXPECT_EQ(eos_sim::calls().back().seq - eos_sim::calls().front().seq, eos_sim::kRecordedCalls - 1);

    // Past kKeptFaults, later faults are not kept while the first ones stay.
    for (size_t i = 0; i < eos_sim::kKeptFaults + 5; ++i)
        EOS_Platform_Tick(nullptr);
    EXPECT_EQ(eos_sim::faults().size(), eos_sim::kKeptFaults);
    expect_faults = true;

    eos_sim::reset();  // back to the default limit
    EXPECT_EQ(eos_sim::dropped_calls(), 0u);
    // Trace: kRecordedCalls + 2 calls with the two oldest dropped leave seq 3 at the front, so
    // numbering starts again at 1 after reset.
    for (size_t i = 0; i < eos_sim::kRecordedCalls + 2; ++i)
        EOS_EResult_ToString(R::EOS_Success);
    EXPECT_EQ(eos_sim::calls().size(), eos_sim::kRecordedCalls);
    EXPECT_EQ(eos_sim::calls().front().seq, 3u);
}

}  // namespace
