// Checks the EOS SDK stand-in headers against the SDK 1.16.1 binary interface (x64): struct
// sizes, field offsets and types, enum and constant values, ApiVersion macros, and the exact
// function prototypes and callback signatures. Code built against these headers must build
// unchanged against the real SDK headers and run against the real library, so any drift here
// is a real fault. Nearly everything is checked at compile time; the run-time tests cover what
// static_assert cannot.

#include "eos_sdk.h"
#include "eos_logging.h"
#include "eos_version.h"
#include "eos_auth.h"
#include "eos_connect.h"
#include "eos_userinfo.h"
#include "eos_lobby.h"
#include "eos_friends.h"
#include "eos_presence.h"
#include "eos_ui.h"
#include "eos_achievements.h"
#include "eos_ecom.h"
#include "eos_p2p.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Struct layouts: size, alignment, the _tag<Name> struct tag, and per field its offset and
// declared type (the type matters too: code assigning to a field must compile against both).

#define FIELD(S, F, T, Offset)                                                                                         \
    static_assert(offsetof(S, F) == (Offset), "offset of " #S "." #F);                                                 \
    static_assert(std::is_same<decltype(S::F), T>::value, "type of " #S "." #F)
// FIELDS(S, (F, T, Offset), ...): FIELD(S, F, T, Offset) for each row.
#define FIELDS(S, ...) EACH(FIELD_OF, S, __VA_ARGS__)
// Takes one parenthesised row such as (Id, const char *, 8) and passes its three parts to FIELD.
// Writing UNPACK right before the row turns "UNPACK Row" into a macro call that strips the
// parentheses. EACH hands every row to this macro with the struct name S first, so the rows never
// have to repeat the struct name.
#define FIELD_OF(S, Row) FIELD_ROW(S, UNPACK Row)
// This extra level is needed because FIELD must receive the expanded list. If FIELD were called
// here with S and UNPACK Row, the preprocessor would count only two arguments before UNPACK ran,
// and it would reject the call. Forwarding through a variadic macro lets UNPACK expand first, so
// FIELD then sees four separate arguments.
#define FIELD_ROW(...) FIELD(__VA_ARGS__)
// Returns its arguments unchanged, commas included. Applied to a parenthesised group it removes
// the outer parentheses: UNPACK (Key, const char *, 8) becomes Key, const char *, 8.
#define UNPACK(...) __VA_ARGS__

// EACH(M, S, a, b, ...): M(S, a); M(S, b); ... for at most 20 arguments.
#define EACH(M, S, ...)                                                                                                \
    PICK_20(__VA_ARGS__, EACH_20, EACH_19, EACH_18, EACH_17, EACH_16, EACH_15, EACH_14, EACH_13, EACH_12, EACH_11,     \
            EACH_10, EACH_9, EACH_8, EACH_7, EACH_6, EACH_5, EACH_4, EACH_3, EACH_2, EACH_1, none)                     \
    (M, S, __VA_ARGS__)
// Selects a macro by argument count. The caller's rows come first, then EACH_20 down to EACH_1, so
// the 21st argument N is the EACH_n whose n equals the number of rows. With three rows, positions
// 4 to 21 hold EACH_20 to EACH_3, so N is EACH_3. With a single row the trailing "none" is the
// only thing left for the variadic tail, which older C++ standards require to be non-empty. A 21st
// row would land in N itself, and the expansion would fail to compile.
#define PICK_20(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, N, ...) N
// clang-format off
#define EACH_1(M, S, R) M(S, R)
// Each EACH_n emits M for its first row, adds a semicolon and hands the rest to EACH_n-1. The
// chain ends at EACH_1, which adds no semicolon, so the call site supplies the last one. A
// separate name per depth is needed because a macro cannot expand itself recursively. For example,
// EACH_2(M, S, a, b) gives M(S, a); M(S, b).
#define EACH_2(M, S, R, ...) M(S, R); EACH_1(M, S, __VA_ARGS__)
#define EACH_3(M, S, R, ...) M(S, R); EACH_2(M, S, __VA_ARGS__)
#define EACH_4(M, S, R, ...) M(S, R); EACH_3(M, S, __VA_ARGS__)
#define EACH_5(M, S, R, ...) M(S, R); EACH_4(M, S, __VA_ARGS__)
#define EACH_6(M, S, R, ...) M(S, R); EACH_5(M, S, __VA_ARGS__)
#define EACH_7(M, S, R, ...) M(S, R); EACH_6(M, S, __VA_ARGS__)
#define EACH_8(M, S, R, ...) M(S, R); EACH_7(M, S, __VA_ARGS__)
#define EACH_9(M, S, R, ...) M(S, R); EACH_8(M, S, __VA_ARGS__)
#define EACH_10(M, S, R, ...) M(S, R); EACH_9(M, S, __VA_ARGS__)
#define EACH_11(M, S, R, ...) M(S, R); EACH_10(M, S, __VA_ARGS__)
#define EACH_12(M, S, R, ...) M(S, R); EACH_11(M, S, __VA_ARGS__)
#define EACH_13(M, S, R, ...) M(S, R); EACH_12(M, S, __VA_ARGS__)
#define EACH_14(M, S, R, ...) M(S, R); EACH_13(M, S, __VA_ARGS__)
#define EACH_15(M, S, R, ...) M(S, R); EACH_14(M, S, __VA_ARGS__)
#define EACH_16(M, S, R, ...) M(S, R); EACH_15(M, S, __VA_ARGS__)
#define EACH_17(M, S, R, ...) M(S, R); EACH_16(M, S, __VA_ARGS__)
#define EACH_18(M, S, R, ...) M(S, R); EACH_17(M, S, __VA_ARGS__)
#define EACH_19(M, S, R, ...) M(S, R); EACH_18(M, S, __VA_ARGS__)
// Twenty rows is the limit for one call, which is why the long lists below, such as the ApiVersion
// macros, are split into several VALUES calls. Raising the limit means adding EACH_21 and onward
// here and extending both PICK_20's parameter list and the name list inside EACH.
#define EACH_20(M, S, R, ...) M(S, R); EACH_19(M, S, __VA_ARGS__)
// clang-format on

// One row per struct: its size, alignment and _tag<Name> struct tag, then its fields. Options
// structs start with their ApiVersion, completion infos with ResultCode and ClientData,
// notification infos with ClientData; those leading fields are checked by the row's kind.
#define SIZE_AND_TAG(S, Size, Align)                                                                                   \
    static_assert(sizeof(S) == (Size), "size of " #S);                                                                 \
    static_assert(alignof(S) == (Align), "alignment of " #S);                                                          \
    static_assert(std::is_same<S, _tag##S>::value, "struct tag of " #S)
// Used for structs without an ApiVersion, such as EOS_Platform_ClientCredentials, EOS_LogMessage
// and EOS_P2P_PacketQueueInfo, where the field at offset 0 must be listed as a row too. At least
// one row is required: an empty list would reach FIELD_OF as an empty row and fail to expand.
#define LAYOUT(S, Size, Align, ...)                                                                                    \
    SIZE_AND_TAG(S, Size, Align);                                                                                      \
    FIELDS(S, __VA_ARGS__)
// A lone int32_t gives size 4 and alignment 4. Adding a pointer or any other member to one of
// these structs would change both numbers and fail here.
#define VERSION_ONLY(S, Size, Align)                                                                                   \
    SIZE_AND_TAG(S, Size, Align);                                                                                      \
    FIELD(S, ApiVersion, int32_t, 0)
// Options rows list only the fields after ApiVersion. Their first offset is usually 8, because a
// following pointer must be 8-aligned and leaves four padding bytes after the version. A 4-byte
// field can sit at 4 instead, as in EOS_Lobby_LocalRTCOptions. Size and alignment are given for
// the whole struct, tail padding included.
#define OPTIONS(S, Size, Align, ...)                                                                                   \
    VERSION_ONLY(S, Size, Align);                                                                                      \
    FIELDS(S, __VA_ARGS__)
// Completion infos share one prefix: the 4-byte EOS_EResult at 0, four padding bytes, then the
// 8-byte ClientData pointer at 8. So alignment is fixed at 8 and the struct's own fields start at
// 16. At least one extra row is needed; a struct with nothing beyond the prefix is spelled out by
// hand, as EOS_LobbySearch_FindCallbackInfo is further down.
#define CALLBACK_INFO(S, Size, ...)                                                                                    \
    SIZE_AND_TAG(S, Size, 8);                                                                                          \
    FIELDS(S, (ResultCode, EOS_EResult, 0), (ClientData, void *, 8), __VA_ARGS__)
// Notification infos start directly with ClientData at 0 and have no result code, so their first
// own field is at 8. As with CALLBACK_INFO, alignment is taken as 8 and at least one row beyond
// ClientData must be given.
#define NOTIFY_INFO(S, Size, ...)                                                                                      \
    SIZE_AND_TAG(S, Size, 8);                                                                                          \
    FIELDS(S, (ClientData, void *, 0), __VA_ARGS__)

// The anonymous-type union of EOS_Lobby_AttributeData and its members.
#define UNION_AT(S, F, Offset, Size)                                                                                   \
    static_assert(offsetof(S, F) == (Offset), "offset of " #S "." #F);                                                 \
    static_assert(sizeof(S::F) == (Size), "size of " #S "." #F)
// Like UNION_AT, but also pins the member's declared type. F is a dotted path such as
// Value.AsInt64. The offset is checked through the nested member designator, and the type through
// decltype of the qualified member access.
#define UNION_MEMBER(S, F, T, Offset, Size)                                                                            \
    UNION_AT(S, F, Offset, Size);                                                                                      \
    static_assert(std::is_same<decltype(S::F), T>::value, "type of " #S "." #F)

// eos_init.h
OPTIONS(EOS_InitializeOptions, 72, 8, (AllocateMemoryFunction, EOS_AllocateMemoryFunc, 8),
        (ReallocateMemoryFunction, EOS_ReallocateMemoryFunc, 16), (ReleaseMemoryFunction, EOS_ReleaseMemoryFunc, 24),
        (ProductName, const char *, 32), (ProductVersion, const char *, 40), (Reserved, void *, 48),
        (SystemInitializeOptions, void *, 56), (OverrideThreadAffinity, EOS_Initialize_ThreadAffinity *, 64));
// Six uint64_t masks follow the version at 8, 16, ... 48, and 48 plus 8 gives the size 56. The
// matching ApiVersion macro is checked further down as 2.
OPTIONS(EOS_Initialize_ThreadAffinity, 56, 8, (NetworkWork, uint64_t, 8), (StorageIo, uint64_t, 16),
        (WebSocketIo, uint64_t, 24), (P2PIo, uint64_t, 32), (HttpRequestIo, uint64_t, 40), (RTCIo, uint64_t, 48));

// eos_types.h
LAYOUT(EOS_Platform_ClientCredentials, 16, 8, (ClientId, const char *, 0), (ClientSecret, const char *, 8));
// PlatformSpecificOptions is a pointer at 8 and BackgroundMode a 4-byte enum at 16. The size is 24
// rather than 20 because the pointer forces 8-byte alignment and the struct is padded to a
// multiple of it.
OPTIONS(EOS_Platform_RTCOptions, 24, 8, (PlatformSpecificOptions, void *, 8),
        (BackgroundMode, EOS_ERTCBackgroundMode, 16));
// The nested EOS_Platform_ClientCredentials is embedded by value at 32 and takes 16 bytes, so
// bIsServer lands at 48. Four padding bytes follow, putting EncryptionKey at 56. Likewise, the
// 4-byte TickBudgetInMilliseconds at 104 is padded to 112 for RTCOptions, and the last pointer at
// 128 ends the struct at 136. Inserting or reordering any field shifts every later offset and
// fails several assertions at once.
OPTIONS(EOS_Platform_Options, 136, 8, (Reserved, void *, 8), (ProductId, const char *, 16),
        (SandboxId, const char *, 24), (ClientCredentials, EOS_Platform_ClientCredentials, 32),
        (bIsServer, EOS_Bool, 48), (EncryptionKey, const char *, 56), (OverrideCountryCode, const char *, 64),
        (OverrideLocaleCode, const char *, 72), (DeploymentId, const char *, 80), (Flags, uint64_t, 88),
        (CacheDirectory, const char *, 96), (TickBudgetInMilliseconds, uint32_t, 104),
        (RTCOptions, const EOS_Platform_RTCOptions *, 112),
        (IntegratedPlatformOptionsContainerHandle, EOS_HIntegratedPlatformOptionsContainer, 120),
        (SystemSpecificOptions, const void *, 128));

// eos_logging.h
LAYOUT(EOS_LogMessage, 24, 8, (Category, const char *, 0), (Message, const char *, 8), (Level, EOS_ELogLevel, 16));

// eos_auth_types.h
OPTIONS(EOS_Auth_Credentials, 48, 8, (Id, const char *, 8), (Token, const char *, 16),
        (Type, EOS_ELoginCredentialType, 24), (SystemAuthCredentialsOptions, void *, 32),
        (ExternalType, EOS_EExternalCredentialType, 40));
// ScopeFlags is a 4-byte enum at 16, but LoginFlags is 64-bit. It therefore starts at 24 after
// four padding bytes, giving 32 bytes in all.
OPTIONS(EOS_Auth_LoginOptions, 32, 8, (Credentials, const EOS_Auth_Credentials *, 8),
        (ScopeFlags, EOS_EAuthScopeFlags, 16), (LoginFlags, uint64_t, 24));
// The five fields after the shared prefix are all 8-byte pointers or handles, at 16, 24, 32, 40
// and 48, so the struct ends at 56. The field with the _DEPRECATED suffix still occupies its slot;
// removing it would move SelectedAccountId from 48 to 40.
CALLBACK_INFO(EOS_Auth_LoginCallbackInfo, 56, (LocalUserId, EOS_EpicAccountId, 16),
              (PinGrantInfo, const EOS_Auth_PinGrantInfo *, 24), (ContinuanceToken, EOS_ContinuanceToken, 32),
              (AccountFeatureRestrictedInfo_DEPRECATED, const EOS_Auth_AccountFeatureRestrictedInfo *, 40),
              (SelectedAccountId, EOS_EpicAccountId, 48));
// ExpiresIn is an int32_t at 24, so the next pointer, VerificationURIComplete, skips to 32 and the
// struct is 40 bytes.
OPTIONS(EOS_Auth_PinGrantInfo, 40, 8, (UserCode, const char *, 8), (VerificationURI, const char *, 16),
        (ExpiresIn, int32_t, 24), (VerificationURIComplete, const char *, 32));

// eos_auth_types_deprecated.inl
OPTIONS(EOS_Auth_AccountFeatureRestrictedInfo, 16, 8, (VerificationURI, const char *, 8));

// eos_auth_types.h
VERSION_ONLY(EOS_Auth_CopyUserAuthTokenOptions, 4, 4);
// ExpiresIn and RefreshExpiresIn are doubles, 8 bytes and 8-aligned, so they sit between the
// pointers without padding. AuthType is a 4-byte enum at 56, and its padding brings RefreshToken
// to 64. Ten members after the version end at 80 + 8 = 88.
OPTIONS(EOS_Auth_Token, 88, 8, (App, const char *, 8), (ClientId, const char *, 16), (AccountId, EOS_EpicAccountId, 24),
        (AccessToken, const char *, 32), (ExpiresIn, double, 40), (ExpiresAt, const char *, 48),
        (AuthType, EOS_EAuthTokenType, 56), (RefreshToken, const char *, 64), (RefreshExpiresIn, double, 72),
        (RefreshExpiresAt, const char *, 80));

// eos_userinfo_types.h
OPTIONS(EOS_UserInfo_QueryUserInfoOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (TargetUserId, EOS_EpicAccountId, 16));
// The user-info completion adds two account ids after the shared prefix, at 16 and 24, for 32
// bytes.
CALLBACK_INFO(EOS_UserInfo_QueryUserInfoCallbackInfo, 32, (LocalUserId, EOS_EpicAccountId, 16),
              (TargetUserId, EOS_EpicAccountId, 24));
OPTIONS(EOS_UserInfo_CopyUserInfoOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (TargetUserId, EOS_EpicAccountId, 16));
// Six 8-byte members follow the version, at 8 through 48, for a total of 56.
OPTIONS(EOS_UserInfo, 56, 8, (UserId, EOS_EpicAccountId, 8), (Country, const char *, 16),
        (DisplayName, const char *, 24), (PreferredLanguage, const char *, 32), (Nickname, const char *, 40),
        (DisplayNameSanitized, const char *, 48));

// eos_connect_types.h
OPTIONS(EOS_Connect_Credentials, 24, 8, (Token, const char *, 8), (Type, EOS_EExternalCredentialType, 16));
OPTIONS(EOS_Connect_UserLoginInfo, 24, 8, (DisplayName, const char *, 8), (NsaIdToken, const char *, 16));
OPTIONS(EOS_Connect_LoginOptions, 24, 8, (Credentials, const EOS_Connect_Credentials *, 8),
        (UserLoginInfo, const EOS_Connect_UserLoginInfo *, 16));
// ContinuanceToken at 24 has the opaque handle type EOS_ContinuanceToken, the same type as the
// field in EOS_Connect_CreateUserOptions below, so it can be passed from one to the other without
// conversion.
CALLBACK_INFO(EOS_Connect_LoginCallbackInfo, 32, (LocalUserId, EOS_ProductUserId, 16),
              (ContinuanceToken, EOS_ContinuanceToken, 24));
OPTIONS(EOS_Connect_CreateUserOptions, 16, 8, (ContinuanceToken, EOS_ContinuanceToken, 8));
CALLBACK_INFO(EOS_Connect_CreateUserCallbackInfo, 24, (LocalUserId, EOS_ProductUserId, 16));
// AccountIdType_DEPRECATED keeps its 4-byte enum slot at 16. The ProductUserIds array pointer
// follows at 24, and the uint32_t count at 32 is padded out to 40. Pointer and count are two
// separate fields in this order.
OPTIONS(EOS_Connect_QueryProductUserIdMappingsOptions, 40, 8, (LocalUserId, EOS_ProductUserId, 8),
        (AccountIdType_DEPRECATED, EOS_EExternalAccountType, 16), (ProductUserIds, EOS_ProductUserId *, 24),
        (ProductUserIdCount, uint32_t, 32));
CALLBACK_INFO(EOS_Connect_QueryProductUserIdMappingsCallbackInfo, 24, (LocalUserId, EOS_ProductUserId, 16));
OPTIONS(EOS_Connect_GetProductUserIdMappingOptions, 32, 8, (LocalUserId, EOS_ProductUserId, 8),
        (AccountIdType, EOS_EExternalAccountType, 16), (TargetProductUserId, EOS_ProductUserId, 24));
// ExternalAccountIds is a const char ** array of strings at 24. Its uint32_t count at 32 is padded
// to 40.
OPTIONS(EOS_Connect_QueryExternalAccountMappingsOptions, 40, 8, (LocalUserId, EOS_ProductUserId, 8),
        (AccountIdType, EOS_EExternalAccountType, 16), (ExternalAccountIds, const char **, 24),
        (ExternalAccountIdCount, uint32_t, 32));
CALLBACK_INFO(EOS_Connect_QueryExternalAccountMappingsCallbackInfo, 24, (LocalUserId, EOS_ProductUserId, 16));
OPTIONS(EOS_Connect_GetExternalAccountMappingsOptions, 32, 8, (LocalUserId, EOS_ProductUserId, 8),
        (AccountIdType, EOS_EExternalAccountType, 16), (TargetExternalUserId, const char *, 24));
// Login status and Connect expiry: not in the ABI notes; the SDK 1.16.1 layouts (ApiVersion first).
VERSION_ONLY(EOS_Connect_AddNotifyAuthExpirationOptions, 4, 4);
// This notification info has one id: ClientData at 0 and LocalUserId at 8, 16 bytes in all. The
// options for this notification carry only the version, which is why the row before it is
// VERSION_ONLY.
NOTIFY_INFO(EOS_Connect_AuthExpirationCallbackInfo, 16, (LocalUserId, EOS_ProductUserId, 8));
VERSION_ONLY(EOS_Connect_AddNotifyLoginStatusChangedOptions, 4, 4);
// PreviousStatus and CurrentStatus are two 4-byte EOS_ELoginStatus values packed at 16 and 20, so
// no padding follows and the struct is exactly 24 bytes. The Auth variant below has the same shape
// but names its first status PrevStatus; each spelling is checked as written.
NOTIFY_INFO(EOS_Connect_LoginStatusChangedCallbackInfo, 24, (LocalUserId, EOS_ProductUserId, 8),
            (PreviousStatus, EOS_ELoginStatus, 16), (CurrentStatus, EOS_ELoginStatus, 20));
VERSION_ONLY(EOS_Auth_AddNotifyLoginStatusChangedOptions, 4, 4);
NOTIFY_INFO(EOS_Auth_LoginStatusChangedCallbackInfo, 24, (LocalUserId, EOS_EpicAccountId, 8),
            (PrevStatus, EOS_ELoginStatus, 16), (CurrentStatus, EOS_ELoginStatus, 20));

// eos_lobby_types.h
OPTIONS(EOS_Lobby_LocalRTCOptions, 20, 4, (Flags, uint32_t, 4), (bUseManualAudioInput, EOS_Bool, 8),
        (bUseManualAudioOutput, EOS_Bool, 12), (bLocalAudioDeviceInputStartsMuted, EOS_Bool, 16));
// Fifteen fields mix 4-byte values and 8-byte pointers. Pairs of 4-byte fields share an 8-byte
// slot, such as MaxLobbyMembers and PermissionLevel at 16 and 20, or bPresenceEnabled and
// bAllowInvites at 24 and 28, so the pointers stay 8-aligned without padding. The last two 4-byte
// fields, at 80 and 84, end the struct exactly at 88.
OPTIONS(EOS_Lobby_CreateLobbyOptions, 88, 8, (LocalUserId, EOS_ProductUserId, 8), (MaxLobbyMembers, uint32_t, 16),
        (PermissionLevel, EOS_ELobbyPermissionLevel, 20), (bPresenceEnabled, EOS_Bool, 24),
        (bAllowInvites, EOS_Bool, 28), (BucketId, const char *, 32), (bDisableHostMigration, EOS_Bool, 40),
        (bEnableRTCRoom, EOS_Bool, 44), (LocalRTCOptions, const EOS_Lobby_LocalRTCOptions *, 48),
        (LobbyId, EOS_LobbyId, 56), (bEnableJoinById, EOS_Bool, 64), (bRejoinAfterKickRequiresInvite, EOS_Bool, 68),
        (AllowedPlatformIds, const uint32_t *, 72), (AllowedPlatformIdsCount, uint32_t, 80),
        (bCrossplayOptOut, EOS_Bool, 84));
// Most lobby completion infos share this 24-byte shape: the shared prefix plus a LobbyId at 16.
CALLBACK_INFO(EOS_Lobby_CreateLobbyCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_UpdateLobbyModificationOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8),
        (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_LobbyModification_AddAttributeOptions, 24, 8, (Attribute, const EOS_Lobby_AttributeData *, 8),
        (Visibility, EOS_ELobbyAttributeVisibility, 16));
// Only the key is given as a row. The union and ValueType are checked separately just below,
// because the union's members are reached through Value and need their sizes checked too.
OPTIONS(EOS_Lobby_AttributeData, 32, 8, (Key, const char *, 8));
// The union starts at 16 and is 8 bytes, the size of its largest member.
UNION_AT(EOS_Lobby_AttributeData, Value, 16, 8);
UNION_MEMBER(EOS_Lobby_AttributeData, Value.AsInt64, int64_t, 16, 8);
UNION_MEMBER(EOS_Lobby_AttributeData, Value.AsDouble, double, 16, 8);
// AsBool is an EOS_Bool, four bytes, sharing offset 16 with the 8-byte members. Writing it sets
// only the first four bytes of the slot.
UNION_MEMBER(EOS_Lobby_AttributeData, Value.AsBool, EOS_Bool, 16, 4);
UNION_MEMBER(EOS_Lobby_AttributeData, Value.AsUtf8, const char *, 16, 8);
// ValueType comes after the union, at 24. As a 4-byte enum it leaves four bytes of tail padding,
// making the struct 32.
FIELD(EOS_Lobby_AttributeData, ValueType, EOS_ELobbyAttributeType, 24);
// AddAttributeOptions points to const data, but Data here is a non-const EOS_Lobby_AttributeData
// pointer. The type check makes that difference part of what must match.
OPTIONS(EOS_Lobby_Attribute, 24, 8, (Data, EOS_Lobby_AttributeData *, 8),
        (Visibility, EOS_ELobbyAttributeVisibility, 16));
OPTIONS(EOS_Lobby_UpdateLobbyOptions, 16, 8, (LobbyModificationHandle, EOS_HLobbyModification, 8));
CALLBACK_INFO(EOS_Lobby_UpdateLobbyCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_LeaveLobbyOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8), (LobbyId, EOS_LobbyId, 16));
CALLBACK_INFO(EOS_Lobby_LeaveLobbyCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_DestroyLobbyOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8), (LobbyId, EOS_LobbyId, 16));
CALLBACK_INFO(EOS_Lobby_DestroyLobbyCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_SendInviteOptions, 32, 8, (LobbyId, EOS_LobbyId, 8), (LocalUserId, EOS_ProductUserId, 16),
        (TargetUserId, EOS_ProductUserId, 24));
CALLBACK_INFO(EOS_Lobby_SendInviteCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_RejectInviteOptions, 24, 8, (InviteId, const char *, 8), (LocalUserId, EOS_ProductUserId, 16));
// RejectInvite's completion carries the InviteId string at 16 instead of a LobbyId.
CALLBACK_INFO(EOS_Lobby_RejectInviteCallbackInfo, 24, (InviteId, const char *, 16));
OPTIONS(EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions, 16, 8, (InviteId, const char *, 8));
OPTIONS(EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions, 16, 8, (UiEventId, EOS_UI_EventId, 8));
// Handles and 4-byte flags alternate. bPresenceEnabled at 24 is padded so that LocalRTCOptions
// sits at 32, and bCrossplayOptOut at 40 is padded to 48.
OPTIONS(EOS_Lobby_JoinLobbyOptions, 48, 8, (LobbyDetailsHandle, EOS_HLobbyDetails, 8),
        (LocalUserId, EOS_ProductUserId, 16), (bPresenceEnabled, EOS_Bool, 24),
        (LocalRTCOptions, const EOS_Lobby_LocalRTCOptions *, 32), (bCrossplayOptOut, EOS_Bool, 40));
CALLBACK_INFO(EOS_Lobby_JoinLobbyCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_CopyLobbyDetailsHandleOptions, 24, 8, (LobbyId, EOS_LobbyId, 8),
        (LocalUserId, EOS_ProductUserId, 16));
VERSION_ONLY(EOS_LobbyDetails_CopyInfoOptions, 4, 4);
// AvailableSlots, MaxMembers and bAllowInvites follow PermissionLevel as 4-byte values at 28, 32
// and 36, so BucketId is at 40 with no padding. Five EOS_Bool flags then run from 48 to 64. The
// last one leaves four padding bytes, so AllowedPlatformIds is at 72, and its count at 80 is
// padded to 88.
OPTIONS(EOS_LobbyDetails_Info, 88, 8, (LobbyId, EOS_LobbyId, 8), (LobbyOwnerUserId, EOS_ProductUserId, 16),
        (PermissionLevel, EOS_ELobbyPermissionLevel, 24), (AvailableSlots, uint32_t, 28), (MaxMembers, uint32_t, 32),
        (bAllowInvites, EOS_Bool, 36), (BucketId, const char *, 40), (bAllowHostMigration, EOS_Bool, 48),
        (bRTCRoomEnabled, EOS_Bool, 52), (bAllowJoinById, EOS_Bool, 56), (bRejoinAfterKickRequiresInvite, EOS_Bool, 60),
        (bPresenceEnabled, EOS_Bool, 64), (AllowedPlatformIds, const uint32_t *, 72),
        (AllowedPlatformIdsCount, uint32_t, 80));
OPTIONS(EOS_LobbyDetails_CopyAttributeByKeyOptions, 16, 8, (AttrKey, const char *, 8));
VERSION_ONLY(EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions, 4, 4);
// Four 8-byte members follow ClientData, at 8 through 32, ending the struct at 40.
NOTIFY_INFO(EOS_Lobby_LobbyInviteAcceptedCallbackInfo, 40, (InviteId, const char *, 8),
            (LocalUserId, EOS_ProductUserId, 16), (TargetUserId, EOS_ProductUserId, 24), (LobbyId, EOS_LobbyId, 32));
VERSION_ONLY(EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions, 4, 4);
NOTIFY_INFO(EOS_Lobby_JoinLobbyAcceptedCallbackInfo, 24, (LocalUserId, EOS_ProductUserId, 8),
            (UiEventId, EOS_UI_EventId, 16));
VERSION_ONLY(EOS_Lobby_AddNotifyLobbyInviteReceivedOptions, 4, 4);
NOTIFY_INFO(EOS_Lobby_LobbyInviteReceivedCallbackInfo, 32, (InviteId, const char *, 8),
            (LocalUserId, EOS_ProductUserId, 16), (TargetUserId, EOS_ProductUserId, 24));

// eos_friends_types.h
OPTIONS(EOS_Friends_QueryFriendsOptions, 16, 8, (LocalUserId, EOS_EpicAccountId, 8));
CALLBACK_INFO(EOS_Friends_QueryFriendsCallbackInfo, 24, (LocalUserId, EOS_EpicAccountId, 16));
OPTIONS(EOS_Friends_GetFriendsCountOptions, 16, 8, (LocalUserId, EOS_EpicAccountId, 8));
// Index is a signed int32_t at 16, padded to 24.
OPTIONS(EOS_Friends_GetFriendAtIndexOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8), (Index, int32_t, 16));

// eos_presence_types.h
OPTIONS(EOS_Presence_QueryPresenceOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (TargetUserId, EOS_EpicAccountId, 16));
CALLBACK_INFO(EOS_Presence_QueryPresenceCallbackInfo, 32, (LocalUserId, EOS_EpicAccountId, 16),
              (TargetUserId, EOS_EpicAccountId, 24));
OPTIONS(EOS_Presence_CopyPresenceOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (TargetUserId, EOS_EpicAccountId, 16));
OPTIONS(EOS_Presence_DataRecord, 24, 8, (Key, const char *, 8), (Value, const char *, 16));
// Status is a 4-byte enum that fits right after ApiVersion at 4, so UserId still starts at 8.
// RecordsCount at 48 is a signed int32_t whose padding puts the Records pointer at 56. Ten fields
// end at 80.
OPTIONS(EOS_Presence_Info, 80, 8, (Status, EOS_Presence_EStatus, 4), (UserId, EOS_EpicAccountId, 8),
        (ProductId, const char *, 16), (ProductVersion, const char *, 24), (Platform, const char *, 32),
        (RichText, const char *, 40), (RecordsCount, int32_t, 48), (Records, const EOS_Presence_DataRecord *, 56),
        (ProductName, const char *, 64), (IntegratedPlatform, const char *, 72));

// eos_ui_types.h
OPTIONS(EOS_UI_ShowFriendsOptions, 16, 8, (LocalUserId, EOS_EpicAccountId, 8));
CALLBACK_INFO(EOS_UI_ShowFriendsCallbackInfo, 24, (LocalUserId, EOS_EpicAccountId, 16));

// eos_achievements_types.h
OPTIONS(EOS_Achievements_UnlockAchievementsOptions, 32, 8, (UserId, EOS_ProductUserId, 8),
        (AchievementIds, const char **, 16), (AchievementsCount, uint32_t, 24));
CALLBACK_INFO(EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo, 32, (UserId, EOS_ProductUserId, 16),
              (AchievementsCount, uint32_t, 24));
OPTIONS(EOS_Achievements_QueryPlayerAchievementsOptions, 24, 8, (TargetUserId, EOS_ProductUserId, 8),
        (LocalUserId, EOS_ProductUserId, 16));
// This completion names its id UserId, while the query options above name theirs TargetUserId and
// LocalUserId.
CALLBACK_INFO(EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo, 24, (UserId, EOS_ProductUserId, 16));
OPTIONS(EOS_Achievements_GetPlayerAchievementCountOptions, 16, 8, (UserId, EOS_ProductUserId, 8));
// AchievementIndex, a 4-byte uint32_t at 16, is padded so that LocalUserId sits at 24, making the
// struct 32 bytes.
OPTIONS(EOS_Achievements_CopyPlayerAchievementByIndexOptions, 32, 8, (TargetUserId, EOS_ProductUserId, 8),
        (AchievementIndex, uint32_t, 16), (LocalUserId, EOS_ProductUserId, 24));
// CurrentValue and ThresholdValue are two int32_t values packed at 16 and 20.
OPTIONS(EOS_Achievements_PlayerStatInfo, 24, 8, (Name, const char *, 8), (CurrentValue, int32_t, 16),
        (ThresholdValue, int32_t, 20));
// Progress is a double and UnlockTime a signed int64_t, both 8 bytes. StatInfoCount at 32 is a
// signed 32-bit count, padded to 40, where the StatInfo array pointer begins. Four string pointers
// then run to 72, for 80 bytes.
OPTIONS(EOS_Achievements_PlayerAchievement, 80, 8, (AchievementId, const char *, 8), (Progress, double, 16),
        (UnlockTime, int64_t, 24), (StatInfoCount, int32_t, 32),
        (StatInfo, const EOS_Achievements_PlayerStatInfo *, 40), (DisplayName, const char *, 48),
        (Description, const char *, 56), (IconURL, const char *, 64), (FlavorText, const char *, 72));

// eos_ecom_types.h
OPTIONS(EOS_Ecom_QueryOwnershipOptions, 40, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (CatalogItemIds, EOS_Ecom_CatalogItemId *, 16), (CatalogItemIdCount, uint32_t, 24),
        (CatalogNamespace, const char *, 32));
// The ownership results arrive as a pointer at 24 and a uint32_t count at 32, padded to 40. Here
// the count follows the pointer; in EOS_Ecom_CheckoutOptions the count comes first.
CALLBACK_INFO(EOS_Ecom_QueryOwnershipCallbackInfo, 40, (LocalUserId, EOS_EpicAccountId, 16),
              (ItemOwnership, const EOS_Ecom_ItemOwnership *, 24), (ItemOwnershipCount, uint32_t, 32));
// Id is the catalog item id, a const char * alias, at 8. OwnershipStatus at 16 is padded to 24.
OPTIONS(EOS_Ecom_ItemOwnership, 24, 8, (Id, EOS_Ecom_CatalogItemId, 8), (OwnershipStatus, EOS_EOwnershipStatus, 16));
OPTIONS(EOS_Ecom_CheckoutEntry, 16, 8, (OfferId, EOS_Ecom_CatalogOfferId, 8));
// EntryCount at 24 comes before the Entries pointer at 32, the reverse of the query structs.
// Swapping them would still give 40 bytes, so only the offset checks would catch it.
OPTIONS(EOS_Ecom_CheckoutOptions, 40, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (OverrideCatalogNamespace, const char *, 16), (EntryCount, uint32_t, 24),
        (Entries, const EOS_Ecom_CheckoutEntry *, 32));
CALLBACK_INFO(EOS_Ecom_CheckoutCallbackInfo, 32, (LocalUserId, EOS_EpicAccountId, 16),
              (TransactionId, const char *, 24));

// ---------------------------------------------------------------------------------------------
// Base types and handles.

static_assert(std::is_same<EOS_Bool, int32_t>::value, "");
// EOS_Bool is a plain int32_t, so only these two values are named. A comparison with EOS_TRUE
// matches only 1; other non-zero values do not equal it.
static_assert(EOS_TRUE == 1 && EOS_FALSE == 0, "");
static_assert(std::is_same<EOS_NotificationId, uint64_t>::value, "");
static_assert(std::is_same<decltype(EOS_INVALID_NOTIFICATIONID), EOS_NotificationId>::value, "");
// The invalid notification id has the id type itself and is 0, so a stored id can be compared with
// it and reset to it without a cast.
static_assert(EOS_INVALID_NOTIFICATIONID == 0, "");
// UI event ids are also 64-bit, and 0 is the invalid value, as it is for notification ids.
static_assert(std::is_same<EOS_UI_EventId, uint64_t>::value && EOS_UI_EVENTID_INVALID == 0, "");
// Lobby ids and catalog ids are plain C string pointers, not opaque handles.
static_assert(std::is_same<EOS_LobbyId, const char *>::value, "");
static_assert(std::is_same<EOS_Ecom_CatalogItemId, const char *>::value, "");
static_assert(std::is_same<EOS_Ecom_CatalogOfferId, const char *>::value, "");
static_assert(std::is_same<EOS_OnlinePlatformType, uint32_t>::value, "");
// EOS_OnlinePlatformType is a plain uint32_t, not an enum, so these named values are checked one
// by one; they are not consecutive.
static_assert(EOS_OPT_Unknown == 0 && EOS_OPT_Epic == 100 && EOS_OPT_Steam == 4000, "");
// The integrated platform type is also a string pointer; EOS_IPT_Steam and EOS_IPT_Unknown are
// checked as strings at run time.
static_assert(std::is_same<EOS_IntegratedPlatformType, const char *>::value, "");
// Lobby and session attribute types are aliases of one enum, not separate enums with equal values,
// so a value of one can be passed where the other is expected without a cast.
static_assert(std::is_same<EOS_ELobbyAttributeType, EOS_EAttributeType>::value, "");
static_assert(std::is_same<EOS_ESessionAttributeType, EOS_EAttributeType>::value, "");

// Handles are pointers to incomplete structs with fixed tags (the tags show up in C++ mangling).
#define HANDLES(...) EACH(HANDLE_OF, _, __VA_ARGS__)
// Handle rows reuse the EACH machinery, with an unused _ in place of the struct name. HANDLE_OF
// unpacks a (Handle, Tag) row the same way FIELD_OF unpacks a field row.
#define HANDLE_OF(_, Row) HANDLE_ROW(UNPACK Row)
#define HANDLE_ROW(...) HANDLE_IS(__VA_ARGS__)
// The elaborated type "struct Tag *" is looked up by name. It matches only if the headers declared
// that struct at global scope; otherwise it names a new struct in this unnamed namespace and the
// assertion fails. Handles with different tags are distinct pointer types and do not convert to
// each other.
#define HANDLE_IS(H, Tag) static_assert(std::is_same<H, struct Tag *>::value, "handle tag")
// This call has twenty handle rows, the most EACH accepts. The P2P handle gets its own HANDLES
// call further down.
HANDLES((EOS_EpicAccountId, EOS_EpicAccountIdDetails), (EOS_ProductUserId, EOS_ProductUserIdDetails),
        (EOS_ContinuanceToken, EOS_ContinuanceTokenDetails), (EOS_HPlatform, EOS_PlatformHandle),
        (EOS_HAuth, EOS_AuthHandle), (EOS_HConnect, EOS_ConnectHandle), (EOS_HUserInfo, EOS_UserInfoHandle),
        (EOS_HLobby, EOS_LobbyHandle), (EOS_HLobbyModification, EOS_LobbyModificationHandle),
        (EOS_HLobbyDetails, EOS_LobbyDetailsHandle), (EOS_HLobbySearch, EOS_LobbySearchHandle),
        (EOS_HFriends, EOS_FriendsHandle), (EOS_HPresence, EOS_PresenceHandle),
        (EOS_HPresenceModification, EOS_PresenceModificationHandle), (EOS_HUI, EOS_UIHandle),
        (EOS_HAchievements, EOS_AchievementsHandle), (EOS_HEcom, EOS_EcomHandle),
        (EOS_Ecom_HTransaction, EOS_Ecom_TransactionHandle),
        (EOS_HIntegratedPlatformOptionsContainer, EOS_IntegratedPlatformOptionsContainerHandle),
        (EOS_HMetrics, EOS_MetricsHandle));

// ---------------------------------------------------------------------------------------------
// Enums: scoped, 32-bit, no implicit conversion in C++ (so tarnwick's code must qualify and cast
// exactly as it has to with the real headers), and the values themselves.

template <typename E> constexpr bool is_scoped_int32_enum()
{
    // An unscoped enum converts implicitly to int, so the is_convertible test is what separates it
    // from an enum class. The underlying-type test then requires a fixed 32-bit signed base,
    // matching the 4-byte enum fields pinned in the layouts above.
    return std::is_enum<E>::value && !std::is_convertible<E, int>::value &&
           std::is_same<typename std::underlying_type<E>::type, int32_t>::value;
}

// True when the values go first, first + step, first + 2 * step, ... (step 0: 1, 2, 4, ...).
template <typename E> constexpr bool values_run(int64_t first, int64_t step, std::initializer_list<E> values)
{
    // Runs only in constant expressions. Each listed name must have exactly the value in want, and
    // want then advances. For EOS_ELogLevel (first 0, step 100) the expected values are 0, 100,
    // ... 600; for ENUM_BITS (first 1, step 0) they are 1, 2, 4, 8, 16, 32.
    int64_t want = first;
    for (E value : values) {
        if (static_cast<int64_t>(value) != want)
            return false;
        // Step 0 means doubling, not a constant run. Starting at 0 it would stay at 0, so bit runs
        // must start at a non-zero value, which ENUM_BITS does by passing 1. An empty list returns
        // true.
        want = step ? want + step : want * 2;
    }
    return true;
}

// Each enum is scoped and 32-bit, and its names, listed in order, have the values of the run.
#define ENUM_RUN(Enum, First, Step, ...)                                                                               \
    struct Check_##Enum {                                                                                              \
        using E = Enum;                                                                                                \
        static_assert(is_scoped_int32_enum<E>(), #Enum " is a scoped 32-bit enum");                                    \
        static_assert(values_run<E>(First, Step, {__VA_ARGS__}), "values of " #Enum);                                  \
    }
// Checks single-bit enumerators only. A zero value such as EOS_AS_NoFlags cannot be part of the
// doubling run, so it is checked separately with VALUES.
#define ENUM_BITS(Enum, ...) ENUM_RUN(Enum, 1, 0, __VA_ARGS__)

// VALUES((X, Value), ...): each X, a constant or an enumerator, has the value.
#define VALUES(...) EACH(VALUE_OF, _, __VA_ARGS__)
#define VALUE_OF(_, Row) VALUE_ROW(UNPACK Row)
#define VALUE_ROW(...) VALUE_IS(__VA_ARGS__)
// The cast to int64_t lets one macro compare plain constants and scoped enumerators with a
// literal. Values such as -1 and 0x7fffffff both fit without wrapping.
#define VALUE_IS(X, Value) static_assert(static_cast<int64_t>(X) == (Value), "a value in this row: " #X)

// EOS_EResult is not one contiguous run, so only its kind is checked here. Its values are
// spot-checked below and checked in full by the run-time test.
static_assert(is_scoped_int32_enum<EOS_EResult>(), "EOS_EResult is a scoped 32-bit enum");
// ENUM_RUN also checks the order of the names. Listing EOS_LCT_ExchangeCode before
// EOS_LCT_Password would fail because the first name must be 0, and skipping a name in this list
// shifts every later expected value by one. Names go through an initializer list, not EACH, so the
// twenty-row limit does not apply.
ENUM_RUN(EOS_ELoginCredentialType, 0, 1, E::EOS_LCT_Password, E::EOS_LCT_ExchangeCode, E::EOS_LCT_PersistentAuth,
         E::EOS_LCT_DeviceCode, E::EOS_LCT_Developer, E::EOS_LCT_RefreshToken, E::EOS_LCT_AccountPortal,
         E::EOS_LCT_ExternalAuth);
// NoFlags is 0 and so cannot lead the doubling run; it is checked alone before the bit run.
VALUES((EOS_EAuthScopeFlags::EOS_AS_NoFlags, 0));
// The six scope bits are expected to be 0x1 through 0x20. The run-time test below depends on
// BasicProfile being 0x1 and Country 0x20 when it expects 0x21.
ENUM_BITS(EOS_EAuthScopeFlags, E::EOS_AS_BasicProfile, E::EOS_AS_FriendsList, E::EOS_AS_Presence,
          E::EOS_AS_FriendsManagement, E::EOS_AS_Email, E::EOS_AS_Country);
ENUM_RUN(EOS_EAuthTokenType, 0, 1, E::EOS_ATT_Client, E::EOS_ATT_User);
// Nineteen credential types, numbered 0 through 18 with no gaps.
ENUM_RUN(EOS_EExternalCredentialType, 0, 1, E::EOS_ECT_EPIC, E::EOS_ECT_STEAM_APP_TICKET, E::EOS_ECT_PSN_ID_TOKEN,
         E::EOS_ECT_XBL_XSTS_TOKEN, E::EOS_ECT_DISCORD_ACCESS_TOKEN, E::EOS_ECT_GOG_SESSION_TICKET,
         E::EOS_ECT_NINTENDO_ID_TOKEN, E::EOS_ECT_NINTENDO_NSA_ID_TOKEN, E::EOS_ECT_UPLAY_ACCESS_TOKEN,
         E::EOS_ECT_OPENID_ACCESS_TOKEN, E::EOS_ECT_DEVICEID_ACCESS_TOKEN, E::EOS_ECT_APPLE_ID_TOKEN,
         E::EOS_ECT_GOOGLE_ID_TOKEN, E::EOS_ECT_OCULUS_USERID_NONCE, E::EOS_ECT_ITCHIO_JWT, E::EOS_ECT_ITCHIO_KEY,
         E::EOS_ECT_EPIC_ID_TOKEN, E::EOS_ECT_AMAZON_ACCESS_TOKEN, E::EOS_ECT_STEAM_SESSION_TICKET);
// Fourteen external account types, numbered 0 through 13.
ENUM_RUN(EOS_EExternalAccountType, 0, 1, E::EOS_EAT_EPIC, E::EOS_EAT_STEAM, E::EOS_EAT_PSN, E::EOS_EAT_XBL,
         E::EOS_EAT_DISCORD, E::EOS_EAT_GOG, E::EOS_EAT_NINTENDO, E::EOS_EAT_UPLAY, E::EOS_EAT_OPENID, E::EOS_EAT_APPLE,
         E::EOS_EAT_GOOGLE, E::EOS_EAT_OCULUS, E::EOS_EAT_ITCHIO, E::EOS_EAT_AMAZON);
ENUM_RUN(EOS_ELoginStatus, 0, 1, E::EOS_LS_NotLoggedIn, E::EOS_LS_UsingLocalProfile, E::EOS_LS_LoggedIn);
ENUM_RUN(EOS_EAttributeType, 0, 1, E::EOS_AT_BOOLEAN, E::EOS_AT_INT64, E::EOS_AT_DOUBLE, E::EOS_AT_STRING);
ENUM_RUN(EOS_ELobbyPermissionLevel, 0, 1, E::EOS_LPL_PUBLICADVERTISED, E::EOS_LPL_JOINVIAPRESENCE,
         E::EOS_LPL_INVITEONLY);
ENUM_RUN(EOS_ELobbyAttributeVisibility, 0, 1, E::EOS_LAT_PUBLIC, E::EOS_LAT_PRIVATE);
ENUM_RUN(EOS_ELobbyMemberStatus, 0, 1, E::EOS_LMS_JOINED, E::EOS_LMS_LEFT, E::EOS_LMS_DISCONNECTED, E::EOS_LMS_KICKED,
         E::EOS_LMS_PROMOTED, E::EOS_LMS_CLOSED);
ENUM_RUN(EOS_EOwnershipStatus, 0, 1, E::EOS_OS_NotOwned, E::EOS_OS_Owned);
// Log levels go up in steps of 100, so Off is 0 and VeryVerbose is 600.
ENUM_RUN(EOS_ELogLevel, 0, 100, E::EOS_LOG_Off, E::EOS_LOG_Fatal, E::EOS_LOG_Error, E::EOS_LOG_Warning, E::EOS_LOG_Info,
         E::EOS_LOG_Verbose, E::EOS_LOG_VeryVerbose);
// The thirty-two log categories form one run from 0, so the last name, EOS_LC_CustomInvites, must
// be 31.
ENUM_RUN(EOS_ELogCategory, 0, 1, E::EOS_LC_Core, E::EOS_LC_Auth, E::EOS_LC_Friends, E::EOS_LC_Presence,
         E::EOS_LC_UserInfo, E::EOS_LC_HttpSerialization, E::EOS_LC_Ecom, E::EOS_LC_P2P, E::EOS_LC_Sessions,
         E::EOS_LC_RateLimiter, E::EOS_LC_PlayerDataStorage, E::EOS_LC_Analytics, E::EOS_LC_Messaging,
         E::EOS_LC_Connect, E::EOS_LC_Overlay, E::EOS_LC_Achievements, E::EOS_LC_Stats, E::EOS_LC_UI, E::EOS_LC_Lobby,
         E::EOS_LC_Leaderboards, E::EOS_LC_Keychain, E::EOS_LC_IntegratedPlatform, E::EOS_LC_TitleStorage,
         E::EOS_LC_Mods, E::EOS_LC_AntiCheat, E::EOS_LC_Reports, E::EOS_LC_Sanctions, E::EOS_LC_ProgressionSnapshots,
         E::EOS_LC_KWS, E::EOS_LC_RTC, E::EOS_LC_RTCAdmin, E::EOS_LC_CustomInvites);
// The all-categories value is the largest int32_t rather than the next number in the run, so it is
// checked on its own.
VALUES((EOS_ELogCategory::EOS_LC_ALL_CATEGORIES, 0x7fffffff));
ENUM_RUN(EOS_Presence_EStatus, 0, 1, E::EOS_PS_Offline, E::EOS_PS_Online, E::EOS_PS_Away, E::EOS_PS_ExtendedAway,
         E::EOS_PS_DoNotDisturb);
ENUM_RUN(EOS_EFriendsStatus, 0, 1, E::EOS_FS_NotFriends, E::EOS_FS_InviteSent, E::EOS_FS_InviteReceived,
         E::EOS_FS_Friends);
ENUM_RUN(EOS_ERTCBackgroundMode, 0, 1, E::EOS_RTCBM_LeaveRooms, E::EOS_RTCBM_KeepRoomsAlive);

// Result codes: spot checks from each group; the full list is checked at run time below.
using R = EOS_EResult;
// Codes are picked from each numeric block: low general codes, then Auth from 1001, Friends from
// 2001 and so on. They are split over two calls to stay within twenty rows per call. A shifted
// block fails here at compile time, before the run-time test.
VALUES((R::EOS_Success, 0), (R::EOS_InvalidUser, 3), (R::EOS_InvalidParameters, 10), (R::EOS_IncompatibleVersion, 13),
       (R::EOS_NotConfigured, 14), (R::EOS_AlreadyConfigured, 15), (R::EOS_Canceled, 17), (R::EOS_NotFound, 18),
       (R::EOS_OperationWillRetry, 19), (R::EOS_NoChange, 20), (R::EOS_LimitExceeded, 22), (R::EOS_TimedOut, 27),
       (R::EOS_Invalid_ProductUserID, 34), (R::EOS_NetworkDisconnected, 41), (R::EOS_Auth_AccountLocked, 1001));
VALUES((R::EOS_Auth_PinGrantCode, 1020), (R::EOS_Auth_UserInterfaceRequired, 1090), (R::EOS_Friends_NoInvitation, 2001),
       (R::EOS_Friends_AlreadyFriends, 2003), (R::EOS_Presence_StatusInvalid, 3008),
       (R::EOS_Ecom_PurchaseProcessing, 4005), (R::EOS_Connect_UserAlreadyExists, 7001),
       (R::EOS_UI_SocialOverlayLoadError, 8000), (R::EOS_Lobby_NotOwner, 9000), (R::EOS_Lobby_InviteNotFound, 9009),
       (R::EOS_Lobby_PlatformNotAllowed, 9020), (R::EOS_RTC_UserIsInBlocklist, 13007),
       (R::EOS_UserInfo_BestDisplayNameIndeterminate, 22000), (R::EOS_UnexpectedError, 0x7FFFFFFF));

// Scope flags combine at compile time like the real header's operators.
static_assert((EOS_EAuthScopeFlags::EOS_AS_BasicProfile | EOS_EAuthScopeFlags::EOS_AS_FriendsList |
               EOS_EAuthScopeFlags::EOS_AS_Presence) == static_cast<EOS_EAuthScopeFlags>(0x7),
              "");
// The & operator must also be constexpr. Masking 0x7 with Presence (0x4) leaves 0x4, which equals
// Presence itself.
static_assert((static_cast<EOS_EAuthScopeFlags>(0x7) & EOS_EAuthScopeFlags::EOS_AS_Presence) ==
                  EOS_EAuthScopeFlags::EOS_AS_Presence,
              "");

// ---------------------------------------------------------------------------------------------
// ApiVersion macros of the modelled release (1.16.1).

VALUES((EOS_INITIALIZE_API_LATEST, 4), (EOS_PLATFORM_OPTIONS_API_LATEST, 13), (EOS_AUTH_CREDENTIALS_API_LATEST, 4),
       (EOS_AUTH_LOGIN_API_LATEST, 3), (EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST, 1),
       (EOS_USERINFO_COPYUSERINFO_API_LATEST, 3), (EOS_USERINFO_QUERYUSERINFO_API_LATEST, 1),
       (EOS_CONNECT_LOGIN_API_LATEST, 2), (EOS_CONNECT_CREDENTIALS_API_LATEST, 1),
       (EOS_CONNECT_CREATEUSER_API_LATEST, 1), (EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST, 2),
       (EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST, 1), (EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST, 1),
       (EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST, 1), (EOS_LOBBY_CREATELOBBY_API_LATEST, 9),
       (EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, 1), (EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, 2),
       (EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, 1), (EOS_LOBBY_UPDATELOBBY_API_LATEST, 1),
       (EOS_LOBBY_LEAVELOBBY_API_LATEST, 1));
// The ApiVersion list continues here; each VALUES call takes at most twenty rows, so the list is
// split over several calls.
VALUES((EOS_LOBBY_DESTROYLOBBY_API_LATEST, 1), (EOS_LOBBY_SENDINVITE_API_LATEST, 1),
       (EOS_LOBBY_REJECTINVITE_API_LATEST, 1), (EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST, 1),
       (EOS_LOBBY_JOINLOBBY_API_LATEST, 4), (EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, 1),
       (EOS_LOBBYDETAILS_COPYINFO_API_LATEST, 1), (EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST, 1), (EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST, 1),
       (EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST, 1), (EOS_FRIENDS_QUERYFRIENDS_API_LATEST, 1),
       (EOS_FRIENDS_GETFRIENDSCOUNT_API_LATEST, 1), (EOS_FRIENDS_GETFRIENDATINDEX_API_LATEST, 1),
       (EOS_PRESENCE_QUERYPRESENCE_API_LATEST, 1), (EOS_PRESENCE_COPYPRESENCE_API_LATEST, 3),
       (EOS_UI_SHOWFRIENDS_API_LATEST, 1), (EOS_ACHIEVEMENTS_UNLOCKACHIEVEMENTS_API_LATEST, 1),
       (EOS_ACHIEVEMENTS_QUERYPLAYERACHIEVEMENTS_API_LATEST, 2));
// This closes the list of input-options versions. A value from another release would still
// compile, but it would no longer match the release checked here.
VALUES((EOS_ACHIEVEMENTS_GETPLAYERACHIEVEMENTCOUNT_API_LATEST, 1),
       (EOS_ACHIEVEMENTS_COPYPLAYERACHIEVEMENTBYINDEX_API_LATEST, 2), (EOS_ECOM_QUERYOWNERSHIP_API_LATEST, 2),
       (EOS_ECOM_CHECKOUT_API_LATEST, 1), (EOS_ECOM_CHECKOUTENTRY_API_LATEST, 1));

// The plural spelling is an alias of the singular one.
VALUES((EOS_CONNECT_GETEXTERNALACCOUNTMAPPINGS_API_LATEST, 1));

// Versions the SDK writes into the structs it fills in, and of nested input structs.
VALUES((EOS_AUTH_TOKEN_API_LATEST, 2), (EOS_AUTH_PINGRANTINFO_API_LATEST, 2),
       (EOS_AUTH_ACCOUNTFEATURERESTRICTEDINFO_API_LATEST, 1), (EOS_PRESENCE_INFO_API_LATEST, 3),
       (EOS_PRESENCE_DATARECORD_API_LATEST, 1), (EOS_LOBBYDETAILS_INFO_API_LATEST, 3),
       (EOS_LOBBY_ATTRIBUTE_API_LATEST, 1), (EOS_ACHIEVEMENTS_PLAYERACHIEVEMENT_API_LATEST, 2),
       (EOS_ACHIEVEMENTS_PLAYERSTATINFO_API_LATEST, 1), (EOS_ECOM_ITEMOWNERSHIP_API_LATEST, 1),
       (EOS_PLATFORM_RTCOPTIONS_API_LATEST, 2), (EOS_LOBBY_LOCALRTCOPTIONS_API_LATEST, 1),
       (EOS_INITIALIZE_THREADAFFINITY_API_LATEST, 2), (EOS_CONNECT_USERLOGININFO_API_LATEST, 2),
       (EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST, 1), (EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST, 1),
       (EOS_AUTH_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST, 1));

// ---------------------------------------------------------------------------------------------
// Other constants.

VALUES((EOS_PF_LOADING_IN_EDITOR, 0x1), (EOS_PF_DISABLE_OVERLAY, 0x2), (EOS_PF_DISABLE_SOCIAL_OVERLAY, 0x4),
       (EOS_PF_RESERVED1, 0x8), (EOS_PF_WINDOWS_ENABLE_OVERLAY_D3D9, 0x10), (EOS_PF_WINDOWS_ENABLE_OVERLAY_D3D10, 0x20),
       (EOS_PF_WINDOWS_ENABLE_OVERLAY_OPENGL, 0x40), (EOS_PF_CONSOLE_ENABLE_OVERLAY_AUTOMATIC_UNLOADING, 0x80),
       (EOS_LF_NO_USER_INTERFACE, 0x1), (EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED, -1),
       (EOS_EPICACCOUNTID_MAX_LENGTH, 32), (EOS_PRODUCTUSERID_MAX_LENGTH, 32),
       (EOS_PLATFORM_OPTIONS_PRODUCTID_MAX_LENGTH, 64), (EOS_PLATFORM_OPTIONS_SANDBOXID_MAX_LENGTH, 64),
       (EOS_PLATFORM_OPTIONS_DEPLOYMENTID_MAX_LENGTH, 64), (EOS_PLATFORM_OPTIONS_ENCRYPTIONKEY_LENGTH, 64),
       (EOS_PLATFORM_CLIENTCREDENTIALS_CLIENTID_MAX_LENGTH, 64),
       (EOS_PLATFORM_CLIENTCREDENTIALS_CLIENTSECRET_MAX_LENGTH, 64), (EOS_INITIALIZEOPTIONS_PRODUCTNAME_MAX_LENGTH, 64),
       (EOS_INITIALIZEOPTIONS_PRODUCTVERSION_MAX_LENGTH, 64));
// These are buffer lengths and count limits. Only their numeric values are pinned, so code that
// sizes arrays with them gets the same sizes from either set of headers.
VALUES((EOS_COUNTRYCODE_MAX_LENGTH, 4), (EOS_LOCALECODE_MAX_LENGTH, 9),
       (EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH, 256),
       (EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS, 128), (EOS_LOBBY_MAX_LOBBIES, 16),
       (EOS_LOBBY_MAX_LOBBY_MEMBERS, 64), (EOS_LOBBY_MAX_SEARCH_RESULTS, 200),
       (EOS_LOBBY_MIN_LOBBYIDOVERRIDE_LENGTH, 4), (EOS_LOBBY_MAX_LOBBYIDOVERRIDE_LENGTH, 60),
       (EOS_LOBBY_INVITEID_MAX_LENGTH, 64), (EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES, 64),
       (EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH, 64), (EOS_ECOM_QUERYOWNERSHIP_MAX_CATALOG_IDS, 400),
       (EOS_ECOM_CHECKOUT_MAX_ENTRIES, 10), (EOS_ECOM_TRANSACTIONID_MAXIMUM_LENGTH, 64),
       (EOS_PRESENCE_DATA_MAX_KEYS, 32), (EOS_PRESENCE_DATA_MAX_KEY_LENGTH, 64),
       (EOS_PRESENCE_DATA_MAX_VALUE_LENGTH, 255), (EOS_PRESENCE_RICH_TEXT_MAX_VALUE_LENGTH, 255),
       (EOS_USERINFO_MAX_DISPLAYNAME_CHARACTERS, 16));
// The numeric version triple must agree with EOS_VERSION_STRING, which is checked as text at run
// time.
VALUES((EOS_USERINFO_MAX_DISPLAYNAME_UTF8_LENGTH, 64), (EOS_MAJOR_VERSION, 1), (EOS_MINOR_VERSION, 16),
       (EOS_PATCH_VERSION, 1));

// ---------------------------------------------------------------------------------------------
// Prototypes (return type and parameter types, in order) and callback signatures. Top-level
// const on a parameter is not part of a function type, as with the real declarations.

#define PROTO(F, Ret, ...)                                                                                             \
    static_assert(std::is_same<decltype(&F), Ret(EOS_CALL *)(__VA_ARGS__)>::value, "prototype of " #F)
#define CALLBACK(Name, ...)                                                                                            \
    static_assert(std::is_same<Name, void(EOS_CALL *)(__VA_ARGS__)>::value, "signature of " #Name)
#define MEMORY_CALLBACK(Name, Ret, ...)                                                                                \
    static_assert(std::is_same<Name, Ret(EOS_MEMORY_CALL *)(__VA_ARGS__)>::value, "signature of " #Name)

// decltype(&F) is the type of a pointer to the declared function. One comparison therefore covers
// the return type, every parameter type in order, and the EOS_CALL convention spelled in the
// pointer type. An added parameter or a changed pointer depth fails it.
PROTO(EOS_Initialize, EOS_EResult, const EOS_InitializeOptions *);
// A void parameter list in a function type means no parameters, so this checks that EOS_Shutdown
// takes none.
PROTO(EOS_Shutdown, EOS_EResult, void);
// The log callback is passed by value as an EOS_LogMessageFunc, whose own signature is checked
// with the memory hooks further down.
PROTO(EOS_Logging_SetCallback, EOS_EResult, EOS_LogMessageFunc);
PROTO(EOS_Logging_SetLogLevel, EOS_EResult, EOS_ELogCategory, EOS_ELogLevel);
// Platform creation returns the handle directly rather than an EResult; Tick and Release take that
// handle by value.
PROTO(EOS_Platform_Create, EOS_HPlatform, const EOS_Platform_Options *);
PROTO(EOS_Platform_Tick, void, EOS_HPlatform);
PROTO(EOS_Platform_Release, void, EOS_HPlatform);
PROTO(EOS_Platform_GetAchievementsInterface, EOS_HAchievements, EOS_HPlatform);
PROTO(EOS_Platform_GetAuthInterface, EOS_HAuth, EOS_HPlatform);
PROTO(EOS_Platform_GetConnectInterface, EOS_HConnect, EOS_HPlatform);
PROTO(EOS_Platform_GetEcomInterface, EOS_HEcom, EOS_HPlatform);
PROTO(EOS_Platform_GetFriendsInterface, EOS_HFriends, EOS_HPlatform);
PROTO(EOS_Platform_GetLobbyInterface, EOS_HLobby, EOS_HPlatform);
PROTO(EOS_Platform_GetPresenceInterface, EOS_HPresence, EOS_HPlatform);
PROTO(EOS_Platform_GetUIInterface, EOS_HUI, EOS_HPlatform);
PROTO(EOS_Platform_GetUserInfoInterface, EOS_HUserInfo, EOS_HPlatform);
// Asynchronous calls share this shape: handle, options, untyped client data and completion
// callback. They return void, so no result is available at the call site.
PROTO(EOS_Auth_Login, void, EOS_HAuth, const EOS_Auth_LoginOptions *, void *, const EOS_Auth_OnLoginCallback);
// Copy functions return EOS_EResult and take a pointer-to-pointer out parameter.
// EOS_Auth_Token_Release, checked next, takes the single pointer.
PROTO(EOS_Auth_CopyUserAuthToken, EOS_EResult, EOS_HAuth, const EOS_Auth_CopyUserAuthTokenOptions *, EOS_EpicAccountId,
      EOS_Auth_Token **);
PROTO(EOS_Auth_Token_Release, void, EOS_Auth_Token *);
PROTO(EOS_UserInfo_CopyUserInfo, EOS_EResult, EOS_HUserInfo, const EOS_UserInfo_CopyUserInfoOptions *, EOS_UserInfo **);
PROTO(EOS_UserInfo_QueryUserInfo, void, EOS_HUserInfo, const EOS_UserInfo_QueryUserInfoOptions *, void *,
      const EOS_UserInfo_OnQueryUserInfoCallback);
PROTO(EOS_UserInfo_Release, void, EOS_UserInfo *);
PROTO(EOS_Connect_Login, void, EOS_HConnect, const EOS_Connect_LoginOptions *, void *,
      const EOS_Connect_OnLoginCallback);
PROTO(EOS_Connect_CreateUser, void, EOS_HConnect, const EOS_Connect_CreateUserOptions *, void *,
      const EOS_Connect_OnCreateUserCallback);
PROTO(EOS_Connect_QueryProductUserIdMappings, void, EOS_HConnect, const EOS_Connect_QueryProductUserIdMappingsOptions *,
      void *, const EOS_Connect_OnQueryProductUserIdMappingsCallback);
// The mapping is written into a caller's char buffer whose length goes through an int32_t pointer.
// By contrast, EOS_Lobby_GetRTCRoomName further down uses uint32_t for the same kind of length.
PROTO(EOS_Connect_GetProductUserIdMapping, EOS_EResult, EOS_HConnect,
      const EOS_Connect_GetProductUserIdMappingOptions *, char *, int32_t *);
PROTO(EOS_Connect_QueryExternalAccountMappings, void, EOS_HConnect,
      const EOS_Connect_QueryExternalAccountMappingsOptions *, void *,
      const EOS_Connect_OnQueryExternalAccountMappingsCallback);
// The function name is singular, but its options type keeps the plural "Mappings"; this check pins
// that exact pairing.
PROTO(EOS_Connect_GetExternalAccountMapping, EOS_ProductUserId, EOS_HConnect,
      const EOS_Connect_GetExternalAccountMappingsOptions *);
// ToString for account ids also uses a char buffer with a signed int32_t length pointer.
PROTO(EOS_EpicAccountId_ToString, EOS_EResult, EOS_EpicAccountId, char *, int32_t *);
PROTO(EOS_EpicAccountId_FromString, EOS_EpicAccountId, const char *);
PROTO(EOS_EpicAccountId_IsValid, EOS_Bool, EOS_EpicAccountId);
PROTO(EOS_ProductUserId_ToString, EOS_EResult, EOS_ProductUserId, char *, int32_t *);
PROTO(EOS_ProductUserId_FromString, EOS_ProductUserId, const char *);
PROTO(EOS_ProductUserId_IsValid, EOS_Bool, EOS_ProductUserId);
// EOS_EResult_ToString takes the result by value as the scoped enum, so an int must be cast before
// it is passed.
PROTO(EOS_EResult_ToString, const char *, EOS_EResult);
PROTO(EOS_EResult_IsOperationComplete, EOS_Bool, EOS_EResult);
PROTO(EOS_Lobby_CreateLobby, void, EOS_HLobby, const EOS_Lobby_CreateLobbyOptions *, void *,
      const EOS_Lobby_OnCreateLobbyCallback);
PROTO(EOS_Lobby_UpdateLobbyModification, EOS_EResult, EOS_HLobby, const EOS_Lobby_UpdateLobbyModificationOptions *,
      EOS_HLobbyModification *);
PROTO(EOS_LobbyModification_AddAttribute, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_AddAttributeOptions *);
PROTO(EOS_LobbyModification_Release, void, EOS_HLobbyModification);
PROTO(EOS_Lobby_UpdateLobby, void, EOS_HLobby, const EOS_Lobby_UpdateLobbyOptions *, void *,
      const EOS_Lobby_OnUpdateLobbyCallback);
PROTO(EOS_Lobby_LeaveLobby, void, EOS_HLobby, const EOS_Lobby_LeaveLobbyOptions *, void *,
      const EOS_Lobby_OnLeaveLobbyCallback);
PROTO(EOS_Lobby_DestroyLobby, void, EOS_HLobby, const EOS_Lobby_DestroyLobbyOptions *, void *,
      const EOS_Lobby_OnDestroyLobbyCallback);
PROTO(EOS_Lobby_SendInvite, void, EOS_HLobby, const EOS_Lobby_SendInviteOptions *, void *,
      const EOS_Lobby_OnSendInviteCallback);
PROTO(EOS_Lobby_RejectInvite, void, EOS_HLobby, const EOS_Lobby_RejectInviteOptions *, void *,
      const EOS_Lobby_OnRejectInviteCallback);
PROTO(EOS_Lobby_CopyLobbyDetailsHandleByInviteId, EOS_EResult, EOS_HLobby,
      const EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions *, EOS_HLobbyDetails *);
PROTO(EOS_Lobby_CopyLobbyDetailsHandleByUiEventId, EOS_EResult, EOS_HLobby,
      const EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions *, EOS_HLobbyDetails *);
PROTO(EOS_Lobby_JoinLobby, void, EOS_HLobby, const EOS_Lobby_JoinLobbyOptions *, void *,
      const EOS_Lobby_OnJoinLobbyCallback);
PROTO(EOS_Lobby_CopyLobbyDetailsHandle, EOS_EResult, EOS_HLobby, const EOS_Lobby_CopyLobbyDetailsHandleOptions *,
      EOS_HLobbyDetails *);
PROTO(EOS_LobbyDetails_CopyInfo, EOS_EResult, EOS_HLobbyDetails, const EOS_LobbyDetails_CopyInfoOptions *,
      EOS_LobbyDetails_Info **);
PROTO(EOS_LobbyDetails_Info_Release, void, EOS_LobbyDetails_Info *);
PROTO(EOS_LobbyDetails_CopyAttributeByKey, EOS_EResult, EOS_HLobbyDetails,
      const EOS_LobbyDetails_CopyAttributeByKeyOptions *, EOS_Lobby_Attribute **);
PROTO(EOS_Lobby_Attribute_Release, void, EOS_Lobby_Attribute *);
PROTO(EOS_LobbyDetails_Release, void, EOS_HLobbyDetails);
// Add-notify functions return an EOS_NotificationId, and the matching RemoveNotify takes the
// handle plus that id.
PROTO(EOS_Lobby_AddNotifyLobbyInviteAccepted, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions *, void *, const EOS_Lobby_OnLobbyInviteAcceptedCallback);
PROTO(EOS_Lobby_AddNotifyJoinLobbyAccepted, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions *, void *, const EOS_Lobby_OnJoinLobbyAcceptedCallback);
PROTO(EOS_Lobby_AddNotifyLobbyInviteReceived, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyLobbyInviteReceivedOptions *, void *, const EOS_Lobby_OnLobbyInviteReceivedCallback);
PROTO(EOS_Lobby_RemoveNotifyLobbyInviteAccepted, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Lobby_RemoveNotifyJoinLobbyAccepted, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Lobby_RemoveNotifyLobbyInviteReceived, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Friends_QueryFriends, void, EOS_HFriends, const EOS_Friends_QueryFriendsOptions *, void *,
      const EOS_Friends_OnQueryFriendsCallback);
// The friend count is returned as a signed int32_t, while the achievement, member, attribute and
// invite counts further down are uint32_t. The signedness matters wherever calling code compares
// these counts with indexes.
PROTO(EOS_Friends_GetFriendsCount, int32_t, EOS_HFriends, const EOS_Friends_GetFriendsCountOptions *);
PROTO(EOS_Friends_GetFriendAtIndex, EOS_EpicAccountId, EOS_HFriends, const EOS_Friends_GetFriendAtIndexOptions *);
PROTO(EOS_Presence_QueryPresence, void, EOS_HPresence, const EOS_Presence_QueryPresenceOptions *, void *,
      const EOS_Presence_OnQueryPresenceCompleteCallback);
PROTO(EOS_Presence_CopyPresence, EOS_EResult, EOS_HPresence, const EOS_Presence_CopyPresenceOptions *,
      EOS_Presence_Info **);
PROTO(EOS_Presence_Info_Release, void, EOS_Presence_Info *);
PROTO(EOS_UI_ShowFriends, void, EOS_HUI, const EOS_UI_ShowFriendsOptions *, void *, const EOS_UI_OnShowFriendsCallback);
PROTO(EOS_Achievements_UnlockAchievements, void, EOS_HAchievements, const EOS_Achievements_UnlockAchievementsOptions *,
      void *, const EOS_Achievements_OnUnlockAchievementsCompleteCallback);
PROTO(EOS_Achievements_QueryPlayerAchievements, void, EOS_HAchievements,
      const EOS_Achievements_QueryPlayerAchievementsOptions *, void *,
      const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback);
// Unlike the friend count, the achievement count is unsigned.
PROTO(EOS_Achievements_GetPlayerAchievementCount, uint32_t, EOS_HAchievements,
      const EOS_Achievements_GetPlayerAchievementCountOptions *);
PROTO(EOS_Achievements_CopyPlayerAchievementByIndex, EOS_EResult, EOS_HAchievements,
      const EOS_Achievements_CopyPlayerAchievementByIndexOptions *, EOS_Achievements_PlayerAchievement **);
PROTO(EOS_Achievements_PlayerAchievement_Release, void, EOS_Achievements_PlayerAchievement *);
PROTO(EOS_Ecom_QueryOwnership, void, EOS_HEcom, const EOS_Ecom_QueryOwnershipOptions *, void *,
      const EOS_Ecom_OnQueryOwnershipCallback);
PROTO(EOS_Ecom_Checkout, void, EOS_HEcom, const EOS_Ecom_CheckoutOptions *, void *, const EOS_Ecom_OnCheckoutCallback);
PROTO(EOS_GetVersion, const char *, void);
PROTO(EOS_Connect_AddNotifyAuthExpiration, EOS_NotificationId, EOS_HConnect,
      const EOS_Connect_AddNotifyAuthExpirationOptions *, void *, const EOS_Connect_OnAuthExpirationCallback);
PROTO(EOS_Connect_RemoveNotifyAuthExpiration, void, EOS_HConnect, EOS_NotificationId);
PROTO(EOS_Connect_AddNotifyLoginStatusChanged, EOS_NotificationId, EOS_HConnect,
      const EOS_Connect_AddNotifyLoginStatusChangedOptions *, void *, const EOS_Connect_OnLoginStatusChangedCallback);
PROTO(EOS_Connect_RemoveNotifyLoginStatusChanged, void, EOS_HConnect, EOS_NotificationId);
// Login status is returned directly as the enum, not through an out parameter.
PROTO(EOS_Connect_GetLoginStatus, EOS_ELoginStatus, EOS_HConnect, EOS_ProductUserId);
PROTO(EOS_Auth_AddNotifyLoginStatusChanged, EOS_NotificationId, EOS_HAuth,
      const EOS_Auth_AddNotifyLoginStatusChangedOptions *, void *, const EOS_Auth_OnLoginStatusChangedCallback);
PROTO(EOS_Auth_RemoveNotifyLoginStatusChanged, void, EOS_HAuth, EOS_NotificationId);
PROTO(EOS_Auth_GetLoginStatus, EOS_ELoginStatus, EOS_HAuth, EOS_EpicAccountId);

// Each callback typedef must be a pointer to a void EOS_CALL function that takes a const pointer
// to its own info struct. A handler written for one info type therefore does not convert to
// another.
CALLBACK(EOS_Auth_OnLoginCallback, const EOS_Auth_LoginCallbackInfo *);
CALLBACK(EOS_UserInfo_OnQueryUserInfoCallback, const EOS_UserInfo_QueryUserInfoCallbackInfo *);
CALLBACK(EOS_Connect_OnLoginCallback, const EOS_Connect_LoginCallbackInfo *);
CALLBACK(EOS_Connect_OnCreateUserCallback, const EOS_Connect_CreateUserCallbackInfo *);
CALLBACK(EOS_Connect_OnQueryProductUserIdMappingsCallback, const EOS_Connect_QueryProductUserIdMappingsCallbackInfo *);
CALLBACK(EOS_Connect_OnQueryExternalAccountMappingsCallback,
         const EOS_Connect_QueryExternalAccountMappingsCallbackInfo *);
CALLBACK(EOS_Lobby_OnCreateLobbyCallback, const EOS_Lobby_CreateLobbyCallbackInfo *);
CALLBACK(EOS_Lobby_OnUpdateLobbyCallback, const EOS_Lobby_UpdateLobbyCallbackInfo *);
CALLBACK(EOS_Lobby_OnLeaveLobbyCallback, const EOS_Lobby_LeaveLobbyCallbackInfo *);
CALLBACK(EOS_Lobby_OnDestroyLobbyCallback, const EOS_Lobby_DestroyLobbyCallbackInfo *);
CALLBACK(EOS_Lobby_OnSendInviteCallback, const EOS_Lobby_SendInviteCallbackInfo *);
CALLBACK(EOS_Lobby_OnRejectInviteCallback, const EOS_Lobby_RejectInviteCallbackInfo *);
CALLBACK(EOS_Lobby_OnJoinLobbyCallback, const EOS_Lobby_JoinLobbyCallbackInfo *);
CALLBACK(EOS_Lobby_OnLobbyInviteAcceptedCallback, const EOS_Lobby_LobbyInviteAcceptedCallbackInfo *);
CALLBACK(EOS_Lobby_OnJoinLobbyAcceptedCallback, const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *);
CALLBACK(EOS_Lobby_OnLobbyInviteReceivedCallback, const EOS_Lobby_LobbyInviteReceivedCallbackInfo *);
CALLBACK(EOS_Friends_OnQueryFriendsCallback, const EOS_Friends_QueryFriendsCallbackInfo *);
CALLBACK(EOS_Presence_OnQueryPresenceCompleteCallback, const EOS_Presence_QueryPresenceCallbackInfo *);
CALLBACK(EOS_UI_OnShowFriendsCallback, const EOS_UI_ShowFriendsCallbackInfo *);
CALLBACK(EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback,
         const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo *);
CALLBACK(EOS_Achievements_OnUnlockAchievementsCompleteCallback,
         const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo *);
CALLBACK(EOS_Ecom_OnQueryOwnershipCallback, const EOS_Ecom_QueryOwnershipCallbackInfo *);
CALLBACK(EOS_Ecom_OnCheckoutCallback, const EOS_Ecom_CheckoutCallbackInfo *);
// The memory hooks use the separate EOS_MEMORY_CALL convention macro and, unlike the void EOS_CALL
// callbacks, return values. Allocate takes two size_t values; reallocate takes the old pointer
// plus two size_t values.
MEMORY_CALLBACK(EOS_AllocateMemoryFunc, void *, size_t, size_t);
MEMORY_CALLBACK(EOS_ReallocateMemoryFunc, void *, void *, size_t, size_t);
MEMORY_CALLBACK(EOS_ReleaseMemoryFunc, void, void *);
CALLBACK(EOS_LogMessageFunc, const EOS_LogMessage *);

// ---------------------------------------------------------------------------------------------
// Lobby search, members, kick and promote, member attributes and overlay requests; presence
// modification, join info and join-game events; acknowledging an overlay event.

// eos_lobby_types.h
OPTIONS(EOS_Lobby_CreateLobbySearchOptions, 8, 4, (MaxResults, uint32_t, 4));
OPTIONS(EOS_LobbySearch_SetParameterOptions, 24, 8, (Parameter, const EOS_Lobby_AttributeData *, 8),
        (ComparisonOp, EOS_EComparisonOp, 16));
OPTIONS(EOS_LobbySearch_RemoveParameterOptions, 24, 8, (Key, const char *, 8), (ComparisonOp, EOS_EComparisonOp, 16));
OPTIONS(EOS_LobbySearch_SetLobbyIdOptions, 16, 8, (LobbyId, EOS_LobbyId, 8));
OPTIONS(EOS_LobbySearch_SetTargetUserIdOptions, 16, 8, (TargetUserId, EOS_ProductUserId, 8));
OPTIONS(EOS_LobbySearch_SetMaxResultsOptions, 8, 4, (MaxResults, uint32_t, 4));
OPTIONS(EOS_LobbySearch_FindOptions, 16, 8, (LocalUserId, EOS_ProductUserId, 8));
// This completion info has nothing beyond ResultCode and ClientData, so CALLBACK_INFO cannot be
// used (it needs at least one more row). The size, the tag and the two shared fields are checked
// by hand.
SIZE_AND_TAG(EOS_LobbySearch_FindCallbackInfo, 16, 8);
FIELDS(EOS_LobbySearch_FindCallbackInfo, (ResultCode, EOS_EResult, 0), (ClientData, void *, 8));
VERSION_ONLY(EOS_LobbySearch_GetSearchResultCountOptions, 4, 4);
// An options struct holding one 4-byte value after ApiVersion packs into 8 bytes with alignment 4,
// like several Set options below.
OPTIONS(EOS_LobbySearch_CopySearchResultByIndexOptions, 8, 4, (LobbyIndex, uint32_t, 4));
// The layout matches JoinLobbyOptions, except that a LobbyId string replaces the details handle at
// 8.
OPTIONS(EOS_Lobby_JoinLobbyByIdOptions, 48, 8, (LobbyId, EOS_LobbyId, 8), (LocalUserId, EOS_ProductUserId, 16),
        (bPresenceEnabled, EOS_Bool, 24), (LocalRTCOptions, const EOS_Lobby_LocalRTCOptions *, 32),
        (bCrossplayOptOut, EOS_Bool, 40));
CALLBACK_INFO(EOS_Lobby_JoinLobbyByIdCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
VERSION_ONLY(EOS_LobbyDetails_GetLobbyOwnerOptions, 4, 4);
VERSION_ONLY(EOS_LobbyDetails_GetAttributeCountOptions, 4, 4);
OPTIONS(EOS_LobbyDetails_CopyAttributeByIndexOptions, 8, 4, (AttrIndex, uint32_t, 4));
VERSION_ONLY(EOS_LobbyDetails_GetMemberCountOptions, 4, 4);
OPTIONS(EOS_LobbyDetails_GetMemberByIndexOptions, 8, 4, (MemberIndex, uint32_t, 4));
OPTIONS(EOS_LobbyDetails_GetMemberAttributeCountOptions, 16, 8, (TargetUserId, EOS_ProductUserId, 8));
OPTIONS(EOS_LobbyDetails_CopyMemberAttributeByIndexOptions, 24, 8, (TargetUserId, EOS_ProductUserId, 8),
        (AttrIndex, uint32_t, 16));
OPTIONS(EOS_LobbyDetails_CopyMemberAttributeByKeyOptions, 24, 8, (TargetUserId, EOS_ProductUserId, 8),
        (AttrKey, const char *, 16));
OPTIONS(EOS_LobbyDetails_CopyMemberInfoOptions, 16, 8, (TargetUserId, EOS_ProductUserId, 8));
// Platform is the plain uint32_t platform type at 16, and bAllowsCrossplay fills the rest of that
// 8-byte slot at 20. The struct is therefore 24 bytes with no tail padding.
OPTIONS(EOS_LobbyDetails_MemberInfo, 24, 8, (UserId, EOS_ProductUserId, 8), (Platform, EOS_OnlinePlatformType, 16),
        (bAllowsCrossplay, EOS_Bool, 20));
VERSION_ONLY(EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions, 4, 4);
NOTIFY_INFO(EOS_Lobby_LobbyUpdateReceivedCallbackInfo, 16, (LobbyId, EOS_LobbyId, 8));
VERSION_ONLY(EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions, 4, 4);
NOTIFY_INFO(EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo, 24, (LobbyId, EOS_LobbyId, 8),
            (TargetUserId, EOS_ProductUserId, 16));
VERSION_ONLY(EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions, 4, 4);
// CurrentStatus is the 4-byte member-status enum at 24, padded to 32.
NOTIFY_INFO(EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo, 32, (LobbyId, EOS_LobbyId, 8),
            (TargetUserId, EOS_ProductUserId, 16), (CurrentStatus, EOS_ELobbyMemberStatus, 24));
OPTIONS(EOS_Lobby_KickMemberOptions, 32, 8, (LobbyId, EOS_LobbyId, 8), (LocalUserId, EOS_ProductUserId, 16),
        (TargetUserId, EOS_ProductUserId, 24));
CALLBACK_INFO(EOS_Lobby_KickMemberCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_PromoteMemberOptions, 32, 8, (LobbyId, EOS_LobbyId, 8), (LocalUserId, EOS_ProductUserId, 16),
        (TargetUserId, EOS_ProductUserId, 24));
CALLBACK_INFO(EOS_Lobby_PromoteMemberCallbackInfo, 24, (LobbyId, EOS_LobbyId, 16));
// bHardMute at 32 is padded to 40. The completion info below also carries the target user, at 24.
OPTIONS(EOS_Lobby_HardMuteMemberOptions, 40, 8, (LobbyId, EOS_LobbyId, 8), (LocalUserId, EOS_ProductUserId, 16),
        (TargetUserId, EOS_ProductUserId, 24), (bHardMute, EOS_Bool, 32));
CALLBACK_INFO(EOS_Lobby_HardMuteMemberCallbackInfo, 32, (LobbyId, EOS_LobbyId, 16),
              (TargetUserId, EOS_ProductUserId, 24));
OPTIONS(EOS_LobbyModification_AddMemberAttributeOptions, 24, 8, (Attribute, const EOS_Lobby_AttributeData *, 8),
        (Visibility, EOS_ELobbyAttributeVisibility, 16));
OPTIONS(EOS_LobbyModification_RemoveMemberAttributeOptions, 16, 8, (Key, const char *, 8));
OPTIONS(EOS_LobbyModification_SetPermissionLevelOptions, 8, 4, (PermissionLevel, EOS_ELobbyPermissionLevel, 4));
OPTIONS(EOS_LobbyModification_SetMaxMembersOptions, 8, 4, (MaxMembers, uint32_t, 4));
OPTIONS(EOS_LobbyModification_SetInvitesAllowedOptions, 8, 4, (bInvitesAllowed, EOS_Bool, 4));
VERSION_ONLY(EOS_Lobby_AddNotifyLeaveLobbyRequestedOptions, 4, 4);
NOTIFY_INFO(EOS_Lobby_LeaveLobbyRequestedCallbackInfo, 24, (LocalUserId, EOS_ProductUserId, 8),
            (LobbyId, EOS_LobbyId, 16));
VERSION_ONLY(EOS_Lobby_AddNotifySendLobbyNativeInviteRequestedOptions, 4, 4);
// TargetNativeAccountType is EOS_IntegratedPlatformType, which is a const char * (checked above),
// so it takes a full pointer slot at 24 rather than a 4-byte enum slot.
NOTIFY_INFO(EOS_Lobby_SendLobbyNativeInviteRequestedCallbackInfo, 48, (UiEventId, EOS_UI_EventId, 8),
            (LocalUserId, EOS_ProductUserId, 16), (TargetNativeAccountType, EOS_IntegratedPlatformType, 24),
            (TargetUserNativeAccountId, const char *, 32), (LobbyId, EOS_LobbyId, 40));
OPTIONS(EOS_LobbyModification_RemoveAttributeOptions, 16, 8, (Key, const char *, 8));
OPTIONS(EOS_LobbyModification_SetBucketIdOptions, 16, 8, (BucketId, const char *, 8));
// AllowedPlatformIds is a const uint32_t array with its count at 16, the same pair that
// CreateLobbyOptions holds at 72 and 80.
OPTIONS(EOS_LobbyModification_SetAllowedPlatformIdsOptions, 24, 8, (AllowedPlatformIds, const uint32_t *, 8),
        (AllowedPlatformIdsCount, uint32_t, 16));
VERSION_ONLY(EOS_Lobby_AddNotifyLobbyInviteRejectedOptions, 4, 4);
NOTIFY_INFO(EOS_Lobby_LobbyInviteRejectedCallbackInfo, 40, (InviteId, const char *, 8),
            (LocalUserId, EOS_ProductUserId, 16), (TargetUserId, EOS_ProductUserId, 24), (LobbyId, EOS_LobbyId, 32));
OPTIONS(EOS_Lobby_QueryInvitesOptions, 16, 8, (LocalUserId, EOS_ProductUserId, 8));
CALLBACK_INFO(EOS_Lobby_QueryInvitesCallbackInfo, 24, (LocalUserId, EOS_ProductUserId, 16));
OPTIONS(EOS_Lobby_GetInviteCountOptions, 16, 8, (LocalUserId, EOS_ProductUserId, 8));
OPTIONS(EOS_Lobby_GetInviteIdByIndexOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8), (Index, uint32_t, 16));
OPTIONS(EOS_Lobby_GetRTCRoomNameOptions, 24, 8, (LobbyId, EOS_LobbyId, 8), (LocalUserId, EOS_ProductUserId, 16));
OPTIONS(EOS_Lobby_IsRTCRoomConnectedOptions, 24, 8, (LobbyId, EOS_LobbyId, 8), (LocalUserId, EOS_ProductUserId, 16));
// Both fields carry _DEPRECATED names but stay at 8 and 16, so the 24-byte layout is unchanged.
// The API version of this options struct is checked below as 2.
OPTIONS(EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions, 24, 8, (LobbyId_DEPRECATED, EOS_LobbyId, 8),
        (LocalUserId_DEPRECATED, EOS_ProductUserId, 16));
// bIsConnected and DisconnectReason, an EOS_EResult, share the slot at 24 and 28, ending the
// struct at 32.
NOTIFY_INFO(EOS_Lobby_RTCRoomConnectionChangedCallbackInfo, 32, (LobbyId, EOS_LobbyId, 8),
            (LocalUserId, EOS_ProductUserId, 16), (bIsConnected, EOS_Bool, 24), (DisconnectReason, EOS_EResult, 28));
OPTIONS(EOS_Lobby_GetConnectStringOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8), (LobbyId, EOS_LobbyId, 16));
OPTIONS(EOS_Lobby_ParseConnectStringOptions, 16, 8, (ConnectString, const char *, 8));

// eos_presence_types.h
OPTIONS(EOS_Presence_HasPresenceOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (TargetUserId, EOS_EpicAccountId, 16));
OPTIONS(EOS_Presence_CreatePresenceModificationOptions, 16, 8, (LocalUserId, EOS_EpicAccountId, 8));
OPTIONS(EOS_PresenceModification_SetStatusOptions, 8, 4, (Status, EOS_Presence_EStatus, 4));
OPTIONS(EOS_PresenceModification_SetRawRichTextOptions, 16, 8, (RichText, const char *, 8));
// RecordsCount, a signed int32_t, fits at 4 right after the version, with the Records pointer at
// 8. DeleteDataOptions below has the same shape with a different record type.
OPTIONS(EOS_PresenceModification_SetDataOptions, 16, 8, (RecordsCount, int32_t, 4),
        (Records, const EOS_Presence_DataRecord *, 8));
OPTIONS(EOS_PresenceModification_DataRecordId, 16, 8, (Key, const char *, 8));
OPTIONS(EOS_PresenceModification_DeleteDataOptions, 16, 8, (RecordsCount, int32_t, 4),
        (Records, const EOS_PresenceModification_DataRecordId *, 8));
OPTIONS(EOS_PresenceModification_SetJoinInfoOptions, 16, 8, (JoinInfo, const char *, 8));
OPTIONS(EOS_Presence_SetPresenceOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (PresenceModificationHandle, EOS_HPresenceModification, 16));
CALLBACK_INFO(EOS_Presence_SetPresenceCallbackInfo, 24, (LocalUserId, EOS_EpicAccountId, 16));
OPTIONS(EOS_Presence_GetJoinInfoOptions, 24, 8, (LocalUserId, EOS_EpicAccountId, 8),
        (TargetUserId, EOS_EpicAccountId, 16));
VERSION_ONLY(EOS_Presence_AddNotifyOnPresenceChangedOptions, 4, 4);
NOTIFY_INFO(EOS_Presence_PresenceChangedCallbackInfo, 24, (LocalUserId, EOS_EpicAccountId, 8),
            (PresenceUserId, EOS_EpicAccountId, 16));
VERSION_ONLY(EOS_Presence_AddNotifyJoinGameAcceptedOptions, 4, 4);
// UiEventId, a uint64_t, is last at 32, making 40 bytes.
NOTIFY_INFO(EOS_Presence_JoinGameAcceptedCallbackInfo, 40, (JoinInfo, const char *, 8),
            (LocalUserId, EOS_EpicAccountId, 16), (TargetUserId, EOS_EpicAccountId, 24),
            (UiEventId, EOS_UI_EventId, 32));

// eos_ui_types.h
OPTIONS(EOS_UI_AcknowledgeEventIdOptions, 24, 8, (UiEventId, EOS_UI_EventId, 8), (Result, EOS_EResult, 16));

// The online comparison op is an alias of EOS_EComparisonOp, so the ENUM_RUN on the latter covers
// both names.
static_assert(std::is_same<EOS_EOnlineComparisonOp, EOS_EComparisonOp>::value, "");
// Twelve consecutive comparison operators, from EOS_CO_EQUAL at 0 to EOS_CO_CONTAINS at 11.
ENUM_RUN(EOS_EComparisonOp, 0, 1, E::EOS_CO_EQUAL, E::EOS_CO_NOTEQUAL, E::EOS_CO_GREATERTHAN,
         E::EOS_CO_GREATERTHANOREQUAL, E::EOS_CO_LESSTHAN, E::EOS_CO_LESSTHANOREQUAL, E::EOS_CO_DISTANCE,
         E::EOS_CO_ANYOF, E::EOS_CO_NOTANYOF, E::EOS_CO_ONEOF, E::EOS_CO_NOTONEOF, E::EOS_CO_CONTAINS);

VALUES((EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, 1), (EOS_LOBBYSEARCH_FIND_API_LATEST, 1),
       (EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST, 1), (EOS_LOBBYSEARCH_SETTARGETUSERID_API_LATEST, 1),
       (EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, 1), (EOS_LOBBYSEARCH_REMOVEPARAMETER_API_LATEST, 1),
       (EOS_LOBBYSEARCH_SETMAXRESULTS_API_LATEST, 1), (EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST, 1),
       (EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST, 1), (EOS_LOBBY_JOINLOBBYBYID_API_LATEST, 2),
       (EOS_LOBBY_PROMOTEMEMBER_API_LATEST, 1), (EOS_LOBBY_KICKMEMBER_API_LATEST, 1),
       (EOS_LOBBY_HARDMUTEMEMBER_API_LATEST, 1), (EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYLEAVELOBBYREQUESTED_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYSENDLOBBYNATIVEINVITEREQUESTED_API_LATEST, 1),
       (EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, 2),
       (EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST, 1));
VALUES((EOS_LOBBYMODIFICATION_SETPERMISSIONLEVEL_API_LATEST, 1), (EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST, 1),
       (EOS_LOBBYMODIFICATION_SETINVITESALLOWED_API_LATEST, 1), (EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST, 1),
       (EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST, 1), (EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST, 1),
       (EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST, 1), (EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST, 1),
       (EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST, 1),
       (EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYINDEX_API_LATEST, 1),
       (EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST, 1), (EOS_LOBBYDETAILS_COPYMEMBERINFO_API_LATEST, 1),
       (EOS_LOBBYDETAILS_MEMBERINFO_API_LATEST, 1), (EOS_LOBBYMODIFICATION_REMOVEATTRIBUTE_API_LATEST, 1),
       (EOS_LOBBYMODIFICATION_SETBUCKETID_API_LATEST, 1), (EOS_LOBBYMODIFICATION_SETALLOWEDPLATFORMIDS_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYLOBBYINVITEREJECTED_API_LATEST, 1), (EOS_LOBBY_QUERYINVITES_API_LATEST, 1),
       (EOS_LOBBY_GETINVITECOUNT_API_LATEST, 1), (EOS_LOBBY_GETINVITEIDBYINDEX_API_LATEST, 1));
// The two connect-string buffer sizes are 256 each and sit in this list with the API versions.
VALUES((EOS_LOBBY_GETRTCROOMNAME_API_LATEST, 1), (EOS_LOBBY_ISRTCROOMCONNECTED_API_LATEST, 1),
       (EOS_LOBBY_ADDNOTIFYRTCROOMCONNECTIONCHANGED_API_LATEST, 2), (EOS_LOBBY_GETCONNECTSTRING_API_LATEST, 1),
       (EOS_LOBBY_PARSECONNECTSTRING_API_LATEST, 1), (EOS_LOBBY_GETCONNECTSTRING_BUFFER_SIZE, 256),
       (EOS_LOBBY_PARSECONNECTSTRING_BUFFER_SIZE, 256), (EOS_PRESENCE_HASPRESENCE_API_LATEST, 1),
       (EOS_PRESENCE_CREATEPRESENCEMODIFICATION_API_LATEST, 1), (EOS_PRESENCE_SETPRESENCE_API_LATEST, 1),
       (EOS_PRESENCE_ADDNOTIFYONPRESENCECHANGED_API_LATEST, 1), (EOS_PRESENCE_ADDNOTIFYJOINGAMEACCEPTED_API_LATEST, 2),
       (EOS_PRESENCE_GETJOININFO_API_LATEST, 1), (EOS_PRESENCEMODIFICATION_SETJOININFO_API_LATEST, 1),
       (EOS_PRESENCEMODIFICATION_SETSTATUS_API_LATEST, 1), (EOS_PRESENCEMODIFICATION_SETRAWRICHTEXT_API_LATEST, 1),
       (EOS_PRESENCEMODIFICATION_SETDATA_API_LATEST, 1), (EOS_PRESENCEMODIFICATION_DATARECORDID_API_LATEST, 1),
       (EOS_PRESENCEMODIFICATION_DELETEDATA_API_LATEST, 1), (EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST, 1));
// The deprecated spellings are aliases of the current ones.
VALUES((EOS_PRESENCE_SETSTATUS_API_LATEST, 1), (EOS_PRESENCE_SETRAWRICHTEXT_API_LATEST, 1),
       (EOS_PRESENCE_SETDATA_API_LATEST, 1), (EOS_PRESENCE_DELETEDATA_API_LATEST, 1),
       (EOS_UI_ACKNOWLEDGECORRELATIONID_API_LATEST, 1), (EOS_PRESENCEMODIFICATION_JOININFO_MAX_LENGTH, 255));

// Creating a search follows the Copy pattern: an EResult return and an out handle written through
// EOS_HLobbySearch *. EOS_LobbySearch_Release, checked below, takes the handle by value.
PROTO(EOS_Lobby_CreateLobbySearch, EOS_EResult, EOS_HLobby, const EOS_Lobby_CreateLobbySearchOptions *,
      EOS_HLobbySearch *);
PROTO(EOS_LobbySearch_SetParameter, EOS_EResult, EOS_HLobbySearch, const EOS_LobbySearch_SetParameterOptions *);
PROTO(EOS_LobbySearch_RemoveParameter, EOS_EResult, EOS_HLobbySearch, const EOS_LobbySearch_RemoveParameterOptions *);
PROTO(EOS_LobbySearch_SetLobbyId, EOS_EResult, EOS_HLobbySearch, const EOS_LobbySearch_SetLobbyIdOptions *);
PROTO(EOS_LobbySearch_SetTargetUserId, EOS_EResult, EOS_HLobbySearch, const EOS_LobbySearch_SetTargetUserIdOptions *);
PROTO(EOS_LobbySearch_SetMaxResults, EOS_EResult, EOS_HLobbySearch, const EOS_LobbySearch_SetMaxResultsOptions *);
PROTO(EOS_LobbySearch_Find, void, EOS_HLobbySearch, const EOS_LobbySearch_FindOptions *, void *,
      const EOS_LobbySearch_OnFindCallback);
PROTO(EOS_LobbySearch_GetSearchResultCount, uint32_t, EOS_HLobbySearch,
      const EOS_LobbySearch_GetSearchResultCountOptions *);
// Copying a search result writes an EOS_HLobbyDetails through the last parameter, the same out
// type as the other Copy...Handle functions.
PROTO(EOS_LobbySearch_CopySearchResultByIndex, EOS_EResult, EOS_HLobbySearch,
      const EOS_LobbySearch_CopySearchResultByIndexOptions *, EOS_HLobbyDetails *);
PROTO(EOS_LobbySearch_Release, void, EOS_HLobbySearch);
PROTO(EOS_Lobby_JoinLobbyById, void, EOS_HLobby, const EOS_Lobby_JoinLobbyByIdOptions *, void *,
      const EOS_Lobby_OnJoinLobbyByIdCallback);
PROTO(EOS_LobbyDetails_GetLobbyOwner, EOS_ProductUserId, EOS_HLobbyDetails,
      const EOS_LobbyDetails_GetLobbyOwnerOptions *);
PROTO(EOS_LobbyDetails_GetMemberCount, uint32_t, EOS_HLobbyDetails, const EOS_LobbyDetails_GetMemberCountOptions *);
PROTO(EOS_LobbyDetails_GetMemberByIndex, EOS_ProductUserId, EOS_HLobbyDetails,
      const EOS_LobbyDetails_GetMemberByIndexOptions *);
PROTO(EOS_LobbyDetails_CopyMemberInfo, EOS_EResult, EOS_HLobbyDetails, const EOS_LobbyDetails_CopyMemberInfoOptions *,
      EOS_LobbyDetails_MemberInfo **);
PROTO(EOS_LobbyDetails_MemberInfo_Release, void, EOS_LobbyDetails_MemberInfo *);
PROTO(EOS_LobbyDetails_GetMemberAttributeCount, uint32_t, EOS_HLobbyDetails,
      const EOS_LobbyDetails_GetMemberAttributeCountOptions *);
PROTO(EOS_LobbyDetails_CopyMemberAttributeByIndex, EOS_EResult, EOS_HLobbyDetails,
      const EOS_LobbyDetails_CopyMemberAttributeByIndexOptions *, EOS_Lobby_Attribute **);
PROTO(EOS_LobbyDetails_CopyMemberAttributeByKey, EOS_EResult, EOS_HLobbyDetails,
      const EOS_LobbyDetails_CopyMemberAttributeByKeyOptions *, EOS_Lobby_Attribute **);
PROTO(EOS_LobbyDetails_GetAttributeCount, uint32_t, EOS_HLobbyDetails,
      const EOS_LobbyDetails_GetAttributeCountOptions *);
PROTO(EOS_LobbyDetails_CopyAttributeByIndex, EOS_EResult, EOS_HLobbyDetails,
      const EOS_LobbyDetails_CopyAttributeByIndexOptions *, EOS_Lobby_Attribute **);
PROTO(EOS_Lobby_AddNotifyLobbyUpdateReceived, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions *, void *, const EOS_Lobby_OnLobbyUpdateReceivedCallback);
PROTO(EOS_Lobby_RemoveNotifyLobbyUpdateReceived, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Lobby_AddNotifyLobbyMemberUpdateReceived, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions *, void *,
      const EOS_Lobby_OnLobbyMemberUpdateReceivedCallback);
PROTO(EOS_Lobby_RemoveNotifyLobbyMemberUpdateReceived, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Lobby_AddNotifyLobbyMemberStatusReceived, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions *, void *,
      const EOS_Lobby_OnLobbyMemberStatusReceivedCallback);
PROTO(EOS_Lobby_RemoveNotifyLobbyMemberStatusReceived, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Lobby_KickMember, void, EOS_HLobby, const EOS_Lobby_KickMemberOptions *, void *,
      const EOS_Lobby_OnKickMemberCallback);
PROTO(EOS_Lobby_PromoteMember, void, EOS_HLobby, const EOS_Lobby_PromoteMemberOptions *, void *,
      const EOS_Lobby_OnPromoteMemberCallback);
PROTO(EOS_Lobby_HardMuteMember, void, EOS_HLobby, const EOS_Lobby_HardMuteMemberOptions *, void *,
      const EOS_Lobby_OnHardMuteMemberCallback);
PROTO(EOS_LobbyModification_AddMemberAttribute, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_AddMemberAttributeOptions *);
PROTO(EOS_LobbyModification_RemoveMemberAttribute, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_RemoveMemberAttributeOptions *);
PROTO(EOS_LobbyModification_SetPermissionLevel, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_SetPermissionLevelOptions *);
PROTO(EOS_LobbyModification_SetMaxMembers, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_SetMaxMembersOptions *);
PROTO(EOS_LobbyModification_SetInvitesAllowed, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_SetInvitesAllowedOptions *);
PROTO(EOS_Lobby_AddNotifyLeaveLobbyRequested, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyLeaveLobbyRequestedOptions *, void *, const EOS_Lobby_OnLeaveLobbyRequestedCallback);
PROTO(EOS_Lobby_RemoveNotifyLeaveLobbyRequested, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Lobby_AddNotifySendLobbyNativeInviteRequested, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifySendLobbyNativeInviteRequestedOptions *, void *,
      const EOS_Lobby_OnSendLobbyNativeInviteRequestedCallback);
PROTO(EOS_Lobby_RemoveNotifySendLobbyNativeInviteRequested, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_LobbyModification_RemoveAttribute, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_RemoveAttributeOptions *);
PROTO(EOS_LobbyModification_SetBucketId, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_SetBucketIdOptions *);
PROTO(EOS_LobbyModification_SetAllowedPlatformIds, EOS_EResult, EOS_HLobbyModification,
      const EOS_LobbyModification_SetAllowedPlatformIdsOptions *);
PROTO(EOS_Lobby_QueryInvites, void, EOS_HLobby, const EOS_Lobby_QueryInvitesOptions *, void *,
      const EOS_Lobby_OnQueryInvitesCallback);
PROTO(EOS_Lobby_GetInviteCount, uint32_t, EOS_HLobby, const EOS_Lobby_GetInviteCountOptions *);
PROTO(EOS_Lobby_GetInviteIdByIndex, EOS_EResult, EOS_HLobby, const EOS_Lobby_GetInviteIdByIndexOptions *, char *,
      int32_t *);
PROTO(EOS_Lobby_AddNotifyLobbyInviteRejected, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyLobbyInviteRejectedOptions *, void *, const EOS_Lobby_OnLobbyInviteRejectedCallback);
PROTO(EOS_Lobby_RemoveNotifyLobbyInviteRejected, void, EOS_HLobby, EOS_NotificationId);
// The room-name length pointer is uint32_t *, while EOS_Lobby_GetInviteIdByIndex just above uses
// int32_t *. Calling code needs a length variable of the matching type for each.
PROTO(EOS_Lobby_GetRTCRoomName, EOS_EResult, EOS_HLobby, const EOS_Lobby_GetRTCRoomNameOptions *, char *, uint32_t *);
// The connected state comes back through an EOS_Bool pointer, separate from the EResult return.
PROTO(EOS_Lobby_IsRTCRoomConnected, EOS_EResult, EOS_HLobby, const EOS_Lobby_IsRTCRoomConnectedOptions *, EOS_Bool *);
PROTO(EOS_Lobby_AddNotifyRTCRoomConnectionChanged, EOS_NotificationId, EOS_HLobby,
      const EOS_Lobby_AddNotifyRTCRoomConnectionChangedOptions *, void *,
      const EOS_Lobby_OnRTCRoomConnectionChangedCallback);
PROTO(EOS_Lobby_RemoveNotifyRTCRoomConnectionChanged, void, EOS_HLobby, EOS_NotificationId);
PROTO(EOS_Lobby_GetConnectString, EOS_EResult, EOS_HLobby, const EOS_Lobby_GetConnectStringOptions *, char *,
      uint32_t *);
PROTO(EOS_Lobby_ParseConnectString, EOS_EResult, EOS_HLobby, const EOS_Lobby_ParseConnectStringOptions *, char *,
      uint32_t *);
PROTO(EOS_Presence_HasPresence, EOS_Bool, EOS_HPresence, const EOS_Presence_HasPresenceOptions *);
PROTO(EOS_Presence_CreatePresenceModification, EOS_EResult, EOS_HPresence,
      const EOS_Presence_CreatePresenceModificationOptions *, EOS_HPresenceModification *);
PROTO(EOS_PresenceModification_SetStatus, EOS_EResult, EOS_HPresenceModification,
      const EOS_PresenceModification_SetStatusOptions *);
PROTO(EOS_PresenceModification_SetRawRichText, EOS_EResult, EOS_HPresenceModification,
      const EOS_PresenceModification_SetRawRichTextOptions *);
PROTO(EOS_PresenceModification_SetData, EOS_EResult, EOS_HPresenceModification,
      const EOS_PresenceModification_SetDataOptions *);
PROTO(EOS_PresenceModification_DeleteData, EOS_EResult, EOS_HPresenceModification,
      const EOS_PresenceModification_DeleteDataOptions *);
PROTO(EOS_PresenceModification_SetJoinInfo, EOS_EResult, EOS_HPresenceModification,
      const EOS_PresenceModification_SetJoinInfoOptions *);
PROTO(EOS_PresenceModification_Release, void, EOS_HPresenceModification);
PROTO(EOS_Presence_SetPresence, void, EOS_HPresence, const EOS_Presence_SetPresenceOptions *, void *,
      const EOS_Presence_SetPresenceCompleteCallback);
// The join-info length uses a signed int32_t pointer, as the id ToString functions do.
PROTO(EOS_Presence_GetJoinInfo, EOS_EResult, EOS_HPresence, const EOS_Presence_GetJoinInfoOptions *, char *, int32_t *);
PROTO(EOS_Presence_AddNotifyOnPresenceChanged, EOS_NotificationId, EOS_HPresence,
      const EOS_Presence_AddNotifyOnPresenceChangedOptions *, void *, const EOS_Presence_OnPresenceChangedCallback);
PROTO(EOS_Presence_RemoveNotifyOnPresenceChanged, void, EOS_HPresence, EOS_NotificationId);
PROTO(EOS_Presence_AddNotifyJoinGameAccepted, EOS_NotificationId, EOS_HPresence,
      const EOS_Presence_AddNotifyJoinGameAcceptedOptions *, void *, const EOS_Presence_OnJoinGameAcceptedCallback);
PROTO(EOS_Presence_RemoveNotifyJoinGameAccepted, void, EOS_HPresence, EOS_NotificationId);
// AcknowledgeEventId returns its result directly. Its options pair the event id at 8 with an
// EOS_EResult at 16.
PROTO(EOS_UI_AcknowledgeEventId, EOS_EResult, EOS_HUI, const EOS_UI_AcknowledgeEventIdOptions *);

CALLBACK(EOS_LobbySearch_OnFindCallback, const EOS_LobbySearch_FindCallbackInfo *);
CALLBACK(EOS_Lobby_OnJoinLobbyByIdCallback, const EOS_Lobby_JoinLobbyByIdCallbackInfo *);
CALLBACK(EOS_Lobby_OnKickMemberCallback, const EOS_Lobby_KickMemberCallbackInfo *);
CALLBACK(EOS_Lobby_OnPromoteMemberCallback, const EOS_Lobby_PromoteMemberCallbackInfo *);
CALLBACK(EOS_Lobby_OnHardMuteMemberCallback, const EOS_Lobby_HardMuteMemberCallbackInfo *);
CALLBACK(EOS_Lobby_OnLobbyUpdateReceivedCallback, const EOS_Lobby_LobbyUpdateReceivedCallbackInfo *);
CALLBACK(EOS_Lobby_OnLobbyMemberUpdateReceivedCallback, const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo *);
CALLBACK(EOS_Lobby_OnLobbyMemberStatusReceivedCallback, const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo *);
CALLBACK(EOS_Lobby_OnLeaveLobbyRequestedCallback, const EOS_Lobby_LeaveLobbyRequestedCallbackInfo *);
CALLBACK(EOS_Lobby_OnSendLobbyNativeInviteRequestedCallback,
         const EOS_Lobby_SendLobbyNativeInviteRequestedCallbackInfo *);
CALLBACK(EOS_Lobby_OnLobbyInviteRejectedCallback, const EOS_Lobby_LobbyInviteRejectedCallbackInfo *);
CALLBACK(EOS_Lobby_OnQueryInvitesCallback, const EOS_Lobby_QueryInvitesCallbackInfo *);
CALLBACK(EOS_Lobby_OnRTCRoomConnectionChangedCallback, const EOS_Lobby_RTCRoomConnectionChangedCallbackInfo *);
CALLBACK(EOS_Presence_SetPresenceCompleteCallback, const EOS_Presence_SetPresenceCallbackInfo *);
CALLBACK(EOS_Presence_OnPresenceChangedCallback, const EOS_Presence_PresenceChangedCallbackInfo *);
CALLBACK(EOS_Presence_OnJoinGameAcceptedCallback, const EOS_Presence_JoinGameAcceptedCallbackInfo *);
// P2P (eos_p2p_types.h, eos_p2p.h): layouts, enums, constants, prototypes and callbacks.

HANDLES((EOS_HP2P, EOS_P2PHandle));
// SocketName is an inline char[33] array, not a pointer. Four bytes of version plus 33 gives 37,
// rounded up to 40 because the struct has no 8-byte member and so aligns to 4. The array length
// matches EOS_P2P_SOCKETID_SOCKETNAME_SIZE, checked below.
OPTIONS(EOS_P2P_SocketId, 40, 4, (SocketName, char[33], 4));
// Channel is a single byte at 32, followed by three padding bytes so that DataLengthBytes is at
// 36. After Data at 40, three 4-byte fields at 48, 52 and 56 leave four bytes of tail padding, for
// 64.
OPTIONS(EOS_P2P_SendPacketOptions, 64, 8, (LocalUserId, EOS_ProductUserId, 8), (RemoteUserId, EOS_ProductUserId, 16),
        (SocketId, const EOS_P2P_SocketId *, 24), (Channel, uint8_t, 32), (DataLengthBytes, uint32_t, 36),
        (Data, const void *, 40), (bAllowDelayedDelivery, EOS_Bool, 48), (Reliability, EOS_EPacketReliability, 52),
        (bDisableAutoAcceptConnection, EOS_Bool, 56));
OPTIONS(EOS_P2P_GetNextReceivedPacketSizeOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8),
        (RequestedChannel, const uint8_t *, 16));
OPTIONS(EOS_P2P_ReceivePacketOptions, 32, 8, (LocalUserId, EOS_ProductUserId, 8), (MaxDataSizeBytes, uint32_t, 16),
        (RequestedChannel, const uint8_t *, 24));
OPTIONS(EOS_P2P_AddNotifyPeerConnectionRequestOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8),
        (SocketId, const EOS_P2P_SocketId *, 16));
// The peer notifications share LocalUserId, RemoteUserId and the SocketId pointer at 8, 16 and 24.
// The established and closed variants add 4-byte enums from 32, padded to 40.
NOTIFY_INFO(EOS_P2P_OnIncomingConnectionRequestInfo, 32, (LocalUserId, EOS_ProductUserId, 8),
            (RemoteUserId, EOS_ProductUserId, 16), (SocketId, const EOS_P2P_SocketId *, 24));
OPTIONS(EOS_P2P_AddNotifyPeerConnectionEstablishedOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8),
        (SocketId, const EOS_P2P_SocketId *, 16));
NOTIFY_INFO(EOS_P2P_OnPeerConnectionEstablishedInfo, 40, (LocalUserId, EOS_ProductUserId, 8),
            (RemoteUserId, EOS_ProductUserId, 16), (SocketId, const EOS_P2P_SocketId *, 24),
            (ConnectionType, EOS_EConnectionEstablishedType, 32), (NetworkType, EOS_ENetworkConnectionType, 36));
OPTIONS(EOS_P2P_AddNotifyPeerConnectionInterruptedOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8),
        (SocketId, const EOS_P2P_SocketId *, 16));
NOTIFY_INFO(EOS_P2P_OnPeerConnectionInterruptedInfo, 32, (LocalUserId, EOS_ProductUserId, 8),
            (RemoteUserId, EOS_ProductUserId, 16), (SocketId, const EOS_P2P_SocketId *, 24));
OPTIONS(EOS_P2P_AddNotifyPeerConnectionClosedOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8),
        (SocketId, const EOS_P2P_SocketId *, 16));
NOTIFY_INFO(EOS_P2P_OnRemoteConnectionClosedInfo, 40, (LocalUserId, EOS_ProductUserId, 8),
            (RemoteUserId, EOS_ProductUserId, 16), (SocketId, const EOS_P2P_SocketId *, 24),
            (Reason, EOS_EConnectionClosedReason, 32));
OPTIONS(EOS_P2P_AcceptConnectionOptions, 32, 8, (LocalUserId, EOS_ProductUserId, 8),
        (RemoteUserId, EOS_ProductUserId, 16), (SocketId, const EOS_P2P_SocketId *, 24));
OPTIONS(EOS_P2P_CloseConnectionOptions, 32, 8, (LocalUserId, EOS_ProductUserId, 8),
        (RemoteUserId, EOS_ProductUserId, 16), (SocketId, const EOS_P2P_SocketId *, 24));
OPTIONS(EOS_P2P_CloseConnectionsOptions, 24, 8, (LocalUserId, EOS_ProductUserId, 8),
        (SocketId, const EOS_P2P_SocketId *, 16));
VERSION_ONLY(EOS_P2P_QueryNATTypeOptions, 4, 4);
// The NAT completion info adds a 4-byte enum at 16, padded to 24.
CALLBACK_INFO(EOS_P2P_OnQueryNATTypeCompleteInfo, 24, (NATType, EOS_ENATType, 16));
VERSION_ONLY(EOS_P2P_GetNATTypeOptions, 4, 4);
OPTIONS(EOS_P2P_SetRelayControlOptions, 8, 4, (RelayControl, EOS_ERelayControl, 4));
VERSION_ONLY(EOS_P2P_GetRelayControlOptions, 4, 4);
// Two uint16_t values are packed at 4 and 6 after the version: 8 bytes, alignment 4.
OPTIONS(EOS_P2P_SetPortRangeOptions, 8, 4, (Port, uint16_t, 4), (MaxAdditionalPortsToTry, uint16_t, 6));
VERSION_ONLY(EOS_P2P_GetPortRangeOptions, 4, 4);
// Two uint64_t sizes follow the version, at 8 and 16.
OPTIONS(EOS_P2P_SetPacketQueueSizeOptions, 24, 8, (IncomingPacketQueueMaxSizeBytes, uint64_t, 8),
        (OutgoingPacketQueueMaxSizeBytes, uint64_t, 16));
VERSION_ONLY(EOS_P2P_GetPacketQueueInfoOptions, 4, 4);
// This info struct has no ApiVersion, so LAYOUT lists the field at offset 0 as well. Six uint64_t
// counters make 48 bytes.
LAYOUT(EOS_P2P_PacketQueueInfo, 48, 8, (IncomingPacketQueueMaxSizeBytes, uint64_t, 0),
       (IncomingPacketQueueCurrentSizeBytes, uint64_t, 8), (IncomingPacketQueueCurrentPacketCount, uint64_t, 16),
       (OutgoingPacketQueueMaxSizeBytes, uint64_t, 24), (OutgoingPacketQueueCurrentSizeBytes, uint64_t, 32),
       (OutgoingPacketQueueCurrentPacketCount, uint64_t, 40));
VERSION_ONLY(EOS_P2P_AddNotifyIncomingPacketQueueFullOptions, 4, 4);
// OverflowPacketChannel is one byte at 32, with three padding bytes before OverflowPacketSizeBytes
// at 36; the struct ends at 40.
NOTIFY_INFO(EOS_P2P_OnIncomingPacketQueueFullInfo, 40, (PacketQueueMaxSizeBytes, uint64_t, 8),
            (PacketQueueCurrentSizeBytes, uint64_t, 16), (OverflowPacketLocalUserId, EOS_ProductUserId, 24),
            (OverflowPacketChannel, uint8_t, 32), (OverflowPacketSizeBytes, uint32_t, 36));
OPTIONS(EOS_P2P_ClearPacketQueueOptions, 32, 8, (LocalUserId, EOS_ProductUserId, 8),
        (RemoteUserId, EOS_ProductUserId, 16), (SocketId, const EOS_P2P_SocketId *, 24));

ENUM_RUN(EOS_EPacketReliability, 0, 1, E::EOS_PR_UnreliableUnordered, E::EOS_PR_ReliableUnordered,
         E::EOS_PR_ReliableOrdered);
ENUM_RUN(EOS_ENATType, 0, 1, E::EOS_NAT_Unknown, E::EOS_NAT_Open, E::EOS_NAT_Moderate, E::EOS_NAT_Strict);
ENUM_RUN(EOS_ERelayControl, 0, 1, E::EOS_RC_NoRelays, E::EOS_RC_AllowRelays, E::EOS_RC_ForceRelays);
ENUM_RUN(EOS_EConnectionEstablishedType, 0, 1, E::EOS_CET_NewConnection, E::EOS_CET_Reconnection);
ENUM_RUN(EOS_ENetworkConnectionType, 0, 1, E::EOS_NCT_NoConnection, E::EOS_NCT_DirectConnection,
         E::EOS_NCT_RelayedConnection);
// 1.16.1 ends at EOS_CCR_UnexpectedError; EOS_CCR_ConnectionIgnored (11) came with 1.16.4.
ENUM_RUN(EOS_EConnectionClosedReason, 0, 1, E::EOS_CCR_Unknown, E::EOS_CCR_ClosedByLocalUser, E::EOS_CCR_ClosedByPeer,
         E::EOS_CCR_TimedOut, E::EOS_CCR_TooManyConnections, E::EOS_CCR_InvalidMessage, E::EOS_CCR_InvalidData,
         E::EOS_CCR_ConnectionFailed, E::EOS_CCR_ConnectionClosed, E::EOS_CCR_NegotiationFailed,
         E::EOS_CCR_UnexpectedError);

// The socket-name size of 33 agrees with the char[33] field checked in EOS_P2P_SocketId above.
VALUES((EOS_P2P_MAX_PACKET_SIZE, 1170), (EOS_P2P_MAX_CONNECTIONS, 32), (EOS_P2P_SOCKETID_SOCKETNAME_SIZE, 33),
       (EOS_P2P_MAX_QUEUE_SIZE_UNLIMITED, 0), (EOS_P2P_SOCKETID_API_LATEST, 1), (EOS_P2P_SENDPACKET_API_LATEST, 3),
       (EOS_P2P_GETNEXTRECEIVEDPACKETSIZE_API_LATEST, 2), (EOS_P2P_RECEIVEPACKET_API_LATEST, 2),
       (EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST, 1),
       (EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST, 1),
       (EOS_P2P_ADDNOTIFYPEERCONNECTIONINTERRUPTED_API_LATEST, 1),
       (EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST, 1), (EOS_P2P_ACCEPTCONNECTION_API_LATEST, 1),
       (EOS_P2P_CLOSECONNECTION_API_LATEST, 1), (EOS_P2P_CLOSECONNECTIONS_API_LATEST, 1),
       (EOS_P2P_QUERYNATTYPE_API_LATEST, 1), (EOS_P2P_GETNATTYPE_API_LATEST, 1),
       (EOS_P2P_SETRELAYCONTROL_API_LATEST, 1), (EOS_P2P_GETRELAYCONTROL_API_LATEST, 1),
       (EOS_P2P_SETPORTRANGE_API_LATEST, 1));
VALUES((EOS_P2P_GETPORTRANGE_API_LATEST, 1), (EOS_P2P_SETPACKETQUEUESIZE_API_LATEST, 1),
       (EOS_P2P_GETPACKETQUEUEINFO_API_LATEST, 1), (EOS_P2P_ADDNOTIFYINCOMINGPACKETQUEUEFULL_API_LATEST, 1),
       (EOS_P2P_CLEARPACKETQUEUE_API_LATEST, 1));

PROTO(EOS_Platform_GetP2PInterface, EOS_HP2P, EOS_HPlatform);
PROTO(EOS_P2P_SendPacket, EOS_EResult, EOS_HP2P, const EOS_P2P_SendPacketOptions *);
// The packet size comes back through a uint32_t pointer.
PROTO(EOS_P2P_GetNextReceivedPacketSize, EOS_EResult, EOS_HP2P, const EOS_P2P_GetNextReceivedPacketSizeOptions *,
      uint32_t *);
// After the options come five pointers, in this order: peer id, socket id, channel byte, data
// buffer and a uint32_t byte count.
PROTO(EOS_P2P_ReceivePacket, EOS_EResult, EOS_HP2P, const EOS_P2P_ReceivePacketOptions *, EOS_ProductUserId *,
      EOS_P2P_SocketId *, uint8_t *, void *, uint32_t *);
PROTO(EOS_P2P_AddNotifyPeerConnectionRequest, EOS_NotificationId, EOS_HP2P,
      const EOS_P2P_AddNotifyPeerConnectionRequestOptions *, void *, EOS_P2P_OnIncomingConnectionRequestCallback);
PROTO(EOS_P2P_RemoveNotifyPeerConnectionRequest, void, EOS_HP2P, EOS_NotificationId);
PROTO(EOS_P2P_AddNotifyPeerConnectionEstablished, EOS_NotificationId, EOS_HP2P,
      const EOS_P2P_AddNotifyPeerConnectionEstablishedOptions *, void *, EOS_P2P_OnPeerConnectionEstablishedCallback);
PROTO(EOS_P2P_RemoveNotifyPeerConnectionEstablished, void, EOS_HP2P, EOS_NotificationId);
PROTO(EOS_P2P_AddNotifyPeerConnectionInterrupted, EOS_NotificationId, EOS_HP2P,
      const EOS_P2P_AddNotifyPeerConnectionInterruptedOptions *, void *, EOS_P2P_OnPeerConnectionInterruptedCallback);
PROTO(EOS_P2P_RemoveNotifyPeerConnectionInterrupted, void, EOS_HP2P, EOS_NotificationId);
PROTO(EOS_P2P_AddNotifyPeerConnectionClosed, EOS_NotificationId, EOS_HP2P,
      const EOS_P2P_AddNotifyPeerConnectionClosedOptions *, void *, EOS_P2P_OnRemoteConnectionClosedCallback);
PROTO(EOS_P2P_RemoveNotifyPeerConnectionClosed, void, EOS_HP2P, EOS_NotificationId);
PROTO(EOS_P2P_AcceptConnection, EOS_EResult, EOS_HP2P, const EOS_P2P_AcceptConnectionOptions *);
PROTO(EOS_P2P_CloseConnection, EOS_EResult, EOS_HP2P, const EOS_P2P_CloseConnectionOptions *);
PROTO(EOS_P2P_CloseConnections, EOS_EResult, EOS_HP2P, const EOS_P2P_CloseConnectionsOptions *);
PROTO(EOS_P2P_QueryNATType, void, EOS_HP2P, const EOS_P2P_QueryNATTypeOptions *, void *,
      const EOS_P2P_OnQueryNATTypeCompleteCallback);
// The getters for NAT type, relay control and port range write through typed pointers and return
// an EResult.
PROTO(EOS_P2P_GetNATType, EOS_EResult, EOS_HP2P, const EOS_P2P_GetNATTypeOptions *, EOS_ENATType *);
PROTO(EOS_P2P_SetRelayControl, EOS_EResult, EOS_HP2P, const EOS_P2P_SetRelayControlOptions *);
PROTO(EOS_P2P_GetRelayControl, EOS_EResult, EOS_HP2P, const EOS_P2P_GetRelayControlOptions *, EOS_ERelayControl *);
PROTO(EOS_P2P_SetPortRange, EOS_EResult, EOS_HP2P, const EOS_P2P_SetPortRangeOptions *);
// The port range comes back through two separate uint16_t pointers, matching the uint16_t fields
// of EOS_P2P_SetPortRangeOptions.
PROTO(EOS_P2P_GetPortRange, EOS_EResult, EOS_HP2P, const EOS_P2P_GetPortRangeOptions *, uint16_t *, uint16_t *);
PROTO(EOS_P2P_SetPacketQueueSize, EOS_EResult, EOS_HP2P, const EOS_P2P_SetPacketQueueSizeOptions *);
PROTO(EOS_P2P_GetPacketQueueInfo, EOS_EResult, EOS_HP2P, const EOS_P2P_GetPacketQueueInfoOptions *,
      EOS_P2P_PacketQueueInfo *);
PROTO(EOS_P2P_AddNotifyIncomingPacketQueueFull, EOS_NotificationId, EOS_HP2P,
      const EOS_P2P_AddNotifyIncomingPacketQueueFullOptions *, void *, EOS_P2P_OnIncomingPacketQueueFullCallback);
PROTO(EOS_P2P_RemoveNotifyIncomingPacketQueueFull, void, EOS_HP2P, EOS_NotificationId);
PROTO(EOS_P2P_ClearPacketQueue, EOS_EResult, EOS_HP2P, const EOS_P2P_ClearPacketQueueOptions *);

CALLBACK(EOS_P2P_OnIncomingConnectionRequestCallback, const EOS_P2P_OnIncomingConnectionRequestInfo *);
CALLBACK(EOS_P2P_OnPeerConnectionEstablishedCallback, const EOS_P2P_OnPeerConnectionEstablishedInfo *);
CALLBACK(EOS_P2P_OnPeerConnectionInterruptedCallback, const EOS_P2P_OnPeerConnectionInterruptedInfo *);
CALLBACK(EOS_P2P_OnRemoteConnectionClosedCallback, const EOS_P2P_OnRemoteConnectionClosedInfo *);
CALLBACK(EOS_P2P_OnQueryNATTypeCompleteCallback, const EOS_P2P_OnQueryNATTypeCompleteInfo *);
CALLBACK(EOS_P2P_OnIncomingPacketQueueFullCallback, const EOS_P2P_OnIncomingPacketQueueFullInfo *);

// ---------------------------------------------------------------------------------------------
// Run-time checks.

struct ResultCode {
    // The name as written in the list, turned into a string by the macro below.
    const char *name;
    // The number written in the list, kept as int64_t so it can be compared with enumValue without
    // narrowing.
    int64_t value;
    // The value the compiled enum gives the same name, read back through static_cast.
    int32_t enumValue;
};

// Every code of the X-macro list, in list order, with the enum's value for the same name.
std::vector<ResultCode> AllResultCodes()
{
    // Filled by expanding the result list in place just below.
    std::vector<ResultCode> codes;
// Each list entry becomes one push_back of its name, its listed value and the enum's value. The
// entry's name must exist as an EOS_EResult enumerator, or this does not compile.
#define EOS_RESULT_VALUE(Name, Value) codes.push_back({#Name, (Value), static_cast<int32_t>(EOS_EResult::Name)});
// EOS_RESULT_VALUE_LAST does the same as EOS_RESULT_VALUE, so any entry the header writes with it
// is collected too.
#define EOS_RESULT_VALUE_LAST(Name, Value) EOS_RESULT_VALUE(Name, Value)
#include "eos_result.h"
#undef EOS_RESULT_VALUE
#undef EOS_RESULT_VALUE_LAST
    // If the include expanded nothing here, for example because an include guard had already been
    // passed, the vector would be empty and the count assertion in the test would fail first.
    return codes;
}

// The result list feeds both the enum and the simulator's name table: it must hold all 226
// codes of the release, each once, ascending, ending with the catch-all.
TEST(EosHeaders, ResultCodeListIsCompleteOrderedAndUnique)
{
    const std::vector<ResultCode> codes = AllResultCodes();
    // ASSERT ends the test on a wrong count, so front() and the loop below never run on an empty
    // list.
    ASSERT_EQ(codes.size(), 226u);
    EXPECT_EQ(codes.front().value, 0);  // EOS_Success; ascending, they end at EOS_UnexpectedError (int32 max)

    std::set<std::string> names;
    for (size_t i = 0; i < codes.size(); ++i) {
        // set::insert returns false in .second when the name is already present, which flags a
        // duplicate.
        EXPECT_TRUE(names.insert(codes[i].name).second) << "duplicate " << codes[i].name;
        // Compares the number written in the list with the compiled enumerator of that name; both
        // are widened to compare as integers.
        EXPECT_EQ(codes[i].enumValue, codes[i].value) << codes[i].name;
        // Every listed name must begin with EOS_; strncmp with a length of 4 compares just that
        // prefix.
        EXPECT_EQ(std::strncmp(codes[i].name, "EOS_", 4), 0) << codes[i].name;
        if (i > 0) {
            // Strictly ascending values also rule out duplicate values, so one loop checks both
            // order and uniqueness.
            EXPECT_LT(codes[i - 1].value, codes[i].value) << codes[i].name << " out of order";
        }
    }
}

// The compound assignment operators are not constexpr, so they are exercised here.
TEST(EosHeaders, ScopeFlagOperatorsAndStringConstants)
{
    EOS_EAuthScopeFlags flags = EOS_EAuthScopeFlags::EOS_AS_NoFlags;
    flags |= EOS_EAuthScopeFlags::EOS_AS_BasicProfile;
    flags |= EOS_EAuthScopeFlags::EOS_AS_Country;
    // BasicProfile 0x1 OR Country 0x20 gives 0x21.
    EXPECT_EQ(static_cast<int32_t>(flags), 0x21);
    // The ~ operator on the enum must come from the header. ~0x1 clears bit 0 and leaves 0x20,
    // which equals Country.
    flags &= ~EOS_EAuthScopeFlags::EOS_AS_BasicProfile;
    EXPECT_EQ(flags, EOS_EAuthScopeFlags::EOS_AS_Country);
    // XOR with Country toggles 0x20 off, leaving 0, which equals NoFlags.
    flags ^= EOS_EAuthScopeFlags::EOS_AS_Country;
    EXPECT_EQ(flags, EOS_EAuthScopeFlags::EOS_AS_NoFlags);

    // STREQ compares characters, not pointers, so these checks pass however the strings are
    // stored.
    EXPECT_STREQ(EOS_VERSION_STRING, "1.16.1");
    EXPECT_STREQ(EOS_IPT_Steam, "STEAM");
    // EOS_IPT_Unknown is a null const char * rather than a string, so it is compared with nullptr
    // instead of with STREQ.
    EXPECT_EQ(EOS_IPT_Unknown, nullptr);
    // The lobby search keys are fixed strings, compared by content.
    EXPECT_STREQ(EOS_LOBBY_SEARCH_BUCKET_ID, "bucket");
    EXPECT_STREQ(EOS_LOBBY_SEARCH_MINCURRENTMEMBERS, "mincurrentmembers");
    EXPECT_STREQ(EOS_LOBBY_SEARCH_MINSLOTSAVAILABLE, "minslotsavailable");
    EXPECT_STREQ(EOS_PRESENCE_KEY_PLATFORM_PRESENCE, "EOS_PlatformPresence");
}

}  // namespace
