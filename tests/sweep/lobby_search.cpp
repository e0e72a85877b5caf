// Lobbies a game finds and joins: created with options, searched, joined by id, an invitation
// accepted with an answer, and the overlay's join and leave (src/lobby_search.cpp). The session
// hosts a public lobby that its own search finds, joins a friend's lobby by id, accepts a fourth
// invitation with an answer, and joins a lobby from the overlay's "join game", whose "leave"
// then reaches the game.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using namespace sweep;

const int kString = 3;

// The game never hears of the lobby it hosts: nothing is asked of it, nobody joins it.
void lose_hosted(Expected &e)
{
    for (const char *closure :
         {"onMembers", "onAttributes", "onOwner", "onSetLobby", "onSetMember", "onSettings", "onRemoveLobby",
          "onRemoveMember", "onKicked", "onPromoted", "onDeparted", "onMemberStatus", "onMemberUpdated"})
        e.told.erase(closure);
    e.told["onFound"] = {"(0, [])"};
}

// The lobby exists without the attributes it was created with: no search by them finds it.
sweep::Fact published(const std::string &function)
{
    return Fact("host/" + function)
        .logs("Failed to publish the lobby's attributes : ")
        .tells("onHosted", "($, '<hosted>')")
        .then([](const Failing &, Expected &e) {
            e.told["onAttributes"] = {"(0, [])"};
            e.told["onFound"] = {"(0, [])"};
        });
}

// The overlay's "join game" does not reach the game, which never joins that lobby.
void lose_overlay_join(Expected &e)
{
    e.told.erase("onOverlayJoin");
    e.told.erase("onOverlayLeave");
}

std::vector<std::string> texts(std::initializer_list<const char *> items) { return {items.begin(), items.end()}; }

// A lobby of `owner` publishing `key`, with `change` made to it.
std::string remote_lobby(Game &g, const std::string &owner, const std::string &key, const std::string &name,
                         const std::function<void(eos_sim::Lobby &)> &change)
{
    std::string id = eos_sim::remote_create_lobby(owner, {eos_sim::Attribute::string("connection_key", key)});
    eos_sim::update_world([&](eos_sim::World &w) {
        for (eos_sim::Lobby &l : w.lobbies)
            if (l.id == id)
                change(l);
    });
    g.name_id(id, name);
    g.kept[name] = id;
    return id;
}

// A lobby without a connection_key (EOS_NotFound) is no failure: the key is null, silently.
void absent_key(const Failing &f, Expected &e)
{
    if (f.result == R::EOS_NotFound) {
        e.lines.clear();
        e.silent = true;
    }
}

const bool g_table = sweep::add_table([] {
    sweep::Table t("lobby_search");
    t.facts = {
        Fact("EOS_Lobby_AddNotifyLeaveLobbyRequested")
            .no_code()
            .logs("Failed to subscribe to overlay leave requests : ")
            .then([](const Failing &, Expected &e) {
                --e.roots;
                e.told.erase("onOverlayLeave");
            }),
        // Replacing the library's own subscription (invitations.cpp) with the game's handler.
        Fact("overlay-hear/EOS_Lobby_AddNotifyJoinLobbyAccepted")
            .logs("Failed to subscribe to overlay joins : ")
            .then([](const Failing &, Expected &e) {
                --e.roots;
                lose_overlay_join(e);
            }),
        // The lobby is not created: the game asks nothing of it, and its search finds nothing.
        Fact("host/EOS_Lobby_CreateLobby").tells("onHosted", "($, null)").then([](const Failing &, Expected &e) {
            lose_hosted(e);
        }),
        // Created, but its attributes are not published: the game is told both.
        published("EOS_Lobby_UpdateLobbyModification"),
        published("EOS_LobbyModification_AddAttribute"),
        published("EOS_Lobby_UpdateLobby"),
        Fact("EOS_Lobby_CreateLobbySearch").logs("Failed to search lobbies : "),
        Fact("search/EOS_Lobby_CreateLobbySearch").tells("onFound", "($, null)"),
        Fact("EOS_LobbySearch_SetParameter").code(R::EOS_IncompatibleVersion).logs("Failed to search lobbies : "),
        Fact("search/EOS_LobbySearch_SetParameter").tells("onFound", "($, null)"),
        Fact("EOS_LobbySearch_Find").code(R::EOS_NotFound).logs("Failed to search lobbies : "),
        Fact("search/EOS_LobbySearch_Find").tells("onFound", "($, null)"),
        // A result that cannot be read is a null slot; an attribute too; an owner that cannot
        // be written is left out.
        Fact("EOS_LobbySearch_CopySearchResultByIndex"),
        Fact("search/EOS_LobbySearch_CopySearchResultByIndex").quiet().tells("onFound", "(0, [null ])"),
        Fact("search/EOS_LobbyDetails_CopyInfo").quiet().tells("onFound", "(0, [null ])"),
        Fact("search/EOS_LobbyDetails_CopyAttributeByIndex").quiet().then([](const Failing &f, Expected &e) {
            sweep::edit_item(e.told, "onFound", static_cast<size_t>(f.k), sweep::become_null);
        }),
        Fact("search/EOS_ProductUserId_ToString").quiet().then([](const Failing &, Expected &e) {
            sweep::edit_item(e.told, "onFound", 0, sweep::set_field("owner"));
        }),
        // Joined either way; a key that cannot be read is null, with a line.
        Fact("EOS_Lobby_JoinLobbyById").logs("Failed to join lobby : "),
        Fact("join-by-id/EOS_Lobby_JoinLobbyById").tells("onJoinedById", "($, null, null)"),
        Fact("join-by-id/EOS_Lobby_CopyLobbyDetailsHandle")
            .logs("Can't receive lobby details : ")
            .tells("onJoinedById", "(0, '<carol-lobby>', null)"),
        Fact("join-by-id/EOS_LobbyDetails_CopyAttributeByKey")
            .logs("Failed to receive lobby attribute : ")
            .tells("onJoinedById", "(0, '<carol-lobby>', null)")
            .then(absent_key),
        Fact("accept-answered/EOS_Lobby_CopyLobbyDetailsHandleByInviteId").tells("onAnswered", "($, null, null)"),
        Fact("accept-answered/EOS_Lobby_JoinLobby").tells("onAnswered", "($, null, null)"),
        Fact("accept-answered/EOS_Lobby_CopyLobbyDetailsHandle")
            .logs("Can't receive lobby details : ")
            .tells("onAnswered", "(0, '<lobby5>', null)"),
        Fact("accept-answered/EOS_LobbyDetails_CopyAttributeByKey")
            .logs("Failed to receive lobby attribute : ")
            .tells("onAnswered", "(0, '<lobby5>', null)")
            .then(absent_key),
        // Not joined from the overlay: the overlay cannot ask to leave a lobby the player is not in.
        Fact("EOS_Lobby_CopyLobbyDetailsHandleByUiEventId")
            .code(R::EOS_NotFound)
            .logs("Failed to receive lobby details (overlay join) : "),
        Fact("overlay-join/EOS_Lobby_CopyLobbyDetailsHandleByUiEventId")
            .tells("onOverlayJoin", "($, null, null)")
            .then([](const Failing &, Expected &e) { e.told.erase("onOverlayLeave"); }),
        Fact("overlay-join/EOS_Lobby_JoinLobby")
            .tells("onOverlayJoin", "($, null, null)")
            .then([](const Failing &, Expected &e) { e.told.erase("onOverlayLeave"); }),
        Fact("overlay-join/EOS_Lobby_CopyLobbyDetailsHandle")
            .logs("Can't receive lobby details : ")
            .tells("onOverlayJoin", "(0, '<bob-lobby>', null)"),
        Fact("overlay-join/EOS_LobbyDetails_CopyAttributeByKey")
            .logs("Failed to receive lobby attribute : ")
            .tells("onOverlayJoin", "(0, '<bob-lobby>', null)")
            .then(absent_key),
        Fact("EOS_UI_AcknowledgeEventId").code(R::EOS_NotFound).logs("Failed to acknowledge the overlay's join : "),
    };
    t.phases = {
        {"overlay-hear", 175,
         [](Game &g) {
             g.lib().notify_join_lobby_accepted(g.closure("onOverlayJoin", "PiBB_v"));
             g.lib().notify_leave_lobby_requested(g.closure("onOverlayLeave", "PB_v"));
         },
         nullptr},
        // Public, four members, bucket "ctf", presence, invitations and join by id.
        {"host", 180,
         [](Game &g) {
             g.lib().create_lobby_with(0, 4, host::bytes("ctf"), 7,
                                       host::bytes_array(texts({"connection_key", "mode"})),
                                       host::bytes_array(texts({"host:1", "ctf"})), sweep::ints({kString, kString}),
                                       g.closure("onHosted", "PiB_v"));
         },
         nullptr},
        {"search", 182,
         [](Game &g) {
             if (std::optional<std::string> hosted = g.first_bytes("onHosted", 1)) {
                 g.name_id(*hosted, "hosted");
                 g.kept["hosted"] = *hosted;
             }
             g.lib().search_lobbies(host::bytes("ctf"), host::bytes_array(texts({"mode"})),
                                    host::bytes_array(texts({"ctf"})), sweep::ints({kString}), nullptr, nullptr, 10,
                                    g.closure("onFound", "PiA_v"));
         },
         nullptr},
        {"join-by-id", 194,
         [](Game &g) {
             std::string id = remote_lobby(g, "carol", "carol:9", "carol-lobby", [](eos_sim::Lobby &l) {
                 l.permission = EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED;
                 l.allow_join_by_id = true;
             });
             g.lib().join_lobby_by_id(host::bytes(id), g.closure("onJoinedById", "PiBB_v"));
         },
         nullptr},
        {"accept-answered", 197,
         [](Game &g) {
             if (g.heard(g.kept["invite4"]))
                 g.lib().accept_invite_answered(host::bytes(g.kept["invite4"]), g.closure("onAnswered", "PiBB_v"));
         },
         nullptr},
        {"overlay-join", 198,
         [](Game &g) {
             std::string id = remote_lobby(g, "bob", "bob:7", "bob-lobby", [](eos_sim::Lobby &) {});
             eos_sim::raise_join_lobby_accepted(id);
         },
         nullptr},
        {"overlay-leave", 199, [](Game &g) { eos_sim::raise_leave_lobby_requested(g.kept["bob-lobby"]); }, nullptr},
    };
    t.versions = {
        {"EOS_Lobby_AddNotifyJoinLobbyAccepted", {EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST}},
        {"EOS_Lobby_AddNotifyLeaveLobbyRequested", {EOS_LOBBY_ADDNOTIFYLEAVELOBBYREQUESTED_API_LATEST}},
        {"EOS_Lobby_CreateLobbySearch", {EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST}},
        {"EOS_LobbySearch_SetParameter", {EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST}},
        {"EOS_LobbySearch_SetParameter.Parameter", {EOS_LOBBY_ATTRIBUTEDATA_API_LATEST}},
        {"EOS_LobbySearch_Find", {EOS_LOBBYSEARCH_FIND_API_LATEST}},
        {"EOS_LobbySearch_GetSearchResultCount", {EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST}},
        {"EOS_LobbySearch_CopySearchResultByIndex", {EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST}},
        {"EOS_Lobby_JoinLobbyById", {EOS_LOBBY_JOINLOBBYBYID_API_LATEST}},
        {"EOS_Lobby_CopyLobbyDetailsHandleByUiEventId", {EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST}},
        {"EOS_UI_AcknowledgeEventId", {EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST}},
    };
    t.clean = {
        {"onHosted", {"(0, '<hosted>')"}},
        {"onFound",
         {"(0, [{id='<hosted>' owner='<puid:me>' members=1 maxMembers=4 permission=0 "
          "attributes=[{key='connection_key' value='host:1' kind=3 isPublic=true } "
          "{key='mode' value='ctf' kind=3 isPublic=true } ] } ])"}},
        {"onJoinedById", {"(0, '<carol-lobby>', 'carol:9')"}},
        {"onAnswered", {"(0, '<lobby5>', 'alice-key')"}},
        {"onOverlayJoin", {"(0, '<bob-lobby>', 'bob:7')"}},
        {"onOverlayLeave", {"('<bob-lobby>')"}},
    };
    t.answered_once = {"onHosted", "onFound", "onJoinedById"};
    t.roots = 2;  // the overlay's join and leave handlers
    t.without_platform = {
        {"create_lobby_with", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             p.create_lobby_with(0, 4, nullptr, 3, nullptr, nullptr, nullptr, b.closure("PiB_v"));
         }}},
        {"search_lobbies", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             p.search_lobbies(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 10, b.closure("PiA_v"));
         }}},
        {"join_lobby_by_id",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.join_lobby_by_id(nullptr, b.closure("PiBB_v")); }}},
        {"accept_invite_answered",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.accept_invite_answered(nullptr, b.closure("PiBB_v")); }}},
        {"notify_join_lobby_accepted",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_join_lobby_accepted(b.closure("PiBB_v")); }}},
        {"notify_leave_lobby_requested",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_leave_lobby_requested(b.closure("PB_v")); }}},
    };
    return t;
}());

}  // namespace
