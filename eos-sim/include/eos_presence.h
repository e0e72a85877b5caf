/*
 * Presence interface functions. Part of the EOS SDK stand-in (SDK names, tarnwick's subset).
 */
#ifndef EOS_PRESENCE_H_INCLUDED
#define EOS_PRESENCE_H_INCLUDED

#include "eos_presence_types.h"

/* Completes inside EOS_Platform_Tick. EOS_Presence_CopyPresence succeeds only for cached presence,
   so it comes after this query's completion. */
EOS_DECLARE_FUNC(void) EOS_Presence_QueryPresence(EOS_HPresence Handle, const EOS_Presence_QueryPresenceOptions* Options, void* ClientData, const EOS_Presence_OnQueryPresenceCompleteCallback CompletionDelegate);

/* Succeeds only for cached presence; free the copy with EOS_Presence_Info_Release. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Presence_CopyPresence(EOS_HPresence Handle, const EOS_Presence_CopyPresenceOptions* Options, EOS_Presence_Info** OutPresence);

/* The EOS_Bool result has only two values, so a false answer cannot carry a reason the way an
   EOS_EResult can. */
EOS_DECLARE_FUNC(EOS_Bool) EOS_Presence_HasPresence(EOS_HPresence Handle, const EOS_Presence_HasPresenceOptions* Options);

/* Free the handle with EOS_PresenceModification_Release. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Presence_CreatePresenceModification(EOS_HPresence Handle, const EOS_Presence_CreatePresenceModificationOptions* Options, EOS_HPresenceModification* OutPresenceModificationHandle);

/* The SetStatus, SetRawRichText, SetData, DeleteData and SetJoinInfo calls fill a handle from
   EOS_Presence_CreatePresenceModification, which EOS_Presence_SetPresence then takes in its
   options. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetStatus(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetStatusOptions* Options);

EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetRawRichText(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetRawRichTextOptions* Options);

/* Records are bounded by EOS_PRESENCE_DATA_MAX_KEYS (32), with keys up to 64 and values up to 255
   characters. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetData(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetDataOptions* Options);

EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_DeleteData(EOS_HPresenceModification Handle, const EOS_PresenceModification_DeleteDataOptions* Options);

/* JoinInfo is capped at EOS_PRESENCEMODIFICATION_JOININFO_MAX_LENGTH, which equals the
   255-character limit for a data value. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_PresenceModification_SetJoinInfo(EOS_HPresenceModification Handle, const EOS_PresenceModification_SetJoinInfoOptions* Options);

/* The modification handle passed in Options still has to be freed by the caller with
   EOS_PresenceModification_Release. */
EOS_DECLARE_FUNC(void) EOS_Presence_SetPresence(EOS_HPresence Handle, const EOS_Presence_SetPresenceOptions* Options, void* ClientData, const EOS_Presence_SetPresenceCompleteCallback CompletionDelegate);

/* InOutBufferLength passes OutBuffer's capacity in and receives the length written back. */
EOS_DECLARE_FUNC(EOS_EResult) EOS_Presence_GetJoinInfo(EOS_HPresence Handle, const EOS_Presence_GetJoinInfoOptions* Options, char* OutBuffer, int32_t* InOutBufferLength);

/* Returns the id that EOS_Presence_RemoveNotifyOnPresenceChanged needs; the handler runs inside
   EOS_Platform_Tick. */
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Presence_AddNotifyOnPresenceChanged(EOS_HPresence Handle, const EOS_Presence_AddNotifyOnPresenceChangedOptions* Options, void* ClientData, const EOS_Presence_OnPresenceChangedCallback NotificationHandler);

EOS_DECLARE_FUNC(void) EOS_Presence_RemoveNotifyOnPresenceChanged(EOS_HPresence Handle, EOS_NotificationId NotificationId);

/* Handlers for this notification receive a UiEventId to acknowledge; eos_sim::acknowledged_event
   reads back the result the game acknowledged with. */
EOS_DECLARE_FUNC(EOS_NotificationId) EOS_Presence_AddNotifyJoinGameAccepted(EOS_HPresence Handle, const EOS_Presence_AddNotifyJoinGameAcceptedOptions* Options, void* ClientData, const EOS_Presence_OnJoinGameAcceptedCallback NotificationFn);

EOS_DECLARE_FUNC(void) EOS_Presence_RemoveNotifyJoinGameAccepted(EOS_HPresence Handle, EOS_NotificationId InId);

#endif /* EOS_PRESENCE_H_INCLUDED */
