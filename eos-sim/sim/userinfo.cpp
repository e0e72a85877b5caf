// UserInfo: profile queries of Epic accounts, cached per local account (Sessions::user_info),
// and the copies of a cached profile.
#include "world_section.h"

using namespace eos_sim::sim;
using eos_sim::Account;

namespace {

const auto kUserInfo = EOS_ELogCategory::EOS_LC_UserInfo;

// What EOS_UserInfo_CopyUserInfo hands out: the record and the strings it points at.
struct UserInfoCopy {
    // The strings live beside the record they back, so the record's char pointers stay valid until
    // the whole copy is deleted. Country and Language are never set here, so they stay null from
    // the value-initialization of info.
    EOS_UserInfo info{};
    std::string display_name, country, language;
};

}  // namespace

SIM_INTERFACE_GETTER(UserInfo, EOS_HUserInfo)

EOS_DECLARE_FUNC(void)
EOS_UserInfo_QueryUserInfo(EOS_HUserInfo Handle, const EOS_UserInfo_QueryUserInfoOptions *Options, void *ClientData,
                           const EOS_UserInfo_OnQueryUserInfoCallback CompletionDelegate)
{
    Op op("EOS_UserInfo_QueryUserInfo", Handle, "UserInfo", ClientData);
    // pre carries the first failing check's code. Even a failed call still goes through
    // start_async, so the completion delegate receives that code instead of the call returning
    // early.
    EOS_EResult pre = op.check_options(kUserInfo, Options, EOS_USERINFO_QUERYUSERINFO_API_LATEST);
    EOS_EpicAccountId local = nullptr, target = nullptr;
    std::string local_name, target_text;
    if (Options != nullptr) {
        local = Options->LocalUserId;
        target = Options->TargetUserId;
        op.options(
            {{"ApiVersion", Options->ApiVersion}, {"LocalUserId", id_json(local)}, {"TargetUserId", id_json(target)}});
        Account *a = nullptr;
        // The target is decoded before the checks, so target_text is also available to the
        // completion lambda.
        const IdState ts = epic_text(target, &target_text);
        // The empty branches let only the first failing check set pre: a bad options struct is
        // reported before a signed-out local user, and that before a bad TargetUserId.
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = auth_user(op, local, &a, kUserInfo, "LocalUserId")) != EOS_EResult::EOS_Success) {
        } else if (ts == IdState::Null) {
            pre = op.invalid(kUserInfo, "TargetUserId: null");
        } else if (ts == IdState::Garbage) {
            fault("EOS_UserInfo_QueryUserInfo: TargetUserId is not an id handle");
            pre = op.invalid(kUserInfo, "TargetUserId: invalid handle");
        } else {
            // Only the name is captured. The completion looks the account up again, so a player
            // who signs out before it runs gets EOS_InvalidUser.
            local_name = a->name;
        }
    }
    // The first lambda decides the result and records the query. The second only fills the two ids
    // and returns no code of its own.
    start_async<EOS_UserInfo_QueryUserInfoCallbackInfo>(
        op, CompletionDelegate, pre,
        [local, target, local_name, target_text](EOS_UserInfo_QueryUserInfoCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", local);
            info.TargetUserId = k.id("TargetUserId", target);
            if (!sessions().auth.count(local_name))
                return EOS_EResult::EOS_InvalidUser;
            Account *t = account_by_epic(target_text);
            if (t == nullptr)
                return EOS_EResult::EOS_NotFound;
            // The cache is a set of target names per local account name, so querying the same
            // target twice leaves one entry. EOS_UserInfo_CopyUserInfo succeeds only for names
            // found here.
            sessions().user_info[local_name].insert(t->name);
            return EOS_EResult::EOS_Success;
        },
        [local, target](EOS_UserInfo_QueryUserInfoCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", local);
            info.TargetUserId = k.id("TargetUserId", target);
        });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_UserInfo_CopyUserInfo(EOS_HUserInfo Handle, const EOS_UserInfo_CopyUserInfoOptions *Options,
                          EOS_UserInfo **OutUserInfo)
{
    Op op("EOS_UserInfo_CopyUserInfo", Handle, "UserInfo");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"TargetUserId", id_json(Options->TargetUserId)}});
    // The output is cleared before any check, so each failing return leaves it null.
    if (OutUserInfo)
        *OutUserInfo = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    // A null output pointer is reported before the options are checked.
    if (OutUserInfo == nullptr)
        return op.ret(op.invalid(kUserInfo, "OutUserInfo: null"));
    if (const EOS_EResult bad = op.check_options(kUserInfo, Options, EOS_USERINFO_COPYUSERINFO_API_LATEST, {2});
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    Account *local = nullptr;
    EOS_EResult r = auth_user(op, Options->LocalUserId, &local, kUserInfo, "LocalUserId");
    if (r != EOS_EResult::EOS_Success)
        return op.ret(r);
    std::string target_text;
    const IdState ts = epic_text(Options->TargetUserId, &target_text);
    if (ts == IdState::Null)
        return op.ret(op.invalid(kUserInfo, "TargetUserId: null"));
    if (ts == IdState::Garbage) {
        fault("EOS_UserInfo_CopyUserInfo: TargetUserId is not an id handle");
        return op.ret(op.invalid(kUserInfo, "TargetUserId: invalid handle"));
    }
    Account *target = account_by_epic(target_text);
    // An unknown target and a target that was never queried both give EOS_NotFound. sign_in in
    // world.cpp seeds the player's own entry, so copying one's own info needs no query.
    if (target == nullptr || !sessions().user_info[local->name].count(target->name))
        return op.ret(EOS_EResult::EOS_NotFound);
    // An injected code replaces only a call that has passed every check.
    if (auto inj = op.injected())
        return op.ret(inj->code);

    // The copy is owned by the tracking registered below and is freed by its deleter when
    // EOS_UserInfo_Release hands back &c->info.
    auto *c = new UserInfoCopy;
    EOS_UserInfo &u = c->info;
    u.ApiVersion = EOS_USERINFO_COPYUSERINFO_API_LATEST;
    u.UserId = intern_epic(target->epic_id);
    // Without a display name, both name pointers stay null.
    if (target->display_name) {
        c->display_name = *target->display_name;
        u.DisplayName = c->display_name.c_str();
        u.DisplayNameSanitized = c->display_name.c_str();
    }
    // The record's address is the key that release_copy later receives.
    track_copy("EOS_UserInfo", op.platform(), &c->info, c, [c]() { delete c; });
    *OutUserInfo = &c->info;
    op.output({{"UserId", target->epic_id},
               {"DisplayName", target->display_name ? json(*target->display_name) : json(nullptr)}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void) EOS_UserInfo_Release(EOS_UserInfo *UserInfo)
{
    Op op("EOS_UserInfo_Release");
    release_copy("EOS_UserInfo_Release", "EOS_UserInfo", UserInfo);
}

// ---- world file: whether a login caches the player's own info ------------------------------

namespace eos_sim::sim {

namespace {

// Registration runs during static initialization. Order 80 places this section after the script
// section's 70.
const bool g_userinfo_section = register_world_section([] {
    WorldSection s;
    s.name = "userinfo";
    s.order = 80;
    s.keys = {{"login_caches_own_user_info", "whether a successful Auth login also caches the player's own info"}};
    s.read = [](const Reader &r, const json &doc, const json &, WorldRefs &, World &w) {
        // An absent key leaves the world's current value unchanged.
        if (doc.contains("login_caches_own_user_info"))
            w.login_caches_own_user_info = r.boolean(doc["login_caches_own_user_info"], "/login_caches_own_user_info");
    };
    s.write = [](const World &w, json &doc) {
        // Only true is written. A false flag leaves the key out of the file.
        if (w.login_caches_own_user_info)
            doc["login_caches_own_user_info"] = true;
    };
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
