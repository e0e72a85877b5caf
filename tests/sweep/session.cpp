// The session once signed in: login status subscriptions and the Connect refresh (src/session.cpp).
#include "sweep_table.h"

namespace {

using sweep::Fact;

const bool g_table = sweep::add_table(
    {"session",
     {
         Fact("EOS_Auth_AddNotifyLoginStatusChanged").no_code().logs("Failed to subscribe to the Epic login status : "),
         Fact("EOS_Connect_AddNotifyLoginStatusChanged")
             .no_code()
             .logs("Failed to subscribe to the Connect login status : "),
         // Without the Epic login status the game's status follows the Connect login alone.
         Fact("sign-in/EOS_Connect_AddNotifyLoginStatusChanged").tells("onStatus", "(2)"),
         Fact("EOS_Connect_AddNotifyAuthExpiration").no_code().logs("Failed to subscribe to the Connect expiry : "),
         Fact("refresh/EOS_Connect_Login").logs("Failed to refresh EGS Connect Login : "),
     }});

}  // namespace
