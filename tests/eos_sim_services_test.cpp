// The simulator's Friends, Presence, Achievements and Ecom services, driven through the
// EOS_* functions the way the library calls them, in the built-in world.
#include "sim_test_util.h"

#include <ctime>

namespace {

using namespace simtest;

// The built-in world with its player "player" signed in: friends alice (playing this product),
// bob (away in another) and carol (no presence); achievements first_steps (unlocked) and
// explorer; base_game owned. Ends with no copy outstanding.
class Services : public Sim {
protected:
    eos_sim::World world() const override { return eos_sim::default_world(); }
    uint64_t flags() const override { return 0; }
    void SetUp() override
    {
        Sim::SetUp();
        eos_sim::sign_in("player");
        me_ = epic("player");
        me_puid_ = puid("player");
    }
    void TearDown() override
    {
        EXPECT_EQ(eos_sim::outstanding_total(), 0);
        Sim::TearDown();
    }

    EOS_HFriends friends() { return EOS_Platform_GetFriendsInterface(platform); }
    EOS_HPresence presence() { return EOS_Platform_GetPresenceInterface(platform); }
    EOS_HAchievements achievements() { return EOS_Platform_GetAchievementsInterface(platform); }
    EOS_HEcom ecom() { return EOS_Platform_GetEcomInterface(platform); }

    // Starts an async call with a Last<Info> as its ClientData, ticks twice, and returns it.
    template <class Info, class Start> Last<Info> complete(Start start)
    {
        Last<Info> got;
        start(&got, capture<Info>);
        EXPECT_EQ(got.calls, 0) << "completed inside the call";
        tick(2);
        EXPECT_EQ(got.calls, 1);
        return got;
    }

    R query_friends(EOS_EpicAccountId local)
    {
        EOS_Friends_QueryFriendsOptions o{EOS_FRIENDS_QUERYFRIENDS_API_LATEST, local};
        return complete<EOS_Friends_QueryFriendsCallbackInfo>(
                   [&](void *d, auto cb) { EOS_Friends_QueryFriends(friends(), &o, d, cb); })
            .result;
    }
    int32_t friends_count()
    {
        EOS_Friends_GetFriendsCountOptions o{EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST, me_};
        return EOS_Friends_GetFriendsCount(friends(), &o);
    }
    EOS_EpicAccountId friend_at(int32_t i)
    {
        EOS_Friends_GetFriendAtIndexOptions o{EOS_FRIENDS_GETFRIENDATINDEX_API_LATEST, me_, i};
        return EOS_Friends_GetFriendAtIndex(friends(), &o);
    }

    Last<EOS_Presence_QueryPresenceCallbackInfo> query_presence(const char *target)
    {
        EOS_Presence_QueryPresenceOptions o{EOS_PRESENCE_QUERYPRESENCE_API_LATEST, me_, epic(target)};
        return complete<EOS_Presence_QueryPresenceCallbackInfo>(
            [&](void *d, auto cb) { EOS_Presence_QueryPresence(presence(), &o, d, cb); });
    }
    R copy_presence(const char *target, EOS_Presence_Info **out)
    {
        EOS_Presence_CopyPresenceOptions o{EOS_PRESENCE_COPYPRESENCE_API_LATEST, me_, epic(target)};
        return EOS_Presence_CopyPresence(presence(), &o, out);
    }

    R query_achievements(EOS_ProductUserId target)
    {
        EOS_Achievements_QueryPlayerAchievementsOptions o{EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST, target,
                                                          me_puid_};
        auto got = complete<EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo>(
            [&](void *d, auto cb) { EOS_Achievements_QueryPlayerAchievements(achievements(), &o, d, cb); });
        EXPECT_EQ(got.info.UserId, target);
        return got.result;
    }
    uint32_t achievement_count()
    {
        EOS_Achievements_GetPlayerAchievementCountOptions o{EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST,
                                                            me_puid_};
        return EOS_Achievements_GetPlayerAchievementCount(achievements(), &o);
    }
    // Copies index i and releases the copy: its result, id and unlock time.
    struct Copied {
        R result;
        std::string id;
        int64_t unlock = 0;
    };
    Copied copy_achievement(uint32_t i, int32_t version = EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST,
                            EOS_ProductUserId local = nullptr)
    {
        EOS_Achievements_CopyPlayerAchievementByIndexOptions o{version, me_puid_, i, local ? local : me_puid_};
        EOS_Achievements_PlayerAchievement *a = nullptr;
        Copied c{EOS_Achievements_CopyPlayerAchievementByIndex(achievements(), &o, &a), {}, 0};
        if (c.result != R::EOS_Success) {
            EXPECT_EQ(a, nullptr);
            return c;
        }
        EXPECT_EQ(a->ApiVersion, EOS_ACHIEVEMENTS_PLAYERACHIEVEMENT_API_LATEST);
        c.id = a->AchievementId;
        c.unlock = a->UnlockTime;
        EOS_Achievements_PlayerAchievement_Release(a);
        return c;
    }
    Last<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo> unlock(std::vector<const char *> ids)
    {
        EOS_Achievements_UnlockAchievementsOptions o{EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST, me_puid_,
                                                     ids.data(), static_cast<uint32_t>(ids.size())};
        return complete<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>(
            [&](void *d, auto cb) { EOS_Achievements_UnlockAchievements(achievements(), &o, d, cb); });
    }

    Last<EOS_Ecom_CheckoutCallbackInfo> checkout(std::vector<EOS_Ecom_CheckoutEntry> entries)
    {
        EOS_Ecom_CheckoutOptions o{EOS_ECOM_CHECKOUT_API_LATEST, me_, nullptr, static_cast<uint32_t>(entries.size()),
                                   entries.data()};
        return complete<EOS_Ecom_CheckoutCallbackInfo>([&](void *d, auto cb) { EOS_Ecom_Checkout(ecom(), &o, d, cb); });
    }

    EOS_EpicAccountId me_ = nullptr;
    EOS_ProductUserId me_puid_ = nullptr;
};

// ---- Friends --------------------------------------------------------------------------------

TEST_F(Services, FriendListIsCachedByASuccessfulQueryInWorldOrder)
{
    EXPECT_EQ(query_friends(epic("bob")), R::EOS_InvalidUser);
    EXPECT_EQ(query_friends(nullptr), R::EOS_InvalidParameters);
    EXPECT_EQ(friends_count(), 0) << "nothing before a successful query";
    EXPECT_EQ(friend_at(0), nullptr);

    ASSERT_EQ(query_friends(me_), R::EOS_Success);
    ASSERT_EQ(friends_count(), 3);
    EXPECT_EQ(friend_at(0), epic("alice"));
    EXPECT_EQ(friend_at(1), epic("bob"));
    EXPECT_EQ(friend_at(2), epic("carol"));
    EXPECT_EQ(friend_at(3), nullptr);
    EXPECT_EQ(friend_at(-1), nullptr);

    // The cache is what the query saw; a change in the world shows after the next query. An
    // invalid entry keeps its slot with a null handle.
    eos_sim::update_world([](eos_sim::World &w) {
        w.accounts[0].friends.pop_back();
        w.accounts[0].friends[0].invalid = true;
    });
    EXPECT_EQ(friends_count(), 3);
    ASSERT_EQ(query_friends(me_), R::EOS_Success);
    ASSERT_EQ(friends_count(), 2);
    EXPECT_EQ(friend_at(0), nullptr);
    EXPECT_EQ(EOS_EpicAccountId_IsValid(friend_at(0)), EOS_FALSE);
    EXPECT_EQ(friend_at(1), epic("bob"));
}

// ---- Presence -------------------------------------------------------------------------------

TEST_F(Services, PresenceIsCopiedAfterItsQueryAndNamesTheProduct)
{
    eos_sim::update_world([](eos_sim::World &w) {
        for (auto &a : w.accounts)
            if (a.name == "carol")
                a.presence = eos_sim::Presence{EOS_Presence_EStatus::EOS_PS_Offline, std::nullopt};
    });
    using S = EOS_Presence_EStatus;
    const struct {
        const char *account;
        S status;
        const char *product;  // the world's this-product marker resolves to the platform's id
    } cases[] = {{"alice", S::EOS_PS_Online, "product-1"},
                 {"bob", S::EOS_PS_Away, "another-product"},
                 {"carol", S::EOS_PS_Offline, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.account);
        EOS_Presence_Info *info = nullptr;
        EXPECT_EQ(copy_presence(c.account, &info), R::EOS_NotFound) << "not queried yet";
        EXPECT_EQ(info, nullptr);
        auto got = query_presence(c.account);
        ASSERT_EQ(got.result, R::EOS_Success);
        EXPECT_EQ(got.info.LocalUserId, me_);
        EXPECT_EQ(got.info.TargetUserId, epic(c.account));
        ASSERT_EQ(copy_presence(c.account, &info), R::EOS_Success);
        EXPECT_EQ(info->ApiVersion, EOS_PRESENCE_INFO_API_LATEST);
        EXPECT_EQ(info->Status, c.status);
        EXPECT_EQ(info->UserId, epic(c.account));
        EXPECT_EQ(text_or_null(info->ProductId), text_or_null(c.product));
        EOS_Presence_Info_Release(info);
    }
}

// ---- Achievements ---------------------------------------------------------------------------

TEST_F(Services, AchievementsAreCountedAndCopiedOnlyAfterTheQuery)
{
    EXPECT_EQ(achievement_count(), 0u);
    EXPECT_EQ(copy_achievement(0).result, R::EOS_NotFound);
    EXPECT_EQ(query_achievements(nullptr), R::EOS_InvalidParameters) << "the target is required";
    EXPECT_EQ(achievement_count(), 0u);

    ASSERT_EQ(query_achievements(me_puid_), R::EOS_Success);
    ASSERT_EQ(achievement_count(), 2u);
    auto first = copy_achievement(0);
    ASSERT_EQ(first.result, R::EOS_Success);
    EXPECT_EQ(first.id, "first_steps");
    EXPECT_EQ(first.unlock, 1700000000);
    auto second = copy_achievement(1);
    EXPECT_EQ(second.id, "explorer");
    EXPECT_EQ(second.unlock, EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED);
    EXPECT_EQ(copy_achievement(2).result, R::EOS_NotFound);
}

TEST_F(Services, CopyVersionsAndInjectedFailuresOfAchievements)
{
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].achievements.push_back({"veteran", 5}); });
    ASSERT_EQ(query_achievements(me_puid_), R::EOS_Success);
    // A failure injected on the second call hits only that index.
    eos_sim::inject("EOS_Achievements_CopyPlayerAchievementByIndex",
                    eos_sim::Failure::always(R::EOS_UnexpectedError).on_call(2));
    EXPECT_EQ(copy_achievement(0).result, R::EOS_Success);
    EXPECT_EQ(copy_achievement(1).result, R::EOS_UnexpectedError);
    auto third = copy_achievement(2);
    EXPECT_EQ(third.result, R::EOS_Success);
    EXPECT_EQ(third.id, "veteran");

    // Version 1 callers pass a shorter record: whatever lies past it must not be read.
    auto old = copy_achievement(0, 1, reinterpret_cast<EOS_ProductUserId>(0x5a5a5a5a));
    EXPECT_EQ(old.result, R::EOS_Success);
    EXPECT_EQ(old.id, "first_steps");
    EXPECT_EQ(copy_achievement(0, EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST + 1).result,
              R::EOS_IncompatibleVersion);
}

TEST_F(Services, UnlockIsAllOrNothingAndKeepsFirstUnlockTimes)
{
    auto failed = unlock({"explorer", "no_such_achievement"});
    EXPECT_EQ(failed.result, R::EOS_NotFound);
    EXPECT_EQ(failed.info.UserId, me_puid_);
    ASSERT_EQ(query_achievements(me_puid_), R::EOS_Success);
    EXPECT_EQ(copy_achievement(1).unlock, EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED);

    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    auto done = unlock({"explorer", "first_steps"});
    EXPECT_EQ(done.result, R::EOS_Success);
    EXPECT_EQ(done.info.AchievementsCount, 2u);
    // The cache is what the last query saw until the next one.
    EXPECT_EQ(copy_achievement(1).unlock, EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED);
    ASSERT_EQ(query_achievements(me_puid_), R::EOS_Success);
    EXPECT_EQ(copy_achievement(0).unlock, 1700000000);
    const int64_t t = copy_achievement(1).unlock;
    EXPECT_GE(t, before);
    EXPECT_LE(t, static_cast<int64_t>(std::time(nullptr)));
}

// ---- Ecom -----------------------------------------------------------------------------------

TEST_F(Services, CheckoutRefusesNoEntriesAndTooMany)
{
    EXPECT_EQ(checkout({}).result, R::EOS_InvalidParameters);
    const std::vector<EOS_Ecom_CheckoutEntry> too_many(EOS_ECOM_CHECKOUT_MAX_ENTRIES + 1,
                                                       {EOS_ECOM_CHECKOUTENTRY_API_LATEST, "offer-1"});
    EXPECT_EQ(checkout(too_many).result, R::EOS_InvalidParameters);
}

}  // namespace
