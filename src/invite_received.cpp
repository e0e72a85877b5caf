// The invite-received chain: each invitation reaches the game with its id and
// the display name of the Epic account behind the sender's product user id.
#include "state.h"

#include <cstdlib>
#include <cstring>

// One subscription's closure: the SDK's ClientData for it. Chains started
// under it hold it, so it outlives a replacement until the last of them has
// ended; once replaced it has no closure, and what reaches it is dropped.
struct InviteSubscription {
    closure_cell *cell;
    int chains;
    bool replaced;
    bool release_pending;  // handed to release_after_tick
};

// One received invitation on its way to the game: a request without a closure
// of its own (the subscription's is called).
struct InviteNotice {
    request_head head;
    char invite_id[65];
    char lobby_id[65];
    EOS_ProductUserId sender_id;
    InviteSubscription *subscription;
};

// The live invite-received subscription and the record its notifications carry.
static EOS_NotificationId g_invite_received_id = EOS_INVALID_NOTIFICATIONID;
static InviteSubscription *g_invite_subscription = nullptr;

static void EOS_CALL on_lobby_invite_received(const EOS_Lobby_LobbyInviteReceivedCallbackInfo *info);
static void EOS_CALL on_invite_sender_mappings(const EOS_Connect_QueryProductUserIdMappingsCallbackInfo *info);
static void EOS_CALL on_invite_sender_info(const EOS_UserInfo_QueryUserInfoCallbackInfo *info);

static void subscription_release(void *block)
{
    InviteSubscription *subscription = static_cast<InviteSubscription *>(block);
    subscription->release_pending = false;
    // A notification the SDK still delivered after the replacement started a
    // chain: its end releases the subscription.
    if (subscription->chains > 0)
        return;
    closure_cell_free(subscription->cell);
    std::free(subscription);
}

// A replaced subscription goes once no chain holds it and the SDK can no
// longer deliver to it (after the current tick).
static void subscription_release_if_done(InviteSubscription *subscription)
{
    if (subscription && subscription->replaced && subscription->chains == 0 && !subscription->release_pending) {
        subscription->release_pending = true;
        release_after_tick(subscription_release, subscription);
    }
}

// From its replacement on, a subscription's closure is never called: it is let
// go at once, and the record goes once no chain holds it and the tick is over.
static void retire_subscription(InviteSubscription *subscription)
{
    if (!subscription)
        return;
    subscription->replaced = true;
    closure_cell_free(subscription->cell);
    subscription->cell = nullptr;
    subscription_release_if_done(subscription);
}

// Frees a chain's record and lets go of the subscription it holds.
static void invite_notice_release(request_head *request)
{
    InviteNotice *notice = reinterpret_cast<InviteNotice *>(request);
    InviteSubscription *subscription = notice->subscription;
    std::free(notice);
    if (subscription) {
        subscription->chains -= 1;
        subscription_release_if_done(subscription);
    }
}

// Ends a chain.
static void invite_notice_end(InviteNotice *notice) { request_finish(&notice->head); }

TARNWICK_PRIM_DECLARE(notify_invite_received);
static kept_handler g_kept_invite_received = {"notify_invite_received", HL_NAME(notify_invite_received), false, nullptr,
                                              nullptr};

HL_PRIM void HL_NAME(notify_invite_received)(vclosure *onInvite)
{
    if (keep_handler_until_init(&g_kept_invite_received, onInvite))
        return;
    EOS_HLobby lobby = g_lobby;
    InviteSubscription *subscription = nullptr;
    if (onInvite) {
        subscription = static_cast<InviteSubscription *>(std::calloc(1, sizeof(InviteSubscription)));
        if (!subscription) {
            egs_log("[EGS] Failed to subscribe to invitations : %d\n", result_code(EOS_EResult::EOS_UnexpectedError));
            return;
        }
        subscription->cell = closure_cell_new(onInvite);
    }
    if (g_invite_received_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Lobby_RemoveNotifyLobbyInviteReceived(lobby, g_invite_received_id);
    retire_subscription(g_invite_subscription);
    g_invite_subscription = subscription;
    EOS_Lobby_AddNotifyLobbyInviteReceivedOptions options = {};
    options.ApiVersion = EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST;
    g_invite_received_id =
        EOS_Lobby_AddNotifyLobbyInviteReceived(lobby, &options, subscription, on_lobby_invite_received);
    if (g_invite_received_id == EOS_INVALID_NOTIFICATIONID) {
        // No subscription will ever call the closure: it is not kept alive.
        egs_log("[EGS] Failed to subscribe to invitations : %d\n", result_code(EOS_EResult::EOS_UnexpectedError));
        retire_subscription(subscription);
        g_invite_subscription = nullptr;
    }
}
TARNWICK_PRIM(_VOID, notify_invite_received, _FUN(_VOID, _BYTES _BYTES));

// With the platform still alive, right before it is released.
static void release_invite_received_subscription()
{
    if (g_invite_received_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Lobby_RemoveNotifyLobbyInviteReceived(g_lobby, g_invite_received_id);
    g_invite_received_id = EOS_INVALID_NOTIFICATIONID;
    // Chains still in flight are abandoned with the platform.
    retire_subscription(g_invite_subscription);
    g_invite_subscription = nullptr;
}

// Copies an id into a 65-byte field; false when it does not fit.
static bool copy_id(char out[65], const char *id)
{
    if (!id || std::strlen(id) > 64)
        return false;
    copy_text(out, 65, id);
    return true;
}

static void EOS_CALL on_lobby_invite_received(const EOS_Lobby_LobbyInviteReceivedCallbackInfo *info)
{
    // The SDK may still deliver, within the tick of a replacement, what it
    // queued for the removed subscription: nobody is to hear of it.
    InviteSubscription *subscription = static_cast<InviteSubscription *>(info->ClientData);
    if (subscription && subscription->replaced)
        return;
    EOS_HConnect connect = g_connect;
    EOS_HLobbyDetails details = nullptr;
    EOS_LobbyDetails_Info *lobby_info = nullptr;
    if (!copy_invite_lobby(info->InviteId, "", &details, &lobby_info))
        return;

    InviteNotice *notice =
        static_cast<InviteNotice *>(request_new(sizeof(InviteNotice), nullptr, invite_notice_release, nullptr));
    if (!notice || !copy_id(notice->invite_id, info->InviteId) || !copy_id(notice->lobby_id, lobby_info->LobbyId)) {
        // An id the record cannot hold whole would reach the game cut, and a
        // cut invitation id can be neither accepted nor rejected.
        egs_log("[EGS] Invitation ignored, its ids do not fit : %s\n", info->InviteId ? info->InviteId : "");
        if (notice)
            invite_notice_end(notice);
        EOS_LobbyDetails_Info_Release(lobby_info);
        EOS_LobbyDetails_Release(details);
        return;
    }
    notice->sender_id = info->TargetUserId;
    notice->subscription = subscription;
    if (notice->subscription)
        notice->subscription->chains += 1;
    EOS_LobbyDetails_Info_Release(lobby_info);

    EOS_ProductUserId senders[1] = {notice->sender_id};
    EOS_Connect_QueryProductUserIdMappingsOptions mappings_options = {};
    mappings_options.ApiVersion = EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST;
    mappings_options.LocalUserId = g_product_user_id;
    mappings_options.AccountIdType_DEPRECATED = EOS_EExternalAccountType::EOS_EAT_EPIC;
    mappings_options.ProductUserIds = senders;
    mappings_options.ProductUserIdCount = 1;
    EOS_Connect_QueryProductUserIdMappings(connect, &mappings_options, notice, on_invite_sender_mappings);
    EOS_LobbyDetails_Release(details);
}

static void EOS_CALL on_invite_sender_mappings(const EOS_Connect_QueryProductUserIdMappingsCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    InviteNotice *notice = static_cast<InviteNotice *>(info->ClientData);
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to receive id mappings : %d\n", result_code(info->ResultCode));
        invite_notice_end(notice);
        return;
    }
    EOS_Connect_GetProductUserIdMappingOptions mapping_options = {};
    mapping_options.ApiVersion = EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST;
    mapping_options.LocalUserId = g_product_user_id;
    mapping_options.AccountIdType = EOS_EExternalAccountType::EOS_EAT_EPIC;
    mapping_options.TargetProductUserId = notice->sender_id;
    // The buffer the SDK documents: any external account id and its terminator.
    char epic_id[EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1] = {0};
    int32_t length = static_cast<int32_t>(sizeof epic_id);
    EOS_EResult result = EOS_Connect_GetProductUserIdMapping(g_connect, &mapping_options, epic_id, &length);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to get product id mapping : %d\n", result_code(result));
        invite_notice_end(notice);
        return;
    }
    epic_id[sizeof epic_id - 1] = 0;

    EOS_UserInfo_QueryUserInfoOptions query_options = {};
    query_options.ApiVersion = EOS_USERINFO_QUERYUSERINFO_API_LATEST;
    query_options.LocalUserId = g_epic_account_id;
    query_options.TargetUserId = EOS_EpicAccountId_FromString(epic_id);
    EOS_UserInfo_QueryUserInfo(g_user_info, &query_options, notice, on_invite_sender_info);
}

static void EOS_CALL on_invite_sender_info(const EOS_UserInfo_QueryUserInfoCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    InviteNotice *notice = static_cast<InviteNotice *>(info->ClientData);
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to query the hoster's user info : %d\n", result_code(info->ResultCode));
        invite_notice_end(notice);
        return;
    }
    // A sender without a display name is still an invitation: the game gets
    // an empty name rather than nothing.
    char sender[DISPLAY_NAME_SIZE];
    EOS_EResult result = copy_user_display_name(info->TargetUserId, sender, nullptr);
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to retreive name : %d\n", result_code(result));
        invite_notice_end(notice);
        return;
    }
    vbyte *invite_id = to_vm_bytes(notice->invite_id);
    vbyte *name = to_vm_bytes(sender);
    // A chain whose subscription was replaced meanwhile tells nobody.
    InviteSubscription *subscription = notice->subscription;
    deliver_bytes2(subscription ? cell_closure(subscription->cell) : nullptr, invite_id, name);
    invite_notice_end(notice);
}

static subsystem_hooks g_invite_received_hooks = {
    "invite_received", 110,     nullptr, nullptr, release_invite_received_subscription,
    nullptr,           nullptr, nullptr, nullptr, nullptr};
static const bool g_invite_received_registered = register_subsystem(&g_invite_received_hooks);
