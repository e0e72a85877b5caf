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

/*
 * Every primitive, one line each: X(return type, name, parameters, HL signature).
 *   return type, parameters  the C function tarnwick_<name> (declared below);
 *   name                     the native's name in Haxe (@:hlNative("tarnwick", "<name>"));
 *   HL signature             the type the hdll reports for it, which the VM checks when it
 *                            binds the native: "P" then one letter per argument ("B" bytes,
 *                            "i" Int, "b" Bool, "A" array, "O..._" object, "P..._r" function
 *                            returning r), then "_" and the return type ("v" void).
 * The comment after a line says what its closures receive.
 */
/* clang-format off */
#define TARNWICK_PRIMITIVES(X)                                                                           \
    /* onLogin: (int result, vbyte *epicId, vbyte *displayName, vbyte *token) -> void */                 \
    X(bool, init, (tarnwick_InitConfig * config, vclosure *onLogin), "POBBBBBBBBBBiib_PiBBB_v_b")        \
    /* onInvite: (vbyte *inviteId, vbyte *senderName) -> void */                                         \
    X(void, notify_invite_received, (vclosure * onInvite), "PPBB_v_v")                                   \
    /* onAccepted: (vbyte *lobbyId, vbyte *connectionKey) -> void */                                     \
    X(void, notify_invite_accepted, (vclosure * onAccepted), "PPBB_v_v")                                 \
    X(void, update, (void), "P_v")                                                                       \
    X(void, set_achievement, (vbyte * achievementId), "PB_v")                                            \
    /* itemIds: array of vbyte*; onOwned: (varray *ownedIds) -> void */                                  \
    X(void, query_ownership, (varray * itemIds, vclosure *onOwned), "PAPA_v_v")                          \
    /* onAchievements: (varray *records {id, unlock}) -> void */                                         \
    X(void, query_achievements, (vclosure * onAchievements), "PPA_v_v")                                  \
    X(void, show_friends, (void), "P_v")                                                                 \
    /* onFriends: (varray *records {epicId, name, online, productId}) -> void */                         \
    X(void, query_friends, (vclosure * onFriends), "PPA_v_v")                                            \
    X(void, send_invite, (vbyte * targetUserId, vbyte *lobbyId), "PBB_v")                                \
    X(void, reject_invite, (vbyte * inviteId), "PB_v")                                                   \
    /* onJoined: (vbyte *lobbyId, vbyte *connectionKey) -> void */                                       \
    X(void, accept_invite, (vbyte * inviteId, vclosure *onJoined), "PBPBB_v_v")                          \
    /* onCreated: (vbyte *lobbyId) -> void */                                                            \
    X(void, create_lobby, (vbyte * connectionKey, vclosure *onCreated), "PBPB_v_v")                      \
    /* onLeft: (int result) -> void */                                                                   \
    X(void, leave_lobby, (vbyte * lobbyId, vclosure *onLeft), "PBPi_v_v")                                \
    /* onDestroyed: (int result) -> void */                                                              \
    X(void, destroy_lobby, (vbyte * lobbyId, vclosure *onDestroyed), "PBPi_v_v")                         \
    X(void, exit, (void), "P_v")                                                                         \
    X(void, store_checkout, (vbyte * offerId), "PB_v")                                                   \
    /* Signs in again; onLogin as for init */                                                            \
    X(void, login, (int loginType, vbyte *loginId, vbyte *loginToken, int externalType, vclosure *onLogin), \
      "PiBBiPiBBB_v_v")                                                                                  \
    /* onStatus: (int status: 0 not logged in, 2 logged in) -> void */                                   \
    X(void, notify_login_status, (vclosure * onStatus), "PPi_v_v")                                      \
    /* Lobbies. An attribute kind is 0 bool, 1 int64, 2 double, 3 string (+4 private); values are text. */ \
    /* flags: 1 presence, 2 invites allowed, 4 join by id, 8 no host migration, 16 rejoin after a kick  */ \
    /* needs an invitation. onCreated: (int result, vbyte *lobbyId or null) -> void */                   \
    X(void, create_lobby_with, (int permission, int maxMembers, vbyte *bucketId, int flags, varray *keys, \
      varray *values, varray *kinds, vclosure *onCreated), "PiiBiAAAPiB_v_v")                            \
    /* kinds: type + 16 * comparison; onFound: (int result, varray *records {id, owner, members,  */     \
    /* maxMembers, permission, attributes} or null) -> void */                                           \
    X(void, search_lobbies, (vbyte * bucketId, varray *keys, varray *values, varray *kinds, vbyte *lobbyId, \
      vbyte *memberId, int maxResults, vclosure *onFound), "PBAAABBiPiA_v_v")                            \
    /* onJoined: (int result, vbyte *lobbyId, vbyte *connectionKey), both null on failure */             \
    X(void, join_lobby_by_id, (vbyte * lobbyId, vclosure *onJoined), "PBPiBB_v_v")                       \
    X(void, accept_invite_answered, (vbyte * inviteId, vclosure *onJoined), "PBPiBB_v_v")                \
    /* onMembers: (int result, varray *records {productId, name, isOwner, attributes} or null) */        \
    X(void, get_lobby_members, (vbyte * lobbyId, vclosure *onMembers), "PBPiA_v_v")                      \
    /* onAttributes: (int result, varray *records {key, kind, value, isPublic} or null) */               \
    X(void, get_lobby_attributes, (vbyte * lobbyId, vclosure *onAttributes), "PBPiA_v_v")                \
    /* onOwner: (int result, vbyte *ownerProductUserId or null) */                                       \
    X(void, get_lobby_owner, (vbyte * lobbyId, vclosure *onOwner), "PBPiB_v_v")                          \
    /* onDone: (int result) for the six changes below */                                                 \
    X(void, set_lobby_attribute, (vbyte * lobbyId, vbyte *key, int kind, vbyte *value, vclosure *onDone), \
      "PBBiBPi_v_v")                                                                                     \
    X(void, remove_lobby_attribute, (vbyte * lobbyId, vbyte *key, vclosure *onDone), "PBBPi_v_v")        \
    X(void, set_member_attribute, (vbyte * lobbyId, vbyte *key, int kind, vbyte *value, vclosure *onDone), \
      "PBBiBPi_v_v")                                                                                     \
    X(void, remove_member_attribute, (vbyte * lobbyId, vbyte *key, vclosure *onDone), "PBBPi_v_v")       \
    /* a negative setting is left as it is */                                                            \
    X(void, update_lobby_settings, (vbyte * lobbyId, int permission, int maxMembers, int invitesAllowed, \
      vclosure *onDone), "PBiiiPi_v_v")                                                                  \
    X(void, kick_member, (vbyte * lobbyId, vbyte *memberId, vclosure *onDone), "PBBPi_v_v")              \
    X(void, promote_member, (vbyte * lobbyId, vbyte *memberId, vclosure *onDone), "PBBPi_v_v")           \
    /* onUpdated: (vbyte *lobbyId, vbyte *ownerProductUserId or null) */                                 \
    X(void, notify_lobby_updated, (vclosure * onUpdated), "PPBB_v_v")                                    \
    /* onUpdated: (vbyte *lobbyId, vbyte *memberProductUserId) */                                        \
    X(void, notify_member_updated, (vclosure * onUpdated), "PPBB_v_v")                                   \
    /* onStatus: (vbyte *lobbyId, vbyte *memberProductUserId, int status: 0 joined, 1 left,    */        \
    /* 2 disconnected, 3 kicked, 4 promoted, 5 closed) */                                                \
    X(void, notify_member_status, (vclosure * onStatus), "PPBBi_v_v")                                    \
    /* onJoined: as join_lobby_by_id's, for a join accepted in the overlay */                            \
    X(void, notify_join_lobby_accepted, (vclosure * onJoined), "PPiBB_v_v")                              \
    /* onLeave: (vbyte *lobbyId) the overlay asks to leave; the game calls leave_lobby */                \
    X(void, notify_leave_lobby_requested, (vclosure * onLeave), "PPB_v_v") \
    /* The library's version, "major.minor.patch" (added after 0.1.0: optional in Haxe) */              \
    X(vbyte *, library_version, (void), "P_B") \
    /* The player's product user id after the Connect login, or null (added after 0.1.0) */            \
    X(vbyte *, get_product_user_id, (void), "P_B") \
    TARNWICK_P2P_PRIMITIVES(X)


/*
 * Peer-to-peer. Peers are product user ids as text; an int result is an EOS
 * result code (0 success), or for the getters and receivers the value (>= 0)
 * or minus the result code. `from` is a 68-byte buffer the sender's address is
 * written to: peer id at 0, socket name at 33 (both NUL-terminated), channel
 * at 66.
 */
#define TARNWICK_P2P_PRIMITIVES(X)                                                                       \
    /* onRequest: (vbyte *peerId, vbyte *socketName) -> bool accept; null socketName: every socket */    \
    X(int, accept_connections, (vbyte * socketName, bool acceptAll, vclosure *onRequest), "PBbPBB_b_i")  \
    X(int, connect_peer, (vbyte * peerId, vbyte *socketName), "PBB_i")                                  \
    /* reliability: 0 unreliable unordered, 1 reliable unordered, 2 reliable ordered */                  \
    X(int, send_packet, (vbyte * peerId, vbyte *socketName, int channel, vbyte *data, int length,       \
      int reliability, bool allowDelayed), "PBBiBiib_i")                                                 \
    /* returns the packet's size, or -code (-18: none waits) */                                          \
    X(int, receive_packet, (vbyte * buffer, int capacity, vbyte *from), "PBiB_i")                        \
    /* onPacket: (int size, int channel) -> void, per packet, inside the call; returns the count */      \
    X(int, receive_packets, (vbyte * buffer, int capacity, vbyte *from, int budget, vclosure *onPacket), \
      "PBiBiPii_v_i")                                                                                    \
    /* null socketName: every socket with the peer */                                                    \
    X(int, close_peer, (vbyte * peerId, vbyte *socketName), "PBB_i")                                    \
    X(int, close_socket, (vbyte * socketName), "PB_i")                                                   \
    /* onEstablished: (vbyte *peerId, vbyte *socketName, int 0 new/1 reconnection, int 1 direct/2 relayed) */ \
    X(void, notify_peer_established, (vclosure * onEstablished), "PPBBii_v_v")                           \
    /* onInterrupted: (vbyte *peerId, vbyte *socketName) -> void */                                      \
    X(void, notify_peer_interrupted, (vclosure * onInterrupted), "PPBB_v_v")                             \
    /* onClosed: (vbyte *peerId, vbyte *socketName, int reason) -> void */                               \
    X(void, notify_peer_closed, (vclosure * onClosed), "PPBBi_v_v")                                      \
    /* onFull: (int channel, int packetBytes, int queuedBytes, int maxBytes) -> void */                  \
    X(void, notify_packet_queue_full, (vclosure * onFull), "PPiiii_v_v")                                 \
    /* onNatType: (int result, int natType: 0 unknown, 1 open, 2 moderate, 3 strict) -> void */          \
    X(void, query_nat_type, (vclosure * onNatType), "PPii_v_v")                                          \
    X(int, get_nat_type, (void), "P_i")                                                                  \
    /* relayControl: 0 no relays, 1 allow, 2 force */                                                    \
    X(int, set_relay_control, (int relayControl), "Pi_i")                                                \
    X(int, get_relay_control, (void), "P_i")                                                             \
    X(int, set_port_range, (int port, int additionalPorts), "Pii_i")                                     \
    /* out: 8 bytes, two Ints: port, additional ports */                                                 \
    X(int, get_port_range, (vbyte * out), "PB_i")                                                        \
    /* bytes, 0 unlimited */                                                                             \
    X(int, set_packet_queue_size, (int incomingBytes, int outgoingBytes), "Pii_i")                       \
    /* out: 24 bytes, six Ints: incoming max, bytes, packets, then outgoing max, bytes, packets */       \
    X(int, get_packet_queue_info, (vbyte * out), "PB_i")
/* clang-format on */

/* The C functions: TARNWICK_API <return type> tarnwick_<name>(<parameters>); */
#define TARNWICK_DECLARE(ret, name, params, signature) TARNWICK_API ret tarnwick_##name params;
TARNWICK_PRIMITIVES(TARNWICK_DECLARE)
#undef TARNWICK_DECLARE

#ifdef __cplusplus
}
#endif

#endif
