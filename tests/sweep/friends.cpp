// The friend list with names, presence and product user ids, and the friends overlay
// (src/friends.cpp). A friend without a product user id simply has none.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using sweep::Fact;

const bool g_table = sweep::add_table(
    {"friends",
     {
         Fact("EOS_Friends_QueryFriends").logs("Failed to query friends : "),
         Fact("friends/EOS_Friends_QueryFriends").tells("onFriends", "(null)"),
         Fact("EOS_Friends_GetFriendAtIndex").no_code(),
         Fact("friends/EOS_UserInfo_QueryUserInfo").logs("Failed to retreive user infos : "),
         Fact("EOS_Presence_QueryPresence").logs("Can't receive presence info : "),
         Fact("EOS_Presence_CopyPresence").code(R::EOS_NotFound).logs("Can't copy presence info : "),
         Fact("EOS_Connect_QueryExternalAccountMappings").logs("Failed to retreive external products id : "),
         Fact("EOS_Connect_GetExternalAccountMapping").no_code(),
         Fact("friends/EOS_Connect_GetExternalAccountMapping").quiet(),
         Fact("EOS_ProductUserId_ToString").code(R::EOS_LimitExceeded),
         Fact("friends/EOS_ProductUserId_ToString").quiet(),
         // The overlay reports nothing.
         Fact("EOS_UI_ShowFriends").code(R::EOS_NotConfigured),
         Fact("show-friends/*").quiet(),
     }});

}  // namespace
