/*
 * tarnwick.h: the primitives of tarnwick.hdll under the names that C code calls
 * them by. A game compiled to C by Haxe (HL/C) calls native <name> of library
 * "tarnwick" as tarnwick_<name>, with the C types below; its generated
 * hl/natives.h declares them itself, so this header is for C or C++ code of
 * your own that calls the library directly (do not include both in one file:
 * Haxe names the configuration type differently).
 *
 * Values are HashLink values: strings are NUL-terminated UTF-8 vbyte* blocks,
 * closures and arrays are the VM's. Every closure is called later, inside
 * tarnwick_update, on the calling thread. Link with tarnwick.hdll (on Windows
 * with its import library tarnwick.lib or libtarnwick.dll.a), libhl and the
 * EOS SDK library.
 */
#ifndef TARNWICK_H
#define TARNWICK_H

#include <hl.h>

#if defined(_WIN32) && !defined(TARNWICK_BUILD)
#define TARNWICK_API __declspec(dllimport)
#else
#define TARNWICK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The configuration object given to tarnwick_init: a HashLink object of class
 * InitConfig ("OBBBBBBBBBBiib_"), its fields after the type pointer. */
typedef struct tarnwick_InitConfig {
    hl_type *t;
    vbyte *productName;
    vbyte *productVersion;
    vbyte *eosProductId;
    vbyte *spare;
    vbyte *sandboxId;
    vbyte *deploymentId;
    vbyte *clientId;
    vbyte *clientSecret;
    vbyte *loginId;
    vbyte *loginToken;
    int loginType;
    int externalType;
    bool enableOverlay;
} tarnwick_InitConfig;

/* onLogin: (int result, vbyte *epicId, vbyte *displayName, vbyte *token) -> void */
TARNWICK_API bool tarnwick_init(tarnwick_InitConfig *config, vclosure *onLogin);
/* onInvite: (vbyte *inviteId, vbyte *senderName) -> void */
TARNWICK_API void tarnwick_notify_invite_received(vclosure *onInvite);
/* onAccepted: (vbyte *lobbyId, vbyte *connectionKey) -> void */
TARNWICK_API void tarnwick_notify_invite_accepted(vclosure *onAccepted);
TARNWICK_API void tarnwick_update(void);
TARNWICK_API void tarnwick_set_achievement(vbyte *achievementId);
/* itemIds: array of vbyte*; onOwned: (varray *ownedIds) -> void */
TARNWICK_API void tarnwick_query_ownership(varray *itemIds, vclosure *onOwned);
/* onAchievements: (varray *records {id, unlock}) -> void */
TARNWICK_API void tarnwick_query_achievements(vclosure *onAchievements);
TARNWICK_API void tarnwick_show_friends(void);
/* onFriends: (varray *records {epicId, name, online, productId}) -> void */
TARNWICK_API void tarnwick_query_friends(vclosure *onFriends);
TARNWICK_API void tarnwick_send_invite(vbyte *targetUserId, vbyte *lobbyId);
TARNWICK_API void tarnwick_reject_invite(vbyte *inviteId);
/* onJoined: (vbyte *lobbyId, vbyte *connectionKey) -> void */
TARNWICK_API void tarnwick_accept_invite(vbyte *inviteId, vclosure *onJoined);
/* onCreated: (vbyte *lobbyId) -> void */
TARNWICK_API void tarnwick_create_lobby(vbyte *connectionKey, vclosure *onCreated);
/* onLeft: (int result) -> void */
TARNWICK_API void tarnwick_leave_lobby(vbyte *lobbyId, vclosure *onLeft);
/* onDestroyed: (int result) -> void */
TARNWICK_API void tarnwick_destroy_lobby(vbyte *lobbyId, vclosure *onDestroyed);
TARNWICK_API void tarnwick_exit(void);
TARNWICK_API void tarnwick_store_checkout(vbyte *offerId);
/* Signs in again; onLogin as for tarnwick_init */
TARNWICK_API void tarnwick_login(int loginType, vbyte *loginId, vbyte *loginToken, int externalType, vclosure *onLogin);
/* onStatus: (int status: 0 not logged in, 2 logged in) -> void */
TARNWICK_API void tarnwick_notify_login_status(vclosure *onStatus);

#ifdef __cplusplus
}
#endif

#endif
