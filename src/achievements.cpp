// Achievements: unlock one by id, list the local player's with their state
// (null when the query fails).
#include "state.h"

#include <eos_achievements.h>

#include <climits>

// The Achievements interface handle, set by fetch_achievements_interface and reset to null by
// forget_achievements_interface; both calls below pass whatever it holds when they run.
static EOS_HAchievements g_achievements = nullptr;

static void fetch_achievements_interface() { g_achievements = EOS_Platform_GetAchievementsInterface(g_platform); }
static void forget_achievements_interface() { g_achievements = nullptr; }

// Only the third and sixth slots are filled, with the fetch and forget functions; every other hook
// slot is null.
static subsystem_hooks g_achievements_hooks = {"achievements", 40,      fetch_achievements_interface,
                                               nullptr,        nullptr, forget_achievements_interface,
                                               nullptr,        nullptr, nullptr,
                                               nullptr};
// The initializer runs register_subsystem during static initialization; the bool is kept only so
// that call happens.
static const bool g_achievements_registered = register_subsystem(&g_achievements_hooks);

// Carries an achievements query to its completion.
struct AchievementsQuery {
    // The query carries nothing beyond its request head; request_for is asked for exactly this
    // size.
    request_head head;
};

static void EOS_CALL on_query_achievements(const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo *info);

// Unlocks the single id given; the outcome is dropped by on_complete_ignore, so the game hears
// nothing back.
HL_PRIM void HL_NAME(set_achievement)(vbyte *achievementId)
{
    if (!platform_ready("set_achievement"))
        return;
    // The VM bytes are handed to the SDK as a C string, so they must end in a NUL.
    const char *ids[1] = {reinterpret_cast<const char *>(achievementId)};
    EOS_Achievements_UnlockAchievementsOptions options = {};
    options.ApiVersion = EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST;
    options.UserId = g_product_user_id;
    options.AchievementIds = ids;
    options.AchievementsCount = 1;
    EOS_Achievements_UnlockAchievements(g_achievements, &options, nullptr,
                                        on_complete_ignore<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>);
}
// Exposes set_achievement to the VM as taking bytes and returning nothing.
TARNWICK_PRIM(_VOID, set_achievement, _BYTES);

HL_PRIM void HL_NAME(query_achievements)(vclosure *onAchievements)
{
    if (!platform_ready("query_achievements"))
        return;
    EOS_Achievements_QueryPlayerAchievementsOptions options = {};
    options.ApiVersion = EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST;
    options.TargetUserId = g_product_user_id;
    options.LocalUserId = g_product_user_id;
    void *query = nullptr;
    // When request_for fails, no query is issued and onAchievements is never called; a null query
    // can still come back, and the completion checks for it.
    if (!request_for(sizeof(AchievementsQuery), onAchievements, "query_achievements", &query))
        return;
    EOS_Achievements_QueryPlayerAchievements(g_achievements, &options, query, on_query_achievements);
}
// The callback argument receives an array, or null when the query failed.
TARNWICK_PRIM(_VOID, query_achievements, _FUN(_VOID, _ARR));

// An achievement counts as unlocked exactly when its UnlockTime differs from the SDK's undefined
// sentinel.
static vdynobj *achievement_record(const EOS_Achievements_PlayerAchievement *achievement)
{
    vdynobj *record = hl_alloc_dynobj();
    set_bytes_field(record, FIELD_ID, to_vm_bytes(achievement->AchievementId));
    set_bool_field(record, FIELD_UNLOCK, achievement->UnlockTime != EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED);
    return record;
}

static void EOS_CALL on_query_achievements(const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo *info)
{
    // When request_completes refuses the result, the callback neither delivers nor finishes the
    // request.
    if (!request_completes(info->ResultCode))
        return;
    AchievementsQuery *query = static_cast<AchievementsQuery *>(info->ClientData);
    // A failed query leaves the SDK's cache as it was: what it holds is not
    // the answer, so the game gets null.
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to query achievements : %d\n", result_code(info->ResultCode));
        deliver_array(request_take_closure(head_of(query)), nullptr);
        request_finish(head_of(query));
        return;
    }
    // Without a closure nothing is read.
    if (!query)
        return;
    EOS_HAchievements achievements = g_achievements;
    EOS_Achievements_GetPlayerAchievementCountOptions count_options = {};
    count_options.ApiVersion = EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST;
    count_options.UserId = g_product_user_id;
    // The count is read from the SDK's cache for the local player, which the successful query has
    // just filled.
    uint32_t reported = EOS_Achievements_GetPlayerAchievementCount(achievements, &count_options);
    // A count that is not a valid array length gives an empty list.
    int count = reported > static_cast<uint32_t>(INT_MAX) ? 0 : static_cast<int>(reported);

    // A slot whose copy fails below is skipped and keeps what hl_alloc_array put there, so the
    // list length always equals count.
    varray *list = hl_alloc_array(&hlt_dynobj, count);
    for (int i = 0; i < count; ++i) {
        // The copy names the local player as target as well, so that the
        // copies are the local player's own.
        EOS_Achievements_CopyPlayerAchievementByIndexOptions options = {};
        options.ApiVersion = EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST;
        options.TargetUserId = g_product_user_id;
        options.AchievementIndex = static_cast<uint32_t>(i);
        options.LocalUserId = g_product_user_id;
        EOS_Achievements_PlayerAchievement *achievement = nullptr;
        if (EOS_Achievements_CopyPlayerAchievementByIndex(achievements, &options, &achievement) !=
                EOS_EResult::EOS_Success ||
            !achievement)
            continue;
        // The record is built before the copy is released, because achievement_record reads the id
        // from that copy.
        hl_aptr(list, vdynobj *)[i] = achievement_record(achievement);
        EOS_Achievements_PlayerAchievement_Release(achievement);
    }
    // The closure is taken from the head before request_finish ends the request.
    deliver_array(request_take_closure(head_of(query)), list);
    request_finish(head_of(query));
}
