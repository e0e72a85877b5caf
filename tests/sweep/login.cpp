// Signing in: the Auth login and its token, the Connect login and user creation, the player's
// name and id (src/login.cpp). The session starts with it (a login status handler given before
// init, then init) and ends with a sign-in again through `login` once the session was lost.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using namespace sweep;

bool signs_in(const std::string &function)
{
    return function == "EOS_Auth_Login" || function == "EOS_Auth_CopyUserAuthToken" ||
           function == "EOS_Connect_Login" || function == "EOS_Connect_CreateUser";
}

// The player's Connect user is created at this sign-in.
void sign_in(sweep::Game &g)
{
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[0].has_connect_user = false; });
    g.lib().notify_login_status(g.closure("onStatus", "Pi_v"));  // before init: kept for it
    bool started = false;
    {
        void *object = host::init_config(g.config());
        host::Held keep(object);
        started = g.lib().init(object, g.closure("onLogin", "PiBBB_v"));
    }
    g.tell("init", started ? "true" : "false");
}

void sign_in_again(sweep::Game &g)
{
    g.lib().login(static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer), host::bytes("localhost:6547"),
                  host::bytes("me"), 0, g.closure("onRelogin", "PiBBB_v"));
}

const bool g_table = sweep::add_table([] {
    sweep::Table t("login");
    t.facts = {
        Fact("EOS_Auth_Login").code(R::EOS_InvalidCredentials).logs("Failed to auth to EGS : "),
        Fact("sign-in/EOS_Auth_Login").tells("onLogin", "($, null, '', null)"),
        Fact("login/EOS_Auth_Login").tells("onRelogin", "($, null, '', null)"),
        Fact("EOS_Auth_CopyUserAuthToken").code(R::EOS_NotFound).logs("Failed to retreive an EGS auth token : "),
        Fact("sign-in/EOS_Auth_CopyUserAuthToken").tells("onLogin", "($, '<epic:me>', 'Local Player', null)"),
        Fact("login/EOS_Auth_CopyUserAuthToken").tells("onRelogin", "($, '<epic:me>', 'Local Player', null)"),
        Fact("EOS_Connect_Login").logs("Failed to auth to EGS : "),
        Fact("sign-in/EOS_Connect_Login").tells("onLogin", "($, '<epic:me>', 'Local Player', '<token>')"),
        Fact("login/EOS_Connect_Login").tells("onRelogin", "($, '<epic:me>', 'Local Player', '<token>')"),
        Fact("EOS_Connect_CreateUser").logs("Failed to create user : "),
        Fact("sign-in/EOS_Connect_CreateUser").tells("onLogin", "($, '<epic:me>', 'Local Player', '<token>')"),
        // The player's own info, asked for (the first copy finds nothing cached) and copied:
        // without it the chain goes on nameless.
        Fact("sign-in/EOS_UserInfo_QueryUserInfo")
            .logs("Failed to retreive name : ")
            .tells("onLogin", "(0, '<epic:me>', '', '<token>')"),
        Fact("EOS_UserInfo_CopyUserInfo").code(R::EOS_NotFound).logs("Failed to retreive name : "),
        Fact("sign-in/EOS_UserInfo_CopyUserInfo").tells("onLogin", "(0, '<epic:me>', '', '<token>')"),
        // At a new sign-in, a copy that finds the info not cached asks for it again and copies it.
        Fact("login/EOS_UserInfo_CopyUserInfo")
            .tells("onRelogin", "(0, '<epic:me>', '', '<token>')")
            .then([](const Failing &f, Expected &e) {
                if (f.result == R::EOS_NotFound) {
                    e.told = *f.clean;
                    e.lines.clear();
                    e.silent = true;
                }
            }),
        Fact("EOS_EpicAccountId_ToString").code(R::EOS_LimitExceeded),
        Fact("sign-in/EOS_EpicAccountId_ToString").quiet().tells("onLogin", "(0, null, 'Local Player', '<token>')"),
        Fact("login/EOS_EpicAccountId_ToString").quiet().tells("onRelogin", "(0, null, 'Local Player', '<token>')"),
    };
    t.phases = {
        {"sign-in", 10, sign_in,
         [](const Failing &f, Expected &e) {
             if (signs_in(f.function))
                 e.exact_only = {"init", "onLogin"};
         }},
        // A failed sign-in again does not log the player in again.
        {"login", 320, sign_in_again,
         [](const Failing &f, Expected &e) {
             if (signs_in(f.function))
                 e.told["onStatus"].pop_back();
         }},
    };
    t.versions = {
        {"EOS_Auth_Login", {EOS_AUTH_LOGIN_API_LATEST}},
        {"EOS_Auth_Login.Credentials", {EOS_AUTH_CREDENTIALS_API_LATEST}},
        {"EOS_Auth_CopyUserAuthToken", {EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST}},
        {"EOS_Connect_Login", {EOS_CONNECT_LOGIN_API_LATEST}},
        {"EOS_Connect_Login.Credentials", {EOS_CONNECT_CREDENTIALS_API_LATEST}},
        {"EOS_Connect_CreateUser", {EOS_CONNECT_CREATEUSER_API_LATEST}},
        {"EOS_UserInfo_QueryUserInfo", {EOS_USERINFO_QUERYUSERINFO_API_LATEST}},
        {"EOS_UserInfo_CopyUserInfo", {EOS_USERINFO_COPYUSERINFO_API_LATEST}},
    };
    t.clean = {
        {"init", {"true"}},
        {"onLogin", {"(0, '<epic:me>', 'Local Player', '<token>')"}},
        {"onRelogin", {"(0, '<epic:me>', 'Local Player', '<token>')"}},
    };
    t.without_platform = {
        {"login",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.login(4, nullptr, nullptr, -1, b.closure("PiBBB_v")); }}},
    };
    return t;
}());

}  // namespace
