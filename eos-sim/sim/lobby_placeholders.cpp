// Placeholders for the lobby, presence and UI calls the simulator does not model yet: each one is
// recorded and answers EOS_NotConfigured (null, 0 or no completion where it returns nothing else).
#include "sim_internal.h"

using namespace eos_sim::sim;

// Only the options go unread; the handle and client data go into the Op so the call is recorded
// with them.
EOS_DECLARE_FUNC(void)
EOS_Lobby_QueryInvites(EOS_HLobby Handle, const EOS_Lobby_QueryInvitesOptions *Options, void *ClientData,
                       const EOS_Lobby_OnQueryInvitesCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Lobby_QueryInvites", Handle, "Lobby", ClientData);
    // The lambda ignores both arguments and yields EOS_NotConfigured, the same result passed
    // beside it, so the invites query never completes with any other result.
    start_async<EOS_Lobby_QueryInvitesCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                    [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

// Answers 0 without passing through op.ret, so a caller that loops over GetInviteIdByIndex up to
// this count makes no further calls.
EOS_DECLARE_FUNC(uint32_t) EOS_Lobby_GetInviteCount(EOS_HLobby Handle, const EOS_Lobby_GetInviteCountOptions *Options)
{
    (void)Options;
    Op op("EOS_Lobby_GetInviteCount", Handle, "Lobby");
    return 0;
}

// OutBuffer and InOutBufferLength are never written: the caller's buffer and its length stay as
// they were.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_GetInviteIdByIndex(EOS_HLobby Handle, const EOS_Lobby_GetInviteIdByIndexOptions *Options, char *OutBuffer,
                             int32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_GetInviteIdByIndex", Handle, "Lobby");
    // The Op is built before the result is returned, so the call is recorded even though nothing
    // is looked up.
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// As with the invite id, the room name buffer and its length are left untouched.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_GetRTCRoomName(EOS_HLobby Handle, const EOS_Lobby_GetRTCRoomNameOptions *Options, char *OutBuffer,
                         uint32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_GetRTCRoomName", Handle, "Lobby");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// bOutIsConnected is not written, so the caller must check the result before reading its flag.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_IsRTCRoomConnected(EOS_HLobby Handle, const EOS_Lobby_IsRTCRoomConnectedOptions *Options,
                             EOS_Bool *bOutIsConnected)
{
    (void)Options;
    (void)bOutIsConnected;
    Op op("EOS_Lobby_IsRTCRoomConnected", Handle, "Lobby");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// The connect string buffer and its length are left as the caller passed them.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_GetConnectString(EOS_HLobby Handle, const EOS_Lobby_GetConnectStringOptions *Options, char *OutBuffer,
                           uint32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_GetConnectString", Handle, "Lobby");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// Neither buffer nor length is written; the connect string in the options is not read.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_ParseConnectString(EOS_HLobby Handle, const EOS_Lobby_ParseConnectStringOptions *Options, char *OutBuffer,
                             uint32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_ParseConnectString", Handle, "Lobby");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// Gives EOS_FALSE directly rather than through op.ret, since this call has a boolean result rather
// than an EOS_EResult.
EOS_DECLARE_FUNC(EOS_Bool)
EOS_Presence_HasPresence(EOS_HPresence Handle, const EOS_Presence_HasPresenceOptions *Options)
{
    (void)Options;
    Op op("EOS_Presence_HasPresence", Handle, "Presence");
    return EOS_FALSE;
}

// The out handle is not written, so the caller's variable keeps whatever it held before and the
// setters below never get a handle from here.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Presence_CreatePresenceModification(EOS_HPresence Handle,
                                        const EOS_Presence_CreatePresenceModificationOptions *Options,
                                        EOS_HPresenceModification *OutPresenceModificationHandle)
{
    (void)Options;
    (void)OutPresenceModificationHandle;
    Op op("EOS_Presence_CreatePresenceModification", Handle, "Presence");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// With no interface handle to take, the Op gets only the function's name, and the modification
// handle is not recorded.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetStatus(EOS_HPresenceModification Handle,
                                   const EOS_PresenceModification_SetStatusOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetStatus");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// Recorded by name alone, like the other modification setters; the rich text in the options is not
// read.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetRawRichText(EOS_HPresenceModification Handle,
                                        const EOS_PresenceModification_SetRawRichTextOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetRawRichText");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// The data records in the options are not read.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetData(EOS_HPresenceModification Handle,
                                 const EOS_PresenceModification_SetDataOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetData");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// The keys to delete are not read.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_DeleteData(EOS_HPresenceModification Handle,
                                    const EOS_PresenceModification_DeleteDataOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_DeleteData");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// The join info string is not read.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetJoinInfo(EOS_HPresenceModification Handle,
                                     const EOS_PresenceModification_SetJoinInfoOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetJoinInfo");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// Completes through start_async with the same pair of EOS_NotConfigured results as
// EOS_Lobby_QueryInvites; the modification named in the options is not read.
EOS_DECLARE_FUNC(void)
EOS_Presence_SetPresence(EOS_HPresence Handle, const EOS_Presence_SetPresenceOptions *Options, void *ClientData,
                         const EOS_Presence_SetPresenceCompleteCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Presence_SetPresence", Handle, "Presence", ClientData);
    start_async<EOS_Presence_SetPresenceCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                      [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

// The join info buffer and its length are not written.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Presence_GetJoinInfo(EOS_HPresence Handle, const EOS_Presence_GetJoinInfoOptions *Options, char *OutBuffer,
                         int32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Presence_GetJoinInfo", Handle, "Presence");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

// The handler is dropped and EOS_INVALID_NOTIFICATIONID comes back, so it is never called and
// there is nothing to remove later.
EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Presence_AddNotifyOnPresenceChanged(EOS_HPresence Handle,
                                        const EOS_Presence_AddNotifyOnPresenceChangedOptions *Options, void *ClientData,
                                        const EOS_Presence_OnPresenceChangedCallback NotificationHandler)
{
    (void)Options;
    (void)NotificationHandler;
    Op op("EOS_Presence_AddNotifyOnPresenceChanged", Handle, "Presence", ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

// Any id is accepted and ignored, including EOS_INVALID_NOTIFICATIONID from the add call above.
EOS_DECLARE_FUNC(void)
EOS_Presence_RemoveNotifyOnPresenceChanged(EOS_HPresence Handle, EOS_NotificationId NotificationId)
{
    (void)NotificationId;
    Op op("EOS_Presence_RemoveNotifyOnPresenceChanged", Handle, "Presence");
}

// Like the presence-changed notification, the handler is dropped and the invalid id returned.
EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Presence_AddNotifyJoinGameAccepted(EOS_HPresence Handle,
                                       const EOS_Presence_AddNotifyJoinGameAcceptedOptions *Options, void *ClientData,
                                       const EOS_Presence_OnJoinGameAcceptedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Presence_AddNotifyJoinGameAccepted", Handle, "Presence", ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

// The id is ignored; the call is only recorded.
EOS_DECLARE_FUNC(void) EOS_Presence_RemoveNotifyJoinGameAccepted(EOS_HPresence Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Presence_RemoveNotifyJoinGameAccepted", Handle, "Presence");
}

// Nothing is freed: no modification handle is ever handed out by
// EOS_Presence_CreatePresenceModification here, and the Op is built from the name alone.
EOS_DECLARE_FUNC(void) EOS_PresenceModification_Release(EOS_HPresenceModification PresenceModificationHandle)
{
    (void)PresenceModificationHandle;
    Op op("EOS_PresenceModification_Release");
}
