// The friend list with names, presence and product user ids, and the friends overlay
// (src/friends.cpp). A friend without a product user id simply has none.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using namespace sweep;

// The friend at `index` is a null slot.
void invalid_friend(Expected &e, size_t index)
{
    // A friend that could not be read becomes a null slot in the list, and the library logs a line
    // giving its index.
    edit_item(e.told, "onFriends", index, sweep::become_null);
    e.line("[EGS] Invalid friend id (index " + std::to_string(index) + ")");
}

// The failing call's count within the session, converted to an index type.
size_t k(const Failing &f) { return static_cast<size_t>(f.k); }

const bool g_table = sweep::add_table([] {
    sweep::Table t("friends");
    // Most facts map the k-th failing call to a friend slot: k minus the number of calls that
    // function made before the friend list.
    t.facts = {
        Fact("EOS_Friends_QueryFriends").logs("Failed to query friends : "),
        Fact("friends/EOS_Friends_QueryFriends").tells("onFriends", "(null)"),
        Fact("EOS_Friends_GetFriendAtIndex").no_code(),
        Fact("friends/EOS_Friends_GetFriendAtIndex").then([](const Failing &f, Expected &e) {
            // The k-th GetFriendAtIndex reads friend k-1, so failing the first call nulls alice.
            invalid_friend(e, k(f) - 1);
        }),
        // The sign-in made the first ToString call.
        Fact("friends/EOS_EpicAccountId_ToString").then([](const Failing &f, Expected &e) {
            // Because one call came before the list, the second ToString is alice's, and k=2 nulls
            // slot 0.
            invalid_friend(e, k(f) - 2);
        }),
        // One earlier query asked for the player's own info at sign-in, three for the senders
        // of invitations; two copies at sign-in, three for the senders.
        Fact("friends/EOS_UserInfo_QueryUserInfo")
            .logs("Failed to retreive user infos : ")
            .then([](const Failing &f, Expected &e) { edit_item(e.told, "onFriends", k(f) - 5, set_field("name")); }),
        Fact("friends/EOS_UserInfo_CopyUserInfo").then([](const Failing &f, Expected &e) {
            // Five copies come before the list, so the sixth is alice's, and k=6 edits the name of
            // slot 0.
            edit_item(e.told, "onFriends", k(f) - 6, set_field("name"));
        }),
        Fact("EOS_Presence_QueryPresence").logs("Can't receive presence info : "),
        Fact("friends/EOS_Presence_QueryPresence").then([](const Failing &f, Expected &e) {
            // A failed presence query edits that friend's online field with set_field and no
            // value. The third call is carol's.
            edit_item(e.told, "onFriends", k(f) - 1, set_field("online"));
        }),
        Fact("EOS_Presence_CopyPresence").code(R::EOS_NotFound).logs("Can't copy presence info : "),
        Fact("friends/EOS_Presence_CopyPresence").then([](const Failing &f, Expected &e) {
            // A presence copy that is not found reads as offline, so online becomes false.
            edit_item(e.told, "onFriends", k(f) - 1, set_field("online", "false"));
        }),
        Fact("EOS_Connect_QueryExternalAccountMappings").logs("Failed to retreive external products id : "),
        Fact("friends/EOS_Connect_QueryExternalAccountMappings").then([](const Failing &, Expected &e) {
            // A single mapping query serves the whole list, so its failure edits the productId of
            // all three friends.
            for (size_t i = 0; i < 3; ++i)  // every friend
                edit_item(e.told, "onFriends", i, set_field("productId"));
        }),
        Fact("EOS_Connect_GetExternalAccountMapping").no_code(),
        Fact("friends/EOS_Connect_GetExternalAccountMapping").quiet().then([](const Failing &f, Expected &e) {
            // The lookup fails with no code and is not logged; only friend k-1 has its productId
            // edited.
            edit_item(e.told, "onFriends", k(f) - 1, set_field("productId"));
        }),
        Fact("EOS_ProductUserId_ToString").code(R::EOS_LimitExceeded),
        Fact("friends/EOS_ProductUserId_ToString").quiet().then([](const Failing &f, Expected &e) {
            // No call of this function comes before the list, so k-1 is the friend's index.
            edit_item(e.told, "onFriends", k(f) - 1, set_field("productId"));
        }),
        // The overlay reports nothing.
        Fact("EOS_UI_ShowFriends").code(R::EOS_NotConfigured),
        Fact("show-friends/*").quiet(),
    };
    // The friend list runs at 130, then the overlay at 140.
    t.phases = {
        {"friends", 130, [](sweep::Game &g) { g.lib().query_friends(g.closure("onFriends", "PA_v")); }, nullptr},
        {"show-friends", 140, [](sweep::Game &g) { g.lib().show_friends(); }, nullptr},
    };
    // The ApiVersions expected of the friend, presence, overlay and mapping calls.
    t.versions = {
        {"EOS_Friends_QueryFriends", {EOS_FRIENDS_QUERYFRIENDS_API_LATEST}},
        {"EOS_Friends_GetFriendsCount", {EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST}},
        {"EOS_Friends_GetFriendAtIndex", {EOS_FRIENDS_GETFRIENDATINDEX_API_LATEST}},
        {"EOS_Presence_QueryPresence", {EOS_PRESENCE_QUERYPRESENCE_API_LATEST}},
        {"EOS_Presence_CopyPresence", {EOS_PRESENCE_COPYPRESENCE_API_LATEST}},
        {"EOS_UI_ShowFriends", {EOS_UI_SHOWFRIENDS_API_LATEST}},
        {"EOS_Connect_QueryExternalAccountMappings", {EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST}},
        {"EOS_Connect_GetExternalAccountMapping", {EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST}},
    };
    // bob is online in another product yet is told online=false, and carol, who is offline, is
    // told the same.
    t.clean = {{"onFriends",
                {"([{epicId='<epic:alice>' name='Alice' productId='<puid:alice>' online=true } "
                 "{epicId='<epic:bob>' name='Bob' productId='<puid:bob>' online=false } "
                 "{epicId='<epic:carol>' name='Carol' productId='<puid:carol>' online=false } ])"}}};
    t.answered_once = {"onFriends"};
    // Both primitives are called with no platform started.
    t.without_platform = {
        {"show_friends", {[](tarnwick::Primitives &p, sweep::Bare &) { p.show_friends(); }}},
        {"query_friends", {[](tarnwick::Primitives &p, sweep::Bare &b) { p.query_friends(b.closure("PA_v")); }}},
    };
    return t;
}());

}  // namespace
