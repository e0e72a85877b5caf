// Inside a lobby: its members, attributes and owner, changes to it, kick and promote, and the
// notifications of what others change (src/lobby_members.cpp). Two friends join the lobby the
// session hosts; the host reads it, changes it, kicks one, promotes the other and leaves.
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using namespace sweep;

const int kInt64 = 1, kString = 3;

size_t k(const Failing &f) { return static_cast<size_t>(f.k); }

// A subscription the SDK refuses: the game hears nothing of that kind, and its closure is let go.
Fact subscription(const std::string &function, const std::string &what, const std::string &closure)
{
    return Fact(function)
        .no_code()
        .logs("Failed to subscribe to " + what + " : ")
        .then([closure](const Failing &, Expected &e) {
            --e.roots;
            e.told.erase(closure);
        });
}

// The member listed (k - first)-th has no name.
sweep::Expect nameless(int first)
{
    return [first](const Failing &f, Expected &e) {
        if (f.k >= first)
            edit_item(e.told, "onMembers", static_cast<size_t>(f.k - first), set_field("name"));
    };
}

// The changes the session makes, in order: set_lobby_attribute, set_member_attribute and
// update_lobby_settings (phase "change"), remove_lobby_attribute and remove_member_attribute
// ("unset"). The session's first two lobby modifications and updates are the lobby's own.
struct Change {
    const char *phase, *primitive, *closure;
};
const Change kChanges[] = {{"change", "set_lobby_attribute", "onSetLobby"},
                           {"change", "set_member_attribute", "onSetMember"},
                           {"change", "update_lobby_settings", "onSettings"},
                           {"unset", "remove_lobby_attribute", "onRemoveLobby"},
                           {"unset", "remove_member_attribute", "onRemoveMember"}};

// The change, made by the k-th call of `function` (which makes change `first` first), is not
// written: answered with the code at once, logged with the primitive.
std::vector<Fact> not_written(const std::string &function, size_t first)
{
    const bool every = function == "EOS_Lobby_UpdateLobbyModification";  // one per change
    std::vector<Fact> out;
    for (const char *phase : {"change", "unset"}) {
        if (!every && kChanges[first].phase != std::string(phase))
            continue;
        out.push_back(Fact(phase + ("/" + function)).then([first](const Failing &f, Expected &e) {
            const Change &c = kChanges[first + (f.function == "EOS_Lobby_UpdateLobbyModification" ? k(f) - 3 : 0)];
            e.told[c.closure] = {"(" + f.code + ")"};
            e.lines = {{std::string("[EGS] ") + c.primitive + ": lobby <hosted> not changed : " + f.code, ""}};
        }));
    }
    return out;
}

// The change is written but the update fails: answered with the update's code.
std::vector<Fact> not_updated()
{
    std::vector<Fact> out;
    for (const char *phase : {"change", "unset"})
        out.push_back(Fact(phase + std::string("/EOS_Lobby_UpdateLobby")).then([](const Failing &f, Expected &e) {
            e.told[kChanges[k(f) - 3].closure] = {"(" + f.code + ")"};
            e.line("[EGS] Failed to update lobby <hosted> : " + f.code);
        }));
    return out;
}

// A request on the hosted lobby, made when the game knows it.
void on_hosted(Game &g, const std::function<void(vbyte *)> &request)
{
    auto it = g.kept.find("hosted");
    if (it != g.kept.end())
        request(host::bytes(it->second));
}

const bool g_table = sweep::add_table([] {
    sweep::Table t("lobby_members");
    t.facts = {
        subscription("EOS_Lobby_AddNotifyLobbyMemberStatusReceived", "member statuses", "onMemberStatus"),
        subscription("EOS_Lobby_AddNotifyLobbyMemberUpdateReceived", "member updates", "onMemberUpdated"),
        subscription("EOS_Lobby_AddNotifyLobbyUpdateReceived", "lobby updates", "onLobbyUpdated"),
        // A member whose id cannot be written is told as null.
        Fact("joiners/EOS_ProductUserId_ToString").quiet().then([](const Failing &f, Expected &e) {
            e.told["onMemberStatus"].at(k(f) - 5) = "('<hosted>', null, 0)";
        }),
        Fact("change/EOS_ProductUserId_ToString").quiet().tells("onMemberUpdated", "('<hosted>', null)"),
        // Reading the lobby: the details are copied when asked (twice for the members), then
        // read again when answered.
        Fact("inside/EOS_Lobby_CopyLobbyDetailsHandle").then([](const Failing &f, Expected &e) {
            const char *primitive = f.k <= 3   ? "get_lobby_members"
                                    : f.k == 4 ? "get_lobby_attributes"
                                               : "get_lobby_owner";
            const char *closure = f.k <= 3 ? "onMembers" : f.k == 4 ? "onAttributes" : "onOwner";
            e.told[closure] = {"(" + f.code + ", null)"};
            e.lines = {{std::string("[EGS] ") + primitive + ": no lobby <hosted> : " + f.code, ""}};
        }),
        // A member not read when the names are looked up goes nameless (the SDK holds the
        // others' accounts from the invitations); one not read when answering is a null slot.
        Fact("EOS_LobbyDetails_GetMemberByIndex").no_code(),
        Fact("inside/EOS_LobbyDetails_GetMemberByIndex").then([](const Failing &f, Expected &e) {
            if (f.k == 1)
                edit_item(e.told, "onMembers", 0, set_field("name"));
            else if (f.k >= 4)
                edit_item(e.told, "onMembers", k(f) - 4, sweep::become_null);
        }),
        // An owner not read: neither the members (whose isOwner is then unknown) nor the owner
        // are answered.
        Fact("EOS_LobbyDetails_GetLobbyOwner").no_code(),
        Fact("inside/EOS_LobbyDetails_GetLobbyOwner").then([](const Failing &f, Expected &e) {
            e.told[f.k == 1 ? "onMembers" : "onOwner"] = {"(" + std::to_string(tw::code(R::EOS_NotFound)) + ", null)"};
        }),
        // Without the Epic accounts the members are listed without names; a name the SDK cannot
        // give is left out, a member whose id cannot be written is a null slot.
        Fact("inside/EOS_Connect_QueryProductUserIdMappings")
            .logs("Failed to query the members' accounts : ")
            .then([](const Failing &, Expected &e) {
                for (size_t i = 0; i < 3; ++i)
                    edit_item(e.told, "onMembers", i, set_field("name"));
            }),
        // The first three look up the names to ask for (none: the SDK holds them all).
        Fact("inside/EOS_Connect_GetProductUserIdMapping").quiet().then(nameless(7)),
        Fact("inside/EOS_EpicAccountId_FromString").quiet().then(nameless(7)),
        Fact("inside/EOS_UserInfo_CopyUserInfo").quiet().then(nameless(12)),
        Fact("inside/EOS_ProductUserId_ToString").quiet().then([](const Failing &f, Expected &e) {
            if (f.k <= 9)
                edit_item(e.told, "onMembers", k(f) - 7, sweep::become_null);
            else
                e.told["onOwner"] = {"(" + std::to_string(tw::code(R::EOS_NotFound)) + ", null)"};
        }),
        Fact("EOS_LobbyDetails_CopyAttributeByIndex").code(R::EOS_IncompatibleVersion),
        Fact("inside/EOS_LobbyDetails_CopyAttributeByIndex").quiet().then([](const Failing &f, Expected &e) {
            edit_item(e.told, "onAttributes", k(f) - 3, sweep::become_null);
        }),
        Fact("EOS_LobbyModification_AddMemberAttribute"),
        Fact("EOS_LobbyModification_SetMaxMembers").code(R::EOS_IncompatibleVersion),
        Fact("EOS_LobbyModification_RemoveAttribute"),
        Fact("EOS_LobbyModification_RemoveMemberAttribute"),
        Fact("EOS_Lobby_KickMember").code(R::EOS_Lobby_NotOwner).logs("Failed to kick member : "),
        Fact("kick/EOS_Lobby_KickMember").tells("onKicked", "($)"),
        Fact("kick/EOS_ProductUserId_FromString").tells("onKicked", "(10)"),
        Fact("EOS_Lobby_PromoteMember").code(R::EOS_NotFound).logs("Failed to promote member : "),
        Fact("promote/EOS_Lobby_PromoteMember").tells("onPromoted", "($)"),
        Fact("promote/EOS_ProductUserId_FromString").tells("onPromoted", "(10)"),
        Fact("depart/EOS_Lobby_LeaveLobby").tells("onDeparted", "($)").then([](const Failing &f, Expected &e) {
            e.line("[EGS] Can't leave lobby ", " : " + f.code);
        }),
    };
    // A change that cannot be written or sent is answered with its code.
    for (const auto &facts :
         {not_written("EOS_Lobby_UpdateLobbyModification", 0), not_written("EOS_LobbyModification_AddAttribute", 0),
          not_written("EOS_LobbyModification_AddMemberAttribute", 1),
          not_written("EOS_LobbyModification_SetMaxMembers", 2),
          not_written("EOS_LobbyModification_RemoveAttribute", 3),
          not_written("EOS_LobbyModification_RemoveMemberAttribute", 4), not_updated()})
        t.facts.insert(t.facts.end(), facts.begin(), facts.end());
    t.phases = {
        {"lobby-hear", 176,
         [](Game &g) {
             g.lib().notify_member_status(g.closure("onMemberStatus", "PBBi_v"));
             g.lib().notify_lobby_updated(g.closure("onLobbyUpdated", "PBB_v"));
             g.lib().notify_member_updated(g.closure("onMemberUpdated", "PBB_v"));
         },
         nullptr},
        {"joiners", 184,
         [](Game &g) {
             if (g.kept.count("hosted")) {
                 eos_sim::remote_join("alice", g.kept["hosted"]);
                 eos_sim::remote_join("bob", g.kept["hosted"]);
             }
         },
         nullptr},
        {"inside", 185,
         [](Game &g) {
             on_hosted(g, [&](vbyte *id) { g.lib().get_lobby_members(id, g.closure("onMembers", "PiA_v")); });
             on_hosted(g, [&](vbyte *id) { g.lib().get_lobby_attributes(id, g.closure("onAttributes", "PiA_v")); });
             on_hosted(g, [&](vbyte *id) { g.lib().get_lobby_owner(id, g.closure("onOwner", "PiB_v")); });
         },
         nullptr},
        {"change", 186,
         [](Game &g) {
             on_hosted(g, [&](vbyte *id) {
                 g.lib().set_lobby_attribute(id, host::bytes("map"), kString, host::bytes("dune"),
                                             g.closure("onSetLobby", "Pi_v"));
             });
             on_hosted(g, [&](vbyte *id) {
                 g.lib().set_member_attribute(id, host::bytes("team"), kInt64, host::bytes("1"),
                                              g.closure("onSetMember", "Pi_v"));
             });
             on_hosted(
                 g, [&](vbyte *id) { g.lib().update_lobby_settings(id, -1, 5, -1, g.closure("onSettings", "Pi_v")); });
             if (g.kept.count("hosted"))
                 eos_sim::remote_set_member_attribute("alice", g.kept["hosted"], eos_sim::Attribute::int64("team", 2));
         },
         nullptr},
        {"unset", 187,
         [](Game &g) {
             on_hosted(g, [&](vbyte *id) {
                 g.lib().remove_lobby_attribute(id, host::bytes("map"), g.closure("onRemoveLobby", "Pi_v"));
             });
             on_hosted(g, [&](vbyte *id) {
                 g.lib().remove_member_attribute(id, host::bytes("team"), g.closure("onRemoveMember", "Pi_v"));
             });
         },
         nullptr},
        {"kick", 188,
         [](Game &g) {
             on_hosted(g, [&](vbyte *id) {
                 g.lib().kick_member(id, host::bytes(sweep::puid("bob")), g.closure("onKicked", "Pi_v"));
             });
         },
         nullptr},
        {"promote", 189,
         [](Game &g) {
             on_hosted(g, [&](vbyte *id) {
                 g.lib().promote_member(id, host::bytes(sweep::puid("alice")), g.closure("onPromoted", "Pi_v"));
             });
         },
         nullptr},
        {"depart", 190,
         [](Game &g) { on_hosted(g, [&](vbyte *id) { g.lib().leave_lobby(id, g.closure("onDeparted", "Pi_v")); }); },
         nullptr},
    };
    t.versions = {
        {"EOS_Lobby_AddNotifyLobbyMemberStatusReceived", {EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST}},
        {"EOS_Lobby_AddNotifyLobbyMemberUpdateReceived", {EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST}},
        {"EOS_Lobby_AddNotifyLobbyUpdateReceived", {EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST}},
        {"EOS_LobbyDetails_CopyAttributeByIndex", {EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST}},
        {"EOS_LobbyDetails_GetAttributeCount", {EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST}},
        {"EOS_LobbyDetails_GetLobbyOwner", {EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST}},
        {"EOS_LobbyDetails_GetMemberAttributeCount", {EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST}},
        {"EOS_LobbyDetails_GetMemberByIndex", {EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST}},
        {"EOS_LobbyDetails_GetMemberCount", {EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST}},
        {"EOS_LobbyModification_AddMemberAttribute", {EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST}},
        {"EOS_LobbyModification_AddMemberAttribute.Attribute", {EOS_LOBBY_ATTRIBUTEDATA_API_LATEST}},
        {"EOS_LobbyModification_RemoveAttribute", {EOS_LOBBYMODIFICATION_REMOVEATTRIBUTE_API_LATEST}},
        {"EOS_LobbyModification_RemoveMemberAttribute", {EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST}},
        {"EOS_LobbyModification_SetMaxMembers", {EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST}},
        {"EOS_Lobby_KickMember", {EOS_LOBBY_KICKMEMBER_API_LATEST}},
        {"EOS_Lobby_PromoteMember", {EOS_LOBBY_PROMOTEMEMBER_API_LATEST}},
    };
    t.clean = {
        {"onMemberStatus", {"('<hosted>', '<puid:alice>', 0)", "('<hosted>', '<puid:bob>', 0)"}},
        {"onMemberUpdated", {"('<hosted>', '<puid:alice>')"}},
        {"onMembers",
         {"(0, [{name='Local Player' productId='<puid:me>' isOwner=true attributes=[] } "
          "{name='Alice' productId='<puid:alice>' isOwner=false attributes=[] } "
          "{name='Bob' productId='<puid:bob>' isOwner=false attributes=[] } ])"}},
        {"onAttributes",
         {"(0, [{key='connection_key' value='host:1' kind=3 isPublic=true } "
          "{key='mode' value='ctf' kind=3 isPublic=true } ])"}},
        {"onOwner", {"(0, '<puid:me>')"}},
        {"onSetLobby", {"(0)"}},
        {"onSetMember", {"(0)"}},
        {"onSettings", {"(0)"}},
        {"onRemoveLobby", {"(0)"}},
        {"onRemoveMember", {"(0)"}},
        {"onKicked", {"(0)"}},
        {"onPromoted", {"(0)"}},
        {"onDeparted", {"(0)"}},
    };
    t.roots = 3;  // the three notification handlers
    t.without_platform = {
        {"get_lobby_members",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.get_lobby_members(nullptr, b.closure("PiA_v")); }}},
        {"get_lobby_attributes",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.get_lobby_attributes(nullptr, b.closure("PiA_v")); }}},
        {"get_lobby_owner",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.get_lobby_owner(nullptr, b.closure("PiB_v")); }}},
        {"set_lobby_attribute", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             p.set_lobby_attribute(nullptr, nullptr, 3, nullptr, b.closure("Pi_v"));
         }}},
        {"remove_lobby_attribute", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             p.remove_lobby_attribute(nullptr, nullptr, b.closure("Pi_v"));
         }}},
        {"set_member_attribute", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             p.set_member_attribute(nullptr, nullptr, 3, nullptr, b.closure("Pi_v"));
         }}},
        {"remove_member_attribute", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             p.remove_member_attribute(nullptr, nullptr, b.closure("Pi_v"));
         }}},
        {"update_lobby_settings", {[](tarnwick::Primitives &p, sweep::Bare &b) {
             p.update_lobby_settings(nullptr, -1, -1, -1, b.closure("Pi_v"));
         }}},
        {"kick_member",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.kick_member(nullptr, nullptr, b.closure("Pi_v")); }}},
        {"promote_member",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.promote_member(nullptr, nullptr, b.closure("Pi_v")); }}},
        {"notify_lobby_updated",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_lobby_updated(b.closure("PBB_v")); }}},
        {"notify_member_updated",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_member_updated(b.closure("PBB_v")); }}},
        {"notify_member_status",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.notify_member_status(b.closure("PBBi_v")); }}},
    };
    return t;
}());

}  // namespace
