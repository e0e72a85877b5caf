// Lobbies: creating one with its connection key, joining, leaving, destroying, and reading a
// lobby's details (src/lobby.cpp). The session creates a lobby of its own (which it invites a
// friend to), leaves the lobby it joined and destroys its own.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using namespace sweep;

// The lambda runs once, during static initialisation, and its Table is handed to sweep::add_table;
// g_table keeps only the returned flag.
const bool g_table = sweep::add_table([] {
    sweep::Table t("lobby");
    // Each Fact names an SDK call to fail. A prefix such as "create/" ties it to calls made in
    // that phase, and the bare name covers the rest. code picks the result it fails with, logs
    // gives the line the game must print, and tells gives the answer a closure must then receive.
    t.facts = {
        Fact("EOS_Lobby_CreateLobby").code(R::EOS_LimitExceeded).logs("Failed to create lobby : "),
        // No lobby id: the game neither invites to it nor destroys it.
        Fact("create/EOS_Lobby_CreateLobby").tells("onCreated", "(null)").then([](const Failing &, Expected &e) {
            // The destroy phase takes its lobby from the first bytes of onCreated; a null answer
            // gives none, so no destroy is made and no onDestroyed answer is expected.
            e.told.erase("onDestroyed");
        }),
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
    };
    // Each phase gives a name, a step number, the calls the game makes then, and an optional edit
    // of the expectations when a call in that phase fails (nullptr where the facts say enough).
    t.phases = {
        {"create", 30,
         [](Game &g) { g.lib().create_lobby(host::bytes("host-key:7777"), g.closure("onCreated", "PB_v")); }, nullptr},
        // The lobby the game joined from an invitation.
        {"leave", 110,
         [](Game &g) {
             // Without an onJoined answer carrying a lobby id, nothing is left and onLeft is never
             // called.
             if (std::optional<std::string> joined = g.first_bytes("onJoined"))
                 g.lib().leave_lobby(host::bytes(*joined), g.closure("onLeft", "Pi_v"));
         },
         [](const Failing &f, Expected &e) { e.line("[EGS] Can't leave lobby ", " : " + f.code); }},
        {"destroy", 120,
         [](Game &g) {
             if (std::optional<std::string> own = g.first_bytes("onCreated")) {
                 // Naming the raw id "lobby1" lets the clean answer of onCreated be written as
                 // '<lobby1>'.
                 g.name_id(*own, "lobby1");
                 g.lib().destroy_lobby(host::bytes(*own), g.closure("onDestroyed", "Pi_v"));
             }
         },
         nullptr},
    };
    // Each SDK call, or the struct nested in its options (".Attribute"), is paired with the API
    // version it must be given.
    t.versions = {
        {"EOS_Lobby_CreateLobby", {EOS_LOBBY_CREATELOBBY_API_LATEST}},
        {"EOS_Lobby_UpdateLobbyModification", {EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST}},
        {"EOS_LobbyModification_AddAttribute", {EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST}},
        {"EOS_LobbyModification_AddAttribute.Attribute", {EOS_LOBBY_ATTRIBUTEDATA_API_LATEST}},
        {"EOS_Lobby_UpdateLobby", {EOS_LOBBY_UPDATELOBBY_API_LATEST}},
        {"EOS_Lobby_JoinLobby", {EOS_LOBBY_JOINLOBBY_API_LATEST}},
        {"EOS_Lobby_LeaveLobby", {EOS_LOBBY_LEAVELOBBY_API_LATEST}},
        {"EOS_Lobby_DestroyLobby", {EOS_LOBBY_DESTROYLOBBY_API_LATEST}},
        {"EOS_Lobby_CopyLobbyDetailsHandle", {EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST}},
        {"EOS_LobbyDetails_CopyInfo", {EOS_LOBBYDETAILS_COPYINFO_API_LATEST}},
        {"EOS_LobbyDetails_CopyAttributeByKey", {EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST}},
    };
    // The answers when nothing fails: 0 is the success code passed to onLeft and onDestroyed.
    t.clean = {
        {"onCreated", {"('<lobby1>')"}},
        {"onLeft", {"(0)"}},
        {"onDestroyed", {"(0)"}},
    };
    t.answered_once = {"onCreated"};
    // Each primitive is called with null ids and a bare closure, with no platform to serve it.
    t.without_platform = {
        {"create_lobby", {[](tarnwick::Primitives &p, sweep::Bare &b) { p.create_lobby(nullptr, b.closure("PB_v")); }}},
        {"leave_lobby", {[](tarnwick::Primitives &p, sweep::Bare &b) { p.leave_lobby(nullptr, b.closure("Pi_v")); }}},
        {"destroy_lobby",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.destroy_lobby(nullptr, b.closure("Pi_v")); }}},
    };
    return t;
}());

}  // namespace
