/*
 * Auth interface types: credentials, login options/results and user auth tokens.
 * Part of the EOS SDK stand-in (SDK names and layouts, tarnwick's subset).
 */
#ifndef EOS_AUTH_TYPES_H_INCLUDED
#define EOS_AUTH_TYPES_H_INCLUDED

#include "eos_auth_types_deprecated.inl"
#include "eos_common.h"

/* Opaque handle to the Auth interface; the struct is never defined here, so callers only hold and
   pass the pointer. */
EXTERN_C typedef struct EOS_AuthHandle* EOS_HAuth;

/* Selects the login flow in EOS_Auth_Credentials.Type, which decides which of Id and Token must be
   set and which must be NULL. */
EOS_ENUM(EOS_ELoginCredentialType,
	EOS_LCT_Password = 0,
	EOS_LCT_ExchangeCode = 1,
	EOS_LCT_PersistentAuth = 2,
	EOS_LCT_DeviceCode = 3,
	EOS_LCT_Developer = 4,
	EOS_LCT_RefreshToken = 5,
	EOS_LCT_AccountPortal = 6,
	EOS_LCT_ExternalAuth = 7
);

/* Carried in EOS_Auth_Token.AuthType, telling whether the token was issued to the client
   application or to a user. */
EOS_ENUM(EOS_EAuthTokenType,
	EOS_ATT_Client = 0,
	EOS_ATT_User = 1
);

/* Permissions requested at login; combine with |. */
EOS_ENUM(EOS_EAuthScopeFlags,
	EOS_AS_NoFlags = 0x0,
	EOS_AS_BasicProfile = 0x1,
	EOS_AS_FriendsList = 0x2,
	EOS_AS_Presence = 0x4,
	EOS_AS_FriendsManagement = 0x8,
	EOS_AS_Email = 0x10,
	EOS_AS_Country = 0x20
);

/* Lets scope flags be combined without casts, e.g. EOS_AS_BasicProfile | EOS_AS_Presence gives 0x1
   | 0x4 = 0x5. */
EOS_ENUM_BOOLEAN_OPERATORS(EOS_EAuthScopeFlags)

#define EOS_AUTH_TOKEN_API_LATEST 2

/* A user auth token; copies are freed with EOS_Auth_Token_Release. */
EOS_STRUCT(EOS_Auth_Token, (
	int32_t ApiVersion;
	const char* App;
	const char* ClientId;
	EOS_EpicAccountId AccountId;
	const char* AccessToken;
	double ExpiresIn;
	const char* ExpiresAt;
	EOS_EAuthTokenType AuthType;
	const char* RefreshToken;
	double RefreshExpiresIn;
	const char* RefreshExpiresAt;
));

/* Pass each token copied by EOS_Auth_CopyUserAuthToken here once when done with it. */
EOS_DECLARE_FUNC(void) EOS_Auth_Token_Release(EOS_Auth_Token* AuthToken);

/* Each ApiVersion field is set to its matching _API_LATEST constant; this one goes in
   EOS_Auth_Credentials.ApiVersion. */
#define EOS_AUTH_CREDENTIALS_API_LATEST 4

/* Id/Token unused by the chosen Type must be NULL. ExternalType is read only for EOS_LCT_ExternalAuth. */
EOS_STRUCT(EOS_Auth_Credentials, (
	int32_t ApiVersion;
	const char* Id;
	const char* Token;
	EOS_ELoginCredentialType Type;
	void* SystemAuthCredentialsOptions;
	EOS_EExternalCredentialType ExternalType;
));

#define EOS_AUTH_PINGRANTINFO_API_LATEST 2

/* Device-code login details: the user opens VerificationURI and enters UserCode, or opens
   VerificationURIComplete, before ExpiresIn runs out. */
EOS_STRUCT(EOS_Auth_PinGrantInfo, (
	int32_t ApiVersion;
	const char* UserCode;
	const char* VerificationURI;
	int32_t ExpiresIn;
	const char* VerificationURIComplete;
));

/* Bits of EOS_Auth_LoginOptions.LoginFlags. */
#define EOS_LF_NO_USER_INTERFACE 0x00001

#define EOS_AUTH_LOGIN_API_LATEST 3

/* Credentials must point to a filled EOS_Auth_Credentials; ScopeFlags is an | of
   EOS_EAuthScopeFlags, and LoginFlags takes EOS_LF_ bits such as EOS_LF_NO_USER_INTERFACE. */
EOS_STRUCT(EOS_Auth_LoginOptions, (
	int32_t ApiVersion;
	const EOS_Auth_Credentials* Credentials;
	EOS_EAuthScopeFlags ScopeFlags;
	uint64_t LoginFlags;
));

/* Delivered to the EOS_Auth_OnLoginCallback, where ClientData is the pointer given to
   EOS_Auth_Login and ResultCode decides which of the other fields matter. */
EOS_STRUCT(EOS_Auth_LoginCallbackInfo, (
	EOS_EResult ResultCode;
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
	const EOS_Auth_PinGrantInfo* PinGrantInfo;
	EOS_ContinuanceToken ContinuanceToken;
	const EOS_Auth_AccountFeatureRestrictedInfo* AccountFeatureRestrictedInfo_DEPRECATED;
	EOS_EpicAccountId SelectedAccountId;
));

EOS_DECLARE_CALLBACK(EOS_Auth_OnLoginCallback, const EOS_Auth_LoginCallbackInfo* Data);

#define EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST 1

EOS_STRUCT(EOS_Auth_CopyUserAuthTokenOptions, (
	int32_t ApiVersion;
));

#define EOS_AUTH_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST 1

EOS_STRUCT(EOS_Auth_AddNotifyLoginStatusChangedOptions, (
	int32_t ApiVersion;
));

/* Gives the status before and after a change, e.g. PrevStatus EOS_LS_LoggedIn and CurrentStatus
   EOS_LS_NotLoggedIn. */
EOS_STRUCT(EOS_Auth_LoginStatusChangedCallbackInfo, (
	void* ClientData;
	EOS_EpicAccountId LocalUserId;
	EOS_ELoginStatus PrevStatus;
	EOS_ELoginStatus CurrentStatus;
));

EOS_DECLARE_CALLBACK(EOS_Auth_OnLoginStatusChangedCallback, const EOS_Auth_LoginStatusChangedCallbackInfo* Data);

#endif /* EOS_AUTH_TYPES_H_INCLUDED */
