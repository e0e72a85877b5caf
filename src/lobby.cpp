// Lobby lifecycle: create an invite-only lobby that publishes the game's
// connection key, leave it, destroy it.
#include "state.h"

#include <cstdlib>
#include <cstring>

// The lobby interface, which the invitations use too.
EOS_HLobby g_lobby = nullptr;

// Runs through the lobby hooks once g_platform exists; every primitive here relies on g_lobby
// being set by then.
static void fetch_lobby_interface() { g_lobby = EOS_Platform_GetLobbyInterface(g_platform); }
static void forget_lobby_interface() { g_lobby = nullptr; }

// Pairs fetching the interface with forgetting it, so g_lobby is null again once the platform is
// gone.
static subsystem_hooks g_lobby_hooks = {
    "lobby", 20, fetch_lobby_interface, nullptr, nullptr, forget_lobby_interface, nullptr, nullptr, nullptr, nullptr};
static const bool g_lobby_registered = register_subsystem(&g_lobby_hooks);

// Carries a creation request from hleos_create_lobby to its completion.
struct CreateLobbyRequest {
    request_head head;
    // Up to 255 bytes of key plus a terminator, kept until creation completes so it can be
    // published then.
    char connection_key[256];
};

// Carries a leave or destroy request to its completion.
struct LobbyResultRequest {
    // Only the head is needed: leave and destroy deliver nothing but a result code.
    request_head head;
};

static void EOS_CALL on_lobby_created(const EOS_Lobby_CreateLobbyCallbackInfo *info);
static void EOS_CALL on_lobby_left(const EOS_Lobby_LeaveLobbyCallbackInfo *info);
static void EOS_CALL on_lobby_destroyed(const EOS_Lobby_DestroyLobbyCallbackInfo *info);

// Creates an invite-only lobby for up to 10 members with presence. The key is copied into the
// request, and once creation succeeds on_lobby_created writes it to the lobby as a public
// connection_key attribute. onCreated receives the lobby id.
HL_PRIM void HL_NAME(create_lobby)(vbyte *connectionKey, vclosure *onCreated)
{
    if (!platform_ready("create_lobby"))
        return;
    EOS_HLobby lobby = g_lobby;
    EOS_Lobby_CreateLobbyOptions options = {};
    options.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.MaxLobbyMembers = 10;
    options.PermissionLevel = EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY;
    options.bPresenceEnabled = EOS_TRUE;
    // An invite-only lobby that refused invitations could never be joined.
    options.bAllowInvites = EOS_TRUE;

    CreateLobbyRequest *request =
        static_cast<CreateLobbyRequest *>(request_new(sizeof(CreateLobbyRequest), onCreated, nullptr, nullptr));
    if (!request) {
        egs_log("[EGS] Failed to create lobby : %d\n", result_code(EOS_EResult::EOS_UnexpectedError));
        return;
    }
    if (!connectionKey)
        egs_log("[EGS] No connection key given, the lobby publishes an empty one\n");
    else
        std::strncpy(request->connection_key, reinterpret_cast<const char *>(connectionKey), 255);
    request->connection_key[255] = 0;
    EOS_Lobby_CreateLobby(lobby, &options, request, on_lobby_created);
}
TARNWICK_PRIM(_VOID, create_lobby, _BYTES _FUN(_VOID, _BYTES));

// Writes the connection_key attribute through a lobby modification; the
// update's outcome is not awaited.
static void publish_connection_key(const char *lobby_id, const char *connection_key)
{
    EOS_HLobby lobby = g_lobby;
    EOS_Lobby_UpdateLobbyModificationOptions modification_options = {};
    modification_options.ApiVersion = EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST;
    modification_options.LocalUserId = g_product_user_id;
    modification_options.LobbyId = lobby_id;
    EOS_HLobbyModification modification = nullptr;
    // Later steps need the modification handle; without one nothing is published.
    EOS_EResult result = EOS_Lobby_UpdateLobbyModification(lobby, &modification_options, &modification);
    if (result != EOS_EResult::EOS_Success || !modification) {
        egs_log("[EGS] Failed to update lobby modification: %d\n", result_code(result));
        return;
    }

    EOS_Lobby_AttributeData attribute = {};
    attribute.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
    attribute.Key = "connection_key";
    attribute.Value.AsUtf8 = connection_key;
    attribute.ValueType = EOS_ELobbyAttributeType::EOS_AT_STRING;
    EOS_LobbyModification_AddAttributeOptions attribute_options = {};
    attribute_options.ApiVersion = EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST;
    attribute_options.Attribute = &attribute;
    attribute_options.Visibility = EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC;
    // A failed attribute add is logged, but the update is still sent and the handle still
    // released.
    result = EOS_LobbyModification_AddAttribute(modification, &attribute_options);
    if (result != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to add attribute to the lobby: %d\n", result_code(result));

    EOS_Lobby_UpdateLobbyOptions update_options = {};
    update_options.ApiVersion = EOS_LOBBY_UPDATELOBBY_API_LATEST;
    update_options.LobbyModificationHandle = modification;
    EOS_Lobby_UpdateLobby(lobby, &update_options, nullptr, on_complete_ignore<EOS_Lobby_UpdateLobbyCallbackInfo>);
    // Released on every path once the handle exists, right after the update call has been made.
    EOS_LobbyModification_Release(modification);
}

// The key is published only on success. The closure is still handed info->LobbyId after a failed
// creation, so the game hears of every final result.
static void EOS_CALL on_lobby_created(const EOS_Lobby_CreateLobbyCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    CreateLobbyRequest *request = static_cast<CreateLobbyRequest *>(info->ClientData);
    if (info->ResultCode != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to create lobby : %d\n", result_code(info->ResultCode));
    else
        publish_connection_key(info->LobbyId, request ? request->connection_key : "");
    // Without a request there is no closure to call and nothing to finish.
    if (!request)
        return;
    deliver_bytes(request_take_closure(head_of(request)), to_vm_bytes(info->LobbyId));
    request_finish(head_of(request));
}

// Leaves the lobby. onLeft receives the integer result code from on_lobby_left, whether the leave
// succeeded or failed.
HL_PRIM void HL_NAME(leave_lobby)(vbyte *lobbyId, vclosure *onLeft)
{
    if (!platform_ready("leave_lobby"))
        return;
    EOS_Lobby_LeaveLobbyOptions options = {};
    options.ApiVersion = EOS_LOBBY_LEAVELOBBY_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.LobbyId = reinterpret_cast<const char *>(lobbyId);
    void *request = nullptr;
    // If no request can be made, the leave is not sent at all.
    if (!request_for(sizeof(LobbyResultRequest), onLeft, "leave_lobby", &request))
        return;
    EOS_Lobby_LeaveLobby(g_lobby, &options, request, on_lobby_left);
}
TARNWICK_PRIM(_VOID, leave_lobby, _BYTES _FUN(_VOID, _I32));

// Destroys the lobby, with the same flow as leave_lobby: onDestroyed receives the result code.
HL_PRIM void HL_NAME(destroy_lobby)(vbyte *lobbyId, vclosure *onDestroyed)
{
    if (!platform_ready("destroy_lobby"))
        return;
    EOS_Lobby_DestroyLobbyOptions options = {};
    options.ApiVersion = EOS_LOBBY_DESTROYLOBBY_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.LobbyId = reinterpret_cast<const char *>(lobbyId);
    void *request = nullptr;
    if (!request_for(sizeof(LobbyResultRequest), onDestroyed, "destroy_lobby", &request))
        return;
    EOS_Lobby_DestroyLobby(g_lobby, &options, request, on_lobby_destroyed);
}
TARNWICK_PRIM(_VOID, destroy_lobby, _BYTES _FUN(_VOID, _I32));

// Delivers a leave or destroy result to the closure and finishes the request.
static void deliver_result(void *client_data, EOS_EResult result)
{
    LobbyResultRequest *request = static_cast<LobbyResultRequest *>(client_data);
    // The closure is taken before finishing, so it gets the result before the request is freed.
    deliver_i32(request_take_closure(head_of(request)), result_code(result));
    request_finish(head_of(request));
}

static void EOS_CALL on_lobby_left(const EOS_Lobby_LeaveLobbyCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    // The failure is logged, and the result code is still delivered below.
    if (info->ResultCode != EOS_EResult::EOS_Success)
        egs_log("[EGS] Can't leave lobby %s : %d\n", info->LobbyId ? info->LobbyId : "", result_code(info->ResultCode));
    deliver_result(info->ClientData, info->ResultCode);
}

static void EOS_CALL on_lobby_destroyed(const EOS_Lobby_DestroyLobbyCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    if (info->ResultCode != EOS_EResult::EOS_Success)
        egs_log("[EGS] Can't destroy lobby : %d\n", result_code(info->ResultCode));
    deliver_result(info->ClientData, info->ResultCode);
}
