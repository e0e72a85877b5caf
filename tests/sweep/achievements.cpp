// Achievements: the player's list and unlocking one (src/achievements.cpp). An unlock reports
// nothing, and an achievement not copied is a null slot.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using sweep::Fact;

const bool g_table = sweep::add_table(
    {"achievements",
     {
         Fact("EOS_Achievements_QueryPlayerAchievements").logs("Failed to query achievements : "),
         Fact("achievements/EOS_Achievements_QueryPlayerAchievements").tells("onAchievements", "(null)"),
         Fact("EOS_Achievements_CopyPlayerAchievementByIndex").code(R::EOS_NotFound),
         Fact("achievements/EOS_Achievements_CopyPlayerAchievementByIndex").quiet(),
         Fact("EOS_Achievements_UnlockAchievements"),
         Fact("achievements/EOS_Achievements_UnlockAchievements").quiet(),
     }});

}  // namespace
