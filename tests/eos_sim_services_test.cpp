// The simulator's Friends, Presence, Achievements and Ecom services where they are stricter than
// the library's suites notice: queries for another user, copies before their query, the old copy
// layout, first unlock times, and checkout's entry count. Friend lists and presence products are played by
// friends_test, the rest of the achievement flow by achievements_test.
#include "sim_test_util.h"

#include <ctime>

namespace {

using namespace simtest;

// The built-in world with its player "player" signed in: achievements first_steps (unlocked
// at 1700000000) and explorer. Ends with no copy outstanding.
class Services : public Sim {
protected:
    eos_sim::World world() const override { return eos_sim::default_world(); }
    uint64_t flags() const override { return 0; }
    void SetUp() override
    {
        // Every test starts with "player" signed in, so me_ and the epic("player") ids the tests
        // pass name the active local user without any login request.
        Sim::SetUp();
        eos_sim::sign_in("player");
    }
    void TearDown() override
    {
        // Each copy taken in a test must be released by its end: copy_achievement releases its
        // own, and CopiesNeedTheirQuery releases its presence copy by hand.
        EXPECT_EQ(eos_sim::outstanding_total(), 0);
        Sim::TearDown();
    }

    // Starts an async call with a Last<Info> as its ClientData, ticks twice, and returns it.
    template <class Info, class Start> Last<Info> complete(Start start)
    {
        Last<Info> got;
        start(&got, capture<Info>);
        // got.calls counts deliveries of the callback, so a nonzero count here means the request
        // completed synchronously instead of through a tick.
        EXPECT_EQ(got.calls, 0) << "completed inside the call";
        tick(2);
        // Exactly one delivery after two ticks: a request that completes twice, or never, fails
        // here.
        EXPECT_EQ(got.calls, 1);
        return got;
    }
    R query_achievements(EOS_ProductUserId target)
    {
        // In this options layout the target comes before the local user; a null target is passed
        // through unchanged so the required-field check can be exercised.
        EOS_Achievements_QueryPlayerAchievementsOptions o{EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST, target,
                                                          me_};
        auto got = complete<EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo>([&](void *d, auto cb) {
            EOS_Achievements_QueryPlayerAchievements(EOS_Platform_GetAchievementsInterface(platform), &o, d, cb);
        });
        // The callback echoes the requested target even when the query is refused, null included.
        EXPECT_EQ(got.info.UserId, target);
        return got.result;
    }
    // Copies index i and releases the copy: "<id>@<unlock time>", or the failing code's name.
    std::string copy_achievement(uint32_t i, int32_t version = EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST,
                                 EOS_ProductUserId local = nullptr)
    {
        // me_ is the player whose cached list is read and, unless a caller passes another, the
        // local user; AchievementCopiesReadTheFirstLayoutAndRefuseLaterOnes passes a pointer that
        // is no id there with version 1.
        EOS_Achievements_CopyPlayerAchievementByIndexOptions o{version, me_, i, local ? local : me_};
        EOS_Achievements_PlayerAchievement *a = nullptr;
        const R r =
            EOS_Achievements_CopyPlayerAchievementByIndex(EOS_Platform_GetAchievementsInterface(platform), &o, &a);
        if (r != R::EOS_Success)
            return EOS_EResult_ToString(r) + std::string(a ? " and a copy" : "");
        // Whatever options version was asked for, the record returned uses the latest layout.
        EXPECT_EQ(a->ApiVersion, EOS_ACHIEVEMENTS_PLAYERACHIEVEMENT_API_LATEST);
        // For example "first_steps@1700000000", or the id followed by the undefined suffix while
        // the achievement is locked.
        const std::string s = a->AchievementId + ("@" + std::to_string(a->UnlockTime));
        EOS_Achievements_PlayerAchievement_Release(a);
        return s;
    }
    R unlock(std::vector<const char *> ids)
    {
        // ids.data() stays valid for the whole request because ids lives until complete has ticked
        // and returned.
        EOS_Achievements_UnlockAchievementsOptions o{EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST, me_, ids.data(),
                                                     static_cast<uint32_t>(ids.size())};
        auto got = complete<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>([&](void *d, auto cb) {
            EOS_Achievements_UnlockAchievements(EOS_Platform_GetAchievementsInterface(platform), &o, d, cb);
        });
        EXPECT_EQ(got.info.UserId, me_);
        // The count echoes how many ids were asked for, also when an unknown id refuses the whole
        // request.
        EXPECT_EQ(got.info.AchievementsCount, ids.size());
        return got.result;
    }

    const EOS_ProductUserId me_ = puid("player");
    // Suffix of a copy whose achievement has no unlock time, built from the SDK constant so no
    // particular value is assumed.
    const std::string undefined = "@" + std::to_string(EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED);
};

TEST_F(Services, CopiesNeedTheirQuery)
{
    EOS_HPresence presence = EOS_Platform_GetPresenceInterface(platform);
    EOS_Presence_CopyPresenceOptions co{EOS_PRESENCE_COPYPRESENCE_API_LATEST, epic("player"), epic("alice")};
    EOS_Presence_Info *info = nullptr;
    // Before any QueryPresence for this friend the copy fails and leaves the output null.
    EXPECT_EQ(EOS_Presence_CopyPresence(presence, &co, &info), R::EOS_NotFound);
    EXPECT_EQ(info, nullptr);
    EOS_Presence_QueryPresenceOptions qo{EOS_PRESENCE_QUERYPRESENCE_API_LATEST, epic("player"), epic("alice")};
    ASSERT_EQ(complete<EOS_Presence_QueryPresenceCallbackInfo>([&](void *d, auto cb) {
                  EOS_Presence_QueryPresence(presence, &qo, d, cb);
              }).result,
              R::EOS_Success);
    ASSERT_EQ(EOS_Presence_CopyPresence(presence, &co, &info), R::EOS_Success);
    EOS_Presence_Info_Release(info);

    // Nothing is counted yet although first_steps is unlocked in the world: the cache fills only
    // through a query.
    EOS_Achievements_GetPlayerAchievementCountOptions count{EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST, me_};
    EXPECT_EQ(EOS_Achievements_GetPlayerAchievementCount(EOS_Platform_GetAchievementsInterface(platform), &count), 0u);
    EXPECT_EQ(copy_achievement(0), "EOS_NotFound");
    // A refused query must not fill the cache either, so the copy that follows still fails.
    EXPECT_EQ(query_achievements(nullptr), R::EOS_InvalidParameters) << "the target is required";
    EXPECT_EQ(copy_achievement(0), "EOS_NotFound");
    ASSERT_EQ(query_achievements(me_), R::EOS_Success);
    EXPECT_EQ(copy_achievement(0), "first_steps@1700000000");
    // Index 2 is past the world's two achievements, so it fails even after a successful query.
    EXPECT_EQ(copy_achievement(2), "EOS_NotFound");
}

// Only the signed-in player's list is queried, and nothing is listed before a successful query.
TEST_F(Services, FriendQueriesNeedTheSignedInPlayer)
{
    EOS_HFriends friends = EOS_Platform_GetFriendsInterface(platform);
    // An account other than the signed-in one is refused as InvalidUser, a null local user as
    // InvalidParameters; each still completes through the ticks.
    for (auto [local, want] :
         {std::pair<EOS_EpicAccountId, R>{epic("bob"), R::EOS_InvalidUser}, {nullptr, R::EOS_InvalidParameters}}) {
        EOS_Friends_QueryFriendsOptions o{EOS_FRIENDS_QUERYFRIENDS_API_LATEST, local};
        EXPECT_EQ(complete<EOS_Friends_QueryFriendsCallbackInfo>([&](void *d, auto cb) {
                      EOS_Friends_QueryFriends(friends, &o, d, cb);
                  }).result,
                  want);
    }
    EOS_Friends_GetFriendsCountOptions count{EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST, epic("player")};
    // Neither refused query may leave a list behind, so the player's friend count stays 0.
    EXPECT_EQ(EOS_Friends_GetFriendsCount(friends, &count), 0);
}

// Version 1 callers pass a shorter record: whatever lies past it must not be read.
TEST_F(Services, AchievementCopiesReadTheFirstLayoutAndRefuseLaterOnes)
{
    ASSERT_EQ(query_achievements(me_), R::EOS_Success);
    // Version 1 with a non-null local user that is no id: the call must ignore it and return index
    // 1, explorer, still locked.
    EXPECT_EQ(copy_achievement(1, 1, reinterpret_cast<EOS_ProductUserId>(0x5a5a5a5a)), "explorer" + undefined);
    // One past the latest version is refused, not read as the latest layout.
    EXPECT_EQ(copy_achievement(0, EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST + 1),
              "EOS_IncompatibleVersion");
}

TEST_F(Services, UnlockIsAllOrNothingAndKeepsFirstUnlockTimes)
{
    // The unknown id fails the whole request, so the query after it still shows explorer without
    // an unlock time.
    EXPECT_EQ(unlock({"explorer", "no_such_achievement"}), R::EOS_NotFound);
    ASSERT_EQ(query_achievements(me_), R::EOS_Success);
    EXPECT_EQ(copy_achievement(1), "explorer" + undefined);

    // Taken in whole seconds before the unlock so the new unlock time can be bounded by the wall
    // clock on both sides.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    // first_steps is already unlocked; including it again succeeds but must not change its time.
    EXPECT_EQ(unlock({"explorer", "first_steps"}), R::EOS_Success);
    EXPECT_EQ(copy_achievement(1), "explorer" + undefined) << "the cache is what the last query saw";
    ASSERT_EQ(query_achievements(me_), R::EOS_Success);
    EXPECT_EQ(copy_achievement(0), "first_steps@1700000000");
    const std::string now = copy_achievement(1);
    // Parses the digits after '@': "explorer@1712345678" gives 1712345678.
    const int64_t t = std::stoll(now.substr(now.find('@') + 1));
    EXPECT_GE(t, before);
    EXPECT_LE(t, static_cast<int64_t>(std::time(nullptr)));
}

TEST_F(Services, CheckoutRefusesNoEntriesAndTooMany)
{
    // Zero entries and one past EOS_ECOM_CHECKOUT_MAX_ENTRIES; counts in between are not tried
    // here.
    for (size_t n : {size_t{0}, size_t{EOS_ECOM_CHECKOUT_MAX_ENTRIES + 1}}) {
        // Every entry names the same offer since only the count is checked; with n = 0,
        // entries.data() may or may not be null.
        std::vector<EOS_Ecom_CheckoutEntry> entries(n, {EOS_ECOM_CHECKOUTENTRY_API_LATEST, "offer-1"});
        EOS_Ecom_CheckoutOptions o{EOS_ECOM_CHECKOUT_API_LATEST, epic("player"), nullptr, uint32_t(n), entries.data()};
        EXPECT_EQ(complete<EOS_Ecom_CheckoutCallbackInfo>([&](void *d, auto cb) {
                      EOS_Ecom_Checkout(EOS_Platform_GetEcomInterface(platform), &o, d, cb);
                  }).result,
                  R::EOS_InvalidParameters)
            << n << " entries";
    }
}

}  // namespace
