// Peer-to-peer packets between players, addressed by (product user id, socket
// name, channel): listening for connection requests, connecting, sending,
// receiving into the game's own buffer without allocating, closing, the
// connection notifications, and the NAT, relay, port and queue settings.
//
// Subscriptions that need the player (connection requests, established,
// interrupted, closed) follow the player's product user id: they are made once
// the sign-in has one, made again for another one, and removed while there is
// none. Each subscription's ClientData is a token, not a pointer: a
// notification the SDK still delivers for a removed subscription finds no
// token and is dropped, and nothing the SDK holds is ever freed under it.
#include "state.h"

#include <eos_p2p.h>

#include <cstdint>
#include <cstring>

// The interface handle every call in this file goes through; it is set by fetch_p2p_interface and
// cleared by forget_p2p_interface, and subscribe_handler and follow_player do nothing while it is
// null.
static EOS_HP2P g_p2p = nullptr;

namespace {

// Sizes come from the SDK's own limits, so a name or id copied into these buffers always fits with
// its terminator.
enum {
    SOCKET_NAME_SIZE = EOS_P2P_SOCKETID_SOCKETNAME_SIZE,
    PEER_ID_SIZE = EOS_PRODUCTUSERID_MAX_LENGTH + 1,
    // Sockets listened to at once, the every-socket listener included.
    MAX_LISTENERS = 64,
    // The address a received packet's sender is written to: the peer id (33
    // bytes, NUL-terminated), the socket name (33 bytes) and the channel.
    FROM_PEER = 0,
    // The game's `from` buffer is 68 bytes: the peer id at 0..32, the socket name at 33..65, the
    // channel byte at 66 and a zero at 67. receive_one fills it in this layout and receive_packets
    // reads the channel back from offset 66.
    FROM_SOCKET = PEER_ID_SIZE,
    FROM_CHANNEL = PEER_ID_SIZE + SOCKET_NAME_SIZE,
    FROM_SIZE = FROM_CHANNEL + 2,
};
// These asserts pin the layout the game relies on, so a change in the SDK's sizes fails the build
// instead of shifting the fields the game reads.
static_assert(PEER_ID_SIZE == 33, "a product user id is 32 characters");
static_assert(FROM_SIZE == 68, "the sender's address as the game reads it");

// One socket name the game listens on (or every one: all_sockets).
struct Listener {
    // used marks a taken slot; a zeroed Listener is a free one, which is why free_listener clears
    // the whole struct.
    bool used;
    // all_sockets means the listener covers every socket name, and its subscription passes no
    // SocketId; the socket field is then not used for matching.
    bool all_sockets;
    // accept_all answers every request on this socket without asking the closure.
    bool accept_all;
    EOS_P2P_SocketId socket;
    closure_cell *cell;
    EOS_NotificationId id;
    // The value handed to the SDK as ClientData; 0 means no live subscription, so a notification
    // carrying an old token matches no listener.
    uintptr_t token;
};

// One notification the game gave a closure for.
struct PeerHandler {
    // The primitive's name, used only in the log line when subscribing fails.
    const char *primitive;
    closure_cell *cell;
    EOS_NotificationId id;
    uintptr_t token;
};

// A NAT type query on its way.
struct NatTypeQuery {
    request_head head;
};

// The order matters: follow_player walks from HANDLER_ESTABLISHED up to, but not including,
// HANDLER_QUEUE_FULL, so every player-bound kind must come before HANDLER_QUEUE_FULL.
enum handler_kind { HANDLER_ESTABLISHED, HANDLER_INTERRUPTED, HANDLER_CLOSED, HANDLER_QUEUE_FULL, HANDLER_COUNT };

// Static storage starts zeroed, so every slot begins free. At most 64 sockets can be listened on
// at once; accept_connections answers EOS_LimitExceeded beyond that.
Listener g_listeners[MAX_LISTENERS];
// Each entry starts with no closure and no subscription; the kinds index this array, so its order
// must match handler_kind.
PeerHandler g_handlers[HANDLER_COUNT] = {{"notify_peer_established", nullptr, 0, 0},
                                         {"notify_peer_interrupted", nullptr, 0, 0},
                                         {"notify_peer_closed", nullptr, 0, 0},
                                         {"notify_packet_queue_full", nullptr, 0, 0}};
// The player the user-bound subscriptions are made for.
EOS_ProductUserId g_subscribed_user = nullptr;
// Counts up from 0, so the first token handed out is 1 and 0 can stand for "no subscription".
uintptr_t g_last_token = 0;

// The last peer a packet was sent to and received from: ids are converted
// once per run of packets with the same peer.
char g_send_peer_text[PEER_ID_SIZE];
// The cached id and its text in g_send_peer_text go together; to_peer only trusts the text while
// g_send_peer is non-null.
EOS_ProductUserId g_send_peer = nullptr;
// peer_text returns g_receive_peer_text directly when asked again for this same id, skipping a
// conversion per packet.
EOS_ProductUserId g_receive_peer = nullptr;
char g_receive_peer_text[PEER_ID_SIZE];
// A failed send is logged once per run of the same failure.
EOS_EResult g_last_send_failure = EOS_EResult::EOS_Success;

// These are positive result codes. Primitives whose success value is a size, a count or a type
// return them negated, so they cannot be mistaken for a result.
const int kNoPlatform = static_cast<int>(EOS_EResult::EOS_NotConfigured);
const int kInvalid = static_cast<int>(EOS_EResult::EOS_InvalidParameters);

// The pre-increment means a fresh token never equals a token that was already handed out, until
// the counter wraps.
uintptr_t next_token() { return ++g_last_token; }
// A token travels through the SDK's void* ClientData and comes back through data_token; it is
// never dereferenced.
void *token_data(uintptr_t token) { return reinterpret_cast<void *>(token); }
uintptr_t data_token(void *client_data) { return reinterpret_cast<uintptr_t>(client_data); }

// The allowed set is letters, digits, '-', '_', space, '+', '=' and '.'; any other character makes
// to_socket reject the whole name.
bool socket_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ' ' || c == '+' || c == '=' || c == '.';
}

// Fills a socket id from the game's name: 1 to 32 characters of letters,
// digits and "-_ +=.". False for a null or breaking name, which no socket has.
bool to_socket(const vbyte *name, EOS_P2P_SocketId *socket)
{
    *socket = {};
    // The socket is zeroed and versioned before any check, so even a rejected name leaves a
    // well-formed, empty socket id.
    socket->ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
    if (!name)
        return false;
    const char *text = reinterpret_cast<const char *>(name);
    size_t length = 0;
    // The loop stops at 33 characters at most. For "lobby" it ends with length 5 and the name is
    // copied; for a 33-character name it ends at length 33 with no terminator seen, and the check
    // below rejects it.
    while (length < SOCKET_NAME_SIZE && text[length]) {
        if (!socket_char(text[length]))
            return false;
        ++length;
    }
    if (length == 0 || length >= SOCKET_NAME_SIZE)
        return false;
    // The rest of SocketName is already zero from the reset above, so the copied name is
    // terminated.
    std::memcpy(socket->SocketName, text, length);
    return true;
}

// The product user id a peer's text names; null for null text, text longer
// than an id, or text the SDK does not read as an id.
EOS_ProductUserId to_peer(const vbyte *peer)
{
    if (!peer)
        return nullptr;
    const char *text = reinterpret_cast<const char *>(peer);
    size_t length = 0;
    // Like to_socket, this counts at most 33 bytes: an id of 1 to 32 characters passes, a longer
    // one is rejected before the SDK sees it.
    while (length < PEER_ID_SIZE && text[length])
        ++length;
    if (length == 0 || length >= PEER_ID_SIZE)
        return nullptr;
    // A run of sends to the same peer skips EOS_ProductUserId_FromString after the first,
    // comparing text against the cached copy.
    if (g_send_peer && std::strcmp(text, g_send_peer_text) == 0)
        return g_send_peer;
    EOS_ProductUserId id = EOS_ProductUserId_FromString(text);
    if (!id || !EOS_ProductUserId_IsValid(id))
        return nullptr;
    // The copy takes length + 1 bytes, the terminator included; length is at most 32, so it fits
    // the 33-byte buffer.
    std::memcpy(g_send_peer_text, text, length + 1);
    g_send_peer = id;
    return id;
}

// A peer's id as text, in a 33-byte buffer; empty when the SDK cannot write it.
const char *peer_text(EOS_ProductUserId peer)
{
    // A null peer never hits the cache, even when g_receive_peer is null, so it always goes
    // through product_id_text.
    if (peer && peer == g_receive_peer)
        return g_receive_peer_text;
    // On failure the cached id is cleared, so the next call tries the conversion again rather than
    // reusing the text.
    if (!product_id_text(peer, g_receive_peer_text)) {
        g_receive_peer = nullptr;
        return g_receive_peer_text;
    }
    g_receive_peer = peer;
    return g_receive_peer_text;
}

// A peer's id as VM bytes; null when the SDK cannot write it.
vbyte *peer_bytes(EOS_ProductUserId peer)
{
    const char *text = peer_text(peer);
    // An id the SDK could not write reaches the game as null bytes rather than an empty string.
    return text[0] ? to_vm_bytes(text) : nullptr;
}

// Clears both caches so that no id kept from a released platform is compared or returned later.
void forget_peers()
{
    g_send_peer = nullptr;
    g_receive_peer = nullptr;
    g_send_peer_text[0] = 0;
    g_receive_peer_text[0] = 0;
}

// Logs the failure and returns its code, so a caller can write `return failed(...)` or
// `-failed(...)` in one step.
int failed(EOS_EResult result, const char *what)
{
    egs_log("[EGS] Failed to %s : %d\n", what, result_code(result));
    return result_code(result);
}

// ---------------------------------------------------------------------------
// Subscriptions.

void EOS_CALL on_connection_requested(const EOS_P2P_OnIncomingConnectionRequestInfo *info);
void EOS_CALL on_peer_established(const EOS_P2P_OnPeerConnectionEstablishedInfo *info);
void EOS_CALL on_peer_interrupted(const EOS_P2P_OnPeerConnectionInterruptedInfo *info);
void EOS_CALL on_peer_closed(const EOS_P2P_OnRemoteConnectionClosedInfo *info);
void EOS_CALL on_queue_full(const EOS_P2P_OnIncomingPacketQueueFullInfo *info);

// Subscribes for g_subscribed_user; callers only reach it once that id is set. A new token is
// issued on every call, so each subscription has its own.
void subscribe_listener(Listener *listener)
{
    EOS_P2P_AddNotifyPeerConnectionRequestOptions options = {};
    options.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST;
    options.LocalUserId = g_subscribed_user;
    options.SocketId = listener->all_sockets ? nullptr : &listener->socket;
    listener->token = next_token();
    listener->id =
        EOS_P2P_AddNotifyPeerConnectionRequest(g_p2p, &options, token_data(listener->token), on_connection_requested);
    // With no subscription the token goes back to 0, so no notification can match this listener
    // until it subscribes again.
    if (listener->id == EOS_INVALID_NOTIFICATIONID) {
        listener->token = 0;
        egs_log("[EGS] Failed to subscribe to connection requests on %s : %d\n",
                listener->all_sockets ? "every socket" : listener->socket.SocketName,
                result_code(EOS_EResult::EOS_UnexpectedError));
    }
}

void unsubscribe_listener(Listener *listener)
{
    // The token is cleared whether or not an id existed, so a listener whose subscription failed
    // is also left matching nothing.
    if (listener->id != EOS_INVALID_NOTIFICATIONID)
        EOS_P2P_RemoveNotifyPeerConnectionRequest(g_p2p, listener->id);
    listener->id = EOS_INVALID_NOTIFICATIONID;
    listener->token = 0;
}

void subscribe_handler(handler_kind kind)
{
    PeerHandler *handler = &g_handlers[kind];
    // With no closure there is nothing to deliver to, and with no interface there is nothing to
    // subscribe with; the handler stays unsubscribed until set_handler or follow_player calls
    // again.
    if (!handler->cell || !g_p2p)
        return;
    // The queue-full notification is the interface's, not the player's.
    if (kind != HANDLER_QUEUE_FULL && !g_subscribed_user)
        return;
    // The fresh token replaces any earlier one of this kind, so what is still delivered for an
    // older subscription no longer matches in handler_closure.
    void *data = token_data(handler->token = next_token());
    EOS_NotificationId id = EOS_INVALID_NOTIFICATIONID;
    switch (kind) {
        case HANDLER_ESTABLISHED: {
            EOS_P2P_AddNotifyPeerConnectionEstablishedOptions options = {};
            options.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST;
            options.LocalUserId = g_subscribed_user;
            id = EOS_P2P_AddNotifyPeerConnectionEstablished(g_p2p, &options, data, on_peer_established);
            break;
        }
        case HANDLER_INTERRUPTED: {
            EOS_P2P_AddNotifyPeerConnectionInterruptedOptions options = {};
            options.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONINTERRUPTED_API_LATEST;
            options.LocalUserId = g_subscribed_user;
            id = EOS_P2P_AddNotifyPeerConnectionInterrupted(g_p2p, &options, data, on_peer_interrupted);
            break;
        }
        case HANDLER_CLOSED: {
            EOS_P2P_AddNotifyPeerConnectionClosedOptions options = {};
            options.ApiVersion = EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST;
            options.LocalUserId = g_subscribed_user;
            id = EOS_P2P_AddNotifyPeerConnectionClosed(g_p2p, &options, data, on_peer_closed);
            break;
        }
        case HANDLER_QUEUE_FULL: {
            EOS_P2P_AddNotifyIncomingPacketQueueFullOptions options = {};
            options.ApiVersion = EOS_P2P_ADDNOTIFYINCOMINGPACKETQUEUEFULL_API_LATEST;
            id = EOS_P2P_AddNotifyIncomingPacketQueueFull(g_p2p, &options, data, on_queue_full);
            break;
        }
        case HANDLER_COUNT: break;
    }
    // The id is stored even when invalid; unsubscribe_handler then skips the remove call for it.
    handler->id = id;
    if (id == EOS_INVALID_NOTIFICATIONID) {
        handler->token = 0;
        egs_log("[EGS] Failed to subscribe to %s : %d\n", handler->primitive,
                result_code(EOS_EResult::EOS_UnexpectedError));
    }
}

void unsubscribe_handler(handler_kind kind)
{
    PeerHandler *handler = &g_handlers[kind];
    // The token is cleared before the early return, so a handler whose subscription had failed
    // also stops matching.
    handler->token = 0;
    if (handler->id == EOS_INVALID_NOTIFICATIONID)
        return;
    switch (kind) {
        case HANDLER_ESTABLISHED: EOS_P2P_RemoveNotifyPeerConnectionEstablished(g_p2p, handler->id); break;
        case HANDLER_INTERRUPTED: EOS_P2P_RemoveNotifyPeerConnectionInterrupted(g_p2p, handler->id); break;
        case HANDLER_CLOSED: EOS_P2P_RemoveNotifyPeerConnectionClosed(g_p2p, handler->id); break;
        case HANDLER_QUEUE_FULL: EOS_P2P_RemoveNotifyIncomingPacketQueueFull(g_p2p, handler->id); break;
        case HANDLER_COUNT: break;
    }
    handler->id = EOS_INVALID_NOTIFICATIONID;
}

// The player's subscriptions follow the player's product user id.
void follow_player()
{
    // Nothing changes while the subscribed player is still the signed-in one, so this is cheap
    // enough to run after every tick.
    if (!g_p2p || g_subscribed_user == g_product_user_id)
        return;
    for (Listener &listener : g_listeners)
        if (listener.used)
            unsubscribe_listener(&listener);
    // Only the player-bound kinds are redone here; the queue-full subscription does not depend on
    // the player and stays as it is.
    for (int kind = HANDLER_ESTABLISHED; kind < HANDLER_QUEUE_FULL; ++kind)
        unsubscribe_handler(static_cast<handler_kind>(kind));
    // When the new id is null, everything has just been removed and nothing is resubscribed;
    // listeners and closures are kept for the next sign-in.
    g_subscribed_user = g_product_user_id;
    if (!g_subscribed_user)
        return;
    for (Listener &listener : g_listeners)
        if (listener.used)
            subscribe_listener(&listener);
    for (int kind = HANDLER_ESTABLISHED; kind < HANDLER_QUEUE_FULL; ++kind)
        subscribe_handler(static_cast<handler_kind>(kind));
}

// Unsubscribes before freeing the closure cell, then zeroes the slot so used becomes false and the
// slot is reused by accept_connections.
void free_listener(Listener *listener)
{
    unsubscribe_listener(listener);
    closure_cell_free(listener->cell);
    *listener = {};
}

// The every-socket listener matches on its flag alone; a named one matches on its flag and its
// name, so both kinds can exist side by side.
Listener *find_listener(bool all_sockets, const EOS_P2P_SocketId &socket)
{
    for (Listener &listener : g_listeners)
        if (listener.used && listener.all_sockets == all_sockets &&
            (all_sockets || std::strcmp(listener.socket.SocketName, socket.SocketName) == 0))
            return &listener;
    return nullptr;
}

// The closure of the subscription a notification's token names; null when
// that subscription was removed or replaced.
vclosure *handler_closure(handler_kind kind, void *client_data)
{
    // A notification matches only when its token is non-zero and equals the handler's current
    // token; anything else is dropped.
    uintptr_t token = data_token(client_data);
    const PeerHandler &handler = g_handlers[kind];
    return token && token == handler.token ? cell_closure(handler.cell) : nullptr;
}

// ---------------------------------------------------------------------------
// Notifications.

void accept(EOS_ProductUserId peer, const EOS_P2P_SocketId *socket)
{
    EOS_P2P_AcceptConnectionOptions options = {};
    options.ApiVersion = EOS_P2P_ACCEPTCONNECTION_API_LATEST;
    // The accept is made for the current product user id, not g_subscribed_user; the two differ
    // only between a sign-in and the next follow_player.
    options.LocalUserId = g_product_user_id;
    options.RemoteUserId = peer;
    options.SocketId = socket;
    EOS_EResult result = EOS_P2P_AcceptConnection(g_p2p, &options);
    if (result != EOS_EResult::EOS_Success)
        failed(result, "accept a connection");
}

void EOS_CALL on_connection_requested(const EOS_P2P_OnIncomingConnectionRequestInfo *info)
{
    // Listeners are found by token, not by socket name, so a request delivered for a removed or
    // replaced subscription finds no listener.
    uintptr_t token = data_token(info->ClientData);
    Listener *listener = nullptr;
    for (Listener &l : g_listeners)
        if (l.used && token && l.token == token)
            listener = &l;
    // A request without a socket id cannot be accepted, so it is dropped before the closure is
    // asked.
    if (!listener || !info->SocketId)
        return;
    bool yes = listener->accept_all;
    if (!yes) {
        char socket[SOCKET_NAME_SIZE];
        // The name is copied into a bounded local buffer before it becomes VM bytes, so the game
        // always gets a terminated string.
        copy_text(socket, sizeof socket, info->SocketId->SocketName);
        vm_arg args[2] = {vm_bytes(peer_bytes(info->RemoteUserId)), vm_bytes(to_vm_bytes(socket))};
        yes = ask_args(cell_closure(listener->cell), args, 2);
    }
    // A declined request is left unanswered: the peer hears of it as the SDK says.
    if (yes && g_platform && !g_platform_releasing)
        accept(info->RemoteUserId, info->SocketId);
}

// The peer and socket of a notification, as VM bytes.
void peer_args(EOS_ProductUserId peer, const EOS_P2P_SocketId *socket, vm_arg args[2])
{
    // A missing socket reaches the game as an empty name rather than null.
    char name[SOCKET_NAME_SIZE] = {0};
    if (socket)
        copy_text(name, sizeof name, socket->SocketName);
    args[0] = vm_bytes(peer_bytes(peer));
    args[1] = vm_bytes(to_vm_bytes(name));
}

void EOS_CALL on_peer_established(const EOS_P2P_OnPeerConnectionEstablishedInfo *info)
{
    vclosure *closure = handler_closure(HANDLER_ESTABLISHED, info->ClientData);
    if (!closure)
        return;
    vm_arg args[4];
    peer_args(info->RemoteUserId, info->SocketId, args);
    // The connection and network types are passed as the SDK's enum values, cast to ints.
    args[2] = vm_int(static_cast<int>(info->ConnectionType));
    args[3] = vm_int(static_cast<int>(info->NetworkType));
    deliver_args(closure, args, 4);
}

void EOS_CALL on_peer_interrupted(const EOS_P2P_OnPeerConnectionInterruptedInfo *info)
{
    vclosure *closure = handler_closure(HANDLER_INTERRUPTED, info->ClientData);
    if (!closure)
        return;
    vm_arg args[2];
    peer_args(info->RemoteUserId, info->SocketId, args);
    deliver_args(closure, args, 2);
}

void EOS_CALL on_peer_closed(const EOS_P2P_OnRemoteConnectionClosedInfo *info)
{
    vclosure *closure = handler_closure(HANDLER_CLOSED, info->ClientData);
    if (!closure)
        return;
    vm_arg args[3];
    peer_args(info->RemoteUserId, info->SocketId, args);
    args[2] = vm_int(static_cast<int>(info->Reason));
    deliver_args(closure, args, 3);
}

// Caps a 64-bit byte count at 2147483647 for the VM's 32-bit ints: 3000000000 becomes 2147483647,
// 4096 stays 4096.
int clamp_int(uint64_t value) { return value > 0x7fffffff ? 0x7fffffff : static_cast<int>(value); }

void EOS_CALL on_queue_full(const EOS_P2P_OnIncomingPacketQueueFullInfo *info)
{
    vclosure *closure = handler_closure(HANDLER_QUEUE_FULL, info->ClientData);
    if (!closure)
        return;
    // The channel is passed as is, and the three sizes are capped by clamp_int so a large queue
    // does not wrap negative.
    vm_arg args[4] = {vm_int(info->OverflowPacketChannel), vm_int(clamp_int(info->OverflowPacketSizeBytes)),
                      vm_int(clamp_int(info->PacketQueueCurrentSizeBytes)),
                      vm_int(clamp_int(info->PacketQueueMaxSizeBytes))};
    deliver_args(closure, args, 4);
}

// Replacing a closure takes effect at once: what the SDK still delivers to
// the removed subscription finds no token.
void set_handler(handler_kind kind, vclosure *closure)
{
    // Bringing the subscriptions up to date first means the new subscription below is made for the
    // current player.
    follow_player();
    unsubscribe_handler(kind);
    // The old cell is freed only after its subscription is removed, and the new cell is made
    // before subscribing, since subscribe_handler skips a handler with no cell.
    closure_cell_free(g_handlers[kind].cell);
    g_handlers[kind].cell = closure_cell_new(closure);
    subscribe_handler(kind);
}

void EOS_CALL on_nat_type_queried(const EOS_P2P_OnQueryNATTypeCompleteInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    // A failed query is logged and still delivered to the game, with NAT type 0.
    if (info->ResultCode != EOS_EResult::EOS_Success)
        failed(info->ResultCode, "query the NAT type");
    // ClientData is the NatTypeQuery that request_for made in query_nat_type.
    NatTypeQuery *query = static_cast<NatTypeQuery *>(info->ClientData);
    if (!query)
        return;
    vm_arg args[2] = {vm_int(result_code(info->ResultCode)),
                      vm_int(info->ResultCode == EOS_EResult::EOS_Success ? static_cast<int>(info->NATType) : 0)};
    // The closure is taken from the request before request_finish releases it, so the delivery and
    // the release happen once.
    deliver_args(request_take_closure(head_of(query)), args, 2);
    request_finish(head_of(query));
}

// ---------------------------------------------------------------------------
// Receiving.

// Pops the next packet into the game's buffer; its size, or -(result code)
// (-EOS_NotFound: no packet waits).
int receive_one(vbyte *buffer, int capacity, vbyte *from)
{
    EOS_P2P_ReceivePacketOptions options = {};
    options.ApiVersion = EOS_P2P_RECEIVEPACKET_API_LATEST;
    // Packets are received for the signed-in user; MaxDataSizeBytes is the game's capacity, which
    // receive_ready has checked is at least the SDK's largest packet.
    options.LocalUserId = g_product_user_id;
    options.MaxDataSizeBytes = static_cast<uint32_t>(capacity);
    EOS_ProductUserId peer = nullptr;
    EOS_P2P_SocketId socket = {};
    socket.ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
    uint8_t channel = 0;
    uint32_t written = 0;
    EOS_EResult result = EOS_P2P_ReceivePacket(g_p2p, &options, &peer, &socket, &channel, buffer, &written);
    if (result != EOS_EResult::EOS_Success) {
        if (result != EOS_EResult::EOS_NotFound)
            failed(result, "receive a packet");
        // Failures come back negated: EOS_NotFound, meaning no packet waits, is not logged, since
        // an empty queue is the usual end of a drain.
        return -result_code(result);
    }
    if (from) {
        char *out = reinterpret_cast<char *>(from);
        // peer_text always returns a 33-byte buffer, so the copy fills bytes 0..32 exactly, an
        // empty string when the id could not be written.
        std::memcpy(out + FROM_PEER, peer_text(peer), PEER_ID_SIZE);
        std::memcpy(out + FROM_SOCKET, socket.SocketName, SOCKET_NAME_SIZE);
        // Byte 65 is forced to zero so the socket name is terminated even if the SDK filled all 33
        // bytes; byte 67 is zero after the channel.
        out[FROM_SOCKET + SOCKET_NAME_SIZE - 1] = 0;
        out[FROM_CHANNEL] = static_cast<char>(channel);
        out[FROM_CHANNEL + 1] = 0;
    }
    // written should not exceed capacity here, and the cap keeps the returned size within the
    // buffer.
    return written > static_cast<uint32_t>(capacity) ? capacity : static_cast<int>(written);
}

bool receive_ready(const char *primitive, vbyte *buffer, int capacity, int *code)
{
    // Failures here are returned as negative codes, the same sign as receive_one's failures, so
    // callers can return code directly.
    if (!platform_ready(primitive)) {
        *code = -kNoPlatform;
        return false;
    }
    // Every packet fits a buffer of the SDK's largest size: none is ever cut.
    if (!buffer || capacity < EOS_P2P_MAX_PACKET_SIZE) {
        egs_log("[EGS] %s needs a buffer of %d bytes at least\n", primitive, EOS_P2P_MAX_PACKET_SIZE);
        *code = -kInvalid;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The platform's moments.

void p2p_tick_ended() { follow_player(); }

// Frees every listener and every handler, queue-full included, and forgets the subscribed player
// and cached peers, so nothing from this platform outlives it.
void p2p_releasing()
{
    for (Listener &listener : g_listeners)
        if (listener.used)
            free_listener(&listener);
    for (int kind = 0; kind < HANDLER_COUNT; ++kind) {
        unsubscribe_handler(static_cast<handler_kind>(kind));
        closure_cell_free(g_handlers[kind].cell);
        g_handlers[kind].cell = nullptr;
    }
    g_subscribed_user = nullptr;
    forget_peers();
}

}  // namespace

// The handle is fetched from g_platform, so it is valid only between the platform's creation and
// forget_p2p_interface.
static void fetch_p2p_interface() { g_p2p = EOS_Platform_GetP2PInterface(g_platform); }
static void forget_p2p_interface() { g_p2p = nullptr; }

// Besides fetching and forgetting the interface, the hooks run p2p_tick_ended after each tick and
// p2p_releasing on release; the other hook slots are left empty.
static subsystem_hooks g_p2p_hooks = {
    "p2p",   60,     fetch_p2p_interface, p2p_tick_ended, p2p_releasing, forget_p2p_interface, nullptr, nullptr,
    nullptr, nullptr};
// The initializer runs register_subsystem during static initialization, before any primitive is
// called.
static const bool g_p2p_registered = register_subsystem(&g_p2p_hooks);

// ---------------------------------------------------------------------------
// The primitives.

HL_PRIM int HL_NAME(accept_connections)(vbyte *socketName, bool acceptAll, vclosure *onRequest)
{
    if (!platform_ready("accept_connections"))
        return kNoPlatform;
    EOS_P2P_SocketId socket;
    // A null name means every socket; a non-null name must pass to_socket, and a rejected name
    // returns kInvalid.
    const bool all_sockets = !socketName;
    if (!all_sockets && !to_socket(socketName, &socket))
        return kInvalid;
    // Updating the subscriptions first means the listener found or subscribed below belongs to the
    // current player.
    follow_player();
    Listener *listener = find_listener(all_sockets, socket);
    // With neither acceptAll nor a closure there is nothing to decide a request, so the listener
    // is removed; removing one that does not exist still succeeds.
    if (!acceptAll && !onRequest) {
        // Nothing would decide: the socket is no longer listened on.
        if (listener)
            free_listener(listener);
        return result_code(EOS_EResult::EOS_Success);
    }
    if (!listener) {
        // The first free slot is taken; when all 64 are used the call fails with EOS_LimitExceeded
        // and nothing changes.
        for (Listener &l : g_listeners)
            if (!l.used && !listener)
                listener = &l;
        if (!listener)
            return result_code(EOS_EResult::EOS_LimitExceeded);
        listener->used = true;
        listener->all_sockets = all_sockets;
        listener->socket = socket;
    } else {
        // An existing listener is unsubscribed before being changed, so its old token stops
        // matching and a fresh subscription is made below.
        unsubscribe_listener(listener);
    }
    listener->accept_all = acceptAll;
    // The new cell is made before the old one is freed, and replaces it even when acceptAll alone
    // decides.
    closure_cell *cell = closure_cell_new(onRequest);
    closure_cell_free(listener->cell);
    listener->cell = cell;
    // Without a signed-in player the listener is only stored; follow_player subscribes it once the
    // player has a product user id.
    if (g_subscribed_user) {
        subscribe_listener(listener);
        // The SDK refused the subscription: the game is told, and the listener is kept so that
        // the next sign-in subscribes it again.
        if (listener->id == EOS_INVALID_NOTIFICATIONID)
            return result_code(EOS_EResult::EOS_UnexpectedError);
    }
    return result_code(EOS_EResult::EOS_Success);
}
// _FUN(_BOOL, _BYTES _BYTES) is the request closure: it takes the peer id and socket name as bytes
// and returns whether to accept, as on_connection_requested calls it through ask_args.
TARNWICK_PRIM(_I32, accept_connections, _BYTES _BOOL _FUN(_BOOL, _BYTES _BYTES));

HL_PRIM int HL_NAME(connect_peer)(vbyte *peerId, vbyte *socketName)
{
    if (!platform_ready("connect_peer"))
        return kNoPlatform;
    EOS_P2P_SocketId socket;
    EOS_ProductUserId peer = to_peer(peerId);
    // A peer id and a socket name are both required; either one rejected gives kInvalid before the
    // SDK is called.
    if (!peer || !to_socket(socketName, &socket))
        return kInvalid;
    EOS_P2P_AcceptConnectionOptions options = {};
    options.ApiVersion = EOS_P2P_ACCEPTCONNECTION_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.RemoteUserId = peer;
    options.SocketId = &socket;
    // Accepting a connection to the peer on this socket is how a connection toward it is opened
    // here.
    EOS_EResult result = EOS_P2P_AcceptConnection(g_p2p, &options);
    return result == EOS_EResult::EOS_Success ? 0 : failed(result, "connect to a peer");
}
TARNWICK_PRIM(_I32, connect_peer, _BYTES _BYTES);

HL_PRIM int HL_NAME(send_packet)(vbyte *peerId, vbyte *socketName, int channel, vbyte *data, int length,
                                 int reliability, bool allowDelayed)
{
    if (!platform_ready("send_packet"))
        return kNoPlatform;
    EOS_P2P_SocketId socket;
    EOS_ProductUserId peer = to_peer(peerId);
    // A channel or a reliability out of range would reach the SDK as another one.
    if (!peer || !to_socket(socketName, &socket) || channel < 0 || channel > 255 || reliability < 0 ||
        reliability > 2 || length < 0 || (!data && length > 0))
        return kInvalid;
    EOS_P2P_SendPacketOptions options = {};
    options.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.RemoteUserId = peer;
    options.SocketId = &socket;
    options.Channel = static_cast<uint8_t>(channel);
    options.DataLengthBytes = static_cast<uint32_t>(length);
    options.Data = data;
    options.bAllowDelayedDelivery = allowDelayed ? EOS_TRUE : EOS_FALSE;
    options.Reliability = static_cast<EOS_EPacketReliability>(reliability);
    // Leaving auto-accept on means sending to a peer also accepts a connection with it on this
    // socket.
    options.bDisableAutoAcceptConnection = EOS_FALSE;
    EOS_EResult result = EOS_P2P_SendPacket(g_p2p, &options);
    // A success resets the last failure, so the next failure is logged again. Three
    // EOS_NoConnection failures in a row log one line; a success between them makes the third log
    // again.
    if (result == EOS_EResult::EOS_Success) {
        g_last_send_failure = result;
        return 0;
    }
    if (result != g_last_send_failure)
        failed(result, "send a packet");
    g_last_send_failure = result;
    return result_code(result);
}
TARNWICK_PRIM(_I32, send_packet, _BYTES _BYTES _I32 _BYTES _I32 _I32 _BOOL);

HL_PRIM int HL_NAME(receive_packet)(vbyte *buffer, int capacity, vbyte *from)
{
    int code = 0;
    if (!receive_ready("receive_packet", buffer, capacity, &code))
        return code;
    return receive_one(buffer, capacity, from);
}
TARNWICK_PRIM(_I32, receive_packet, _BYTES _I32 _BYTES);

HL_PRIM int HL_NAME(receive_packets)(vbyte *buffer, int capacity, vbyte *from, int budget, vclosure *onPacket)
{
    int code = 0;
    if (!receive_ready("receive_packets", buffer, capacity, &code))
        return code;
    int count = 0;
    // Receives up to budget packets into the same buffer; each closure call must use the packet
    // before the next receive overwrites it. A budget of 0 or less receives nothing and returns 0.
    while (count < budget) {
        int size = receive_one(buffer, capacity, from);
        // Only a failure on the very first packet is returned as an error; a failure after some
        // packets, or an empty queue, ends the drain with the count so far.
        if (size < 0) {
            if (count == 0 && size != -result_code(EOS_EResult::EOS_NotFound))
                return size;
            break;
        }
        ++count;
        // The channel is read back from byte 66 of `from`, as receive_one wrote it; without a
        // `from` buffer the closure always sees channel 0.
        int channel = from ? static_cast<uint8_t>(from[FROM_CHANNEL]) : 0;
        vm_arg args[2] = {vm_int(size), vm_int(channel)};
        // A closure that threw ends the drain; the exception reaches the game
        // from this call (or from update, when called inside a tick).
        if (!deliver_args(onPacket, args, 2))
            break;
    }
    // Outside a tick the exception a closure raised is thrown from this call; inside a tick it is
    // left for update to raise.
    if (!in_tick())
        rethrow_pending_exception();
    return count;
}
TARNWICK_PRIM(_I32, receive_packets, _BYTES _I32 _BYTES _I32 _FUN(_VOID, _I32 _I32));

HL_PRIM int HL_NAME(close_peer)(vbyte *peerId, vbyte *socketName)
{
    if (!platform_ready("close_peer"))
        return kNoPlatform;
    EOS_P2P_SocketId socket;
    EOS_ProductUserId peer = to_peer(peerId);
    // A null socket name closes every socket with the peer.
    if (!peer || (socketName && !to_socket(socketName, &socket)))
        return kInvalid;
    EOS_P2P_CloseConnectionOptions options = {};
    options.ApiVersion = EOS_P2P_CLOSECONNECTION_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.RemoteUserId = peer;
    options.SocketId = socketName ? &socket : nullptr;
    EOS_EResult result = EOS_P2P_CloseConnection(g_p2p, &options);
    return result == EOS_EResult::EOS_Success ? 0 : failed(result, "close a connection");
}
TARNWICK_PRIM(_I32, close_peer, _BYTES _BYTES);

HL_PRIM int HL_NAME(close_socket)(vbyte *socketName)
{
    if (!platform_ready("close_socket"))
        return kNoPlatform;
    EOS_P2P_SocketId socket;
    if (!to_socket(socketName, &socket))
        return kInvalid;
    // Closes every connection on this socket, with all peers, for the signed-in user.
    EOS_P2P_CloseConnectionsOptions options = {};
    options.ApiVersion = EOS_P2P_CLOSECONNECTIONS_API_LATEST;
    options.LocalUserId = g_product_user_id;
    options.SocketId = &socket;
    EOS_EResult result = EOS_P2P_CloseConnections(g_p2p, &options);
    return result == EOS_EResult::EOS_Success ? 0 : failed(result, "close a socket's connections");
}
TARNWICK_PRIM(_I32, close_socket, _BYTES);

TARNWICK_PRIM_DECLARE(notify_peer_established);
TARNWICK_PRIM_DECLARE(notify_peer_interrupted);
TARNWICK_PRIM_DECLARE(notify_peer_closed);
TARNWICK_PRIM_DECLARE(notify_packet_queue_full);
// Each kept_handler holds a closure given before the platform is initialized;
// keep_handler_until_init decides whether the closure is kept for later.
static kept_handler g_kept_established = {"notify_peer_established", HL_NAME(notify_peer_established), false, nullptr,
                                          nullptr};
static kept_handler g_kept_interrupted = {"notify_peer_interrupted", HL_NAME(notify_peer_interrupted), false, nullptr,
                                          nullptr};
static kept_handler g_kept_closed = {"notify_peer_closed", HL_NAME(notify_peer_closed), false, nullptr, nullptr};
static kept_handler g_kept_queue_full = {"notify_packet_queue_full", HL_NAME(notify_packet_queue_full), false, nullptr,
                                         nullptr};

HL_PRIM void HL_NAME(notify_peer_established)(vclosure *onEstablished)
{
    // When the closure is kept, set_handler is not called now; otherwise it replaces the current
    // subscription at once.
    if (!keep_handler_until_init(&g_kept_established, onEstablished))
        set_handler(HANDLER_ESTABLISHED, onEstablished);
}
TARNWICK_PRIM(_VOID, notify_peer_established, _FUN(_VOID, _BYTES _BYTES _I32 _I32));

HL_PRIM void HL_NAME(notify_peer_interrupted)(vclosure *onInterrupted)
{
    if (!keep_handler_until_init(&g_kept_interrupted, onInterrupted))
        set_handler(HANDLER_INTERRUPTED, onInterrupted);
}
TARNWICK_PRIM(_VOID, notify_peer_interrupted, _FUN(_VOID, _BYTES _BYTES));

HL_PRIM void HL_NAME(notify_peer_closed)(vclosure *onClosed)
{
    if (!keep_handler_until_init(&g_kept_closed, onClosed))
        set_handler(HANDLER_CLOSED, onClosed);
}
TARNWICK_PRIM(_VOID, notify_peer_closed, _FUN(_VOID, _BYTES _BYTES _I32));

HL_PRIM void HL_NAME(notify_packet_queue_full)(vclosure *onFull)
{
    if (!keep_handler_until_init(&g_kept_queue_full, onFull))
        set_handler(HANDLER_QUEUE_FULL, onFull);
}
TARNWICK_PRIM(_VOID, notify_packet_queue_full, _FUN(_VOID, _I32 _I32 _I32 _I32));

HL_PRIM void HL_NAME(query_nat_type)(vclosure *onNatType)
{
    if (!platform_ready("query_nat_type"))
        return;
    void *query = nullptr;
    // When request_for fails, no request exists and no query is started; otherwise the request
    // owns the closure until on_nat_type_queried finishes it.
    if (!request_for(sizeof(NatTypeQuery), onNatType, "query_nat_type", &query))
        return;
    EOS_P2P_QueryNATTypeOptions options = {};
    options.ApiVersion = EOS_P2P_QUERYNATTYPE_API_LATEST;
    EOS_P2P_QueryNATType(g_p2p, &options, query, on_nat_type_queried);
}
TARNWICK_PRIM(_VOID, query_nat_type, _FUN(_VOID, _I32 _I32));

HL_PRIM int HL_NAME(get_nat_type)()
{
    if (!platform_ready("get_nat_type"))
        return -kNoPlatform;
    EOS_P2P_GetNATTypeOptions options = {};
    options.ApiVersion = EOS_P2P_GETNATTYPE_API_LATEST;
    EOS_ENATType type = EOS_ENATType::EOS_NAT_Unknown;
    EOS_EResult result = EOS_P2P_GetNATType(g_p2p, &options, &type);
    // Not queried yet is no failure: the game asks query_nat_type.
    if (result == EOS_EResult::EOS_NotFound)
        return -result_code(result);
    if (result != EOS_EResult::EOS_Success)
        return -failed(result, "get the NAT type");
    return static_cast<int>(type);
}
TARNWICK_PRIM(_I32, get_nat_type, _NO_ARG);

HL_PRIM int HL_NAME(set_relay_control)(int relayControl)
{
    if (!platform_ready("set_relay_control"))
        return kNoPlatform;
    // Only the three values 0 to 2 are accepted, cast directly to EOS_ERelayControl.
    if (relayControl < 0 || relayControl > 2)
        return kInvalid;
    EOS_P2P_SetRelayControlOptions options = {};
    options.ApiVersion = EOS_P2P_SETRELAYCONTROL_API_LATEST;
    options.RelayControl = static_cast<EOS_ERelayControl>(relayControl);
    EOS_EResult result = EOS_P2P_SetRelayControl(g_p2p, &options);
    return result == EOS_EResult::EOS_Success ? 0 : failed(result, "set the relay control");
}
TARNWICK_PRIM(_I32, set_relay_control, _I32);

HL_PRIM int HL_NAME(get_relay_control)()
{
    if (!platform_ready("get_relay_control"))
        return -kNoPlatform;
    EOS_P2P_GetRelayControlOptions options = {};
    options.ApiVersion = EOS_P2P_GETRELAYCONTROL_API_LATEST;
    EOS_ERelayControl control = EOS_ERelayControl::EOS_RC_AllowRelays;
    EOS_EResult result = EOS_P2P_GetRelayControl(g_p2p, &options, &control);
    // A failure comes back negated, so non-negative values are always relay control values.
    return result == EOS_EResult::EOS_Success ? static_cast<int>(control) : -failed(result, "get the relay control");
}
TARNWICK_PRIM(_I32, get_relay_control, _NO_ARG);

HL_PRIM int HL_NAME(set_port_range)(int port, int additionalPorts)
{
    if (!platform_ready("set_port_range"))
        return kNoPlatform;
    // Both values must fit the SDK's uint16_t fields: 0 to 65535, anything else returns kInvalid.
    if (port < 0 || port > 65535 || additionalPorts < 0 || additionalPorts > 65535)
        return kInvalid;
    EOS_P2P_SetPortRangeOptions options = {};
    options.ApiVersion = EOS_P2P_SETPORTRANGE_API_LATEST;
    options.Port = static_cast<uint16_t>(port);
    options.MaxAdditionalPortsToTry = static_cast<uint16_t>(additionalPorts);
    EOS_EResult result = EOS_P2P_SetPortRange(g_p2p, &options);
    return result == EOS_EResult::EOS_Success ? 0 : failed(result, "set the port range");
}
TARNWICK_PRIM(_I32, set_port_range, _I32 _I32);

// Writes Int values the game reads with getI32 at 0, 4, 8...
static void write_ints(vbyte *out, const int *values, int count)
{
    // Each value is copied in the host's byte order, 4 bytes at a time: two values fill 8 bytes,
    // six fill 24.
    for (int i = 0; i < count; ++i)
        std::memcpy(out + 4 * i, &values[i], 4);
}

HL_PRIM int HL_NAME(get_port_range)(vbyte *out)
{
    if (!platform_ready("get_port_range"))
        return kNoPlatform;
    if (!out)
        return kInvalid;
    EOS_P2P_GetPortRangeOptions options = {};
    options.ApiVersion = EOS_P2P_GETPORTRANGE_API_LATEST;
    uint16_t port = 0;
    uint16_t additional = 0;
    EOS_EResult result = EOS_P2P_GetPortRange(g_p2p, &options, &port, &additional);
    if (result != EOS_EResult::EOS_Success)
        return failed(result, "get the port range");
    // out must hold 8 bytes: the port at 0 and the count of additional ports at 4.
    int values[2] = {port, additional};
    write_ints(out, values, 2);
    return 0;
}
TARNWICK_PRIM(_I32, get_port_range, _BYTES);

HL_PRIM int HL_NAME(set_packet_queue_size)(int incomingBytes, int outgoingBytes)
{
    if (!platform_ready("set_packet_queue_size"))
        return kNoPlatform;
    // Negative sizes are rejected; the others widen to the SDK's uint64_t fields.
    if (incomingBytes < 0 || outgoingBytes < 0)
        return kInvalid;
    EOS_P2P_SetPacketQueueSizeOptions options = {};
    options.ApiVersion = EOS_P2P_SETPACKETQUEUESIZE_API_LATEST;
    options.IncomingPacketQueueMaxSizeBytes = static_cast<uint64_t>(incomingBytes);
    options.OutgoingPacketQueueMaxSizeBytes = static_cast<uint64_t>(outgoingBytes);
    EOS_EResult result = EOS_P2P_SetPacketQueueSize(g_p2p, &options);
    return result == EOS_EResult::EOS_Success ? 0 : failed(result, "set the packet queue sizes");
}
TARNWICK_PRIM(_I32, set_packet_queue_size, _I32 _I32);

HL_PRIM int HL_NAME(get_packet_queue_info)(vbyte *out)
{
    if (!platform_ready("get_packet_queue_info"))
        return kNoPlatform;
    if (!out)
        return kInvalid;
    EOS_P2P_GetPacketQueueInfoOptions options = {};
    options.ApiVersion = EOS_P2P_GETPACKETQUEUEINFO_API_LATEST;
    EOS_P2P_PacketQueueInfo info = {};
    EOS_EResult result = EOS_P2P_GetPacketQueueInfo(g_p2p, &options, &info);
    if (result != EOS_EResult::EOS_Success)
        return failed(result, "get the packet queue info");
    // out must hold 24 bytes: incoming max size, current size and packet count at 0, 4 and 8, then
    // the same three for outgoing at 12, 16 and 20, each capped by clamp_int.
    int values[6] = {
        clamp_int(info.IncomingPacketQueueMaxSizeBytes),       clamp_int(info.IncomingPacketQueueCurrentSizeBytes),
        clamp_int(info.IncomingPacketQueueCurrentPacketCount), clamp_int(info.OutgoingPacketQueueMaxSizeBytes),
        clamp_int(info.OutgoingPacketQueueCurrentSizeBytes),   clamp_int(info.OutgoingPacketQueueCurrentPacketCount)};
    write_ints(out, values, 6);
    return 0;
}
TARNWICK_PRIM(_I32, get_packet_queue_info, _BYTES);
