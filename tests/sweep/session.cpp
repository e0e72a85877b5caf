// The session once signed in: login status subscriptions and the Connect refresh
// (src/session.cpp). The Connect session nears its end and is refreshed; later it is lost.
#include "sweep_table.h"

namespace {

using namespace sweep;

const bool g_table = sweep::add_table([] {
    sweep::Table t("session");
    t.facts = {
        Fact("EOS_Auth_AddNotifyLoginStatusChanged").no_code().logs("Failed to subscribe to the Epic login status : "),
        Fact("EOS_Connect_AddNotifyLoginStatusChanged")
            .no_code()
            .logs("Failed to subscribe to the Connect login status : "),
        // Without the Epic login status the game's status follows the Connect login alone.
        Fact("sign-in/EOS_Connect_AddNotifyLoginStatusChanged").tells("onStatus", "(2)"),
        Fact("EOS_Connect_AddNotifyAuthExpiration").no_code().logs("Failed to subscribe to the Connect expiry : "),
        Fact("refresh/EOS_Connect_Login").logs("Failed to refresh EGS Connect Login : "),
    };
    t.phases = {
        {"refresh", 300, [](sweep::Game &) { eos_sim::end_connect_in("me", 20); }, nullptr},
        {"lost", 310, [](sweep::Game &) { eos_sim::expire_connect("me"); }, nullptr},
    };
    t.versions = {
        {"EOS_Auth_AddNotifyLoginStatusChanged", {EOS_AUTH_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST}},
        {"EOS_Connect_AddNotifyAuthExpiration", {EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST}},
        {"EOS_Connect_AddNotifyLoginStatusChanged", {EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST}},
    };
    // Signed in, the session lost, signed in again.
    t.clean = {{"onStatus", {"(2)", "(0)", "(2)"}}};
    t.roots = 1;  // the login status closure
    t.without_platform = {
        {"notify_login_status",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_login_status(b.closure("Pi_v")); }, false, true}},
        // Null without a platform, silently.
        {"get_product_user_id",
         {[](tarnwick::Primitives &p, sweep::Bare &) {
              EXPECT_EQ(host::read_bytes(p.get_product_user_id()), std::nullopt);
          },
          true}},
    };
    return t;
}());

}  // namespace
