// Invitations: the subscriptions, sending and rejecting, and an invitation received with its
// sender's name (src/invitations.cpp, src/invite_received.cpp).
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using sweep::Fact;

const bool g_table = sweep::add_table(
    {"invitations",
     {
         Fact("EOS_Lobby_AddNotifyLobbyInviteReceived").no_code().logs("Failed to subscribe to invitations : "),
         Fact("EOS_Lobby_AddNotifyLobbyInviteAccepted")
             .no_code()
             .logs("Failed to subscribe to accepted invitations : "),
         Fact("EOS_Lobby_AddNotifyJoinLobbyAccepted").no_code().logs("Failed to subscribe to join requests : "),
         Fact("EOS_ProductUserId_FromString").no_code(),
         Fact("EOS_Lobby_SendInvite").code(R::EOS_NotFound),
         Fact("EOS_Lobby_RejectInvite").code(R::EOS_NotFound),
         Fact("EOS_Lobby_CopyLobbyDetailsHandleByInviteId")
             .code(R::EOS_NotFound)
             .logs("Failed to receive lobby details : "),
         Fact("overlay/EOS_Lobby_CopyLobbyDetailsHandleByInviteId")
             .logs("Failed to receive lobby details (invite accepted): "),
         Fact("EOS_EpicAccountId_FromString").no_code(),
         Fact("received/EOS_UserInfo_QueryUserInfo").logs("Failed to query the hoster's user info : "),
         Fact("EOS_Connect_QueryProductUserIdMappings").logs("Failed to receive id mappings : "),
         Fact("EOS_Connect_GetProductUserIdMapping").code(R::EOS_NotFound).logs("Failed to get product id mapping : "),
     }});

}  // namespace
