// Lobbies: creating one with its connection key, joining, leaving, destroying, and reading a
// lobby's details (src/lobby.cpp).
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using sweep::Fact;

const bool g_table = sweep::add_table(
    {"lobby",
     {
         Fact("EOS_Lobby_CreateLobby").code(R::EOS_LimitExceeded).logs("Failed to create lobby : "),
         Fact("create/EOS_Lobby_CreateLobby").tells("onCreated", "(null)"),
         Fact("EOS_Lobby_UpdateLobbyModification").logs("Failed to update lobby modification: "),
         Fact("EOS_LobbyModification_AddAttribute")
             .code(R::EOS_IncompatibleVersion)
             .logs("Failed to add attribute to the lobby: "),
         Fact("EOS_Lobby_UpdateLobby").code(R::EOS_Lobby_NotOwner),
         Fact("create/EOS_Lobby_UpdateLobby").quiet(),
         Fact("EOS_LobbyDetails_CopyInfo").code(R::EOS_IncompatibleVersion).logs("Failed to copy lobby details : "),
         Fact("overlay/EOS_LobbyDetails_CopyInfo").logs("Failed to copy lobby details (invite accepted): "),
         Fact("EOS_Lobby_JoinLobby").logs("Failed to join lobby : "),
         Fact("EOS_Lobby_CopyLobbyDetailsHandle").code(R::EOS_NotFound).logs("Can't receive lobby details : "),
         Fact("EOS_LobbyDetails_CopyAttributeByKey").code(R::EOS_NotFound).logs("Failed to receive lobby attribute : "),
         Fact("EOS_Lobby_LeaveLobby").code(R::EOS_AlreadyPending),
         Fact("leave/EOS_Lobby_LeaveLobby").tells("onLeft", "($)"),
         Fact("EOS_Lobby_DestroyLobby").code(R::EOS_NotFound).logs("Can't destroy lobby : "),
         Fact("destroy/EOS_Lobby_DestroyLobby").tells("onDestroyed", "($)"),
     }});

}  // namespace
