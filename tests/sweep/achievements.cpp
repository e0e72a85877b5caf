// Achievements: the player's list and unlocking one (src/achievements.cpp). An unlock reports
// nothing, and an achievement not copied is a null slot.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using namespace sweep;

// Registers the achievements table with the sweep when the program starts, before any test runs.
const bool g_table = sweep::add_table([] {
    sweep::Table t("achievements");
    t.facts = {
        Fact("EOS_Achievements_QueryPlayerAchievements").logs("Failed to query achievements : "),
        Fact("achievements/EOS_Achievements_QueryPlayerAchievements").tells("onAchievements", "(null)"),
        Fact("EOS_Achievements_CopyPlayerAchievementByIndex").code(R::EOS_NotFound),
        Fact("achievements/EOS_Achievements_CopyPlayerAchievementByIndex")
            .quiet()
            .then([](const Failing &f, Expected &e) {
                // The k-th copy fills slot k-1 of the list, so a failing second copy leaves
                // 'explorer' as a null slot while first_win and dawn stay as they are.
                sweep::edit_item(e.told, "onAchievements", static_cast<size_t>(f.k - 1), sweep::become_null);
            }),
        Fact("EOS_Achievements_UnlockAchievements"),
        Fact("achievements/EOS_Achievements_UnlockAchievements").quiet().then([](const Failing &, Expected &e) {
            // A failing unlock is not logged, and the later query still lists first_win, but with
            // unlock=false instead of true.
            sweep::edit_item(e.told, "onAchievements", 0, sweep::set_field("unlock", "false"));
        }),
    };
    // The one phase is placed at 150 among the tables' phases, and its null handler means a
    // failure here needs no edit beyond the facts above.
    t.phases = {{"achievements", 150,
                 [](sweep::Game &g) {
                     g.lib().set_achievement(host::bytes("first_win"));
                     // Settling lets the unlock complete before the query runs, so in the clean
                     // session the list shows first_win unlocked.
                     g.settle();
                     g.lib().query_achievements(g.closure("onAchievements", "PA_v"));
                 },
                 nullptr}};
    // The ApiVersion expected of each function's options, checked against the calls recorded in
    // the clean session.
    t.versions = {
        {"EOS_Achievements_UnlockAchievements", {EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST}},
        {"EOS_Achievements_QueryPlayerAchievements", {EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST}},
        {"EOS_Achievements_GetPlayerAchievementCount", {EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST}},
        {"EOS_Achievements_CopyPlayerAchievementByIndex", {EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST}},
    };
    // What onAchievements is told when nothing fails: all three achievements, each unlocked.
    t.clean = {{"onAchievements",
                {"([{id='first_win' unlock=true } {id='explorer' unlock=true } {id='dawn' unlock=true } ])"}}};
    t.answered_once = {"onAchievements"};
    // Each primitive is called with no platform started, and query_achievements gets its closure
    // from the bare harness.
    t.without_platform = {
        {"set_achievement",
         {[](tarnwick::Primitives &p, sweep::Bare &) { p.set_achievement(host::bytes("first_win")); }}},
        {"query_achievements",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.query_achievements(b.closure("PA_v")); }}},
    };
    return t;
}());

}  // namespace
