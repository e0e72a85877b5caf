// Placeholders for the lobby, presence and UI calls the simulator does not model yet: each one is
// recorded and answers EOS_NotConfigured (null, 0 or no completion where it returns nothing else).
#include "sim_internal.h"

using namespace eos_sim::sim;

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_CreateLobbySearch(EOS_HLobby Handle, const EOS_Lobby_CreateLobbySearchOptions *Options,
                            EOS_HLobbySearch *OutLobbySearchHandle)
{
    (void)Options;
    (void)OutLobbySearchHandle;
    Op op("EOS_Lobby_CreateLobbySearch", Handle, Iface::Lobby);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetParameter(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetParameterOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbySearch_SetParameter");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_RemoveParameter(EOS_HLobbySearch Handle, const EOS_LobbySearch_RemoveParameterOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbySearch_RemoveParameter");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetLobbyId(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetLobbyIdOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbySearch_SetLobbyId");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetTargetUserId(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetTargetUserIdOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbySearch_SetTargetUserId");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetMaxResults(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetMaxResultsOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbySearch_SetMaxResults");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(void)
EOS_LobbySearch_Find(EOS_HLobbySearch Handle, const EOS_LobbySearch_FindOptions *Options, void *ClientData,
                     const EOS_LobbySearch_OnFindCallback CompletionDelegate)
{
    (void)Handle;
    (void)Options;
    (void)ClientData;
    (void)CompletionDelegate;
    Op op("EOS_LobbySearch_Find");
}

EOS_DECLARE_FUNC(uint32_t)
EOS_LobbySearch_GetSearchResultCount(EOS_HLobbySearch Handle,
                                     const EOS_LobbySearch_GetSearchResultCountOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbySearch_GetSearchResultCount");
    return 0;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_CopySearchResultByIndex(EOS_HLobbySearch Handle,
                                        const EOS_LobbySearch_CopySearchResultByIndexOptions *Options,
                                        EOS_HLobbyDetails *OutLobbyDetailsHandle)
{
    (void)Handle;
    (void)Options;
    (void)OutLobbyDetailsHandle;
    Op op("EOS_LobbySearch_CopySearchResultByIndex");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_JoinLobbyById(EOS_HLobby Handle, const EOS_Lobby_JoinLobbyByIdOptions *Options, void *ClientData,
                        const EOS_Lobby_OnJoinLobbyByIdCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Lobby_JoinLobbyById", Handle, Iface::Lobby, ClientData);
    start_async<EOS_Lobby_JoinLobbyByIdCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                     [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_KickMember(EOS_HLobby Handle, const EOS_Lobby_KickMemberOptions *Options, void *ClientData,
                     const EOS_Lobby_OnKickMemberCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Lobby_KickMember", Handle, Iface::Lobby, ClientData);
    start_async<EOS_Lobby_KickMemberCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                  [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_PromoteMember(EOS_HLobby Handle, const EOS_Lobby_PromoteMemberOptions *Options, void *ClientData,
                        const EOS_Lobby_OnPromoteMemberCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Lobby_PromoteMember", Handle, Iface::Lobby, ClientData);
    start_async<EOS_Lobby_PromoteMemberCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                     [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_HardMuteMember(EOS_HLobby Handle, const EOS_Lobby_HardMuteMemberOptions *Options, void *ClientData,
                         const EOS_Lobby_OnHardMuteMemberCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Lobby_HardMuteMember", Handle, Iface::Lobby, ClientData);
    start_async<EOS_Lobby_HardMuteMemberCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                      [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

EOS_DECLARE_FUNC(EOS_ProductUserId)
EOS_LobbyDetails_GetLobbyOwner(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetLobbyOwnerOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyDetails_GetLobbyOwner");
    return nullptr;
}

EOS_DECLARE_FUNC(uint32_t)
EOS_LobbyDetails_GetAttributeCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetAttributeCountOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyDetails_GetAttributeCount");
    return 0;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyAttributeByIndex(EOS_HLobbyDetails Handle,
                                      const EOS_LobbyDetails_CopyAttributeByIndexOptions *Options,
                                      EOS_Lobby_Attribute **OutAttribute)
{
    (void)Handle;
    (void)Options;
    (void)OutAttribute;
    Op op("EOS_LobbyDetails_CopyAttributeByIndex");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(uint32_t)
EOS_LobbyDetails_GetMemberCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberCountOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyDetails_GetMemberCount");
    return 0;
}

EOS_DECLARE_FUNC(EOS_ProductUserId)
EOS_LobbyDetails_GetMemberByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberByIndexOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyDetails_GetMemberByIndex");
    return nullptr;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyMemberInfo(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyMemberInfoOptions *Options,
                                EOS_LobbyDetails_MemberInfo **OutLobbyDetailsMemberInfo)
{
    (void)Handle;
    (void)Options;
    (void)OutLobbyDetailsMemberInfo;
    Op op("EOS_LobbyDetails_CopyMemberInfo");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(uint32_t)
EOS_LobbyDetails_GetMemberAttributeCount(EOS_HLobbyDetails Handle,
                                         const EOS_LobbyDetails_GetMemberAttributeCountOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyDetails_GetMemberAttributeCount");
    return 0;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyMemberAttributeByIndex(EOS_HLobbyDetails Handle,
                                            const EOS_LobbyDetails_CopyMemberAttributeByIndexOptions *Options,
                                            EOS_Lobby_Attribute **OutAttribute)
{
    (void)Handle;
    (void)Options;
    (void)OutAttribute;
    Op op("EOS_LobbyDetails_CopyMemberAttributeByIndex");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyMemberAttributeByKey(EOS_HLobbyDetails Handle,
                                          const EOS_LobbyDetails_CopyMemberAttributeByKeyOptions *Options,
                                          EOS_Lobby_Attribute **OutAttribute)
{
    (void)Handle;
    (void)Options;
    (void)OutAttribute;
    Op op("EOS_LobbyDetails_CopyMemberAttributeByKey");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_RemoveAttribute(EOS_HLobbyModification Handle,
                                      const EOS_LobbyModification_RemoveAttributeOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_RemoveAttribute");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_AddMemberAttribute(EOS_HLobbyModification Handle,
                                         const EOS_LobbyModification_AddMemberAttributeOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_AddMemberAttribute");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_RemoveMemberAttribute(EOS_HLobbyModification Handle,
                                            const EOS_LobbyModification_RemoveMemberAttributeOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_RemoveMemberAttribute");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetPermissionLevel(EOS_HLobbyModification Handle,
                                         const EOS_LobbyModification_SetPermissionLevelOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_SetPermissionLevel");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetMaxMembers(EOS_HLobbyModification Handle,
                                    const EOS_LobbyModification_SetMaxMembersOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_SetMaxMembers");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetInvitesAllowed(EOS_HLobbyModification Handle,
                                        const EOS_LobbyModification_SetInvitesAllowedOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_SetInvitesAllowed");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetBucketId(EOS_HLobbyModification Handle,
                                  const EOS_LobbyModification_SetBucketIdOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_SetBucketId");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyModification_SetAllowedPlatformIds(EOS_HLobbyModification Handle,
                                            const EOS_LobbyModification_SetAllowedPlatformIdsOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_LobbyModification_SetAllowedPlatformIds");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Lobby_AddNotifyLobbyUpdateReceived(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions *Options,
                                       void *ClientData, const EOS_Lobby_OnLobbyUpdateReceivedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Lobby_AddNotifyLobbyUpdateReceived", Handle, Iface::Lobby, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyUpdateReceived(EOS_HLobby Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Lobby_RemoveNotifyLobbyUpdateReceived", Handle, Iface::Lobby);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(EOS_HLobby Handle,
                                             const EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions *Options,
                                             void *ClientData,
                                             const EOS_Lobby_OnLobbyMemberUpdateReceivedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Lobby_AddNotifyLobbyMemberUpdateReceived", Handle, Iface::Lobby, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived(EOS_HLobby Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived", Handle, Iface::Lobby);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Lobby_AddNotifyLobbyMemberStatusReceived(EOS_HLobby Handle,
                                             const EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions *Options,
                                             void *ClientData,
                                             const EOS_Lobby_OnLobbyMemberStatusReceivedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Lobby_AddNotifyLobbyMemberStatusReceived", Handle, Iface::Lobby, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived(EOS_HLobby Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived", Handle, Iface::Lobby);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Lobby_AddNotifyLeaveLobbyRequested(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLeaveLobbyRequestedOptions *Options,
                                       void *ClientData, const EOS_Lobby_OnLeaveLobbyRequestedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Lobby_AddNotifyLeaveLobbyRequested", Handle, Iface::Lobby, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLeaveLobbyRequested(EOS_HLobby Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Lobby_RemoveNotifyLeaveLobbyRequested", Handle, Iface::Lobby);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Lobby_AddNotifySendLobbyNativeInviteRequested(
    EOS_HLobby Handle, const EOS_Lobby_AddNotifySendLobbyNativeInviteRequestedOptions *Options, void *ClientData,
    const EOS_Lobby_OnSendLobbyNativeInviteRequestedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Lobby_AddNotifySendLobbyNativeInviteRequested", Handle, Iface::Lobby, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifySendLobbyNativeInviteRequested(EOS_HLobby Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Lobby_RemoveNotifySendLobbyNativeInviteRequested", Handle, Iface::Lobby);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Lobby_AddNotifyLobbyInviteRejected(EOS_HLobby Handle, const EOS_Lobby_AddNotifyLobbyInviteRejectedOptions *Options,
                                       void *ClientData, const EOS_Lobby_OnLobbyInviteRejectedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Lobby_AddNotifyLobbyInviteRejected", Handle, Iface::Lobby, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyLobbyInviteRejected(EOS_HLobby Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Lobby_RemoveNotifyLobbyInviteRejected", Handle, Iface::Lobby);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Lobby_AddNotifyRTCRoomConnectionChanged(EOS_HLobby Handle,
                                            const EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions *Options,
                                            void *ClientData,
                                            const EOS_Lobby_OnRTCRoomConnectionChangedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Lobby_AddNotifyRTCRoomConnectionChanged", Handle, Iface::Lobby, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged(EOS_HLobby Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged", Handle, Iface::Lobby);
}

EOS_DECLARE_FUNC(void)
EOS_Lobby_QueryInvites(EOS_HLobby Handle, const EOS_Lobby_QueryInvitesOptions *Options, void *ClientData,
                       const EOS_Lobby_OnQueryInvitesCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Lobby_QueryInvites", Handle, Iface::Lobby, ClientData);
    start_async<EOS_Lobby_QueryInvitesCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                    [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

EOS_DECLARE_FUNC(uint32_t) EOS_Lobby_GetInviteCount(EOS_HLobby Handle, const EOS_Lobby_GetInviteCountOptions *Options)
{
    (void)Options;
    Op op("EOS_Lobby_GetInviteCount", Handle, Iface::Lobby);
    return 0;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_GetInviteIdByIndex(EOS_HLobby Handle, const EOS_Lobby_GetInviteIdByIndexOptions *Options, char *OutBuffer,
                             int32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_GetInviteIdByIndex", Handle, Iface::Lobby);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_GetRTCRoomName(EOS_HLobby Handle, const EOS_Lobby_GetRTCRoomNameOptions *Options, char *OutBuffer,
                         uint32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_GetRTCRoomName", Handle, Iface::Lobby);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_IsRTCRoomConnected(EOS_HLobby Handle, const EOS_Lobby_IsRTCRoomConnectedOptions *Options,
                             EOS_Bool *bOutIsConnected)
{
    (void)Options;
    (void)bOutIsConnected;
    Op op("EOS_Lobby_IsRTCRoomConnected", Handle, Iface::Lobby);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_GetConnectString(EOS_HLobby Handle, const EOS_Lobby_GetConnectStringOptions *Options, char *OutBuffer,
                           uint32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_GetConnectString", Handle, Iface::Lobby);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_ParseConnectString(EOS_HLobby Handle, const EOS_Lobby_ParseConnectStringOptions *Options, char *OutBuffer,
                             uint32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Lobby_ParseConnectString", Handle, Iface::Lobby);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(void) EOS_LobbySearch_Release(EOS_HLobbySearch LobbySearchHandle)
{
    (void)LobbySearchHandle;
    Op op("EOS_LobbySearch_Release");
}

EOS_DECLARE_FUNC(void) EOS_LobbyDetails_MemberInfo_Release(EOS_LobbyDetails_MemberInfo *LobbyDetailsMemberInfo)
{
    (void)LobbyDetailsMemberInfo;
    Op op("EOS_LobbyDetails_MemberInfo_Release");
}

EOS_DECLARE_FUNC(EOS_Bool)
EOS_Presence_HasPresence(EOS_HPresence Handle, const EOS_Presence_HasPresenceOptions *Options)
{
    (void)Options;
    Op op("EOS_Presence_HasPresence", Handle, Iface::Presence);
    return EOS_FALSE;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Presence_CreatePresenceModification(EOS_HPresence Handle,
                                        const EOS_Presence_CreatePresenceModificationOptions *Options,
                                        EOS_HPresenceModification *OutPresenceModificationHandle)
{
    (void)Options;
    (void)OutPresenceModificationHandle;
    Op op("EOS_Presence_CreatePresenceModification", Handle, Iface::Presence);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetStatus(EOS_HPresenceModification Handle,
                                   const EOS_PresenceModification_SetStatusOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetStatus");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetRawRichText(EOS_HPresenceModification Handle,
                                        const EOS_PresenceModification_SetRawRichTextOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetRawRichText");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetData(EOS_HPresenceModification Handle,
                                 const EOS_PresenceModification_SetDataOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetData");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_DeleteData(EOS_HPresenceModification Handle,
                                    const EOS_PresenceModification_DeleteDataOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_DeleteData");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_PresenceModification_SetJoinInfo(EOS_HPresenceModification Handle,
                                     const EOS_PresenceModification_SetJoinInfoOptions *Options)
{
    (void)Handle;
    (void)Options;
    Op op("EOS_PresenceModification_SetJoinInfo");
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(void)
EOS_Presence_SetPresence(EOS_HPresence Handle, const EOS_Presence_SetPresenceOptions *Options, void *ClientData,
                         const EOS_Presence_SetPresenceCompleteCallback CompletionDelegate)
{
    (void)Options;
    Op op("EOS_Presence_SetPresence", Handle, Iface::Presence, ClientData);
    start_async<EOS_Presence_SetPresenceCallbackInfo>(op, CompletionDelegate, EOS_EResult::EOS_NotConfigured,
                                                      [](auto &, Keep &) { return EOS_EResult::EOS_NotConfigured; });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Presence_GetJoinInfo(EOS_HPresence Handle, const EOS_Presence_GetJoinInfoOptions *Options, char *OutBuffer,
                         int32_t *InOutBufferLength)
{
    (void)Options;
    (void)OutBuffer;
    (void)InOutBufferLength;
    Op op("EOS_Presence_GetJoinInfo", Handle, Iface::Presence);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Presence_AddNotifyOnPresenceChanged(EOS_HPresence Handle,
                                        const EOS_Presence_AddNotifyOnPresenceChangedOptions *Options, void *ClientData,
                                        const EOS_Presence_OnPresenceChangedCallback NotificationHandler)
{
    (void)Options;
    (void)NotificationHandler;
    Op op("EOS_Presence_AddNotifyOnPresenceChanged", Handle, Iface::Presence, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void)
EOS_Presence_RemoveNotifyOnPresenceChanged(EOS_HPresence Handle, EOS_NotificationId NotificationId)
{
    (void)NotificationId;
    Op op("EOS_Presence_RemoveNotifyOnPresenceChanged", Handle, Iface::Presence);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Presence_AddNotifyJoinGameAccepted(EOS_HPresence Handle,
                                       const EOS_Presence_AddNotifyJoinGameAcceptedOptions *Options, void *ClientData,
                                       const EOS_Presence_OnJoinGameAcceptedCallback NotificationFn)
{
    (void)Options;
    (void)NotificationFn;
    Op op("EOS_Presence_AddNotifyJoinGameAccepted", Handle, Iface::Presence, ClientData);
    return EOS_INVALID_NOTIFICATIONID;
}

EOS_DECLARE_FUNC(void) EOS_Presence_RemoveNotifyJoinGameAccepted(EOS_HPresence Handle, EOS_NotificationId InId)
{
    (void)InId;
    Op op("EOS_Presence_RemoveNotifyJoinGameAccepted", Handle, Iface::Presence);
}

EOS_DECLARE_FUNC(void) EOS_PresenceModification_Release(EOS_HPresenceModification PresenceModificationHandle)
{
    (void)PresenceModificationHandle;
    Op op("EOS_PresenceModification_Release");
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_UI_AcknowledgeEventId(EOS_HUI Handle, const EOS_UI_AcknowledgeEventIdOptions *Options)
{
    (void)Options;
    Op op("EOS_UI_AcknowledgeEventId", Handle, Iface::UI);
    return op.ret(EOS_EResult::EOS_NotConfigured);
}
