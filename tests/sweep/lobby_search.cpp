// Lobbies a game finds and joins: created with options, searched, joined by id, an invitation
// accepted with an answer, and the overlay's join and leave (src/lobby_search.cpp).
#include "sweep_table.h"

namespace {

using sweep::Fact;

const bool g_table = sweep::add_table([] {
    sweep::Table t{"lobby_search", {}, {}, {}, {}, 0, {}};
    t.facts = {
        Fact("EOS_Lobby_AddNotifyJoinLobbyAccepted").no_code().logs("Failed to subscribe to join requests : "),
    };
    t.versions = {
        {"EOS_Lobby_AddNotifyJoinLobbyAccepted", {EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST}},
    };
    return t;
}());

}  // namespace
