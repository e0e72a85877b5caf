// Achievements: unlocking one by id, and the local player's list with each
// achievement's unlock state.
#include "tarnwick_test.h"

using namespace tw;
using eos_sim::Failure;

namespace {

struct Achievement {
    std::optional<std::string> id;
    std::optional<bool> unlock;
    bool operator==(const Achievement &o) const { return id == o.id && unlock == o.unlock; }
};

std::ostream &operator<<(std::ostream &out, const std::optional<Achievement> &a)
{
    if (!a)
        return out << "null";
    return out << "{" << a->id.value_or("-") << ", " << (a->unlock ? (*a->unlock ? "true" : "false") : "-") << "}";
}

using List = std::vector<std::optional<Achievement>>;

}  // namespace

class Achievements : public TarnwickTest {
protected:
    // Queries and ticks until the closure ran; the list is read while it runs.
    std::optional<List> query()
    {
        auto got = std::make_shared<std::vector<std::optional<List>>>();
        host::ClosureBehaviour behaviour;
        behaviour.on_call = [got](const host::Call &c) {
            varray *array = arg_array(c, 0);
            if (!array) {
                got->push_back(std::nullopt);
                return;
            }
            EXPECT_EQ(array->at, &hlt_dynobj);
            List list;
            for (void *slot : host::array_slots(array)) {
                auto *o = static_cast<const vdynobj *>(slot);
                list.push_back(o ? std::optional<Achievement>(
                                       Achievement{host::field_bytes(o, "id"), host::field_bool(o, "unlock")})
                                 : std::nullopt);
            }
            got->push_back(list);
        };
        host::ClosureRef onAchievements = host::make_closure("PA_v", behaviour);
        p.query_achievements(onAchievements->vm);
        EXPECT_EQ(hlrt::root_count(), 1u);
        for (int i = 0; i < 10 && got->empty(); ++i)
            tick_collecting(1);
        tick_collecting(2);
        EXPECT_EQ(got->size(), 1u);
        return got->empty() ? std::nullopt : got->front();
    }
};

TEST_F(Achievements, TheListTellsLockedFromUnlockedByMinusOneAloneAndEachUnlockIsOneRequest)
{
    sign_in();
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].achievements.push_back({"negative", -5}); });
    std::optional<List> list = query();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, (List{Achievement{"first_win", false}, Achievement{"explorer", true}, Achievement{"dawn", true},
                           Achievement{"negative", true}}));

    using json = nlohmann::json;
    const std::string me = puid_of("me");
    EXPECT_EQ(fields_of("EOS_Achievements_QueryPlayerAchievements"),
              json::array({{{"TargetUserId", me}, {"LocalUserId", me}}}));
    EXPECT_EQ(fields_of("EOS_Achievements_GetPlayerAchievementCount"), json::array({{{"UserId", me}}}));
    json copies = json::array();
    for (int i = 0; i < 4; ++i)
        copies.push_back({{"TargetUserId", me}, {"AchievementIndex", i}, {"LocalUserId", me}});
    EXPECT_EQ(fields_of("EOS_Achievements_CopyPlayerAchievementByIndex"), copies);
    EXPECT_EQ(eos_sim::calls("EOS_Achievements_PlayerAchievement_Release").size(), 4u);

    // Each unlock sends its own request for the one id.
    size_t lines = egs_lines().size();
    p.set_achievement(host::bytes("first_win"));
    p.set_achievement(host::bytes("first_win"));
    const json unlock = {{"UserId", me}, {"AchievementIds", json::array({"first_win"})}, {"AchievementsCount", 1}};
    EXPECT_EQ(fields_of("EOS_Achievements_UnlockAchievements"), json::array({unlock, unlock}));
    for (const auto &u : eos_sim::calls("EOS_Achievements_UnlockAchievements"))
        EXPECT_EQ(u.client_data, nullptr);
    tick_collecting(2);
    // An unknown id fails in the SDK; the game and the log hear of neither.
    p.set_achievement(host::bytes("no_such_achievement"));
    tick_collecting(2);
    auto unlocks = eos_sim::calls("EOS_Achievements_UnlockAchievements");
    EXPECT_EQ(unlocks[0].result, std::optional<EOS_EResult>(EOS_EResult::EOS_Success));
    EXPECT_EQ(unlocks[2].result, std::optional<EOS_EResult>(EOS_EResult::EOS_NotFound));
    EXPECT_EQ(egs_lines().size(), lines);
    list = query();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->at(0), (Achievement{"first_win", true}));
    expect_clean();
}

// A failed query is no list: not even what the SDK still holds from an earlier one.
TEST_F(Achievements, AFailedQueryIsLoggedWithItsCodeAndDeliversNull)
{
    sign_in();
    ASSERT_TRUE(query().has_value());
    for (EOS_EResult failure : {EOS_EResult::EOS_NoConnection, EOS_EResult::EOS_UnexpectedError}) {
        SCOPED_TRACE(code(failure));
        size_t copies = eos_sim::calls("EOS_Achievements_CopyPlayerAchievementByIndex").size();
        eos_sim::inject("EOS_Achievements_QueryPlayerAchievements", Failure::once(failure));
        EXPECT_EQ(query(), std::nullopt);
        EXPECT_TRUE(logged(with_code("[EGS] Failed to query achievements : ", failure)));
        EXPECT_EQ(eos_sim::calls("EOS_Achievements_CopyPlayerAchievementByIndex").size(), copies);
    }
    // Without a closure the failure is logged all the same.
    eos_sim::inject("EOS_Achievements_QueryPlayerAchievements", Failure::once(EOS_EResult::EOS_TooManyRequests));
    p.query_achievements(nullptr);
    tick_collecting(2);
    EXPECT_TRUE(logged(with_code("[EGS] Failed to query achievements : ", EOS_EResult::EOS_TooManyRequests)));
    expect_clean();
}

// Empty and miscounted lists: a count that is no array length gives an empty
// list, a larger one null slots.
TEST_F(Achievements, EmptyAndMiscountedListsStillDeliverAList)
{
    sign_in();
    eos_sim::force_achievement_count(0x80000000u);
    EXPECT_EQ(query(), std::optional<List>(List{}));
    EXPECT_TRUE(eos_sim::calls("EOS_Achievements_CopyPlayerAchievementByIndex").empty());
    eos_sim::force_achievement_count(5u);
    EXPECT_EQ(query(), std::optional<List>(List{Achievement{"first_win", false}, Achievement{"explorer", true},
                                                Achievement{"dawn", true}, std::nullopt, std::nullopt}));
    eos_sim::force_achievement_count(std::nullopt);
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].achievements.clear(); });
    EXPECT_EQ(query(), std::optional<List>(List{}));
    expect_clean();
}

// trace, Reflect.fields and haxe.Json.stringify name a record's fields from the
// VM's table of names. The game's module entered its own names when it was
// loaded; one of them, "h\u0143", holds the hash "id" would have, so the game's
// code reads `record.id` under the next one.
TEST_F(Achievements, RecordsNameTheirFieldsBackUnderTheHashesTheGameUses)
{
    const int taken = hl_hash_gen(USTR("h\u0143"), true);
    ASSERT_EQ(taken, hl_hash_utf8("id"));
    sign_in();
    std::vector<std::pair<std::set<std::string>, std::optional<std::string>>> seen;
    host::ClosureBehaviour behaviour;
    behaviour.on_call = [&](const host::Call &c) {
        for (void *slot : host::array_slots(arg_array(c, 0))) {
            auto *o = static_cast<vdynobj *>(slot);
            auto *id = static_cast<vbyte *>(hl_dyn_getp(reinterpret_cast<vdynamic *>(o), taken + 1, &hlt_bytes));
            seen.push_back({field_names(o), host::read_bytes(id)});
        }
    };
    host::ClosureRef onAchievements = host::make_closure("PA_v", behaviour);
    p.query_achievements(onAchievements->vm);
    ASSERT_TRUE(tick_until([&] { return onAchievements->count() > 0; }));
    const std::set<std::string> names = {"id", "unlock"};
    EXPECT_EQ(seen, (std::vector<std::pair<std::set<std::string>, std::optional<std::string>>>{
                        {names, "first_win"}, {names, "explorer"}, {names, "dawn"}}));
}
