// Invitations: the subscriptions, sending and rejecting, and an invitation received with its
// sender's name (src/invitations.cpp, src/invite_received.cpp). The session invites a friend to
// its own lobby, then receives three invitations: it joins the lobby of the first, accepts the
// second in the overlay and rejects the third.
#include "sweep_table.h"

#include <algorithm>

namespace {

using R = EOS_EResult;
using namespace sweep;

const std::vector<std::string> kSenders = {"Alice", "Bob", "Carol", "Alice"};

// `from` hosts a lobby publishing `key` and invites the local player: the n-th invitation of
// the session.
void remote_invitation(Game &g, const std::string &from, const std::string &key, int n)
{
    std::string lobby = eos_sim::remote_create_lobby(from, {eos_sim::Attribute::string("connection_key", key)});
    std::string invite = eos_sim::remote_invite(from, lobby);
    g.name_id(lobby, "lobby" + std::to_string(n + 1));
    g.name_id(invite, "invite" + std::to_string(n));
    g.kept["invite" + std::to_string(n)] = invite;
}

// The game never reaches the lobby of the first invitation, so it never leaves it.
void lose_join(Expected &e)
{
    e.told.erase("onJoined");
    e.told.erase("onLeft");
}

// The game is not told of the n-th invitation; it never accepts (nor rejects) an invitation it
// did not hear of.
void lose_invitation(Expected &e, int n)
{
    std::vector<std::string> &invites = e.told["onInvite"];
    std::string gone = "('<invite" + std::to_string(n) + ">', '" + kSenders[static_cast<size_t>(n - 1)] + "')";
    invites.erase(std::remove(invites.begin(), invites.end(), gone), invites.end());
    if (n == 1)
        lose_join(e);
    if (n == 4)
        e.told.erase("onAnswered");
}

sweep::Phase received(int n, int at)
{
    static const char *const from[] = {"alice", "bob", "carol", "alice"};
    const std::string name = from[n - 1];
    return {"received-" + std::to_string(n), at, [n, name](Game &g) { remote_invitation(g, name, name + "-key", n); },
            [n](const Failing &f, Expected &e) {
                lose_invitation(e, n);
                if (f.function == "EOS_EpicAccountId_FromString")
                    e.line("[EGS] Failed to query the hoster's user info : ");
            }};
}

const bool g_table = sweep::add_table([] {
    sweep::Table t("invitations");
    t.facts = {
        Fact("EOS_Lobby_AddNotifyLobbyInviteReceived").no_code().logs("Failed to subscribe to invitations : "),
        Fact("EOS_Lobby_AddNotifyLobbyInviteAccepted").no_code().logs("Failed to subscribe to accepted invitations : "),
        Fact("EOS_Lobby_AddNotifyJoinLobbyAccepted").no_code().logs("Failed to subscribe to join requests : "),
        Fact("EOS_ProductUserId_FromString").no_code(),
        Fact("EOS_Lobby_SendInvite").code(R::EOS_NotFound),
        Fact("EOS_Lobby_RejectInvite").code(R::EOS_NotFound).then([](const Failing &f, Expected &e) {
            e.line("[EGS] Failed to reject invite ", " : " + f.code);
        }),
        Fact("EOS_Lobby_CopyLobbyDetailsHandleByInviteId")
            .code(R::EOS_NotFound)
            .logs("Failed to receive lobby details : "),
        Fact("overlay/EOS_Lobby_CopyLobbyDetailsHandleByInviteId")
            .logs("Failed to receive lobby details (invite accepted): "),
        Fact("EOS_EpicAccountId_FromString").no_code(),
        Fact("received/EOS_UserInfo_QueryUserInfo").logs("Failed to query the hoster's user info : "),
        Fact("EOS_Connect_QueryProductUserIdMappings").logs("Failed to receive id mappings : "),
        Fact("EOS_Connect_GetProductUserIdMapping").code(R::EOS_NotFound).logs("Failed to get product id mapping : "),
    };
    t.phases = {
        // Subscriptions fail with no code (the line gives EOS_UnexpectedError) and hold no closure.
        {"subscribe", 20,
         [](Game &g) {
             g.lib().notify_invite_received(g.closure("onInvite", "PBB_v"));
             g.lib().notify_invite_accepted(g.closure("onAccepted", "PBB_v"));
         },
         [](const Failing &f, Expected &e) {
             if (f.function == "EOS_Lobby_AddNotifyLobbyInviteReceived") {
                 --e.roots;
                 e.told.erase("onInvite");
                 lose_join(e);
                 e.told.erase("onAnswered");
             } else if (f.function == "EOS_Lobby_AddNotifyLobbyInviteAccepted") {
                 --e.roots;
                 e.told.erase("onAccepted");
             }
         }},
        // A target id the SDK cannot read fails the send like any other failure.
        {"send", 40,
         [](Game &g) {
             if (std::optional<std::string> lobby1 = g.first_bytes("onCreated"))
                 g.lib().send_invite(host::bytes(eos_sim::get_world().accounts[1].product_user_id),
                                     host::bytes(*lobby1));
         },
         [](const Failing &f, Expected &e) {
             e.line("[EGS] Failed to send invite : ", f.function == "EOS_Lobby_SendInvite" ? f.code : "");
         }},
        received(1, 50),
        {"accept", 60,
         [](Game &g) {
             if (g.heard(g.kept["invite1"]))
                 g.lib().accept_invite(host::bytes(g.kept["invite1"]), g.closure("onJoined", "PBB_v"));
         },
         [](const Failing &, Expected &e) { lose_join(e); }},
        received(2, 70),
        {"overlay", 80, [](Game &g) { eos_sim::raise_invite_accepted(g.kept["invite2"]); },
         [](const Failing &, Expected &e) { e.told.erase("onAccepted"); }},
        received(3, 90),
        // The fourth is accepted with an answer (lobby_search's accept-answered).
        received(4, 196),
        {"reject", 100,
         [](Game &g) {
             if (g.heard(g.kept["invite3"]))
                 g.lib().reject_invite(host::bytes(g.kept["invite3"]));
         },
         nullptr},
    };
    t.versions = {
        {"EOS_Connect_QueryProductUserIdMappings", {EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST}},
        {"EOS_Connect_GetProductUserIdMapping", {EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST}},
        {"EOS_Lobby_SendInvite", {EOS_LOBBY_SENDINVITE_API_LATEST}},
        {"EOS_Lobby_RejectInvite", {EOS_LOBBY_REJECTINVITE_API_LATEST}},
        {"EOS_Lobby_AddNotifyLobbyInviteReceived", {EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST}},
        {"EOS_Lobby_AddNotifyLobbyInviteAccepted", {EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST}},
        {"EOS_Lobby_AddNotifyJoinLobbyAccepted", {EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST}},
        {"EOS_Lobby_CopyLobbyDetailsHandleByInviteId", {EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST}},
    };
    t.clean = {
        {"onInvite",
         {"('<invite1>', 'Alice')", "('<invite2>', 'Bob')", "('<invite3>', 'Carol')", "('<invite4>', 'Alice')"}},
        {"onJoined", {"('<lobby2>', 'alice-key')"}},
        {"onAccepted", {"('<lobby3>', 'bob-key')"}},
    };
    t.roots = 2;  // the two subscriptions' cells
    t.without_platform = {
        {"notify_invite_received",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_invite_received(b.closure("PBB_v")); }}},
        {"notify_invite_accepted",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_invite_accepted(b.closure("PBB_v")); }}},
        {"send_invite", {[](tarnwick::Primitives &p, sweep::Bare &) { p.send_invite(nullptr, nullptr); }}},
        {"reject_invite", {[](tarnwick::Primitives &p, sweep::Bare &) { p.reject_invite(nullptr); }}},
        {"accept_invite",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.accept_invite(nullptr, b.closure("PBB_v")); }}},
    };
    return t;
}());

}  // namespace
