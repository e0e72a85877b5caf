/*
 * UI (overlay) interface types. Part of the EOS SDK stand-in (SDK names and layouts, tarnwick's subset).
 */
#ifndef EOS_UI_TYPES_H_INCLUDED
#define EOS_UI_TYPES_H_INCLUDED

#include "eos_common.h"

EXTERN_C typedef struct EOS_UIHandle* EOS_HUI;

/* Id of an overlay event (e.g. a join accepted in the overlay). */
typedef uint64_t EOS_UI_EventId;
#define EOS_UI_EVENTID_INVALID 0

#define EOS_UI_SHOWFRIENDS_API_LATEST 1

EOS_STRUCT(EOS_UI_ShowFriendsOptions, (
	int32_t ApiVersion;
	EOS_EpicAccountId LocalUserId;
));

EOS_STRUCT(EOS_UI_ShowFriendsCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
));

EOS_DECLARE_CALLBACK(EOS_UI_OnShowFriendsCallback, const EOS_UI_ShowFriendsCallbackInfo* Data);

#define EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST 1
#define EOS_UI_ACKNOWLEDGECORRELATIONID_API_LATEST EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST

/* Result: the outcome of what the game did for the event (for a join: the join's result). */
EOS_STRUCT(EOS_UI_AcknowledgeEventIdOptions, (
	int32_t ApiVersion;
	EOS_UI_EventId UiEventId;
	EOS_EResult Result;
));

#endif /* EOS_UI_TYPES_H_INCLUDED */
