// Achievements: unlocking, the player-achievement query and copies of its cached result.
// Achievements are per account (Account::achievements); the cache is per target account.
#include <ctime>

#include "shared_client.h"
#include "world_section.h"

using namespace eos_sim::sim;
using eos_sim::Account;
using eos_sim::Achievement;

namespace {

const auto kAchievements = EOS_ELogCategory::EOS_LC_Achievements;

struct AchievementCopy {
    EOS_Achievements_PlayerAchievement info{};
    std::string id, display_name;
};

// A product user id naming the account whose achievements are meant. Unlike a local user it
// need not be signed in here; it must be an id of a known account.
EOS_EResult target_user(Op &op, EOS_ProductUserId id, Account **out, const char *field)
{
    *out = nullptr;
    std::string text;
    const IdState state = product_text(id, &text);
    if (state == IdState::Null)
        return op.invalid(kAchievements, std::string(field) + ": null");
    if (state == IdState::Garbage) {
        fault(std::string(op.function()) + ": " + field + " is not an id handle");
        return op.invalid(kAchievements, std::string(field) + ": invalid handle");
    }
    *out = account_by_product(text);
    return *out ? EOS_EResult::EOS_Success : EOS_EResult::EOS_NotFound;
}

// An optional LocalUserId (null is what a server passes) must be a handle of ours when given.
EOS_EResult optional_local(Op &op, EOS_ProductUserId id)
{
    // A null LocalUserId is accepted without any lookup. Any other value must resolve through
    // connect_user as a signed-in user. The account found is not kept.
    if (id == nullptr)
        return EOS_EResult::EOS_Success;
    Account *a = nullptr;
    return connect_user(op, id, &a, kAchievements, "LocalUserId");
}

// Looks up the list the last query stored for this target, keyed by account name. It returns null
// for a null target and for a target never queried. A null result counts as zero entries and makes
// every index not found.
const std::vector<Achievement> *cached(const Account *target)
{
    if (target == nullptr)
        return nullptr;
    auto &cache = sessions().services.achievements;
    auto it = cache.find(target->name);
    return it == cache.end() ? nullptr : &it->second;
}

}  // namespace

// All or nothing: an id the product does not define fails the whole request with EOS_NotFound
// (the request was well-formed, the achievement does not exist). An achievement already unlocked
// keeps its first unlock time.
EOS_EResult eos_sim::sim::unlock_achievements(Account &account, const std::vector<std::string> &ids, int64_t now,
                                              std::string *unknown)
{
    // There are two passes, so the account is changed only if every id is found. For example, with
    // ids {"a","zz"} and no "zz", nothing is unlocked and *unknown is "zz". A duplicate id in the
    // request resolves to the same achievement twice. The second visit finds it already unlocked
    // and leaves its time alone.
    std::vector<Achievement *> targets;
    for (const auto &id : ids) {
        Achievement *found = nullptr;
        for (auto &ach : account.achievements)
            if (ach.id == id)
                found = &ach;
        if (found == nullptr) {
            *unknown = id;
            return EOS_EResult::EOS_NotFound;
        }
        targets.push_back(found);
    }
    for (Achievement *ach : targets)
        if (ach->unlock_time == EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED)
            ach->unlock_time = now;
    return EOS_EResult::EOS_Success;
}

SIM_INTERFACE_GETTER(Achievements, EOS_HAchievements)

EOS_DECLARE_FUNC(void)
EOS_Achievements_UnlockAchievements(EOS_HAchievements Handle, const EOS_Achievements_UnlockAchievementsOptions *Options,
                                    void *ClientData,
                                    const EOS_Achievements_OnUnlockAchievementsCompleteCallback CompletionDelegate)
{
    Op op("EOS_Achievements_UnlockAchievements", Handle, "Achievements", ClientData);
    EOS_EResult pre = op.check_options(kAchievements, Options, EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST);
    EOS_ProductUserId user = nullptr;
    uint32_t count = 0;
    std::string user_name;
    std::vector<std::string> ids;
    // With null Options, pre already holds check_options' failure and nothing is recorded or
    // resolved.
    if (Options != nullptr) {
        user = Options->UserId;
        count = Options->AchievementsCount;
        json list = nullptr;
        bool null_entry = false;
        // When AchievementIds is null, the recorded list stays JSON null. An entry that is null or
        // empty is still recorded, so the log shows it, but it is kept out of ids.
        if (Options->AchievementIds != nullptr) {
            // Read during the call: the caller's strings need not outlive it.
            list = json::array();
            for (uint32_t i = 0; i < count; ++i) {
                const char *s = Options->AchievementIds[i];
                list.push_back(str_json(s));
                if (s == nullptr || s[0] == '\0')
                    null_entry = true;
                else
                    ids.emplace_back(s);
            }
        }
        // The options are recorded before they are validated, so invalid calls are logged too.
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"UserId", id_json(user)},
                    {"AchievementIds", list},
                    {"AchievementsCount", count}});
        Account *a = nullptr;
        // The checks run in order and the first failure becomes pre. The order is the options'
        // version and shape, then the signed-in user, then an empty list, then a null or empty
        // entry. user_name is set only when every check passed.
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = connect_user(op, user, &a, kAchievements, "UserId")) != EOS_EResult::EOS_Success) {
        } else if (count == 0 || Options->AchievementIds == nullptr) {
            pre = op.invalid(kAchievements, "AchievementIds: empty");
        } else if (null_entry) {
            pre = op.invalid(kAchievements, "AchievementIds: null or empty entry");
        } else {
            user_name = a->name;
        }
    }
    // It captures the raw handle and count by value, so it can fill the callback info long after
    // Options is gone. It is handed to start_shared or start_async twice: once inside the result
    // step and once as its own last argument.
    auto fill = [user, count](EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo &info, Keep &k) {
        info.UserId = k.id("UserId", user);
        info.AchievementsCount = count;
        k.out["AchievementsCount"] = count;
    };
    if (shared_world_on()) {
        // The unlock is the shared world's op: every copy applies it, the hub's time stamped on it.
        start_shared<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>(
            op, CompletionDelegate, pre,
            [user_name, ids](auto done) {
                // The user must still be signed in when the op is about to be sent. If not,
                // EOS_InvalidUser is delivered later through shared_later and nothing reaches the
                // hub.
                if (!sessions().connect.count(user_name)) {
                    shared_later([done] { done(EOS_EResult::EOS_InvalidUser, nullptr); });
                    return;
                }
                send_op("EOS_Achievements_UnlockAchievements", user_name, {{"AchievementIds", ids}}, std::move(done));
            },
            [fill, user_name, ids](EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo &info, Keep &k,
                                   EOS_EResult r, const json &) {
                fill(info, k);
                // The hub reports only the result code, so the unknown id is found again from this
                // replica's own account. If the account is gone, the loop runs over an empty list,
                // and the first id is reported when the result is EOS_NotFound.
                const Account *a = account_by_name(user_name);
                for (const auto &id : ids) {
                    bool known = false;
                    for (const auto &ach : a ? a->achievements : std::vector<Achievement>{})
                        known = known || ach.id == id;
                    if (r == EOS_EResult::EOS_NotFound && !known) {
                        log(kAchievements, EOS_ELogLevel::EOS_LOG_Warning,
                            "EOS_Achievements_UnlockAchievements: unknown achievement " + id);
                        k.out["Unknown"] = id;
                        break;
                    }
                }
                return r;
            },
            fill);
        return;
    }
    start_async<EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo>(
        op, CompletionDelegate, pre,
        [fill, user_name, ids](EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo &info, Keep &k) {
            fill(info, k);
            Account *a = account_by_name(user_name);
            // The sign-in is checked again when the work runs, because the session can end between
            // the call and its completion.
            if (a == nullptr || !sessions().connect.count(user_name))
                return EOS_EResult::EOS_InvalidUser;
            std::string unknown;
            // Locally the unlock time is this machine's wall clock in seconds. In the shared world
            // it is the hub's stamp instead.
            const EOS_EResult r = unlock_achievements(*a, ids, static_cast<int64_t>(std::time(nullptr)), &unknown);
            if (r == EOS_EResult::EOS_NotFound) {
                log(kAchievements, EOS_ELogLevel::EOS_LOG_Warning,
                    "EOS_Achievements_UnlockAchievements: unknown achievement " + unknown);
                k.out["Unknown"] = unknown;
            }
            return r;
        },
        fill);
}

EOS_DECLARE_FUNC(void)
EOS_Achievements_QueryPlayerAchievements(
    EOS_HAchievements Handle, const EOS_Achievements_QueryPlayerAchievementsOptions *Options, void *ClientData,
    const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback CompletionDelegate)
{
    Op op("EOS_Achievements_QueryPlayerAchievements", Handle, "Achievements", ClientData);
    EOS_EResult pre = op.check_options(kAchievements, Options, EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST);
    EOS_ProductUserId target = nullptr;
    std::string target_name;
    if (Options != nullptr) {
        target = Options->TargetUserId;
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"TargetUserId", id_json(target)},
                    {"LocalUserId", id_json(Options->LocalUserId)}});
        Account *t = nullptr;
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = optional_local(op, Options->LocalUserId)) != EOS_EResult::EOS_Success) {
        } else if ((pre = target_user(op, target, &t, "TargetUserId")) == EOS_EResult::EOS_Success) {
            target_name = t->name;
        }
    }
    auto ids = [target](EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo &info, Keep &k) {
        info.UserId = k.id("UserId", target);
    };
    // The query stores a copy of the target's achievements in the per-target cache. The count and
    // copy functions read only that copy, so unlocks made later are not seen until the next query.
    start_async<EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo>(
        op, CompletionDelegate, pre,
        [ids, target_name](EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo &info, Keep &k) {
            ids(info, k);
            Account *t = account_by_name(target_name);
            if (t == nullptr)
                return EOS_EResult::EOS_NotFound;
            sessions().services.achievements[target_name] = t->achievements;
            k.out["Count"] = t->achievements.size();
            return EOS_EResult::EOS_Success;
        },
        ids);
}

EOS_DECLARE_FUNC(uint32_t)
EOS_Achievements_GetPlayerAchievementCount(EOS_HAchievements Handle,
                                           const EOS_Achievements_GetPlayerAchievementCountOptions *Options)
{
    Op op("EOS_Achievements_GetPlayerAchievementCount", Handle, "Achievements");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"UserId", id_json(Options->UserId)}});
    if (!op.ok())
        return 0;
    if (op.check_options(kAchievements, Options, EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST) !=
        EOS_EResult::EOS_Success)
        return 0;
    Account *t = nullptr;
    // Only a null or bad handle returns 0 here. A well-formed id of an unknown account goes on
    // with a null account and counts 0.
    if (target_user(op, Options->UserId, &t, "UserId") == EOS_EResult::EOS_InvalidParameters)
        return 0;
    const auto *list = cached(t);
    uint32_t count = list ? static_cast<uint32_t>(list->size()) : 0;
    // A forced count replaces the real one even when nothing is cached. The copy function still
    // checks the index against the real cache, so a forced count of 5 over 3 cached entries makes
    // indices 3 and 4 not found.
    if (auto forced = sessions().services.forced_achievement_count)
        count = *forced;
    op.output({{"Count", count}});
    return count;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Achievements_CopyPlayerAchievementByIndex(EOS_HAchievements Handle,
                                              const EOS_Achievements_CopyPlayerAchievementByIndexOptions *Options,
                                              EOS_Achievements_PlayerAchievement **OutAchievement)
{
    Op op("EOS_Achievements_CopyPlayerAchievementByIndex", Handle, "Achievements");
    // Version 1 was {ApiVersion, UserId, AchievementIndex}: its first fields sit where version 2
    // has TargetUserId and AchievementIndex, and it has no LocalUserId, which is never read then.
    const bool old_layout = Options && Options->ApiVersion == 1;
    // For version 1 the first id is logged as UserId and LocalUserId is left out, since reading it
    // would go past the end of the older struct.
    if (Options) {
        json o = {{"ApiVersion", Options->ApiVersion},
                  {old_layout ? "UserId" : "TargetUserId", id_json(Options->TargetUserId)},
                  {"AchievementIndex", Options->AchievementIndex}};
        if (!old_layout)
            o["LocalUserId"] = id_json(Options->LocalUserId);
        op.options(o);
    }
    // The output is cleared first, so every failure return leaves it null.
    if (OutAchievement)
        *OutAchievement = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (OutAchievement == nullptr)
        return op.ret(op.invalid(kAchievements, "OutAchievement: null"));
    // The {1} argument lists version 1 as an accepted older version alongside the latest.
    if (const EOS_EResult bad =
            op.check_options(kAchievements, Options, EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST, {1});
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    EOS_EResult r = EOS_EResult::EOS_Success;
    if (!old_layout && (r = optional_local(op, Options->LocalUserId)) != EOS_EResult::EOS_Success)
        return op.ret(r);
    Account *t = nullptr;
    r = target_user(op, Options->TargetUserId, &t, old_layout ? "UserId" : "TargetUserId");
    // As in the count, only a null or bad handle stops here. An unknown account falls through to
    // the not-found case below.
    if (r == EOS_EResult::EOS_InvalidParameters)
        return op.ret(r);
    const auto *list = cached(t);
    const uint32_t i = Options->AchievementIndex;
    // The index is checked against the cached list. For example, with 3 cached entries, index 3
    // gives EOS_NotFound.
    if (list == nullptr || i >= list->size())
        return op.ret(EOS_EResult::EOS_NotFound);
    // An injected result is used only once the index is valid. It takes the place of a successful
    // copy.
    if (auto inj = op.injected())
        return op.ret(inj->code);

    const Achievement &ach = (*list)[i];
    const bool unlocked = ach.unlock_time != EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED;
    // The copy owns the strings that AchievementId and DisplayName point into. Both hold the
    // achievement's id. The lambda given to track_copy deletes the whole AchievementCopy, so the
    // pointers stay valid for as long as the copy exists.
    auto *c = new AchievementCopy;
    c->id = ach.id;
    c->display_name = ach.id;
    EOS_Achievements_PlayerAchievement &info = c->info;
    info.ApiVersion = EOS_ACHIEVEMENTS_PLAYERACHIEVEMENT_API_LATEST;
    info.AchievementId = c->id.c_str();
    // Progress is only ever 0 or 1 and follows from whether an unlock time is set.
    info.Progress = unlocked ? 1.0 : 0.0;
    info.UnlockTime = ach.unlock_time;
    info.DisplayName = c->display_name.c_str();
    track_copy("EOS_Achievements_PlayerAchievement", op.platform(), &c->info, c, [c]() { delete c; });
    *OutAchievement = &c->info;
    op.output({{"AchievementId", ach.id}, {"UnlockTime", ach.unlock_time}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void) EOS_Achievements_PlayerAchievement_Release(EOS_Achievements_PlayerAchievement *Achievement)
{
    Op op("EOS_Achievements_PlayerAchievement_Release");
    release_copy("EOS_Achievements_PlayerAchievement_Release", "EOS_Achievements_PlayerAchievement", Achievement);
}

// ---- controls -------------------------------------------------------------------------------

namespace eos_sim {

void force_achievement_count(std::optional<uint32_t> count)
{
    // std::nullopt clears the override, and the count then comes from the cache again.
    sim::sessions().services.forced_achievement_count = count;
}

}  // namespace eos_sim

// ---- the shared world: an unlock is an op every replica applies ------------------------------

namespace eos_sim::sim {

namespace {

// These limits match the text of the error messages below: 1 to 64 ids, each 1 to 256 bytes.
constexpr size_t kMaxIdBytes = 256;
constexpr size_t kMaxAchievementsPerOp = 64;

// This check covers only the shape of the options. An id the product does not define passes here
// and fails later, when the op is applied, with EOS_NotFound. For example, 65 ids or an id of 300
// bytes is refused before it is sequenced.
std::string check_unlock(const World &, const json &options)
{
    const auto ids = options.find("AchievementIds");
    if (ids == options.end() || !ids->is_array() || ids->empty() || ids->size() > kMaxAchievementsPerOp)
        return "AchievementIds: 1 to 64 ids";
    for (const auto &id : *ids)
        if (!id.is_string() || id.get_ref<const std::string &>().empty() ||
            id.get_ref<const std::string &>().size() > kMaxIdBytes)
            return "AchievementIds: an id is not a string of 1 to 256 bytes";
    return {};
}

// The op is registered during static initialisation, and the bool only holds the result. The apply
// step dereferences the account without a null check, relying on check_op having confirmed the
// account exists. A missing "time" field unlocks at time 0.
const bool g_unlock_op = register_shared_op({
    "EOS_Achievements_UnlockAchievements",
    true,
    check_unlock,
    [](World &, Account *a, const json &op) {
        // The time is the hub's, stamped on the op, so every replica records the same one.
        std::string unknown;
        return unlock_achievements(*a, op["options"]["AchievementIds"].get<std::vector<std::string>>(),
                                   op.value("time", int64_t(0)), &unknown);
    },
    {},
});

}  // namespace

}  // namespace eos_sim::sim

// ---- world file: each account's achievements ----------------------------------------------

namespace eos_sim::sim {

namespace {

// The section reads and writes each account's "achievements" array, and order 30 places it among
// the other registered sections.
const bool g_achievements_section = register_world_section([] {
    WorldSection s;
    s.name = "achievements";
    s.order = 30;
    s.account_keys = {{"achievements", "the account's achievements, each locked or unlocked at a time"}};
    s.read_account = [](const Reader &r, const json &v, const std::string &where, Account &a) {
        // An account with no "achievements" key keeps whatever list it already has.
        if (!v.contains("achievements"))
            return;
        const std::string here = Reader::at(where, "achievements");
        const json &list = r.array(v["achievements"], here);
        std::set<std::string> seen;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string at = Reader::at(here, i);
            r.object(list[i], at);
            // Each entry may hold only id and unlock_time, and id is required. An id seen before
            // fails the read with both entries' position in the message.
            r.only(list[i], at, {"id", "unlock_time"});
            r.require(list[i], at, "id");
            Achievement ach;
            ach.id = r.string(list[i]["id"], Reader::at(at, "id"));
            if (!seen.insert(ach.id).second)
                r.fail(Reader::at(at, "id"), "achievement " + in_quotes(ach.id) + " is listed twice");
            // A missing or null unlock_time leaves the Achievement's default time in place. Any
            // 64-bit integer is accepted.
            if (list[i].contains("unlock_time") && !list[i]["unlock_time"].is_null())
                ach.unlock_time =
                    r.integer(list[i]["unlock_time"], Reader::at(at, "unlock_time"), INT64_MIN, INT64_MAX);
            a.achievements.push_back(ach);
        }
    };
    s.write_account = [](const Account &a, json &j) {
        // An account with no achievements writes no key at all.
        if (a.achievements.empty())
            return;
        json list = json::array();
        for (const Achievement &ach : a.achievements) {
            json e = {{"id", ach.id}};
            // An achievement whose time is -1 is written as its id alone, and reading it back
            // leaves the default time.
            if (ach.unlock_time != -1)
                e["unlock_time"] = ach.unlock_time;
            list.push_back(e);
        }
        j["achievements"] = list;
    };
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
