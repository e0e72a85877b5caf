// Invitations and joining: send, reject and accept invitations, and hand
// every lobby reached (lobby id, connection key) to the game.
#include "state.h"

// Carries an accepted invitation's join to its completion.
struct JoinLobbyRequest {
    request_head head;
};

static void EOS_CALL on_invite_sent(const EOS_Lobby_SendInviteCallbackInfo *info);
static void EOS_CALL on_invite_rejected(const EOS_Lobby_RejectInviteCallbackInfo *info);
static void EOS_CALL on_lobby_joined(const EOS_Lobby_JoinLobbyCallbackInfo *info);
static void EOS_CALL on_lobby_invite_accepted(const EOS_Lobby_LobbyInviteAcceptedCallbackInfo *info);
static void EOS_CALL on_join_lobby_accepted(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *info);

// The live subscriptions to invitations accepted in the overlay and to join
// requests, and the cell of the first one (null without a closure).
static EOS_NotificationId g_invite_accepted_id = EOS_INVALID_NOTIFICATIONID;
static EOS_NotificationId g_join_accepted_id = EOS_INVALID_NOTIFICATIONID;
static closure_cell *g_invite_accepted_cell = nullptr;

// Asks the SDK to invite the target product user to the lobby. Both arguments are read as C
// strings, and the target is first parsed into a product user id. No closure is involved: the only
// outcome is the log in on_invite_sent.
HL_PRIM void HL_NAME(send_invite)(vbyte *targetUserId, vbyte *lobbyId)
{
    if (!platform_ready("send_invite"))
        return;
    EOS_Lobby_SendInviteOptions options = {};
    options.ApiVersion = EOS_LOBBY_SENDINVITE_API_LATEST;
    options.LobbyId = reinterpret_cast<const char *>(lobbyId);
    options.LocalUserId = g_product_user_id;
    options.TargetUserId = EOS_ProductUserId_FromString(reinterpret_cast<const char *>(targetUserId));
    // ClientData is null because there is no request to carry to the completion.
    EOS_Lobby_SendInvite(g_lobby, &options, nullptr, on_invite_sent);
}
TARNWICK_PRIM(_VOID, send_invite, _BYTES _BYTES);

static void EOS_CALL on_invite_sent(const EOS_Lobby_SendInviteCallbackInfo *info)
{
    // A result that request_completes does not accept as final is ignored here. Of a final result,
    // only a failure is logged.
    if (request_completes(info->ResultCode) && info->ResultCode != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to send invite : %d\n", result_code(info->ResultCode));
}

// Shared by the reject_invite primitive and by on_lobby_invite_accepted, which rejects the
// invitation it has just used. Its outcome is only logged, in on_invite_rejected.
static void reject_invite(const char *invite_id)
{
    EOS_Lobby_RejectInviteOptions options = {};
    options.ApiVersion = EOS_LOBBY_REJECTINVITE_API_LATEST;
    options.InviteId = invite_id;
    options.LocalUserId = g_product_user_id;
    EOS_Lobby_RejectInvite(g_lobby, &options, nullptr, on_invite_rejected);
}

HL_PRIM void HL_NAME(reject_invite)(vbyte *inviteId)
{
    if (!platform_ready("reject_invite"))
        return;
    reject_invite(reinterpret_cast<const char *>(inviteId));
}
TARNWICK_PRIM(_VOID, reject_invite, _BYTES);

static void EOS_CALL on_invite_rejected(const EOS_Lobby_RejectInviteCallbackInfo *info)
{
    if (request_completes(info->ResultCode) && info->ResultCode != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to reject invite %s : %d\n", info->InviteId ? info->InviteId : "",
                result_code(info->ResultCode));
}

// Copies the invited lobby's details, then joins that lobby with presence enabled. onJoined rides
// in a JoinLobbyRequest to on_lobby_joined, which hands it (lobby id, connection key). If copying
// the details fails, no request is made and onJoined is never called.
HL_PRIM void HL_NAME(accept_invite)(vbyte *inviteId, vclosure *onJoined)
{
    if (!platform_ready("accept_invite"))
        return;
    EOS_HLobbyDetails details = nullptr;
    EOS_EResult result = copy_details_by_invite(reinterpret_cast<const char *>(inviteId), &details);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to receive lobby details : %d\n", result_code(result));
        return;
    }
    void *request = nullptr;
    if (!request_for(sizeof(JoinLobbyRequest), onJoined, "accept_invite", &request)) {
        // No join will take the handle, so it is released here rather than leaked.
        EOS_LobbyDetails_Release(details);
        return;
    }
    EOS_Lobby_JoinLobbyOptions options = {};
    options.ApiVersion = EOS_LOBBY_JOINLOBBY_API_LATEST;
    options.LobbyDetailsHandle = details;
    options.LocalUserId = g_product_user_id;
    options.bPresenceEnabled = EOS_TRUE;
    EOS_Lobby_JoinLobby(g_lobby, &options, request, on_lobby_joined);
    // The join has taken what it needs from the handle.
    EOS_LobbyDetails_Release(details);
}
// The closure receives two byte strings: the lobby id, then the connection key.
TARNWICK_PRIM(_VOID, accept_invite, _BYTES _FUN(_VOID, _BYTES _BYTES));

// Reads the lobby's connection_key and hands (lobby id, key) to the closure.
static void deliver_lobby_joined(vclosure *closure, const char *lobby_id, EOS_HLobbyDetails details)
{
    EOS_LobbyDetails_CopyAttributeByKeyOptions options = {};
    options.ApiVersion = EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST;
    options.AttrKey = "connection_key";
    EOS_Lobby_Attribute *attribute = nullptr;
    // Copying the attribute gives this function its own copy, which it must release on every path
    // after success.
    EOS_EResult result = EOS_LobbyDetails_CopyAttributeByKey(details, &options, &attribute);
    // On any failure the closure is simply not called; the caller still finishes its own request.
    if (result != EOS_EResult::EOS_Success || !attribute) {
        egs_log("[EGS] Failed to receive lobby attribute : %d\n", result_code(result));
        return;
    }
    const EOS_Lobby_AttributeData *data = attribute->Data;
    if (!data || data->ValueType != EOS_ELobbyAttributeType::EOS_AT_STRING) {
        egs_log("[EGS] Lobby attribute connection_key is not a string : %d\n",
                data ? static_cast<int>(data->ValueType) : -1);
        EOS_Lobby_Attribute_Release(attribute);
        return;
    }
    // Both strings become VM bytes before the release below, because AsUtf8 points into the copied
    // attribute's memory.
    vbyte *key = to_vm_bytes(data->Value.AsUtf8);
    vbyte *id = to_vm_bytes(lobby_id);
    EOS_Lobby_Attribute_Release(attribute);
    deliver_bytes2(closure, id, key);
}

// A failed join is logged but not returned on: the details copy is still tried for info->LobbyId.
// Whatever happens next, the request is finished exactly once on each path.
static void EOS_CALL on_lobby_joined(const EOS_Lobby_JoinLobbyCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    JoinLobbyRequest *request = static_cast<JoinLobbyRequest *>(info->ClientData);
    egs_log("[EGS] on lobby joined : %s\n", info->LobbyId ? info->LobbyId : "");
    if (info->ResultCode != EOS_EResult::EOS_Success)
        egs_log("[EGS] Failed to join lobby : %d\n", result_code(info->ResultCode));

    EOS_Lobby_CopyLobbyDetailsHandleOptions options = {};
    options.ApiVersion = EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST;
    options.LobbyId = info->LobbyId;
    options.LocalUserId = g_product_user_id;
    EOS_HLobbyDetails details = nullptr;
    EOS_EResult result = EOS_Lobby_CopyLobbyDetailsHandle(g_lobby, &options, &details);
    if (result != EOS_EResult::EOS_Success || !details) {
        egs_log("[EGS] Can't receive lobby details : %d\n", result_code(result));
        // The closure is not taken, so onJoined is never called for this join.
        request_finish(head_of(request));
        return;
    }
    egs_log("[EGS] call lobby joined callback\n");
    deliver_lobby_joined(request_take_closure(head_of(request)), info->LobbyId, details);
    // deliver_lobby_joined only reads the details, so the handle stays this function's to release
    // after delivery.
    EOS_LobbyDetails_Release(details);
    request_finish(head_of(request));
}

TARNWICK_PRIM_DECLARE(notify_invite_accepted);
// Lets notify_invite_accepted be called before init. keep_handler_until_init stores the closure in
// this record, and subscribe_kept_handlers later calls this same primitive with it.
static kept_handler g_kept_invite_accepted = {"notify_invite_accepted", HL_NAME(notify_invite_accepted), false, nullptr,
                                              nullptr};

HL_PRIM void HL_NAME(notify_invite_accepted)(vclosure *onAccepted)
{
    // True both while there is no platform yet (the closure is kept) and after the platform was
    // released; in either case nothing is subscribed now.
    if (keep_handler_until_init(&g_kept_invite_accepted, onAccepted))
        return;
    EOS_HLobby lobby = g_lobby;
    closure_cell *cell = closure_cell_new(onAccepted);
    // Both old subscriptions go before either new one is added, so that no
    // overlay event reaches an old handler and a new one alike.
    if (g_invite_accepted_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Lobby_RemoveNotifyLobbyInviteAccepted(lobby, g_invite_accepted_id);
    if (g_join_accepted_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Lobby_RemoveNotifyJoinLobbyAccepted(lobby, g_join_accepted_id);
    // The old closure is never called again, but the SDK may still deliver
    // what it queued for the old subscription during this tick: its cell (the
    // SDK's ClientData) lives until the tick is over, without the closure.
    if (g_invite_accepted_cell)
        g_invite_accepted_cell->closure = nullptr;
    release_after_tick(closure_cell_release, g_invite_accepted_cell);
    // From here on, on_lobby_invite_accepted only acts on events whose ClientData is this new
    // cell.
    g_invite_accepted_cell = cell;
    EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions accepted_options = {};
    accepted_options.ApiVersion = EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST;
    g_invite_accepted_id =
        EOS_Lobby_AddNotifyLobbyInviteAccepted(lobby, &accepted_options, cell, on_lobby_invite_accepted);
    if (g_invite_accepted_id == EOS_INVALID_NOTIFICATIONID) {
        // No subscription will ever call the closure: it is not kept alive.
        egs_log("[EGS] Failed to subscribe to accepted invitations : %d\n",
                result_code(EOS_EResult::EOS_UnexpectedError));
        // Freed at once, unlike the old cell, because no SDK subscription carries it as
        // ClientData.
        closure_cell_free(g_invite_accepted_cell);
        g_invite_accepted_cell = nullptr;
    }

    EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions join_options = {};
    join_options.ApiVersion = EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST;
    // Re-added on every call, with no ClientData; its handler only logs, so it needs no closure.
    g_join_accepted_id = EOS_Lobby_AddNotifyJoinLobbyAccepted(lobby, &join_options, nullptr, on_join_lobby_accepted);
    if (g_join_accepted_id == EOS_INVALID_NOTIFICATIONID)
        egs_log("[EGS] Failed to subscribe to join requests : %d\n", result_code(EOS_EResult::EOS_UnexpectedError));
}
TARNWICK_PRIM(_VOID, notify_invite_accepted, _FUN(_VOID, _BYTES _BYTES));

// With the platform still alive, right before it is released.
static void release_invite_accepted_subscription()
{
    // The ids are reset afterwards so that a later notify call does not try to remove them a
    // second time.
    EOS_HLobby lobby = g_lobby;
    if (g_invite_accepted_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Lobby_RemoveNotifyLobbyInviteAccepted(lobby, g_invite_accepted_id);
    if (g_join_accepted_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Lobby_RemoveNotifyJoinLobbyAccepted(lobby, g_join_accepted_id);
    g_invite_accepted_id = EOS_INVALID_NOTIFICATIONID;
    g_join_accepted_id = EOS_INVALID_NOTIFICATIONID;
    closure_cell_free(g_invite_accepted_cell);
    g_invite_accepted_cell = nullptr;
}

// Does not join through the SDK. It rejects the invitation, then hands (lobby id, connection key)
// to the game, which connects by itself.
static void EOS_CALL on_lobby_invite_accepted(const EOS_Lobby_LobbyInviteAcceptedCallbackInfo *info)
{
    // An acceptance queued for a replaced subscription is dropped whole: the
    // game asked to hear of acceptances through another closure, or none.
    closure_cell *cell = static_cast<closure_cell *>(info->ClientData);
    if (cell != g_invite_accepted_cell)
        return;
    EOS_HLobbyDetails details = nullptr;
    EOS_LobbyDetails_Info *lobby_info = nullptr;
    // If the invited lobby cannot be copied, nothing is rejected and nothing is delivered.
    if (!copy_invite_lobby(info->InviteId, "(invite accepted)", &details, &lobby_info))
        return;
    egs_log("[EGS] Accept to join the lobby %s\n", lobby_info->LobbyId ? lobby_info->LobbyId : "");
    reject_invite(info->InviteId);
    deliver_lobby_joined(cell_closure(cell), lobby_info->LobbyId, details);
    EOS_LobbyDetails_Info_Release(lobby_info);
    EOS_LobbyDetails_Release(details);
}

// Has no work to do beyond logging.
static void EOS_CALL on_join_lobby_accepted(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *)
{
    egs_log("[EGS] On join lobby accepted\n");
}

// Fills only the pre-release hook, so both lobby subscriptions and the cell go while the lobby
// interface can still remove them.
static subsystem_hooks g_invitations_hooks = {
    "invitations", 120,     nullptr, nullptr, release_invite_accepted_subscription,
    nullptr,       nullptr, nullptr, nullptr, nullptr};
// The constant exists only so that registration runs during static initialization.
static const bool g_invitations_registered = register_subsystem(&g_invitations_hooks);
