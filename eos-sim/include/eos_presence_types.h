/*
 * Presence interface types. Part of the EOS SDK stand-in (SDK names and layouts, tarnwick's subset).
 */
#ifndef EOS_PRESENCE_TYPES_H_INCLUDED
#define EOS_PRESENCE_TYPES_H_INCLUDED

#include "eos_common.h"
#include "eos_ui_types.h"

/* Both structs are only declared. A modification handle lives from
   EOS_Presence_CreatePresenceModification until EOS_PresenceModification_Release. */
EXTERN_C typedef struct EOS_PresenceHandle* EOS_HPresence;
EXTERN_C typedef struct EOS_PresenceModificationHandle* EOS_HPresenceModification;

/* Together these bound SetData: at most 32 records, keys up to 64 characters and values up to 255. */
#define EOS_PRESENCE_DATA_MAX_KEYS 32
#define EOS_PRESENCE_DATA_MAX_KEY_LENGTH 64
#define EOS_PRESENCE_DATA_MAX_VALUE_LENGTH 255
/* The same 255-character limit applies to the text given to
   EOS_PresenceModification_SetRawRichText. */
#define EOS_PRESENCE_RICH_TEXT_MAX_VALUE_LENGTH 255

/* The simulator's Presence struct starts at EOS_PS_Online when a world gives no status. */
EOS_ENUM(EOS_Presence_EStatus,
	EOS_PS_Offline = 0,
	EOS_PS_Online = 1,
	EOS_PS_Away = 2,
	EOS_PS_ExtendedAway = 3,
	EOS_PS_DoNotDisturb = 4
);

#define EOS_PRESENCE_DATARECORD_API_LATEST 1

/* One key/value pair of a user's presence. */
EOS_STRUCT(EOS_Presence_DataRecord, (
	int32_t ApiVersion;
	const char* Key;
	const char* Value;
));

/* Records points to RecordsCount entries. A copy from EOS_Presence_CopyPresence is freed as a
   whole with EOS_Presence_Info_Release. */
#define EOS_PRESENCE_INFO_API_LATEST 3

/* A user's presence; copies are freed with EOS_Presence_Info_Release. */
EOS_STRUCT(EOS_Presence_Info, (
	int32_t ApiVersion;
	EOS_Presence_EStatus Status;
	EOS_EpicAccountId UserId;
	const char* ProductId;
	const char* ProductVersion;
	const char* Platform;
	const char* RichText;
	int32_t RecordsCount;
	const EOS_Presence_DataRecord* Records;
	const char* ProductName;
	const char* IntegratedPlatform;
));

EOS_DECLARE_FUNC(void) EOS_Presence_Info_Release(EOS_Presence_Info* PresenceInfo);

#define EOS_PRESENCE_QUERYPRESENCE_API_LATEST 1

EOS_STRUCT(EOS_Presence_QueryPresenceOptions, (
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId TargetUserId;
));

EOS_STRUCT(EOS_Presence_QueryPresenceCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId TargetUserId;
));

EOS_DECLARE_CALLBACK(EOS_Presence_OnQueryPresenceCompleteCallback, const EOS_Presence_QueryPresenceCallbackInfo* Data);

#define EOS_PRESENCE_COPYPRESENCE_API_LATEST 3

/* Takes the same two user ids as the query options, so a copy targets exactly the pair a completed
   query fetched. */
EOS_STRUCT(EOS_Presence_CopyPresenceOptions, (
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId TargetUserId;
));

/* ---- presence of one's own: modification, join info, join-game events ---- */

#define EOS_PRESENCEMODIFICATION_JOININFO_MAX_LENGTH EOS_PRESENCE_DATA_MAX_VALUE_LENGTH
#define EOS_PRESENCE_KEY_PLATFORM_PRESENCE "EOS_PlatformPresence"

#define EOS_PRESENCE_HASPRESENCE_API_LATEST 1

EOS_STRUCT(EOS_Presence_HasPresenceOptions, (
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId TargetUserId;
));

#define EOS_PRESENCE_CREATEPRESENCEMODIFICATION_API_LATEST 1

EOS_STRUCT(EOS_Presence_CreatePresenceModificationOptions, (
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
));

#define EOS_PRESENCEMODIFICATION_SETSTATUS_API_LATEST 1
/* Both names expand to the same version, so code written with either spelling fills ApiVersion
   alike; the same holds for SetRawRichText, SetData and DeleteData below. */
#define EOS_PRESENCE_SETSTATUS_API_LATEST EOS_PRESENCEMODIFICATION_SETSTATUS_API_LATEST

EOS_STRUCT(EOS_PresenceModification_SetStatusOptions, (
	int32_t ApiVersion;
	EOS_Presence_EStatus Status;
));

#define EOS_PRESENCEMODIFICATION_SETRAWRICHTEXT_API_LATEST 1
#define EOS_PRESENCE_SETRAWRICHTEXT_API_LATEST EOS_PRESENCEMODIFICATION_SETRAWRICHTEXT_API_LATEST

EOS_STRUCT(EOS_PresenceModification_SetRawRichTextOptions, (
	int32_t ApiVersion;
	const char* RichText;
));

#define EOS_PRESENCEMODIFICATION_SETDATA_API_LATEST 1
#define EOS_PRESENCE_SETDATA_API_LATEST EOS_PRESENCEMODIFICATION_SETDATA_API_LATEST

EOS_STRUCT(EOS_PresenceModification_SetDataOptions, (
	int32_t ApiVersion;
	int32_t RecordsCount;
	const EOS_Presence_DataRecord* Records;
));

#define EOS_PRESENCEMODIFICATION_DATARECORDID_API_LATEST 1

/* Names a record by Key alone, because a deletion needs no value. */
EOS_STRUCT(EOS_PresenceModification_DataRecordId, (
	int32_t ApiVersion;
	const char* Key;
));

#define EOS_PRESENCEMODIFICATION_DELETEDATA_API_LATEST 1
#define EOS_PRESENCE_DELETEDATA_API_LATEST EOS_PRESENCEMODIFICATION_DELETEDATA_API_LATEST

/* Records points to RecordsCount key-only ids. */
EOS_STRUCT(EOS_PresenceModification_DeleteDataOptions, (
	int32_t ApiVersion;
	int32_t RecordsCount;
	const EOS_PresenceModification_DataRecordId* Records;
));

#define EOS_PRESENCEMODIFICATION_SETJOININFO_API_LATEST 1

EOS_STRUCT(EOS_PresenceModification_SetJoinInfoOptions, (
	int32_t ApiVersion;
	const char* JoinInfo;
));

/* EOS_Presence_SetPresence does not free the handle, so each handle created must reach this call
   once. */
EOS_DECLARE_FUNC(void) EOS_PresenceModification_Release(EOS_HPresenceModification PresenceModificationHandle);

#define EOS_PRESENCE_SETPRESENCE_API_LATEST 1

EOS_STRUCT(EOS_Presence_SetPresenceOptions, (
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
	EOS_HPresenceModification PresenceModificationHandle;
));

/* Delivered inside EOS_Platform_Tick with the ClientData given to EOS_Presence_SetPresence. */
EOS_STRUCT(EOS_Presence_SetPresenceCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
));

EOS_DECLARE_CALLBACK(EOS_Presence_SetPresenceCompleteCallback, const EOS_Presence_SetPresenceCallbackInfo* Data);

#define EOS_PRESENCE_GETJOININFO_API_LATEST 1

EOS_STRUCT(EOS_Presence_GetJoinInfoOptions, (
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId TargetUserId;
));

#define EOS_PRESENCE_ADDNOTIFYONPRESENCECHANGED_API_LATEST 1

EOS_STRUCT(EOS_Presence_AddNotifyOnPresenceChangedOptions, (
	int32_t ApiVersion;
));

/* LocalUserId is told that PresenceUserId's presence changed. */
EOS_STRUCT(EOS_Presence_PresenceChangedCallbackInfo, (
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId PresenceUserId;
));

EOS_DECLARE_CALLBACK(EOS_Presence_OnPresenceChangedCallback, const EOS_Presence_PresenceChangedCallbackInfo* Data);

/* This notification is at API version 2, while the other AddNotify options here are at version 1. */
#define EOS_PRESENCE_ADDNOTIFYJOINGAMEACCEPTED_API_LATEST 2

EOS_STRUCT(EOS_Presence_AddNotifyJoinGameAcceptedOptions, (
	int32_t ApiVersion;
));

/* The player chose to join TargetUserId in the overlay; acknowledge UiEventId after trying. */
EOS_STRUCT(EOS_Presence_JoinGameAcceptedCallbackInfo, (
	void* ClientData;
	const char* JoinInfo;
	EOS_EpicAccountId LocalUserId;
	EOS_EpicAccountId TargetUserId;
	EOS_UI_EventId UiEventId;
));

EOS_DECLARE_CALLBACK(EOS_Presence_OnJoinGameAcceptedCallback, const EOS_Presence_JoinGameAcceptedCallbackInfo* Data);

#endif /* EOS_PRESENCE_TYPES_H_INCLUDED */
