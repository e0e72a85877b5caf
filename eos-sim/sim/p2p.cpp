// P2P: accounts (NAT types, relay controls, scripted peers, the platform each game plays on),
// connections between them, their notifications, and the EOS_P2P_* calls. The links and the
// packets on them are in p2p_link.cpp.
//
// Each side of a connection is a half, keyed by (local account, remote account, socket name).
// A half is accepted by AcceptConnection or by an auto-accepting SendPacket; once both halves
// are accepted the connection is established after the link's latency, directly or through a
// relay as the NAT types and relay controls allow. Packets travel only on established
// connections. Everything moves on inside p2p_on_tick, at the start of an EOS_Platform_Tick;
// notifications are queued for the platforms' ticks. All randomness comes from one generator
// seeded by the world, so that a world and the same calls replay exactly.
#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>

#include "p2p_internal.h"
#include "shared_client.h"

using namespace eos_sim::sim;
using namespace eos_sim::sim::p2p;
using eos_sim::Account;
using R = EOS_EResult;

namespace eos_sim::sim::p2p {

// Notification kinds: the keys under which add_subscription stores the game's handlers and under
// which notify and subscriptions look them up.
const char *const kRequest = "PeerConnectionRequest";
const char *const kEstablished = "PeerConnectionEstablished";
const char *const kInterrupted = "PeerConnectionInterrupted";
const char *const kClosed = "PeerConnectionClosed";
const char *const kQueueFull = "IncomingPacketQueueFull";
const std::string kUnknownPeer = "?";  // prefix of a product user id of no account

// Creates the shared P2P state on first use and reseeds its generator whenever the world's seed
// differs from the last one used. Every caller reaches the state through st(), so a changed seed
// takes effect at the next access and the generator restarts from the start of its sequence.
P2PState &st()
{
    auto &p = sessions().p2p;
    if (!p)
        p = std::make_shared<P2PState>();
    if (!p->seeded || p->seed != world().p2p.seed) {
        // A new seed (set_world, update_world) starts the generator again.
        p->seeded = true;
        p->seed = world().p2p.seed;
        p->rng.seed(p->seed);
    }
    return *p;
}

// The simulated tick count. It stamps establishment times and first connections, which the
// scripted peers measure their delays from.
uint64_t now() { return eos_sim::ticks(); }

// ---- accounts -------------------------------------------------------------------------------

// The product user id of an account, or of a peer known only by its id.
EOS_ProductUserId peer_id(const std::string &name)
{
    // A name with no account is taken to carry kUnknownPeer in front of the id text, so one
    // character is stripped. For example, "?abc" becomes the handle for "abc", reversing what
    // remote_user built.
    Account *a = account_by_name(name);
    return intern_product(a ? a->product_user_id : name.substr(kUnknownPeer.size()));
}

const eos_sim::P2PAccount *p2p_account(const std::string &name)
{
    // Returns a pointer into world().p2p.accounts. Callers use it at once and do not keep it.
    auto &accounts = world().p2p.accounts;
    auto it = accounts.find(name);
    return it == accounts.end() ? nullptr : &it->second;
}

const P2PPeer *scripted(const std::string &name)
{
    const auto *a = p2p_account(name);
    // Only accounts with a peer script count as scripted. A plain configured account returns null
    // here.
    return a && a->peer ? &*a->peer : nullptr;
}

// A scripted peer answers connection requests until it is listed in gone, after dropping out.
bool answers(const std::string &name) { return scripted(name) && !st().gone.count(name); }

Platform *platform_of_account(const std::string &name)
{
    // A binding to a released platform counts as none. check_players later erases such bindings.
    auto it = st().bound.find(name);
    return it == st().bound.end() || it->second->released ? nullptr : it->second;
}

// operator[] default-constructs the settings on a platform's first access, so every getter below
// finds a value even for a platform that never set one.
PlatformP2P &settings(const Platform *p) { return st().platforms[p]; }

// The account a platform's game plays: the first one bound to it, else the local player.
std::string account_of_platform(const Platform *p)
{
    // Walks the bindings in the map's iteration order and returns the first match. A platform with
    // no bound account falls back to world().local_account.
    for (auto &[name, platform] : st().bound)
        if (platform == p)
            return name;
    return world().local_account;
}

EOS_ENATType nat_of(const std::string &name)
{
    // Accounts with no configured NAT type default to Moderate.
    const auto *a = p2p_account(name);
    return a && a->nat_type ? *a->nat_type : EOS_ENATType::EOS_NAT_Moderate;
}

EOS_ERelayControl relay_of(const std::string &name)
{
    // A relay control set through EOS_P2P_SetRelayControl on the account's live platform wins over
    // the world's configured value. With neither set, the default is AllowRelays.
    if (Platform *p = platform_of_account(name))
        if (auto r = settings(p).relay)
            return *r;
    const auto *a = p2p_account(name);
    return a && a->relay_control ? *a->relay_control : EOS_ERelayControl::EOS_RC_AllowRelays;
}

// Open reaches every type; Moderate reaches Moderate; Strict (and Unknown) reach only Open.
bool direct_possible(EOS_ENATType a, EOS_ENATType b)
{
    // Rank 0 is Open, 1 is Moderate, and anything else is 2. For example, Moderate with Strict
    // gives 1 and 2, so no direct path; Open with Strict gives 0, so a direct path.
    auto rank = [](EOS_ENATType t) {
        return t == EOS_ENATType::EOS_NAT_Open ? 0 : t == EOS_ENATType::EOS_NAT_Moderate ? 1 : 2;
    };
    const int x = rank(a), y = rank(b);
    return x == 0 || y == 0 || (x == 1 && y == 1);
}

// The path a new or renewed connection takes, or none when the two cannot connect.
std::optional<EOS_ENetworkConnectionType> path_between(const std::string &a, const std::string &b, bool want_relay)
{
    // The order of checks matters. A NoRelays side facing a ForceRelays side can never connect. A
    // ForceRelays side, or a wish for a relay that both sides allow, relays. Otherwise the NAT
    // types decide, and a relay is the fallback only if neither side forbids it. For example,
    // Strict with Strict and both AllowRelays relays, but with one NoRelays there is no path.
    const EOS_ERelayControl ra = relay_of(a), rb = relay_of(b);
    const auto no = EOS_ERelayControl::EOS_RC_NoRelays, force = EOS_ERelayControl::EOS_RC_ForceRelays;
    if ((ra == no && rb == force) || (ra == force && rb == no))
        return std::nullopt;
    const bool relays_allowed = ra != no && rb != no;
    if (ra == force || rb == force || (want_relay && relays_allowed))
        return EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection;
    if (direct_possible(nat_of(a), nat_of(b)))
        return EOS_ENetworkConnectionType::EOS_NCT_DirectConnection;
    if (!relays_allowed)
        return std::nullopt;
    return EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection;
}

// A platform takes the first free port of its range when its first connection comes up.
bool has_port(const std::string &name)
{
    // Scripted peers have no platform and need no port.
    Platform *p = platform_of_account(name);
    if (p == nullptr)
        return true;  // a scripted peer
    PlatformP2P &s = settings(p);
    // A port already bound is kept for the platform's later connections. Port 0 means no range was
    // set, so nothing is bound.
    if (s.bound_port || s.port == 0)
        return true;
    // Ports held by other platforms that are still live. A released platform's port is free again.
    std::set<uint16_t> taken;
    for (auto &[other, o] : st().platforms)
        if (other != p && !other->released && o.bound_port)
            taken.insert(*o.bound_port);
    // The counter is 32-bit so the end of the range cannot wrap past 65535. For example, port 7777
    // with 2 more ports tries 7777, 7778 and 7779 and takes the first one not taken.
    for (uint32_t port = s.port; port <= uint32_t(s.port) + s.more_ports && port <= 65535; ++port)
        if (!taken.count(static_cast<uint16_t>(port))) {
            s.bound_port = static_cast<uint16_t>(port);
            return true;
        }
    // With the whole range taken, establish fails the connection with ConnectionFailed.
    log(kP2P, EOS_ELogLevel::EOS_LOG_Warning, "No free port in the P2P port range");
    return false;
}

// ---- notifications --------------------------------------------------------------------------

EOS_P2P_SocketId socket_id(const std::string &name)
{
    // Value-initialisation zeroes SocketName and the copy stops one byte short of its size, so the
    // name always ends in a terminator. Longer names are cut.
    EOS_P2P_SocketId id{};
    id.ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
    std::memcpy(id.SocketName, name.data(), std::min<size_t>(name.size(), EOS_P2P_SOCKETID_SOCKETNAME_SIZE - 1));
    return id;
}

bool matches(uint64_t sub, const std::string &local, const std::string &socket)
{
    // A subscription with no filter never matches, like the queue-full one added without
    // add_notify. A filter with no socket matches every socket of its local user.
    auto it = st().filters.find(sub);
    return it != st().filters.end() && it->second.local == local &&
           (!it->second.socket || *it->second.socket == socket);
}

bool has_listener(const char *kind, const std::string &local, const std::string &socket)
{
    // Looks only at subscriptions present now. A false result means a request is logged as
    // ignored.
    for (auto &s : eos_sim::subscriptions(kind))
        if (matches(s.id, local, socket))
            return true;
    return false;
}

// Queues a notification of `kind` for the listeners of (local, socket); `call` fills and sends it.
template <class Info, class Fill>
void tell(const char *kind, const std::string &local, const std::string &remote, const std::string &socket, Fill fill)
{
    // Scripted peers have no game, so nothing is queued for them.
    if (scripted(local))
        return;
    // Captures by value because the lambda is called for each subscription after this function
    // returns. matches is checked again at that moment, so a filter removed meanwhile gets
    // nothing.
    notify(kind, [=](const Sub &s) {
        if (!matches(s.id, local, socket))
            return;
        // The socket id lives on this frame. The game's handler may read SocketId only while it
        // runs.
        const EOS_P2P_SocketId id = socket_id(socket);
        Info info{};
        info.ClientData = s.client_data;
        info.LocalUserId = peer_id(local);
        info.RemoteUserId = peer_id(remote);
        info.SocketId = &id;
        fill(info);
        // Held across the game's handler call.
        ClientCall client;
        // add_notify stored the handler as void*. It is cast back to a function taking this Info.
        reinterpret_cast<void(EOS_CALL *)(const Info *)>(s.fn)(&info);
    });
}

void tell_closed(const std::string &local, const std::string &remote, const std::string &socket,
                 EOS_EConnectionClosedReason reason)
{
    log(kP2P, EOS_ELogLevel::EOS_LOG_Info,
        "Connection closed: " + local + " / " + remote + " on \"" + socket + "\", reason " +
            std::to_string(static_cast<int>(reason)));
    // The log line above is written at once, even when no listener will hear the notification.
    tell<EOS_P2P_OnRemoteConnectionClosedInfo>(
        kClosed, local, remote, socket, [reason](EOS_P2P_OnRemoteConnectionClosedInfo &i) { i.Reason = reason; });
}

void tell_established(const std::string &local, const std::string &remote, const std::string &socket, bool reconnection,
                      EOS_ENetworkConnectionType network)
{
    tell<EOS_P2P_OnPeerConnectionEstablishedInfo>(
        kEstablished, local, remote, socket, [reconnection, network](EOS_P2P_OnPeerConnectionEstablishedInfo &i) {
            i.ConnectionType = reconnection ? EOS_EConnectionEstablishedType::EOS_CET_Reconnection
                                            : EOS_EConnectionEstablishedType::EOS_CET_NewConnection;
            i.NetworkType = network;
        });
}

void tell_interrupted(const std::string &local, const std::string &remote, const std::string &socket)
{
    tell<EOS_P2P_OnPeerConnectionInterruptedInfo>(kInterrupted, local, remote, socket,
                                                  [](EOS_P2P_OnPeerConnectionInterruptedInfo &) {});
}

void tell_queue_full(Platform *platform, const std::string &local, const Packet &p, uint64_t limit, uint64_t used)
{
    // Channel and size are copied out so that the queued lambda does not keep a reference to the
    // packet.
    const uint8_t channel = p.channel;
    const uint32_t size = static_cast<uint32_t>(p.data.size());
    notify(kQueueFull, [=](const Sub &s) {
        // This kind has no local-user or socket filter. Only subscribers on the platform whose
        // queue overflowed are told.
        if (s.platform != platform)
            return;
        EOS_P2P_OnIncomingPacketQueueFullInfo info{};
        info.ClientData = s.client_data;
        info.PacketQueueMaxSizeBytes = limit;
        info.PacketQueueCurrentSizeBytes = used;
        info.OverflowPacketLocalUserId = peer_id(local);
        info.OverflowPacketChannel = channel;
        info.OverflowPacketSizeBytes = size;
        ClientCall client;
        reinterpret_cast<EOS_P2P_OnIncomingPacketQueueFullCallback>(s.fn)(&info);
    });
}

// ---- connections ----------------------------------------------------------------------------

// Forgets a half: what it holds, what it sent and what it received; tells its listeners when it
// was at least accepted here.
void close_half(const std::string &local, const std::string &remote, const std::string &socket,
                std::optional<EOS_EConnectionClosedReason> reason)
{
    // Closing a half that does not exist does nothing, so repeated or crossed closes are harmless.
    Half *h = find_half(local, remote, socket);
    if (h == nullptr)
        return;
    // Only a half accepted here is reported closed. A nullopt reason closes it silently.
    const bool tell_it = reason && h->accepted;
    // Packets still waiting for establishment were sent by local, so they are dropped and counted
    // against local to remote. Those held out of order in early came from the remote, so they
    // count against remote to local.
    for (auto &p : h->waiting) {
        uncount_out(p);
        ++counters(local, remote).dropped;
    }
    for (auto &[channel, early] : h->early)
        for (auto &[order, p] : early) {
            uncount_out(p);
            ++counters(remote, local).dropped;
        }
    // The half is reset, but its generation moves on, say from 3 to 4. Timers and packets tagged
    // with generation 3 then see a mismatch and do nothing.
    const uint64_t gen = h->gen + 1;
    *h = Half{};
    h->gen = gen;
    // Everything already delivered to local from this remote on this socket is removed from the
    // queue, and q.bytes is kept in step.
    auto &q = st().incoming[local];
    for (auto it = q.packets.begin(); it != q.packets.end();) {
        if (it->from == remote && it->socket == socket) {
            q.bytes -= it->data.size();
            it = q.packets.erase(it);
        } else {
            ++it;
        }
    }
    if (tell_it)
        tell_closed(local, remote, socket, *reason);
}

// Closes `local`'s half now, and the peer's half when the word reaches it.
void close_both(const std::string &local, const std::string &remote, const std::string &socket,
                EOS_EConnectionClosedReason here, EOS_EConnectionClosedReason there)
{
    // Both flags are read before close_half resets the half.
    Half *h = find_half(local, remote, socket);
    const bool relayed = h && h->network == EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection;
    const bool was_accepted = h && h->accepted;
    close_half(local, remote, socket, here);
    // When the remote plays in another copy, the close is forwarded there, but only if this side
    // had accepted.
    if (was_accepted && in_other_copy(remote))
        forward_close(local, remote, socket, there);
    Half *r = find_half(remote, local, socket);
    if (r == nullptr || !r->accepted)
        return;
    // The peer's half closes after the one-way latency of the path this half used. The generation
    // snapshot makes that close do nothing if the peer's half was reset or reopened meanwhile.
    const uint64_t gen = r->gen;
    later(one_way(local, remote, relayed), [=]() {
        Half *rr = find_half(remote, local, socket);
        if (rr && rr->gen == gen)
            close_half(remote, local, socket, there);
    });
}

void transmit(Packet p);

void flush_waiting(const std::string &local, const std::string &remote, const std::string &socket)
{
    Half *h = find_half(local, remote, socket);
    if (h == nullptr)
        return;
    // Swapping empties h->waiting before anything is sent, so transmit never sees these packets
    // queued again.
    std::vector<Packet> waiting;
    waiting.swap(h->waiting);
    Half *r = find_half(remote, local, socket);
    for (auto &p : waiting) {
        // Each packet carries the generations both halves have now, and 0 when the remote half
        // does not exist.
        p.gen_from = h->gen;
        p.gen_to = r ? r->gen : 0;
        // Order numbers per channel are handed out only here, in the order the packets were
        // queued.
        if (ordered(p))
            p.order = h->next_send[p.channel]++;
        // Unreliable packets stop counting against the outgoing queue as they leave. Reliable ones
        // are not uncounted here.
        if (!reliable(p))
            uncount_out(p);
        transmit(std::move(p));
    }
}

void establish(const std::string &a, const std::string &b, const std::string &socket);

// Both halves are accepted: the connection comes up after the link's latency.
void start_establish(const std::string &a, const std::string &b, const std::string &socket)
{
    // half() returns a reference, so both halves exist after these lines even if only one side
    // ever called.
    Half &ha = half(a, b, socket);
    Half &hb = half(b, a, socket);
    // The guard makes the calls from accept and request_arrives harmless when both reach here for
    // the same connection.
    if (!ha.accepted || !hb.accepted || ha.establishing || ha.established || hb.establishing || hb.established)
        return;
    ha.establishing = hb.establishing = true;
    // The timer checks these generations, so a half closed or reopened in between cancels the
    // establishment.
    const uint64_t ga = ha.gen, gb = hb.gen;
    const LinkState &link = link_state(a, b);
    // The delay is one-way latency on the link's current path. If the link is down when it fires,
    // both halves stay establishing.
    later(one_way(a, b, link.relayed), [=]() {
        Half *x = find_half(a, b, socket), *y = find_half(b, a, socket);
        if (!x || !y || x->gen != ga || y->gen != gb)
            return;
        if (link_state(a, b).down)
            return;  // comes up when the link is restored
        establish(a, b, socket);
    });
}

void establish(const std::string &a, const std::string &b, const std::string &socket)
{
    Half &x = half(a, b, socket);
    Half &y = half(b, a, socket);
    // A link already marked relayed asks for a relay, which path_between grants when both relay
    // controls allow it.
    const auto path = path_between(a, b, link_state(a, b).relayed);
    // has_port binds a port as a side effect, a's first. If a has none, b is not tried. Either
    // failure closes both halves with ConnectionFailed.
    if (!path || !has_port(a) || !has_port(b)) {
        if (!path)
            log(kP2P, EOS_ELogLevel::EOS_LOG_Warning,
                "No path between " + a + " and " + b + ": NAT types or relay controls do not match");
        close_half(a, b, socket, EOS_EConnectionClosedReason::EOS_CCR_ConnectionFailed);
        close_half(b, a, socket, EOS_EConnectionClosedReason::EOS_CCR_ConnectionFailed);
        return;
    }
    // Both halves are updated the same way, each with its own local and remote names for the
    // notifications.
    const std::tuple<Half *, std::string, std::string> sides[] = {{&x, a, b}, {&y, b, a}};
    for (const auto &[h, local, remote] : sides) {
        // A half that was established before reports a Reconnection; otherwise it reports a
        // NewConnection.
        const bool again = h->ever_established;
        h->establishing = false;
        h->established = true;
        h->interrupted = false;
        h->ever_established = true;
        h->network = *path;
        h->established_at = now();
        // Only an account's first connection is stamped. run_peers measures a scripted peer's
        // drop_after from it.
        if (!st().first_connected.count(local))
            st().first_connected[local] = now();
        tell_established(local, remote, socket, again, *path);
    }
    // Packets queued before establishment are sent now in both directions, after both halves are
    // marked established.
    flush_waiting(a, b, socket);
    flush_waiting(b, a, socket);
}

int accepted_with(const std::string &local, const std::string &remote)
{
    int n = 0;
    // Counts the accepted halves from local to remote across all sockets, which is what the
    // per-pair limit applies to.
    for (auto &[key, h] : st().halves)
        if (std::get<0>(key) == local && std::get<1>(key) == remote && h.accepted)
            ++n;
    return n;
}

void request_arrives(const std::string &from, const std::string &to, const std::string &socket, uint64_t gen);

// Accepts (local, remote, socket) here; false when the peer already has EOS_P2P_MAX_CONNECTIONS.
bool accept(const std::string &local, const std::string &remote, const std::string &socket)
{
    Half &h = half(local, remote, socket);
    // A second accept of the same half returns true without a new request or timeout.
    if (h.accepted)
        return true;
    // With the pair at the limit, the new half is marked accepted only so that close_half reports
    // it. The game then gets TooManyConnections for that socket.
    if (accepted_with(local, remote) >= EOS_P2P_MAX_CONNECTIONS) {
        log(kP2P, EOS_ELogLevel::EOS_LOG_Warning,
            "Too many connections between " + local + " and " + remote + ": \"" + socket + "\" refused");
        h.accepted = true;  // reported as accepted, and closed at once
        close_half(local, remote, socket, EOS_EConnectionClosedReason::EOS_CCR_TooManyConnections);
        return false;
    }
    h.accepted = true;
    // The request and the timeout both carry this generation, and both do nothing once the half
    // has been reset.
    const uint64_t gen = h.gen;
    Half *r = find_half(remote, local, socket);
    // When the peer had already accepted, establishing starts at once. A peer in another copy is
    // still told after one-way latency, because it only learns of this acceptance that way.
    if (r && r->accepted) {
        start_establish(local, remote, socket);
        if (in_other_copy(remote))  // the peer's copy learns it was accepted here
            later(one_way(local, remote, false), [=]() { request_arrives(local, remote, socket, gen); });
    } else {
        // Otherwise a request travels to the peer after one-way latency on the direct path.
        later(one_way(local, remote, false), [=]() { request_arrives(local, remote, socket, gen); });
    }
    // After the world's connect timeout, a half still not established is closed with TimedOut. One
    // that came up and was later interrupted is left alone.
    later(world().p2p.connect_timeout_ticks, [=]() {
        Half *x = find_half(local, remote, socket);
        if (!x || x->gen != gen || x->established || x->interrupted)
            return;
        close_half(local, remote, socket, EOS_EConnectionClosedReason::EOS_CCR_TimedOut);
    });
    return true;
}

void request_arrives(const std::string &from, const std::string &to, const std::string &socket, uint64_t gen)
{
    // A request from a half closed or reset since it left is dropped.
    Half *h = find_half(from, to, socket);
    if (!h || h->gen != gen || !h->accepted)
        return;
    // A peer in another copy answers there, so the request is forwarded.
    if (in_other_copy(to)) {
        forward_request(from, to, socket);
        return;
    }
    Half *r = find_half(to, from, socket);
    // Both sides accepted independently, for example by sending to each other, so the connection
    // just comes up.
    if (r && r->accepted) {
        start_establish(from, to, socket);
        return;
    }
    // A scripted peer accepts by itself. When accept refuses it for too many connections, nothing
    // starts.
    if (answers(to)) {
        if (accept(to, from, socket))
            start_establish(from, to, socket);
        return;
    }
    if (scripted(to) || platform_of_account(to) == nullptr)
        return;  // nobody there to answer: the request times out
    // A live game on the other end hears of the request only through its listeners.
    request_reaches(from, to, socket);
}

void request_reaches(const std::string &from, const std::string &to, const std::string &socket)
{
    // Without a listener the request is only logged. The sender's half then closes at its timeout.
    if (!has_listener(kRequest, to, socket)) {
        log(kP2P, EOS_ELogLevel::EOS_LOG_Info,
            "Connection request from " + from + " on \"" + socket + "\" ignored: no listener");
        return;
    }
    tell<EOS_P2P_OnIncomingConnectionRequestInfo>(kRequest, to, from, socket,
                                                  [](EOS_P2P_OnIncomingConnectionRequestInfo &) {});
}

// ---- scripted peers -------------------------------------------------------------------------

void connect(const std::string &from, const std::string &to, const std::string &socket)
{
    // Connecting an account to itself is ignored.
    if (from == to)
        return;
    accept(from, to, socket);
}

void run_peers(uint64_t t)
{
    const std::string local = world().local_account;
    // Records the first tick at which the local account is signed in to Connect. Every
    // connect_after is counted from it.
    if (!st().local_signed_in_at && !local.empty() && sessions().connect.count(local))
        st().local_signed_in_at = t;
    for (auto &[name, account] : world().p2p.accounts) {
        if (!account.peer || st().gone.count(name))
            continue;
        const P2PPeer &peer = *account.peer;
        // Each scripted peer connects at most once, to the local account. For example, sign-in at
        // tick 100 with connect_after 30 connects at tick 130.
        if (peer.connect_after && st().local_signed_in_at && !st().connected_once.count(name) &&
            t >= *st().local_signed_in_at + *peer.connect_after) {
            st().connected_once.insert(name);
            connect(name, local, peer.socket);
        }
        auto first = st().first_connected.find(name);
        // drop_after counts from the peer's first established connection. A peer that drops out
        // sends nothing more this tick.
        if (peer.drop_after && first != st().first_connected.end() && t >= first->second + *peer.drop_after) {
            log(kP2P, EOS_ELogLevel::EOS_LOG_Info, "Scripted peer " + name + " drops out");
            drop_out(name);
            continue;
        }
        if (peer.send_every == 0)
            continue;
        // Keys are collected first so that sending cannot disturb the iteration over st().halves.
        std::vector<HalfKey> keys;
        for (auto &[key, h] : st().halves)
            if (std::get<0>(key) == name && h.established && !h.interrupted)
                keys.push_back(key);
        for (auto &key : keys) {
            Half &h = st().halves[key];
            // Sends only on whole multiples of send_every after establishment and never at that
            // tick itself. For example, established at 100 with send_every 10 sends at 110, 120
            // and so on.
            if (t <= h.established_at || (t - h.established_at) % peer.send_every != 0)
                continue;
            // A negative send_count means no limit.
            if (peer.send_count >= 0 && h.scheduled_sent >= peer.send_count)
                continue;
            // Each half numbers its own sends, so payload "ping" gives "ping 1", "ping 2", and so
            // on.
            const std::string text = peer.payload + " " + std::to_string(++h.scheduled_sent);
            Packet p;
            p.from = name;
            p.to = std::get<1>(key);
            p.socket = std::get<2>(key);
            p.channel = peer.channel;
            p.reliability = peer.reliability;
            p.data.assign(text.begin(), text.end());
            // Scripted packets allow delayed delivery, auto-accept the connection and have no
            // outgoing queue limit.
            send(std::move(p), true, true, std::nullopt);
        }
    }
}

// Games whose platform was released, or whose product user is no longer signed in.
void check_players()
{
    // Names are collected first because erasing from st().bound while walking it would break the
    // loop.
    std::vector<std::string> released;
    for (auto &[name, platform] : st().bound)
        if (platform->released)
            released.push_back(name);
    for (auto &name : released) {
        // The binding goes before drop_out, so the account has no platform while it drops out.
        st().bound.erase(name);
        drop_out(name);
    }
    std::vector<HalfKey> pending;
    // Halves still negotiating whose local account is not scripted, no longer signed in to
    // Connect, and not played in another copy are closed with NegotiationFailed. For example, this
    // happens when a game signs out mid-handshake.
    for (auto &[key, h] : st().halves)
        if (h.accepted && !h.established && !scripted(std::get<0>(key)) &&
            !sessions().connect.count(std::get<0>(key)) && !in_other_copy(std::get<0>(key)))
            pending.push_back(key);
    for (auto &key : pending)
        close_half(std::get<0>(key), std::get<1>(key), std::get<2>(key),
                   EOS_EConnectionClosedReason::EOS_CCR_NegotiationFailed);
}

// ---- checks of the calls' arguments ---------------------------------------------------------

json socket_json(const EOS_P2P_SocketId *s)
{
    // A null socket id logs as JSON null.
    if (s == nullptr)
        return nullptr;
    // An unterminated name is logged at the array's full size rather than read past it.
    const void *end = std::memchr(s->SocketName, '\0', EOS_P2P_SOCKETID_SOCKETNAME_SIZE);
    const size_t n = end ? static_cast<const char *>(end) - s->SocketName : EOS_P2P_SOCKETID_SOCKETNAME_SIZE;
    return {{"ApiVersion", s->ApiVersion}, {"SocketName", std::string(s->SocketName, n)}};
}

bool socket_char(char c)
{
    // Only ever called on the characters before the terminator, so strchr never matches the '\0'
    // that ends its own string.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("-_ +=.", c);
}

// A socket id: ApiVersion 1, a name of 1 to 32 allowed characters ended within its 33 bytes.
EOS_EResult check_socket(Op &op, const EOS_P2P_SocketId *s, std::string *name, const char *field = "SocketId")
{
    // The field name lets callers report a socket id under another name.
    const std::string f(field);
    if (s == nullptr)
        return op.invalid(kP2P, f + ": null");
    // Only the latest socket id version is accepted. Any other gives EOS_IncompatibleVersion.
    if (s->ApiVersion != EOS_P2P_SOCKETID_API_LATEST)
        return op.invalid(kP2P, f + ".ApiVersion", R::EOS_IncompatibleVersion);
    const void *end = std::memchr(s->SocketName, '\0', EOS_P2P_SOCKETID_SOCKETNAME_SIZE);
    if (end == nullptr)
        return op.invalid(kP2P, f + ".SocketName: not terminated within 33 bytes");
    const size_t n = static_cast<const char *>(end) - s->SocketName;
    if (n == 0)
        return op.invalid(kP2P, f + ".SocketName: empty");
    // The first character outside the allowed set fails the whole name.
    for (size_t i = 0; i < n; ++i)
        if (!socket_char(s->SocketName[i]))
            return op.invalid(kP2P, f + ".SocketName: only letters, digits and \"-_ +=.\" are allowed");
    // The name is written only when every check passed.
    name->assign(s->SocketName, n);
    return R::EOS_Success;
}

// The game's own product user: signed in to Connect. Binds the account to the calling platform.
EOS_EResult local_user(Op &op, EOS_ProductUserId id, std::string *name)
{
    Account *a = nullptr;
    // connect_user reports its own errors under the P2P category.
    const EOS_EResult r = connect_user(op, id, &a, kP2P, "LocalUserId");
    if (r != R::EOS_Success)
        return r;
    *name = a->name;
    // Every P2P call by a signed-in user binds that account to the calling platform. A later call
    // from another platform rebinds it.
    st().bound[a->name] = op.platform();
    return R::EOS_Success;
}

// A peer: any well-formed product user id but the local user's own.
EOS_EResult remote_user(Op &op, EOS_ProductUserId id, const std::string &local, std::string *name)
{
    std::string text;
    switch (product_text(id, &text)) {
        case IdState::Null: return op.invalid(kP2P, "RemoteUserId: null");
        case IdState::Garbage:
            // A value that is not an id handle is reported as a fault as well as an invalid
            // parameter.
            fault(std::string(op.function()) + ": RemoteUserId is not an id handle");
            return op.invalid(kP2P, "RemoteUserId: invalid handle");
        case IdState::Ok: break;
    }
    // An id with no account gets the kUnknownPeer prefix, for example "xyz" becomes "?xyz".
    // peer_id turns that back into the handle.
    Account *a = account_by_product(text);
    *name = a ? a->name : kUnknownPeer + text;
    // This compares names, so an unknown id can never equal the local user.
    if (*name == local)
        return op.invalid(kP2P, "RemoteUserId: the local user itself");
    return R::EOS_Success;
}

template <class Options> json ids_json(const Options *o)
{
    // Shared options log for the calls that name a local user, a remote user and a socket.
    return {{"ApiVersion", o->ApiVersion},
            {"LocalUserId", id_json(o->LocalUserId)},
            {"RemoteUserId", id_json(o->RemoteUserId)},
            {"SocketId", socket_json(o->SocketId)}};
}

bool valid_reliability(EOS_EPacketReliability r)
{
    // Accepts the enum values 0 through 2 only.
    const int v = static_cast<int>(r);
    return v >= 0 && v <= 2;
}

// The first queued packet of the account (on one channel when asked), or end().
std::deque<Packet>::iterator next_packet(Queue &q, const uint8_t *channel)
{
    // Without a channel, the head of the queue is next, whatever channel it is on.
    if (channel == nullptr)
        return q.packets.begin();
    return std::find_if(q.packets.begin(), q.packets.end(),
                        [channel](const Packet &p) { return p.channel == *channel; });
}

template <class Options, class Callback>
EOS_NotificationId add_notify(const char *function, EOS_HP2P handle, const Options *o, int32_t latest, const char *kind,
                              void *client_data, Callback fn)
{
    // One routine serves the four connection notifications, which differ only in kind, options
    // version and handler type.
    Op op(function, handle, "P2P", client_data);
    if (o)
        op.options({{"ApiVersion", o->ApiVersion},
                    {"LocalUserId", id_json(o->LocalUserId)},
                    {"SocketId", socket_json(o->SocketId)}});
    if (!op.ok())
        return EOS_INVALID_NOTIFICATIONID;
    std::string local, socket;
    EOS_EResult r = op.check_options(kP2P, o, latest);
    if (r == R::EOS_Success)
        r = local_user(op, o->LocalUserId, &local);
    // A null SocketId subscribes to every socket of the local user.
    if (r == R::EOS_Success && o->SocketId != nullptr)
        r = check_socket(op, o->SocketId, &socket);
    if (r != R::EOS_Success) {
        op.ret(r);
        return EOS_INVALID_NOTIFICATIONID;
    }
    const EOS_NotificationId id = add_subscription(op, kind, client_data, reinterpret_cast<void *>(fn));
    // A filter is stored only for a real id, and matches() needs it to deliver anything.
    if (id != EOS_INVALID_NOTIFICATIONID)
        st().filters[id] = Filter{local, o->SocketId ? std::optional<std::string>(socket) : std::nullopt};
    return id;
}

void remove_notify(const char *function, EOS_HP2P handle, const char *kind, EOS_NotificationId id)
{
    Op op(function, handle, "P2P");
    remove_subscription(op, kind, id);
    // The filter is dropped only once the subscription is really gone, so a removal that failed
    // keeps its filter.
    const auto live = eos_sim::subscriptions(kind);
    if (std::none_of(live.begin(), live.end(), [id](const eos_sim::Subscription &s) { return s.id == id; }))
        st().filters.erase(id);
}

}  // namespace eos_sim::sim::p2p

namespace eos_sim::sim {

namespace {

// P2P connections, packets and scripted peers move on to tick `t`.
void p2p_on_tick(uint64_t t)
{
    // Returning here avoids creating P2P state before anything uses it.
    if (!sessions().p2p && world().p2p.accounts.empty())
        return;  // nothing has used P2P yet, and nobody plays a peer
    auto &s = st();
    // Released platforms and signed-out players are handled before the due events run.
    check_players();
    // Each due event is moved out and erased before it runs, because it may schedule further
    // events, even for this same tick, which the loop then runs too.
    while (!s.events.empty() && s.events.begin()->first <= t) {
        auto run = std::move(s.events.begin()->second);
        s.events.erase(s.events.begin());
        run();
    }
    // Packets in flight arrive only after the due events have run.
    while (!s.in_flight.empty() && s.in_flight.begin()->first <= t) {
        Packet p = std::move(s.in_flight.begin()->second);
        s.in_flight.erase(s.in_flight.begin());
        arrive(std::move(p));
    }
    // In a shared world the peers are other copies' players: the scripted ones do not play.
    if (shared_world_on())
        watch_copies();
    else
        run_peers(t);
}

// Registered as a tick hook during static initialisation. The platform argument is ignored, so the
// same world moves on whichever platform ticks.
const bool g_p2p_tick = register_tick_hook(40, [](Platform *, uint64_t now) { p2p_on_tick(now); });

}  // namespace

}  // namespace eos_sim::sim

// =============================================================================================
// The EOS_P2P_* functions
// =============================================================================================

SIM_INTERFACE_GETTER(P2P, EOS_HP2P)

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_SendPacket(EOS_HP2P Handle, const EOS_P2P_SendPacketOptions *Options)
{
    Op op("EOS_P2P_SendPacket", Handle, "P2P");
    if (Options) {
        json o = ids_json(Options);
        o["Channel"] = Options->Channel;
        o["DataLengthBytes"] = Options->DataLengthBytes;
        o["Data"] = Options->Data != nullptr;
        o["bAllowDelayedDelivery"] = Options->bAllowDelayedDelivery;
        o["Reliability"] = static_cast<int32_t>(Options->Reliability);
        // bDisableAutoAcceptConnection exists from version 3 on.
        o["bDisableAutoAcceptConnection"] =
            Options->ApiVersion >= 3 ? json(Options->bDisableAutoAcceptConnection) : json(nullptr);
        op.options(o);
    }
    if (!op.ok())
        return R::EOS_InvalidParameters;
    std::string local, remote, socket;
    // Options must pass check_options before any field besides the logged ones is relied on.
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_SENDPACKET_API_LATEST, {2});
    if (r == R::EOS_Success)
        r = local_user(op, Options->LocalUserId, &local);
    if (r == R::EOS_Success)
        r = remote_user(op, Options->RemoteUserId, local, &remote);
    if (r == R::EOS_Success)
        r = check_socket(op, Options->SocketId, &socket);
    if (r == R::EOS_Success) {
        // An oversized packet fails with EOS_LimitExceeded through a plain error log, not through
        // op.invalid.
        if (Options->DataLengthBytes > EOS_P2P_MAX_PACKET_SIZE) {
            log(kP2P, EOS_ELogLevel::EOS_LOG_Error,
                "EOS_P2P_SendPacket: " + std::to_string(Options->DataLengthBytes) + " bytes, more than " +
                    std::to_string(EOS_P2P_MAX_PACKET_SIZE));
            r = R::EOS_LimitExceeded;
        } else if (Options->DataLengthBytes == 0) {
            r = op.invalid(kP2P, "DataLengthBytes: 0");
        } else if (Options->Data == nullptr) {
            r = op.invalid(kP2P, "Data: null");
        } else if (!valid_reliability(Options->Reliability)) {
            r = op.invalid(kP2P, "Reliability");
        }
    }
    if (r != R::EOS_Success)
        return op.ret(r);
    // An injected result applies only to calls that passed every check.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // Versions before 3 have no bDisableAutoAcceptConnection field and always auto-accept.
    const bool auto_accept = Options->ApiVersion < 3 || !Options->bDisableAutoAcceptConnection;
    Packet p;
    p.from = local;
    p.to = remote;
    p.socket = socket;
    p.channel = Options->Channel;
    p.reliability = Options->Reliability;
    const auto *bytes = static_cast<const uint8_t *>(Options->Data);
    p.data.assign(bytes, bytes + Options->DataLengthBytes);
    // The outgoing queue limit comes from the calling platform's settings.
    return op.ret(send(std::move(p), Options->bAllowDelayedDelivery != EOS_FALSE, auto_accept,
                       settings(op.platform()).outgoing_limit));
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetNextReceivedPacketSize(EOS_HP2P Handle, const EOS_P2P_GetNextReceivedPacketSizeOptions *Options,
                                  uint32_t *OutPacketSizeBytes)
{
    Op op("EOS_P2P_GetNextReceivedPacketSize", Handle, "P2P");
    if (Options)
        op.options(
            {{"ApiVersion", Options->ApiVersion},
             {"LocalUserId", id_json(Options->LocalUserId)},
             {"RequestedChannel", Options->RequestedChannel ? json(*Options->RequestedChannel) : json(nullptr)}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    std::string local;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_GETNEXTRECEIVEDPACKETSIZE_API_LATEST);
    // The out parameter is checked before local_user, so a null pointer does not bind the account
    // to this platform.
    if (r == R::EOS_Success && OutPacketSizeBytes == nullptr)
        r = op.invalid(kP2P, "OutPacketSizeBytes: null");
    if (r == R::EOS_Success)
        r = local_user(op, Options->LocalUserId, &local);
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // Peeks without removing, so the next ReceivePacket with the same channel gets this packet.
    Queue &q = st().incoming[local];
    auto it = next_packet(q, Options->RequestedChannel);
    if (it == q.packets.end())
        return op.ret(R::EOS_NotFound);
    *OutPacketSizeBytes = static_cast<uint32_t>(it->data.size());
    op.output({{"PacketSizeBytes", *OutPacketSizeBytes}});
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_ReceivePacket(EOS_HP2P Handle, const EOS_P2P_ReceivePacketOptions *Options, EOS_ProductUserId *OutPeerId,
                      EOS_P2P_SocketId *OutSocketId, uint8_t *OutChannel, void *OutData, uint32_t *OutBytesWritten)
{
    Op op("EOS_P2P_ReceivePacket", Handle, "P2P");
    if (Options)
        op.options(
            {{"ApiVersion", Options->ApiVersion},
             {"LocalUserId", id_json(Options->LocalUserId)},
             {"MaxDataSizeBytes", Options->MaxDataSizeBytes},
             {"RequestedChannel", Options->RequestedChannel ? json(*Options->RequestedChannel) : json(nullptr)}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    std::string local;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_RECEIVEPACKET_API_LATEST);
    if (r == R::EOS_Success &&
        (OutPeerId == nullptr || OutSocketId == nullptr || OutChannel == nullptr || OutBytesWritten == nullptr))
        r = op.invalid(kP2P, "an out parameter is null");
    // OutData may be null only when MaxDataSizeBytes is 0. Then n is 0 and the packet is still
    // taken from the queue with nothing copied.
    if (r == R::EOS_Success && OutData == nullptr && Options->MaxDataSizeBytes > 0)
        r = op.invalid(kP2P, "OutData: null");
    if (r == R::EOS_Success)
        r = local_user(op, Options->LocalUserId, &local);
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    Queue &q = st().incoming[local];
    auto it = next_packet(q, Options->RequestedChannel);
    if (it == q.packets.end())
        return op.ret(R::EOS_NotFound);
    // The packet leaves the queue and q.bytes before copying, so a short buffer cannot leave it
    // queued.
    Packet p = std::move(*it);
    q.packets.erase(it);
    q.bytes -= p.data.size();
    // A smaller buffer gets the packet's first bytes; the rest is lost with the packet.
    const uint32_t n = std::min<uint32_t>(Options->MaxDataSizeBytes, static_cast<uint32_t>(p.data.size()));
    if (n > 0)
        std::memcpy(OutData, p.data.data(), n);
    *OutBytesWritten = n;
    *OutChannel = p.channel;
    *OutSocketId = socket_id(p.socket);
    *OutPeerId = peer_id(p.from);
    // PacketSizeBytes is the full size, so the log shows how much a short buffer lost.
    op.output({{"PeerId", id_json(*OutPeerId)},
               {"SocketName", p.socket},
               {"Channel", p.channel},
               {"BytesWritten", n},
               {"PacketSizeBytes", p.data.size()}});
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionRequest(EOS_HP2P Handle, const EOS_P2P_AddNotifyPeerConnectionRequestOptions *Options,
                                       void *ClientData, EOS_P2P_OnIncomingConnectionRequestCallback Handler)
{
    return add_notify("EOS_P2P_AddNotifyPeerConnectionRequest", Handle, Options,
                      EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST, kRequest, ClientData, Handler);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionRequest(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    remove_notify("EOS_P2P_RemoveNotifyPeerConnectionRequest", Handle, kRequest, NotificationId);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionEstablished(EOS_HP2P Handle,
                                           const EOS_P2P_AddNotifyPeerConnectionEstablishedOptions *Options,
                                           void *ClientData, EOS_P2P_OnPeerConnectionEstablishedCallback Handler)
{
    return add_notify("EOS_P2P_AddNotifyPeerConnectionEstablished", Handle, Options,
                      EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST, kEstablished, ClientData, Handler);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionEstablished(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    remove_notify("EOS_P2P_RemoveNotifyPeerConnectionEstablished", Handle, kEstablished, NotificationId);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionInterrupted(EOS_HP2P Handle,
                                           const EOS_P2P_AddNotifyPeerConnectionInterruptedOptions *Options,
                                           void *ClientData, EOS_P2P_OnPeerConnectionInterruptedCallback Handler)
{
    return add_notify("EOS_P2P_AddNotifyPeerConnectionInterrupted", Handle, Options,
                      EOS_P2P_ADDNOTIFYPEERCONNECTIONINTERRUPTED_API_LATEST, kInterrupted, ClientData, Handler);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionInterrupted(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    remove_notify("EOS_P2P_RemoveNotifyPeerConnectionInterrupted", Handle, kInterrupted, NotificationId);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyPeerConnectionClosed(EOS_HP2P Handle, const EOS_P2P_AddNotifyPeerConnectionClosedOptions *Options,
                                      void *ClientData, EOS_P2P_OnRemoteConnectionClosedCallback Handler)
{
    return add_notify("EOS_P2P_AddNotifyPeerConnectionClosed", Handle, Options,
                      EOS_P2P_ADDNOTIFYPEERCONNECTIONCLOSED_API_LATEST, kClosed, ClientData, Handler);
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyPeerConnectionClosed(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    remove_notify("EOS_P2P_RemoveNotifyPeerConnectionClosed", Handle, kClosed, NotificationId);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_AcceptConnection(EOS_HP2P Handle, const EOS_P2P_AcceptConnectionOptions *Options)
{
    Op op("EOS_P2P_AcceptConnection", Handle, "P2P");
    if (Options)
        op.options(ids_json(Options));
    if (!op.ok())
        return R::EOS_InvalidParameters;
    std::string local, remote, socket;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_ACCEPTCONNECTION_API_LATEST);
    if (r == R::EOS_Success)
        r = local_user(op, Options->LocalUserId, &local);
    if (r == R::EOS_Success)
        r = remote_user(op, Options->RemoteUserId, local, &remote);
    if (r == R::EOS_Success)
        r = check_socket(op, Options->SocketId, &socket);
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // accept's result is ignored. A refusal for too many connections still returns success and
    // reaches the game as a closed notification.
    accept(local, remote, socket);
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_CloseConnection(EOS_HP2P Handle, const EOS_P2P_CloseConnectionOptions *Options)
{
    Op op("EOS_P2P_CloseConnection", Handle, "P2P");
    if (Options)
        op.options(ids_json(Options));
    if (!op.ok())
        return R::EOS_InvalidParameters;
    std::string local, remote, socket;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_CLOSECONNECTION_API_LATEST);
    if (r == R::EOS_Success)
        r = local_user(op, Options->LocalUserId, &local);
    if (r == R::EOS_Success)
        r = remote_user(op, Options->RemoteUserId, local, &remote);
    // SocketId is optional here. Without it, every socket with the peer is closed.
    if (r == R::EOS_Success && Options->SocketId != nullptr)
        r = check_socket(op, Options->SocketId, &socket);
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    std::vector<std::string> sockets;
    if (Options->SocketId != nullptr) {
        sockets.push_back(socket);
    } else {
        // Every socket with the peer, and its requests are refused.
        for (auto &[key, h] : st().halves)
            if (std::get<0>(key) == local && std::get<1>(key) == remote)
                sockets.push_back(std::get<2>(key));
        // Adds the peer's accepted halves towards local on sockets where local has no half, so
        // pending requests from the peer are refused as well.
        for (auto &[key, h] : st().halves)
            if (std::get<0>(key) == remote && std::get<1>(key) == local && h.accepted &&
                std::find(sockets.begin(), sockets.end(), std::get<2>(key)) == sockets.end())
                sockets.push_back(std::get<2>(key));
    }
    // Each socket is closed with ClosedByLocalUser here and ClosedByPeer on the other side.
    for (auto &s : sockets)
        close_both(local, remote, s, EOS_EConnectionClosedReason::EOS_CCR_ClosedByLocalUser,
                   EOS_EConnectionClosedReason::EOS_CCR_ClosedByPeer);
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_CloseConnections(EOS_HP2P Handle, const EOS_P2P_CloseConnectionsOptions *Options)
{
    Op op("EOS_P2P_CloseConnections", Handle, "P2P");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"SocketId", socket_json(Options->SocketId)}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    std::string local, socket;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_CLOSECONNECTIONS_API_LATEST);
    if (r == R::EOS_Success)
        r = local_user(op, Options->LocalUserId, &local);
    if (r == R::EOS_Success)
        r = check_socket(op, Options->SocketId, &socket);
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // A set, so each peer is closed once on this socket.
    std::set<std::string> peers;
    for (auto &[key, h] : st().halves)
        if (std::get<0>(key) == local && std::get<2>(key) == socket)
            peers.insert(std::get<1>(key));
    for (auto &peer : peers)
        close_both(local, peer, socket, EOS_EConnectionClosedReason::EOS_CCR_ClosedByLocalUser,
                   EOS_EConnectionClosedReason::EOS_CCR_ClosedByPeer);
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(void)
EOS_P2P_QueryNATType(EOS_HP2P Handle, const EOS_P2P_QueryNATTypeOptions *Options, void *ClientData,
                     const EOS_P2P_OnQueryNATTypeCompleteCallback CompletionDelegate)
{
    Op op("EOS_P2P_QueryNATType", Handle, "P2P", ClientData);
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    // The result is worked out in the lambda, when the query completes.
    const EOS_EResult pre = op.ok() ? op.check_options(kP2P, Options, EOS_P2P_QUERYNATTYPE_API_LATEST) : R::EOS_Success;
    Platform *platform = op.platform();
    start_async<EOS_P2P_OnQueryNATTypeCompleteInfo>(
        op, CompletionDelegate, pre,
        [platform](EOS_P2P_OnQueryNATTypeCompleteInfo &info, Keep &k) -> EOS_EResult {
            const EOS_ENATType nat = nat_of(account_of_platform(platform));
            // GetNATType returns EOS_NotFound for this platform until a query has completed.
            settings(platform).nat = nat;
            info.NATType = nat;
            k.out["NATType"] = static_cast<int32_t>(nat);
            return R::EOS_Success;
        },
        [](EOS_P2P_OnQueryNATTypeCompleteInfo &info, Keep &) { info.NATType = EOS_ENATType::EOS_NAT_Unknown; });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetNATType(EOS_HP2P Handle, const EOS_P2P_GetNATTypeOptions *Options, EOS_ENATType *OutNATType)
{
    Op op("EOS_P2P_GetNATType", Handle, "P2P");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_GETNATTYPE_API_LATEST);
    if (r == R::EOS_Success && OutNATType == nullptr)
        r = op.invalid(kP2P, "OutNATType: null");
    if (r != R::EOS_Success)
        return op.ret(r);
    *OutNATType = EOS_ENATType::EOS_NAT_Unknown;
    if (auto inj = op.injected())
        return op.ret(inj->code);
    const auto &nat = settings(op.platform()).nat;
    if (!nat)
        return op.ret(R::EOS_NotFound);
    *OutNATType = *nat;
    op.output({{"NATType", static_cast<int32_t>(*nat)}});
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_SetRelayControl(EOS_HP2P Handle, const EOS_P2P_SetRelayControlOptions *Options)
{
    Op op("EOS_P2P_SetRelayControl", Handle, "P2P");
    if (Options)
        op.options(
            {{"ApiVersion", Options->ApiVersion}, {"RelayControl", static_cast<int32_t>(Options->RelayControl)}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_SETRELAYCONTROL_API_LATEST);
    if (r == R::EOS_Success) {
        const int v = static_cast<int>(Options->RelayControl);
        // Accepts the enum values 0 through 2 only.
        if (v < 0 || v > 2)
            r = op.invalid(kP2P, "RelayControl");
    }
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // New connections and renegotiations follow it; those open stay as they are.
    settings(op.platform()).relay = Options->RelayControl;
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetRelayControl(EOS_HP2P Handle, const EOS_P2P_GetRelayControlOptions *Options,
                        EOS_ERelayControl *OutRelayControl)
{
    Op op("EOS_P2P_GetRelayControl", Handle, "P2P");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_GETRELAYCONTROL_API_LATEST);
    if (r == R::EOS_Success && OutRelayControl == nullptr)
        r = op.invalid(kP2P, "OutRelayControl: null");
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // Without a platform setting, it reports the relay control of the account this platform plays.
    const auto &set = settings(op.platform()).relay;
    *OutRelayControl = set ? *set : relay_of(account_of_platform(op.platform()));
    op.output({{"RelayControl", static_cast<int32_t>(*OutRelayControl)}});
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_SetPortRange(EOS_HP2P Handle, const EOS_P2P_SetPortRangeOptions *Options)
{
    Op op("EOS_P2P_SetPortRange", Handle, "P2P");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"Port", Options->Port},
                    {"MaxAdditionalPortsToTry", Options->MaxAdditionalPortsToTry}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_SETPORTRANGE_API_LATEST);
    // Port 0 means no range, so it allows no additional ports.
    if (r == R::EOS_Success && Options->Port == 0 && Options->MaxAdditionalPortsToTry != 0)
        r = op.invalid(kP2P, "MaxAdditionalPortsToTry: must be 0 when Port is 0");
    // Checked in 32 bits. For example, 65530 with 10 more ports is rejected.
    if (r == R::EOS_Success && uint32_t(Options->Port) + Options->MaxAdditionalPortsToTry > 65535)
        r = op.invalid(kP2P, "MaxAdditionalPortsToTry: the range passes port 65535");
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    PlatformP2P &s = settings(op.platform());
    // Only stored here. has_port binds a port from the range when the platform's first connection
    // comes up.
    s.port = Options->Port;
    s.more_ports = Options->MaxAdditionalPortsToTry;
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetPortRange(EOS_HP2P Handle, const EOS_P2P_GetPortRangeOptions *Options, uint16_t *OutPort,
                     uint16_t *OutNumAdditionalPortsToTry)
{
    Op op("EOS_P2P_GetPortRange", Handle, "P2P");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_GETPORTRANGE_API_LATEST);
    if (r == R::EOS_Success && (OutPort == nullptr || OutNumAdditionalPortsToTry == nullptr))
        r = op.invalid(kP2P, "an out parameter is null");
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    const PlatformP2P &s = settings(op.platform());
    *OutPort = s.port;
    *OutNumAdditionalPortsToTry = s.more_ports;
    op.output({{"Port", s.port}, {"NumAdditionalPortsToTry", s.more_ports}});
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_SetPacketQueueSize(EOS_HP2P Handle, const EOS_P2P_SetPacketQueueSizeOptions *Options)
{
    Op op("EOS_P2P_SetPacketQueueSize", Handle, "P2P");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"IncomingPacketQueueMaxSizeBytes", Options->IncomingPacketQueueMaxSizeBytes},
                    {"OutgoingPacketQueueMaxSizeBytes", Options->OutgoingPacketQueueMaxSizeBytes}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    const EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_SETPACKETQUEUESIZE_API_LATEST);
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // Lowering a limit keeps what is queued; new packets wait for room.
    PlatformP2P &s = settings(op.platform());
    s.incoming_limit = Options->IncomingPacketQueueMaxSizeBytes;
    s.outgoing_limit = Options->OutgoingPacketQueueMaxSizeBytes;
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_P2P_GetPacketQueueInfo(EOS_HP2P Handle, const EOS_P2P_GetPacketQueueInfoOptions *Options,
                           EOS_P2P_PacketQueueInfo *OutPacketQueueInfo)
{
    Op op("EOS_P2P_GetPacketQueueInfo", Handle, "P2P");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    if (!op.ok())
        return R::EOS_InvalidParameters;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_GETPACKETQUEUEINFO_API_LATEST);
    if (r == R::EOS_Success && OutPacketQueueInfo == nullptr)
        r = op.invalid(kP2P, "OutPacketQueueInfo: null");
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    Platform *p = op.platform();
    const PlatformP2P &s = settings(p);
    EOS_P2P_PacketQueueInfo info{};
    info.IncomingPacketQueueMaxSizeBytes = s.incoming_limit;
    info.IncomingPacketQueueCurrentSizeBytes = incoming_bytes(p);
    // Each count is summed over the accounts bound to this platform.
    info.IncomingPacketQueueCurrentPacketCount =
        sum_over_platform(p, [](const std::string &n) { return uint64_t(st().incoming[n].packets.size()); });
    info.OutgoingPacketQueueMaxSizeBytes = s.outgoing_limit;
    info.OutgoingPacketQueueCurrentSizeBytes = outgoing_bytes(p);
    info.OutgoingPacketQueueCurrentPacketCount =
        sum_over_platform(p, [](const std::string &n) { return st().outgoing[n].packets; });
    *OutPacketQueueInfo = info;
    op.output({{"IncomingPacketQueueCurrentSizeBytes", info.IncomingPacketQueueCurrentSizeBytes},
               {"OutgoingPacketQueueCurrentSizeBytes", info.OutgoingPacketQueueCurrentSizeBytes}});
    return op.ret(R::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_P2P_AddNotifyIncomingPacketQueueFull(EOS_HP2P Handle,
                                         const EOS_P2P_AddNotifyIncomingPacketQueueFullOptions *Options,
                                         void *ClientData, EOS_P2P_OnIncomingPacketQueueFullCallback Handler)
{
    Op op("EOS_P2P_AddNotifyIncomingPacketQueueFull", Handle, "P2P", ClientData);
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    if (!op.ok())
        return EOS_INVALID_NOTIFICATIONID;
    const EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_ADDNOTIFYINCOMINGPACKETQUEUEFULL_API_LATEST);
    if (r != R::EOS_Success) {
        op.ret(r);
        return EOS_INVALID_NOTIFICATIONID;
    }
    // No filter is stored, because tell_queue_full selects subscribers by platform alone.
    return add_subscription(op, kQueueFull, ClientData, reinterpret_cast<void *>(Handler));
}

EOS_DECLARE_FUNC(void) EOS_P2P_RemoveNotifyIncomingPacketQueueFull(EOS_HP2P Handle, EOS_NotificationId NotificationId)
{
    Op op("EOS_P2P_RemoveNotifyIncomingPacketQueueFull", Handle, "P2P");
    remove_subscription(op, kQueueFull, NotificationId);
}

EOS_DECLARE_FUNC(EOS_EResult) EOS_P2P_ClearPacketQueue(EOS_HP2P Handle, const EOS_P2P_ClearPacketQueueOptions *Options)
{
    Op op("EOS_P2P_ClearPacketQueue", Handle, "P2P");
    if (Options)
        op.options(ids_json(Options));
    if (!op.ok())
        return R::EOS_InvalidParameters;
    std::string local, remote, socket;
    EOS_EResult r = op.check_options(kP2P, Options, EOS_P2P_CLEARPACKETQUEUE_API_LATEST);
    if (r == R::EOS_Success) {
        // Here an unknown or absent local user is EOS_InvalidUser, as the SDK documents.
        r = local_user(op, Options->LocalUserId, &local);
        if (r != R::EOS_Success)
            r = R::EOS_InvalidUser;
    }
    if (r == R::EOS_Success)
        r = remote_user(op, Options->RemoteUserId, local, &remote);
    if (r == R::EOS_Success)
        r = check_socket(op, Options->SocketId, &socket);
    if (r != R::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // Only this local user's incoming packets from this remote on this socket are removed. The
    // connection's state is left as it was.
    auto &q = st().incoming[local];
    for (auto it = q.packets.begin(); it != q.packets.end();) {
        if (it->from == remote && it->socket == socket) {
            q.bytes -= it->data.size();
            it = q.packets.erase(it);
        } else {
            ++it;
        }
    }
    if (Half *h = find_half(local, remote, socket)) {
        // Outgoing packets still waiting for establishment are dropped and counted as such.
        for (auto &p : h->waiting) {
            uncount_out(p);
            ++counters(local, remote).dropped;
        }
        h->waiting.clear();
    }
    return op.ret(R::EOS_Success);
}

// =============================================================================================
// Controls (eos_sim.h)
// =============================================================================================

namespace eos_sim {

// Public controls for test scripts, forwarding to the routines above.
void p2p_drop_out(const std::string &account) { drop_out(account); }

void p2p_connect(const std::string &from, const std::string &to, const std::string &socket)
{
    connect(from, to, socket);
}

void p2p_close(const std::string &local, const std::string &remote, const std::string &socket,
               EOS_EConnectionClosedReason reason)
{
    // The same reason is reported on both sides.
    close_both(local, remote, socket, reason, reason);
}

std::optional<EOS_ENetworkConnectionType> p2p_network(const std::string &a, const std::string &b)
{
    // Returns the path of the first established, uninterrupted connection between the two
    // accounts, on any socket.
    for (auto &key : halves_between(a, b)) {
        const Half &h = st().halves[key];
        if (h.established && !h.interrupted)
            return h.network;
    }
    return std::nullopt;
}

}  // namespace eos_sim
