/*
 * Lobby interface types: lobby handles, options/results of the lobby operations,
 * attributes and invitation notifications.
 * Part of the EOS SDK stand-in (SDK names and layouts, tarnwick's subset).
 */
#ifndef EOS_LOBBY_TYPES_H_INCLUDED
#define EOS_LOBBY_TYPES_H_INCLUDED

#include "eos_common.h"
#include "eos_ui_types.h"

/* These are four opaque handle types. Their structs are never defined here, so callers only ever
   hold pointers. Because each handle has its own struct type, the compiler rejects a search handle
   passed where a details handle is expected. */
EXTERN_C typedef struct EOS_LobbyHandle* EOS_HLobby;
EXTERN_C typedef struct EOS_LobbyModificationHandle* EOS_HLobbyModification;
EXTERN_C typedef struct EOS_LobbyDetailsHandle* EOS_HLobbyDetails;
EXTERN_C typedef struct EOS_LobbySearchHandle* EOS_HLobbySearch;

/* A bare C string pointer: the type carries no length or ownership, so every struct holding an
   EOS_LobbyId only points at text stored elsewhere. */
typedef const char* EOS_LobbyId;

/* Capacity limits of the lobby interface, as plain macros so they can also size arrays at compile
   time. */
#define EOS_LOBBY_MAX_LOBBIES 16
#define EOS_LOBBY_MAX_LOBBY_MEMBERS 64
#define EOS_LOBBY_MAX_SEARCH_RESULTS 200
/* Bounds for a caller-chosen EOS_Lobby_CreateLobbyOptions.LobbyId, from 4 to 60 in length. An id
   of length 3 falls below the minimum, and one of length 60 is the longest allowed. */
#define EOS_LOBBY_MIN_LOBBYIDOVERRIDE_LENGTH 4
#define EOS_LOBBY_MAX_LOBBYIDOVERRIDE_LENGTH 60
/* Longest invite id; size buffers for EOS_Lobby_GetInviteIdByIndex from this. */
#define EOS_LOBBY_INVITEID_MAX_LENGTH 64

/* Limits for changes collected in a modification handle: how many attributes it may hold and an
   attribute length. */
#define EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES 64
#define EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH 64

/* The numeric values are written out because these enums cross the library boundary as integers;
   renumbering them would change their meaning for already compiled callers. */
EOS_ENUM(EOS_ELobbyPermissionLevel,
	EOS_LPL_PUBLICADVERTISED = 0,
	EOS_LPL_JOINVIAPRESENCE = 1,
	EOS_LPL_INVITEONLY = 2
);

/* Chosen per attribute when it is added to a modification handle, and reported back in
   EOS_Lobby_Attribute.Visibility. */
EOS_ENUM(EOS_ELobbyAttributeVisibility,
	EOS_LAT_PUBLIC = 0,
	EOS_LAT_PRIVATE = 1
);

/* Delivered as CurrentStatus in EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo. */
EOS_ENUM(EOS_ELobbyMemberStatus,
	EOS_LMS_JOINED = 0,
	EOS_LMS_LEFT = 1,
	EOS_LMS_DISCONNECTED = 2,
	EOS_LMS_KICKED = 3,
	EOS_LMS_PROMOTED = 4,
	EOS_LMS_CLOSED = 5
);

/* Every versioned struct starts with ApiVersion, to be set to its matching _API_LATEST macro; for
   EOS_LobbyDetails_Info that is 3. */
#define EOS_LOBBYDETAILS_INFO_API_LATEST 3

/* A snapshot of a lobby's settings; copies are freed with EOS_LobbyDetails_Info_Release. */
EOS_STRUCT(EOS_LobbyDetails_Info, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LobbyOwnerUserId;
	EOS_ELobbyPermissionLevel PermissionLevel;
	uint32_t AvailableSlots;
	uint32_t MaxMembers;
	EOS_Bool bAllowInvites;
	const char* BucketId;
	EOS_Bool bAllowHostMigration;
	EOS_Bool bRTCRoomEnabled;
	EOS_Bool bAllowJoinById;
	EOS_Bool bRejoinAfterKickRequiresInvite;
	EOS_Bool bPresenceEnabled;
	const uint32_t* AllowedPlatformIds;
	uint32_t AllowedPlatformIdsCount;
));

/* Pairs with EOS_LobbyDetails_CopyInfo; pass only pointers that call produced. */
EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Info_Release(EOS_LobbyDetails_Info* LobbyDetailsInfo);

/* Voice-room options of a created or joined lobby (NULL: defaults). */
#define EOS_LOBBY_LOCALRTCOPTIONS_API_LATEST 1

/* Passed by pointer in the create, join and join-by-id options, where NULL chooses the defaults. */
EOS_STRUCT(EOS_Lobby_LocalRTCOptions, (
	int32_t ApiVersion;
	uint32_t Flags;
	EOS_Bool bUseManualAudioInput;
	EOS_Bool bUseManualAudioOutput;
	EOS_Bool bLocalAudioDeviceInputStartsMuted;
));

#define EOS_LOBBY_CREATELOBBY_API_LATEST 9

/* LobbyId NULL lets the service choose the id; AllowedPlatformIds NULL means any platform. */
EOS_STRUCT(EOS_Lobby_CreateLobbyOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	uint32_t MaxLobbyMembers;
	EOS_ELobbyPermissionLevel PermissionLevel;
	EOS_Bool bPresenceEnabled;
	EOS_Bool bAllowInvites;
	const char* BucketId;
	EOS_Bool bDisableHostMigration;
	EOS_Bool bEnableRTCRoom;
	const EOS_Lobby_LocalRTCOptions* LocalRTCOptions;
	EOS_LobbyId LobbyId;
	EOS_Bool bEnableJoinById;
	EOS_Bool bRejoinAfterKickRequiresInvite;
	const uint32_t* AllowedPlatformIds;
	uint32_t AllowedPlatformIdsCount;
	EOS_Bool bCrossplayOptOut;
));

/* Completion info for creation. ResultCode comes first and ClientData second in every completion
   info here, while the notification infos start with ClientData and have no ResultCode. */
EOS_STRUCT(EOS_Lobby_CreateLobbyCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

/* Declares the function-pointer type CompletionDelegate must match. The info pointer is const, so
   the callback reads it but does not change it. */
EOS_DECLARE_CALLBACK(EOS_Lobby_OnCreateLobbyCallback, const EOS_Lobby_CreateLobbyCallbackInfo* Data);

#define EOS_LOBBY_ATTRIBUTEDATA_API_LATEST 1

/* A key and a typed value; ValueType says which member of Value is live. */
EOS_STRUCT(EOS_Lobby_AttributeData, (
	int32_t ApiVersion;
	const char* Key;
	union
	{
		/* The union members share storage, so only the member selected by ValueType may be read;
		   writing AsDouble and then reading AsInt64 gives unrelated bits. */
		int64_t AsInt64;
		double AsDouble;
		EOS_Bool AsBool;
		/* Holds a pointer only; the text itself lives outside the struct. */
		const char* AsUtf8;
	} Value;
	EOS_ELobbyAttributeType ValueType;
));

#define EOS_LOBBY_ATTRIBUTE_API_LATEST 1

/* An attribute with its visibility; copies are freed with EOS_Lobby_Attribute_Release. */
EOS_STRUCT(EOS_Lobby_Attribute, (
	int32_t ApiVersion;
	EOS_Lobby_AttributeData* Data;
	EOS_ELobbyAttributeVisibility Visibility;
));

/* Frees attributes returned by EOS_LobbyDetails_CopyAttributeByKey,
   EOS_LobbyDetails_CopyAttributeByIndex and the two member-attribute copy functions. */
EOS_DECLARE_FUNC(void) EOS_Lobby_Attribute_Release(EOS_Lobby_Attribute* LobbyAttribute);

#define EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST 1

EOS_STRUCT(EOS_Lobby_UpdateLobbyModificationOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_LobbyId LobbyId;
));

#define EOS_LOBBY_UPDATELOBBY_API_LATEST 1

/* Carries only the modification handle; the lobby and user were fixed when that handle was made
   from EOS_Lobby_UpdateLobbyModificationOptions. */
EOS_STRUCT(EOS_Lobby_UpdateLobbyOptions, (
	int32_t ApiVersion;
	EOS_HLobbyModification LobbyModificationHandle;
));

EOS_STRUCT(EOS_Lobby_UpdateLobbyCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnUpdateLobbyCallback, const EOS_Lobby_UpdateLobbyCallbackInfo* Data);

#define EOS_LOBBY_DESTROYLOBBY_API_LATEST 1

EOS_STRUCT(EOS_Lobby_DestroyLobbyOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_LobbyId LobbyId;
));

EOS_STRUCT(EOS_Lobby_DestroyLobbyCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnDestroyLobbyCallback, const EOS_Lobby_DestroyLobbyCallbackInfo* Data);

#define EOS_LOBBY_JOINLOBBY_API_LATEST 4

/* Unlike most options here, the lobby is named by LobbyDetailsHandle rather than LobbyId;
   bPresenceEnabled, LocalRTCOptions and bCrossplayOptOut mirror the create options. */
EOS_STRUCT(EOS_Lobby_JoinLobbyOptions, (
	int32_t ApiVersion;
	EOS_HLobbyDetails LobbyDetailsHandle;
	EOS_ProductUserId LocalUserId;
	EOS_Bool bPresenceEnabled;
	const EOS_Lobby_LocalRTCOptions* LocalRTCOptions;
	EOS_Bool bCrossplayOptOut;
));

EOS_STRUCT(EOS_Lobby_JoinLobbyCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnJoinLobbyCallback, const EOS_Lobby_JoinLobbyCallbackInfo* Data);

#define EOS_LOBBY_LEAVELOBBY_API_LATEST 1

EOS_STRUCT(EOS_Lobby_LeaveLobbyOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_LobbyId LobbyId;
));

EOS_STRUCT(EOS_Lobby_LeaveLobbyCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLeaveLobbyCallback, const EOS_Lobby_LeaveLobbyCallbackInfo* Data);

#define EOS_LOBBY_SENDINVITE_API_LATEST 1

/* Note the order: LobbyId comes before LocalUserId. */
EOS_STRUCT(EOS_Lobby_SendInviteOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
));

EOS_STRUCT(EOS_Lobby_SendInviteCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnSendInviteCallback, const EOS_Lobby_SendInviteCallbackInfo* Data);

#define EOS_LOBBY_REJECTINVITE_API_LATEST 1

EOS_STRUCT(EOS_Lobby_RejectInviteOptions, (
	int32_t ApiVersion;
	const char* InviteId;
	EOS_ProductUserId LocalUserId;
));

EOS_STRUCT(EOS_Lobby_RejectInviteCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	const char* InviteId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnRejectInviteCallback, const EOS_Lobby_RejectInviteCallbackInfo* Data);

#define EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyLobbyInviteReceivedOptions, (
	int32_t ApiVersion;
));

/* LocalUserId received the invite, TargetUserId sent it. */
EOS_STRUCT(EOS_Lobby_LobbyInviteReceivedCallbackInfo, (
	void* ClientData;
	const char* InviteId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLobbyInviteReceivedCallback, const EOS_Lobby_LobbyInviteReceivedCallbackInfo* Data);

#define EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions, (
	int32_t ApiVersion;
));

/* An invite accepted in the overlay. LocalUserId received it, TargetUserId sent it. */
EOS_STRUCT(EOS_Lobby_LobbyInviteAcceptedCallbackInfo, (
	void* ClientData;
	const char* InviteId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLobbyInviteAcceptedCallback, const EOS_Lobby_LobbyInviteAcceptedCallbackInfo* Data);

#define EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions, (
	int32_t ApiVersion;
));

/* A join accepted in the overlay; UiEventId finds the lobby via CopyLobbyDetailsHandleByUiEventId. */
EOS_STRUCT(EOS_Lobby_JoinLobbyAcceptedCallbackInfo, (
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	EOS_UI_EventId UiEventId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnJoinLobbyAcceptedCallback, const EOS_Lobby_JoinLobbyAcceptedCallbackInfo* Data);

#define EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST 1

/* InviteId comes from the invite notifications' info structs or from EOS_Lobby_GetInviteIdByIndex. */
EOS_STRUCT(EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions, (
	int32_t ApiVersion;
	const char* InviteId;
));

#define EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST 1

/* UiEventId is the value delivered in EOS_Lobby_JoinLobbyAcceptedCallbackInfo. */
EOS_STRUCT(EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions, (
	int32_t ApiVersion;
	EOS_UI_EventId UiEventId;
));

#define EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST 1

/* The field order is LobbyId then LocalUserId, the reverse of EOS_Lobby_DestroyLobbyOptions and
   EOS_Lobby_LeaveLobbyOptions; naming fields when initializing keeps the two apart. */
EOS_STRUCT(EOS_Lobby_CopyLobbyDetailsHandleOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
));

#define EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST 2

/* Attribute points to an EOS_Lobby_AttributeData that needs its own ApiVersion,
   EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, which is 1 while these options are at 2. Visibility is given
   here, beside the data rather than inside it. */
EOS_STRUCT(EOS_LobbyModification_AddAttributeOptions, (
	int32_t ApiVersion;
	const EOS_Lobby_AttributeData* Attribute;
	EOS_ELobbyAttributeVisibility Visibility;
));

/* Frees a handle from EOS_Lobby_UpdateLobbyModification; each handle obtained there needs one call
   here. */
EOS_DECLARE_FUNC(void) EOS_LobbyModification_Release(EOS_HLobbyModification LobbyModificationHandle);

#define EOS_LOBBYDETAILS_COPYINFO_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_CopyInfoOptions, (
	int32_t ApiVersion;
));

#define EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST 1

/* Finds a lobby attribute by AttrKey; EOS_LobbyDetails_CopyAttributeByIndex instead walks the
   attributes by position. */
EOS_STRUCT(EOS_LobbyDetails_CopyAttributeByKeyOptions, (
	int32_t ApiVersion;
	const char* AttrKey;
));

/* Frees details handles from the three EOS_Lobby_CopyLobbyDetailsHandle functions and from
   EOS_LobbySearch_CopySearchResultByIndex; each handle needs its own call. */
EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Release(EOS_HLobbyDetails LobbyHandle);

/* ---- search, members, kick and promote, member attributes, overlay requests ---- */

/* Search keys with a meaning of their own. */
#define EOS_LOBBY_SEARCH_BUCKET_ID "bucket"
/* Pass one of these as the Key of Parameter in EOS_LobbySearch_SetParameterOptions, with a value
   and a comparison as for any attribute. */
#define EOS_LOBBY_SEARCH_MINCURRENTMEMBERS "mincurrentmembers"
#define EOS_LOBBY_SEARCH_MINSLOTSAVAILABLE "minslotsavailable"

#define EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST 1

/* MaxResults can be changed later with EOS_LobbySearch_SetMaxResults;
   EOS_LOBBY_MAX_SEARCH_RESULTS, 200, is the limit named in this header. */
EOS_STRUCT(EOS_Lobby_CreateLobbySearchOptions, (
	int32_t ApiVersion;
	uint32_t MaxResults;
));

#define EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST 1

/* Parameter is a full EOS_Lobby_AttributeData, a key plus a typed value. ComparisonOp, an
   EOS_EComparisonOp from the common header, says how a lobby's value is compared with it. */
EOS_STRUCT(EOS_LobbySearch_SetParameterOptions, (
	int32_t ApiVersion;
	const EOS_Lobby_AttributeData* Parameter;
	EOS_EComparisonOp ComparisonOp;
));

#define EOS_LOBBYSEARCH_REMOVEPARAMETER_API_LATEST 1

/* A criterion is named by its key and its comparison. */
EOS_STRUCT(EOS_LobbySearch_RemoveParameterOptions, (
	int32_t ApiVersion;
	const char* Key;
	EOS_EComparisonOp ComparisonOp;
));

#define EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST 1

EOS_STRUCT(EOS_LobbySearch_SetLobbyIdOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
));

#define EOS_LOBBYSEARCH_SETTARGETUSERID_API_LATEST 1

EOS_STRUCT(EOS_LobbySearch_SetTargetUserIdOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId TargetUserId;
));

#define EOS_LOBBYSEARCH_SETMAXRESULTS_API_LATEST 1

EOS_STRUCT(EOS_LobbySearch_SetMaxResultsOptions, (
	int32_t ApiVersion;
	uint32_t MaxResults;
));

#define EOS_LOBBYSEARCH_FIND_API_LATEST 1

/* The searching LocalUserId is given only at Find time, not when the search handle is created. */
EOS_STRUCT(EOS_LobbySearch_FindOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
));

/* The results stay in the search handle. */
EOS_STRUCT(EOS_LobbySearch_FindCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
));

EOS_DECLARE_CALLBACK(EOS_LobbySearch_OnFindCallback, const EOS_LobbySearch_FindCallbackInfo* Data);

#define EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST 1

EOS_STRUCT(EOS_LobbySearch_GetSearchResultCountOptions, (
	int32_t ApiVersion;
));

#define EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST 1

/* LobbyIndex is 0-based and stays below EOS_LobbySearch_GetSearchResultCount. */
EOS_STRUCT(EOS_LobbySearch_CopySearchResultByIndexOptions, (
	int32_t ApiVersion;
	uint32_t LobbyIndex;
));

/* Releasing the search handle is separate from releasing the details handles copied out of it;
   each needs its own call. */
EOS_DECLARE_FUNC(void) EOS_LobbySearch_Release(EOS_HLobbySearch LobbySearchHandle);

#define EOS_LOBBY_JOINLOBBYBYID_API_LATEST 2

/* Same fields as EOS_Lobby_JoinLobbyOptions except that LobbyId replaces LobbyDetailsHandle, so no
   search or copy is needed first. */
EOS_STRUCT(EOS_Lobby_JoinLobbyByIdOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_Bool bPresenceEnabled;
	const EOS_Lobby_LocalRTCOptions* LocalRTCOptions;
	EOS_Bool bCrossplayOptOut;
));

EOS_STRUCT(EOS_Lobby_JoinLobbyByIdCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnJoinLobbyByIdCallback, const EOS_Lobby_JoinLobbyByIdCallbackInfo* Data);

#define EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_GetLobbyOwnerOptions, (
	int32_t ApiVersion;
));

#define EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_GetAttributeCountOptions, (
	int32_t ApiVersion;
));

#define EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_CopyAttributeByIndexOptions, (
	int32_t ApiVersion;
	uint32_t AttrIndex;
));

#define EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_GetMemberCountOptions, (
	int32_t ApiVersion;
));

#define EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_GetMemberByIndexOptions, (
	int32_t ApiVersion;
	uint32_t MemberIndex;
));

#define EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST 1

/* TargetUserId picks the member whose attributes are counted; EOS_LobbyDetails_GetMemberByIndex
   supplies such ids. */
EOS_STRUCT(EOS_LobbyDetails_GetMemberAttributeCountOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId TargetUserId;
));

/* TargetUserId picks the member, and AttrIndex counts from 0 up to below
   EOS_LobbyDetails_GetMemberAttributeCount for that same member. */
#define EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYINDEX_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_CopyMemberAttributeByIndexOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId TargetUserId;
	uint32_t AttrIndex;
));

#define EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_CopyMemberAttributeByKeyOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId TargetUserId;
	const char* AttrKey;
));

#define EOS_LOBBYDETAILS_COPYMEMBERINFO_API_LATEST 1

EOS_STRUCT(EOS_LobbyDetails_CopyMemberInfoOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId TargetUserId;
));

#define EOS_LOBBYDETAILS_MEMBERINFO_API_LATEST 1

/* A member's platform; copies are freed with EOS_LobbyDetails_MemberInfo_Release. */
EOS_STRUCT(EOS_LobbyDetails_MemberInfo, (
	int32_t ApiVersion;
	EOS_ProductUserId UserId;
	EOS_OnlinePlatformType Platform;
	EOS_Bool bAllowsCrossplay;
));

/* Pairs with EOS_LobbyDetails_CopyMemberInfo; pass only pointers that call produced. */
EOS_DECLARE_FUNC(void) EOS_LobbyDetails_MemberInfo_Release(EOS_LobbyDetails_MemberInfo* LobbyDetailsMemberInfo);

#define EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions, (
	int32_t ApiVersion;
));

/* The owner changed the lobby's data; read it again with CopyLobbyDetailsHandle. */
EOS_STRUCT(EOS_Lobby_LobbyUpdateReceivedCallbackInfo, (
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLobbyUpdateReceivedCallback, const EOS_Lobby_LobbyUpdateReceivedCallbackInfo* Data);

#define EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions, (
	int32_t ApiVersion;
));

/* TargetUserId changed their own member attributes. */
EOS_STRUCT(EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo, (
	void* ClientData;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId TargetUserId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLobbyMemberUpdateReceivedCallback, const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo* Data);

#define EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions, (
	int32_t ApiVersion;
));

/* TargetUserId is the member whose status changed, and CurrentStatus holds the new
   EOS_ELobbyMemberStatus value. */
EOS_STRUCT(EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo, (
	void* ClientData;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId TargetUserId;
	EOS_ELobbyMemberStatus CurrentStatus;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLobbyMemberStatusReceivedCallback, const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo* Data);

#define EOS_LOBBY_KICKMEMBER_API_LATEST 1

/* LocalUserId must own the lobby. */
EOS_STRUCT(EOS_Lobby_KickMemberOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
));

EOS_STRUCT(EOS_Lobby_KickMemberCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnKickMemberCallback, const EOS_Lobby_KickMemberCallbackInfo* Data);

#define EOS_LOBBY_PROMOTEMEMBER_API_LATEST 1

EOS_STRUCT(EOS_Lobby_PromoteMemberOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
));

EOS_STRUCT(EOS_Lobby_PromoteMemberCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnPromoteMemberCallback, const EOS_Lobby_PromoteMemberCallbackInfo* Data);

#define EOS_LOBBY_HARDMUTEMEMBER_API_LATEST 1

EOS_STRUCT(EOS_Lobby_HardMuteMemberOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
	EOS_Bool bHardMute;
));

/* Unlike the kick and promote replies, this one also names TargetUserId, so one callback can tell
   several mute requests apart. */
EOS_STRUCT(EOS_Lobby_HardMuteMemberCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId TargetUserId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnHardMuteMemberCallback, const EOS_Lobby_HardMuteMemberCallbackInfo* Data);

/* At version 2 like the lobby-attribute add options; the attribute data inside still uses
   EOS_LOBBY_ATTRIBUTEDATA_API_LATEST. */
#define EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST 2

/* Applies to the member named by the modification's LocalUserId. */
EOS_STRUCT(EOS_LobbyModification_AddMemberAttributeOptions, (
	int32_t ApiVersion;
	const EOS_Lobby_AttributeData* Attribute;
	EOS_ELobbyAttributeVisibility Visibility;
));

#define EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST 1

/* Like lobby-attribute removal, only the Key is given; visibility plays no part in picking the
   attribute to remove. */
EOS_STRUCT(EOS_LobbyModification_RemoveMemberAttributeOptions, (
	int32_t ApiVersion;
	const char* Key;
));

#define EOS_LOBBYMODIFICATION_SETPERMISSIONLEVEL_API_LATEST 1

/* Takes one of EOS_LPL_PUBLICADVERTISED, EOS_LPL_JOINVIAPRESENCE or EOS_LPL_INVITEONLY, the same
   levels chosen at creation. */
EOS_STRUCT(EOS_LobbyModification_SetPermissionLevelOptions, (
	int32_t ApiVersion;
	EOS_ELobbyPermissionLevel PermissionLevel;
));

#define EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST 1

/* EOS_LOBBY_MAX_LOBBY_MEMBERS, 64, is the member limit named in this header. */
EOS_STRUCT(EOS_LobbyModification_SetMaxMembersOptions, (
	int32_t ApiVersion;
	uint32_t MaxMembers;
));

#define EOS_LOBBYMODIFICATION_SETINVITESALLOWED_API_LATEST 1

EOS_STRUCT(EOS_LobbyModification_SetInvitesAllowedOptions, (
	int32_t ApiVersion;
	EOS_Bool bInvitesAllowed;
));

#define EOS_LOBBYMODIFICATION_REMOVEATTRIBUTE_API_LATEST 1

EOS_STRUCT(EOS_LobbyModification_RemoveAttributeOptions, (
	int32_t ApiVersion;
	const char* Key;
));

#define EOS_LOBBYMODIFICATION_SETBUCKETID_API_LATEST 1

/* BucketId is a C string; it is the value the EOS_LOBBY_SEARCH_BUCKET_ID search key refers to. */
EOS_STRUCT(EOS_LobbyModification_SetBucketIdOptions, (
	int32_t ApiVersion;
	const char* BucketId;
));

#define EOS_LOBBYMODIFICATION_SETALLOWEDPLATFORMIDS_API_LATEST 1

/* AllowedPlatformIds NULL: any platform. */
EOS_STRUCT(EOS_LobbyModification_SetAllowedPlatformIdsOptions, (
	int32_t ApiVersion;
	const uint32_t* AllowedPlatformIds;
	uint32_t AllowedPlatformIdsCount;
));

#define EOS_LOBBY_ADDNOTIFYLEAVELOBBYREQUESTED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyLeaveLobbyRequestedOptions, (
	int32_t ApiVersion;
));

/* The player chose to leave in the overlay; the game leaves with EOS_Lobby_LeaveLobby. */
EOS_STRUCT(EOS_Lobby_LeaveLobbyRequestedCallbackInfo, (
	void* ClientData;
	EOS_ProductUserId LocalUserId;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLeaveLobbyRequestedCallback, const EOS_Lobby_LeaveLobbyRequestedCallbackInfo* Data);

#define EOS_LOBBY_ADDNOTIFYSENDLOBBYNATIVEINVITEREQUESTED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifySendLobbyNativeInviteRequestedOptions, (
	int32_t ApiVersion;
));

/* Note the order: UiEventId comes before LocalUserId. */
EOS_STRUCT(EOS_Lobby_SendLobbyNativeInviteRequestedCallbackInfo, (
	void* ClientData;
	EOS_UI_EventId UiEventId;
	EOS_ProductUserId LocalUserId;
	EOS_IntegratedPlatformType TargetNativeAccountType;
	const char* TargetUserNativeAccountId;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnSendLobbyNativeInviteRequestedCallback, const EOS_Lobby_SendLobbyNativeInviteRequestedCallbackInfo* Data);

#define EOS_LOBBY_ADDNOTIFYLOBBYINVITEREJECTED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_AddNotifyLobbyInviteRejectedOptions, (
	int32_t ApiVersion;
));

/* Same fields, in the same order, as EOS_Lobby_LobbyInviteAcceptedCallbackInfo. */
EOS_STRUCT(EOS_Lobby_LobbyInviteRejectedCallbackInfo, (
	void* ClientData;
	const char* InviteId;
	EOS_ProductUserId LocalUserId;
	EOS_ProductUserId TargetUserId;
	EOS_LobbyId LobbyId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnLobbyInviteRejectedCallback, const EOS_Lobby_LobbyInviteRejectedCallbackInfo* Data);

#define EOS_LOBBY_QUERYINVITES_API_LATEST 1

EOS_STRUCT(EOS_Lobby_QueryInvitesOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
));

/* LocalUserId says whose invites were queried, so one callback can serve several local users. */
EOS_STRUCT(EOS_Lobby_QueryInvitesCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_ProductUserId LocalUserId;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnQueryInvitesCallback, const EOS_Lobby_QueryInvitesCallbackInfo* Data);

#define EOS_LOBBY_GETINVITECOUNT_API_LATEST 1

EOS_STRUCT(EOS_Lobby_GetInviteCountOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
));

#define EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST 1

/* Index stays below EOS_Lobby_GetInviteCount for the same LocalUserId. */
EOS_STRUCT(EOS_Lobby_GetInviteIdByIndexOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	uint32_t Index;
));

#define EOS_LOBBY_GETRTCROOMNAME_API_LATEST 1

EOS_STRUCT(EOS_Lobby_GetRTCRoomNameOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
));

#define EOS_LOBBY_ISRTCROOMCONNECTED_API_LATEST 1

EOS_STRUCT(EOS_Lobby_IsRTCRoomConnectedOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
));

#define EOS_LOBBY_ADDNOTIFYRTCROOMCONNECTIONCHANGED_API_LATEST 2

/* Both filters are ignored: the notification comes for every lobby and local user. */
EOS_STRUCT(EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions, (
	int32_t ApiVersion;
	EOS_LobbyId LobbyId_DEPRECATED;
	EOS_ProductUserId LocalUserId_DEPRECATED;
));

/* DisconnectReason matters only when bIsConnected is false. */
EOS_STRUCT(EOS_Lobby_RTCRoomConnectionChangedCallbackInfo, (
	void* ClientData;
	EOS_LobbyId LobbyId;
	EOS_ProductUserId LocalUserId;
	EOS_Bool bIsConnected;
	EOS_EResult DisconnectReason;
));

EOS_DECLARE_CALLBACK(EOS_Lobby_OnRTCRoomConnectionChangedCallback, const EOS_Lobby_RTCRoomConnectionChangedCallbackInfo* Data);

/* The OutBuffer size EOS_Lobby_GetConnectString is given, 256 bytes; pass it in through
   InOutBufferLength. */
#define EOS_LOBBY_GETCONNECTSTRING_BUFFER_SIZE 256
#define EOS_LOBBY_GETCONNECTSTRING_API_LATEST 1

/* Note the order: LocalUserId comes before LobbyId. */
EOS_STRUCT(EOS_Lobby_GetConnectStringOptions, (
	int32_t ApiVersion;
	EOS_ProductUserId LocalUserId;
	EOS_LobbyId LobbyId;
));

#define EOS_LOBBY_PARSECONNECTSTRING_BUFFER_SIZE 256
#define EOS_LOBBY_PARSECONNECTSTRING_API_LATEST 1

/* ConnectString is the input text. The result goes to the OutBuffer passed to
   EOS_Lobby_ParseConnectString, which is sized by EOS_LOBBY_PARSECONNECTSTRING_BUFFER_SIZE, 256. */
EOS_STRUCT(EOS_Lobby_ParseConnectStringOptions, (
	int32_t ApiVersion;
	const char* ConnectString;
));

#endif /* EOS_LOBBY_TYPES_H_INCLUDED */
