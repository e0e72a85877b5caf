// The copy's lobby commands: create, invite, accept an invitation, join by id, leave, members,
// attributes, kick, promote, search; and "watch", which prints the lobby notifications as they
// come ("invited <invite> <from>", "status <lobby> <account> <status>", "updated <lobby>",
// "member_updated <lobby> <account>"). Accounts are printed and given by name.
#include <string>
#include <vector>

#include "shared_copy.h"

namespace shared_copy {

namespace {

// Fetches the lobby interface from the copy's platform on each call rather than caching it, so
// every request goes to whatever platform copy() holds at that moment.
EOS_HLobby lobbies() { return EOS_Platform_GetLobbyInterface(copy().platform); }

// Turns a product user id back into an account name: the id is rendered to text and compared with
// each simulated world account's product_user_id, and the first match wins. A null id, a failed
// conversion and an id with no matching account all give "?".
std::string name_of(EOS_ProductUserId id)
{
    // One extra byte over the maximum length leaves room for the terminator; size goes in as the
    // buffer capacity.
    char text[EOS_PRODUCTUSERID_MAX_LENGTH + 1] = {};
    int32_t size = sizeof text;
    if (id == nullptr || EOS_ProductUserId_ToString(id, text, &size) != EOS_EResult::EOS_Success)
        return "?";
    for (const auto &a : eos_sim::get_world().accounts)
        if (a.product_user_id == text)
            return a.name;
    return "?";
}

// A command's completion prints "<what> <code>[ <lobby>]".
template <class Info> void EOS_CALL said(const Info *info)
{
    // ClientData is the string literal each request passes, so the command word becomes the
    // printed prefix.
    const char *what = static_cast<const char *>(info->ClientData);
    // The lobby id is appended only when the result carries one. For example, a successful create
    // prints "create <code> <new lobby id>", while a result with a null LobbyId prints just
    // "create <code>".
    say(std::string(what) + " " + code(info->ResultCode) + (info->LobbyId ? std::string(" ") + info->LobbyId : ""));
}

// ---- notifications ------------------------------------------------------------------------

void EOS_CALL on_invited(const EOS_Lobby_LobbyInviteReceivedCallbackInfo *info)
{
    // The account named here is the one in TargetUserId, looked up through name_of, so an id
    // outside the simulated world prints "?".
    say(std::string("invited ") + info->InviteId + " " + name_of(info->TargetUserId));
}

void EOS_CALL on_status(const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo *info)
{
    // The member status enum is printed as its integer value, not as a name.
    say(std::string("status ") + info->LobbyId + " " + name_of(info->TargetUserId) + " " +
        std::to_string(static_cast<int>(info->CurrentStatus)));
}

void EOS_CALL on_updated(const EOS_Lobby_LobbyUpdateReceivedCallbackInfo *info)
{
    say(std::string("updated ") + info->LobbyId);
}

void EOS_CALL on_member_updated(const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo *info)
{
    say(std::string("member_updated ") + info->LobbyId + " " + name_of(info->TargetUserId));
}

// Each call adds one handler for each of the four notifications. The returned ids are compared
// with 0 only to detect failure and are then discarded, so the handlers are never removed, and
// calling watch again adds a second set.
void watch(const std::vector<std::string> &)
{
    EOS_Lobby_AddNotifyLobbyInviteReceivedOptions a{EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST};
    EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions b{EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST};
    EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions c{EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST};
    EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions d{EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST};
    // The && chain stops at the first registration that returns 0. The later ones are then never
    // attempted, while the earlier ones stay registered, and the line reads "watch failed".
    const bool ok = EOS_Lobby_AddNotifyLobbyInviteReceived(lobbies(), &a, nullptr, on_invited) != 0 &&
                    EOS_Lobby_AddNotifyLobbyMemberStatusReceived(lobbies(), &b, nullptr, on_status) != 0 &&
                    EOS_Lobby_AddNotifyLobbyUpdateReceived(lobbies(), &c, nullptr, on_updated) != 0 &&
                    EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(lobbies(), &d, nullptr, on_member_updated) != 0;
    say(ok ? "watch 0" : "watch failed");
}

// ---- requests -----------------------------------------------------------------------------

// "create <max members> [public]": a lobby that may be joined by id, invite-only unless public.
void create(const std::vector<std::string> &args)
{
    EOS_Lobby_CreateLobbyOptions o{};
    o.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
    o.LocalUserId = copy().user;
    // std::stoul throws on a non-numeric word, and the result is narrowed to 32 bits.
    o.MaxLobbyMembers = static_cast<uint32_t>(std::stoul(args[1]));
    // Only the exact word "public" advertises the lobby; any other third word, or none, makes it
    // invite-only.
    o.PermissionLevel = args.size() > 2 && args[2] == "public" ? EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED
                                                               : EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY;
    o.bPresenceEnabled = EOS_TRUE;
    o.bAllowInvites = EOS_TRUE;
    o.bEnableJoinById = EOS_TRUE;
    // ClientData is a non-const pointer, so the literal's const is cast away; said only reads it.
    EOS_Lobby_CreateLobby(lobbies(), &o, const_cast<char *>("create"), said<EOS_Lobby_CreateLobbyCallbackInfo>);
}

void invite(const std::vector<std::string> &args)
{
    EOS_Lobby_SendInviteOptions o{};
    o.ApiVersion = EOS_LOBBY_SENDINVITE_API_LATEST;
    o.LobbyId = args[1].c_str();
    o.LocalUserId = copy().user;
    // The target is given by account name and mapped to its product user id by the simulator.
    o.TargetUserId = eos_sim::product_user_id(args[2]);
    EOS_Lobby_SendInvite(lobbies(), &o, const_cast<char *>("invite"), said<EOS_Lobby_SendInviteCallbackInfo>);
}

// Shared by accept; the details handle passed in is consumed here.
void join_with(EOS_HLobbyDetails details)
{
    EOS_Lobby_JoinLobbyOptions o{};
    o.ApiVersion = EOS_LOBBY_JOINLOBBY_API_LATEST;
    o.LobbyDetailsHandle = details;
    o.LocalUserId = copy().user;
    o.bPresenceEnabled = EOS_TRUE;
    EOS_Lobby_JoinLobby(lobbies(), &o, const_cast<char *>("join"), said<EOS_Lobby_JoinLobbyCallbackInfo>);
    // The handle is released right after the join request is issued, so the caller must not use it
    // afterwards.
    EOS_LobbyDetails_Release(details);
}

// "accept <invite>": joins the lobby of an invitation received, as a game does when its player
// accepts it.
void accept(const std::vector<std::string> &args)
{
    EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions o{EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST,
                                                        args[1].c_str()};
    EOS_HLobbyDetails details = nullptr;
    // The handle is looked up by invite id, so it only exists for an invitation this copy has
    // received.
    const EOS_EResult r = EOS_Lobby_CopyLobbyDetailsHandleByInviteId(lobbies(), &o, &details);
    if (r != EOS_EResult::EOS_Success) {
        // A failed lookup prints with the same "join" prefix the asynchronous completion uses, but
        // without a lobby id.
        say("join " + code(r));
        return;
    }
    join_with(details);
}

void join_by_id(const std::vector<std::string> &args)
{
    EOS_Lobby_JoinLobbyByIdOptions o{};
    o.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
    o.LobbyId = args[1].c_str();
    o.LocalUserId = copy().user;
    o.bPresenceEnabled = EOS_TRUE;
    EOS_Lobby_JoinLobbyById(lobbies(), &o, const_cast<char *>("joinid"), said<EOS_Lobby_JoinLobbyByIdCallbackInfo>);
}

void leave(const std::vector<std::string> &args)
{
    // Aggregate order is version, local user, then lobby id.
    EOS_Lobby_LeaveLobbyOptions o{EOS_LOBBY_LEAVELOBBY_API_LATEST, copy().user, args[1].c_str()};
    EOS_Lobby_LeaveLobby(lobbies(), &o, const_cast<char *>("leave"), said<EOS_Lobby_LeaveLobbyCallbackInfo>);
}

// "kick|promote <lobby> <account>"
void owner_action(const std::vector<std::string> &args)
{
    // Any first word other than "kick" takes the promote branch; only "kick" and "promote" are
    // registered to reach this function.
    if (args[0] == "kick") {
        EOS_Lobby_KickMemberOptions o{EOS_LOBBY_KICKMEMBER_API_LATEST, args[1].c_str(), copy().user,
                                      eos_sim::product_user_id(args[2])};
        EOS_Lobby_KickMember(lobbies(), &o, const_cast<char *>("kick"), said<EOS_Lobby_KickMemberCallbackInfo>);
    } else {
        EOS_Lobby_PromoteMemberOptions o{EOS_LOBBY_PROMOTEMEMBER_API_LATEST, args[1].c_str(), copy().user,
                                         eos_sim::product_user_id(args[2])};
        EOS_Lobby_PromoteMember(lobbies(), &o, const_cast<char *>("promote"),
                                said<EOS_Lobby_PromoteMemberCallbackInfo>);
    }
}

// "setattr <lobby> <key> <value>": the owner sets a string attribute; "mine" instead of a lobby
// attribute's key's place sets the member's own ("setattr <lobby> mine <key> <value>").
void set_attribute(const std::vector<std::string> &args)
{
    // "mine" counts as the member form only with at least five words. For example, "setattr L mine
    // v" (four words) sets the lobby attribute named "mine" to "v".
    const bool member = args[2] == "mine" && args.size() > 4;
    const std::string &key = member ? args[3] : args[2];
    const std::string &value = member ? args[4] : args[3];
    EOS_Lobby_UpdateLobbyModificationOptions mo{EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, copy().user,
                                                args[1].c_str()};
    EOS_HLobbyModification mod = nullptr;
    // A modification handle is opened for the lobby; the attribute is then staged on it before
    // UpdateLobby sends it.
    EOS_EResult r = EOS_Lobby_UpdateLobbyModification(lobbies(), &mo, &mod);
    if (r == EOS_EResult::EOS_Success) {
        // key and value are references into args, which outlive the synchronous Add call that
        // reads these pointers.
        EOS_Lobby_AttributeData data{};
        data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
        data.Key = key.c_str();
        data.Value.AsUtf8 = value.c_str();
        data.ValueType = EOS_EAttributeType::EOS_AT_STRING;
        if (member) {
            EOS_LobbyModification_AddMemberAttributeOptions ao{EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST,
                                                               &data, EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC};
            r = EOS_LobbyModification_AddMemberAttribute(mod, &ao);
        } else {
            EOS_LobbyModification_AddAttributeOptions ao{EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &data,
                                                         EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC};
            r = EOS_LobbyModification_AddAttribute(mod, &ao);
        }
    }
    // A failure either in opening the modification or in staging the attribute ends here with
    // "setattr <code>" and no request sent.
    if (r != EOS_EResult::EOS_Success) {
        EOS_LobbyModification_Release(mod);
        say("setattr " + code(r));
        return;
    }
    EOS_Lobby_UpdateLobbyOptions uo{EOS_LOBBY_UPDATELOBBY_API_LATEST, mod};
    EOS_Lobby_UpdateLobby(lobbies(), &uo, const_cast<char *>("setattr"), said<EOS_Lobby_UpdateLobbyCallbackInfo>);
    // The modification is released once UpdateLobby has been called with it.
    EOS_LobbyModification_Release(mod);
}

// ---- what this copy's replica holds ----------------------------------------------------------

// "members <lobby>": "members <lobby> <code> owner=<account> <member> ..." in join order, then
// "<key>=<value>" for each public attribute of the lobby.
void members(const std::vector<std::string> &args)
{
    // The details come from this copy's own replica of the lobby, so the listing reflects what
    // this copy has received.
    EOS_Lobby_CopyLobbyDetailsHandleOptions o{EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, args[1].c_str(),
                                              copy().user};
    EOS_HLobbyDetails details = nullptr;
    const EOS_EResult r = EOS_Lobby_CopyLobbyDetailsHandle(lobbies(), &o, &details);
    // The result code is always printed. On failure the line stops there, for example "members L
    // <code>".
    std::string line = "members " + args[1] + " " + code(r);
    if (r == EOS_EResult::EOS_Success) {
        EOS_LobbyDetails_GetLobbyOwnerOptions go{EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST};
        line += " owner=" + name_of(EOS_LobbyDetails_GetLobbyOwner(details, &go));
        EOS_LobbyDetails_GetMemberCountOptions co{EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST};
        const uint32_t n = EOS_LobbyDetails_GetMemberCount(details, &co);
        // Members are listed in the order of their index in the details.
        for (uint32_t i = 0; i < n; ++i) {
            EOS_LobbyDetails_GetMemberByIndexOptions mo{EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST, i};
            line += " " + name_of(EOS_LobbyDetails_GetMemberByIndex(details, &mo));
        }
        EOS_LobbyDetails_GetAttributeCountOptions ac{EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST};
        const uint32_t attrs = EOS_LobbyDetails_GetAttributeCount(details, &ac);
        for (uint32_t i = 0; i < attrs; ++i) {
            EOS_LobbyDetails_CopyAttributeByIndexOptions io{EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST, i};
            EOS_Lobby_Attribute *a = nullptr;
            if (EOS_LobbyDetails_CopyAttributeByIndex(details, &io, &a) == EOS_EResult::EOS_Success) {
                // Only string-valued attributes are printed; others are skipped silently.
                if (a->Data->ValueType == EOS_EAttributeType::EOS_AT_STRING)
                    line += std::string(" ") + a->Data->Key + "=" + a->Data->Value.AsUtf8;
                EOS_Lobby_Attribute_Release(a);
            }
        }
        EOS_LobbyDetails_Release(details);
    }
    say(line);
}

void EOS_CALL on_found(const EOS_LobbySearch_FindCallbackInfo *info)
{
    // The search handle travels through ClientData, and this callback owns it: it is released
    // below whatever the result.
    EOS_HLobbySearch search = static_cast<EOS_HLobbySearch>(info->ClientData);
    std::string line = "search " + code(info->ResultCode);
    if (info->ResultCode == EOS_EResult::EOS_Success) {
        EOS_LobbySearch_GetSearchResultCountOptions co{EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST};
        const uint32_t n = EOS_LobbySearch_GetSearchResultCount(search, &co);
        // The count printed is the full result count, even if some results below fail to copy. For
        // example, with 3 results and one failing, the line is "search <code> 3 <id> <id>".
        line += " " + std::to_string(n);
        for (uint32_t i = 0; i < n; ++i) {
            EOS_LobbySearch_CopySearchResultByIndexOptions io{EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST, i};
            EOS_HLobbyDetails details = nullptr;
            // A result whose details cannot be copied is skipped without any mark in the output.
            if (EOS_LobbySearch_CopySearchResultByIndex(search, &io, &details) != EOS_EResult::EOS_Success)
                continue;
            EOS_LobbyDetails_CopyInfoOptions fo{EOS_LOBBYDETAILS_COPYINFO_API_LATEST};
            EOS_LobbyDetails_Info *lobby = nullptr;
            if (EOS_LobbyDetails_CopyInfo(details, &fo, &lobby) == EOS_EResult::EOS_Success) {
                line += std::string(" ") + lobby->LobbyId;
                EOS_LobbyDetails_Info_Release(lobby);
            }
            EOS_LobbyDetails_Release(details);
        }
    }
    EOS_LobbySearch_Release(search);
    say(line);
}

// "search <key> <value>": the public lobbies whose string attribute `key` is `value`.
void search(const std::vector<std::string> &args)
{
    // Asks for at most 50 results.
    EOS_Lobby_CreateLobbySearchOptions o{EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, 50};
    EOS_HLobbySearch s = nullptr;
    EOS_EResult r = EOS_Lobby_CreateLobbySearch(lobbies(), &o, &s);
    if (r == EOS_EResult::EOS_Success) {
        EOS_Lobby_AttributeData data{};
        data.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
        data.Key = args[1].c_str();
        data.Value.AsUtf8 = args[2].c_str();
        data.ValueType = EOS_EAttributeType::EOS_AT_STRING;
        EOS_LobbySearch_SetParameterOptions po{EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, &data,
                                               EOS_EComparisonOp::EOS_CO_EQUAL};
        r = EOS_LobbySearch_SetParameter(s, &po);
    }
    // A failure creating the search or setting its parameter prints "search <code>" and never
    // reaches Find.
    if (r != EOS_EResult::EOS_Success) {
        EOS_LobbySearch_Release(s);
        say("search " + code(r));
        return;
    }
    EOS_LobbySearch_FindOptions fo{EOS_LOBBYSEARCH_FIND_API_LATEST, copy().user};
    // The handle is passed as its own ClientData so on_found can read the results from it and then
    // release it.
    EOS_LobbySearch_Find(s, &fo, s, on_found);
}

// Registration runs during static initialization of this file. The number given to each command
// matches the highest argument index its handler always reads, for example 2 for invite (args[1],
// args[2]) and 3 for setattr. The && chain stops at the first add_command that returns false,
// leaving the later commands unregistered.
const bool g_lobby_commands =
    add_command("watch", 0, watch) && add_command("create", 1, create) && add_command("invite", 2, invite) &&
    add_command("accept", 1, accept) && add_command("joinid", 1, join_by_id) && add_command("leave", 1, leave) &&
    add_command("kick", 2, owner_action) && add_command("promote", 2, owner_action) &&
    add_command("setattr", 3, set_attribute) && add_command("members", 1, members) && add_command("search", 2, search);

}  // namespace

}  // namespace shared_copy
