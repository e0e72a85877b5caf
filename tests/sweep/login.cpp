// Signing in: the Auth login and its token, the Connect login and user creation, the player's
// name and id (src/login.cpp).
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using sweep::Fact;

const bool g_table = sweep::add_table(
    {"login",
     {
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
         Fact("login/EOS_UserInfo_CopyUserInfo").tells("onRelogin", "(0, '<epic:me>', '', '<token>')"),
         Fact("EOS_EpicAccountId_ToString").code(R::EOS_LimitExceeded),
         Fact("sign-in/EOS_EpicAccountId_ToString").quiet().tells("onLogin", "(0, null, 'Local Player', '<token>')"),
         Fact("login/EOS_EpicAccountId_ToString").quiet().tells("onRelogin", "(0, null, 'Local Player', '<token>')"),
     }});

}  // namespace
