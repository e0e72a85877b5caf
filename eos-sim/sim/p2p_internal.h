// The P2P model as its two files share it: p2p.cpp (accounts, connections, notifications, the
// EOS_P2P_* calls) and p2p_link.cpp (links, packets on them, packet queues).
#pragma once

#include <random>
#include <tuple>

#include "sim_internal.h"

namespace eos_sim::sim::p2p {

using eos_sim::LinkCounters;
using eos_sim::LinkSettings;
using eos_sim::P2PPeer;

const auto kP2P = EOS_ELogCategory::EOS_LC_P2P;

// Default byte limits of the packet queues (the SDK documents none), and the port range.
constexpr uint64_t kDefaultQueueBytes = uint64_t(4) << 20;
constexpr uint16_t kDefaultPort = 7777;
constexpr uint16_t kDefaultMorePorts = 99;

struct Packet {
    std::string from, to, socket;
    uint8_t channel = 0;
    EOS_EPacketReliability reliability = EOS_EPacketReliability::EOS_PR_UnreliableUnordered;
    std::vector<uint8_t> data;
    uint64_t order = 0;     // reliable ordered: its place in (from, to, socket, channel)
    uint64_t gen_from = 0;  // the halves' generations it was sent on
    uint64_t gen_to = 0;
    bool counted = false;  // in the sender's outgoing queue
};

inline bool reliable(const Packet &p) { return p.reliability != EOS_EPacketReliability::EOS_PR_UnreliableUnordered; }
inline bool ordered(const Packet &p) { return p.reliability == EOS_EPacketReliability::EOS_PR_ReliableOrdered; }

struct Half {
    bool accepted = false;
    bool establishing = false;
    bool established = false;
    bool interrupted = false;
    bool ever_established = false;
    uint64_t gen = 1;  // changes when the half is closed: what was sent on it is dropped
    uint64_t established_at = 0;
    EOS_ENetworkConnectionType network = EOS_ENetworkConnectionType::EOS_NCT_NoConnection;
    std::vector<Packet> waiting;                          // delayed delivery until established
    std::map<uint8_t, uint64_t> next_send;                // ordered packets sent, per channel
    std::map<uint8_t, uint64_t> next_receive;             // ordered packets handed over, per channel
    std::map<uint8_t, std::map<uint64_t, Packet>> early;  // ordered packets ahead of their turn
    int scheduled_sent = 0;                               // a scripted peer's scheduled packets
};

using HalfKey = std::tuple<std::string, std::string, std::string>;  // local, remote, socket
using Pair = std::pair<std::string, std::string>;                   // sorted

inline Pair pair_of(const std::string &a, const std::string &b) { return a < b ? Pair{a, b} : Pair{b, a}; }

struct LinkState {
    bool down = false;
    uint64_t epoch = 0;          // counts interruptions
    bool relayed = false;        // restored through a relay
    std::vector<Packet> parked;  // reliable packets in flight when it broke
};

struct PlatformP2P {
    std::optional<EOS_ERelayControl> relay;
    uint16_t port = kDefaultPort;
    uint16_t more_ports = kDefaultMorePorts;
    std::optional<uint16_t> bound_port;
    uint64_t incoming_limit = kDefaultQueueBytes;
    uint64_t outgoing_limit = kDefaultQueueBytes;
    std::optional<EOS_ENATType> nat;  // the last completed query
    bool full_told = false;           // queue-full told since the queue last had room
};

struct Filter {
    std::string local;
    std::optional<std::string> socket;
};

struct Queue {
    std::deque<Packet> packets;
    uint64_t bytes = 0;
};

struct Outgoing {
    uint64_t bytes = 0;
    uint64_t packets = 0;
};

}  // namespace eos_sim::sim::p2p

namespace eos_sim::sim {

// Everything P2P, one per world: reset with the sessions.
struct P2PState {
    using Packet = p2p::Packet;
    using Half = p2p::Half;
    using HalfKey = p2p::HalfKey;
    using Pair = p2p::Pair;

    std::mt19937_64 rng;
    bool seeded = false;
    uint64_t seed = 0;
    std::map<HalfKey, Half> halves;
    std::map<Pair, p2p::LinkState> links;
    std::map<Pair, LinkCounters> counters;  // directed: (from, to)
    std::multimap<uint64_t, Packet> in_flight;
    std::multimap<uint64_t, std::function<void()>> events;
    std::map<std::string, p2p::Queue> incoming;  // by receiving account
    std::map<std::string, p2p::Outgoing> outgoing;
    std::map<const Platform *, p2p::PlatformP2P> platforms;
    std::map<std::string, Platform *> bound;  // the platform an account's game plays on
    std::map<uint64_t, p2p::Filter> filters;  // subscription id -> its options
    std::set<std::string> gone;               // scripted peers that dropped out
    std::map<std::string, uint64_t> first_connected;
    std::set<std::string> connected_once;  // scripted peers that made their connection
    std::optional<uint64_t> local_signed_in_at;
};

}  // namespace eos_sim::sim

namespace eos_sim::sim::p2p {

P2PState &st();  // created when first needed, seeded by the world
uint64_t now();  // the simulator's tick count

// Accounts and platforms (p2p.cpp).
const P2PPeer *scripted(const std::string &name);  // the account's scripted peer, or null
bool answers(const std::string &name);             // a scripted peer that has not dropped out
Platform *platform_of_account(const std::string &name);
PlatformP2P &settings(const Platform *p);

// Connections (p2p.cpp).
Half *find_half(const std::string &local, const std::string &remote, const std::string &socket);
Half &half(const std::string &local, const std::string &remote, const std::string &socket);
void later(uint64_t ticks, std::function<void()> run);  // runs on a coming tick, at least the next
bool accept(const std::string &local, const std::string &remote, const std::string &socket);
void establish(const std::string &a, const std::string &b, const std::string &socket);
void close_half(const std::string &local, const std::string &remote, const std::string &socket,
                std::optional<EOS_EConnectionClosedReason> reason);
void tell_interrupted(const std::string &local, const std::string &remote, const std::string &socket);
void tell_queue_full(Platform *platform, const std::string &local, const Packet &p, uint64_t limit, uint64_t used);

// Links and packets (p2p_link.cpp).
LinkSettings link_of(const std::string &a, const std::string &b);
uint64_t one_way(const std::string &a, const std::string &b, bool relayed);  // ticks, at least 1
LinkState &link_state(const std::string &a, const std::string &b);
LinkCounters &counters(const std::string &from, const std::string &to);
void count_out(Packet &p);  // into, and out of, the sender's outgoing queue
void uncount_out(Packet &p);
uint64_t incoming_bytes(const Platform *p);
uint64_t outgoing_bytes(const Platform *p);
// Sends as a game or a scripted peer does: accepts first when `auto_accept`; `limit` is the
// sender's outgoing queue limit.
EOS_EResult send(Packet p, bool delayed, bool auto_accept, std::optional<uint64_t> limit);
void transmit(Packet p);  // puts a packet of an established connection on the link
void arrive(Packet p);    // a packet reaches the receiving side
std::vector<HalfKey> halves_between(const std::string &a, const std::string &b);
void interrupt(const std::string &a, const std::string &b);
void restore(const std::string &a, const std::string &b, bool relayed);
// The account goes away silently: nothing of its own is told; its peers see their connections
// interrupted, then closed.
void drop_out(const std::string &account);

// Between copies of a shared world (p2p_shared.cpp).
bool in_other_copy(const std::string &account);  // signed in at another copy, not here
void start_establish(const std::string &a, const std::string &b, const std::string &socket);
void request_reaches(const std::string &from, const std::string &to, const std::string &socket);  // tells `to`
void forward_request(const std::string &from, const std::string &to, const std::string &socket);
void forward_close(const std::string &local, const std::string &remote, const std::string &socket,
                   EOS_EConnectionClosedReason there);
void forward_packet(Packet p);  // when it would arrive: to the receiver's copy
void watch_copies();            // peers whose copy is gone drop out
std::string encode_base64(const std::vector<uint8_t> &data);
bool decode_base64(const std::string &text, std::vector<uint8_t> *out);  // false for malformed text

template <class F> uint64_t sum_over_platform(const Platform *p, F f)
{
    uint64_t n = 0;
    for (auto &[name, platform] : st().bound)
        if (platform == p)
            n += f(name);
    return n;
}

}  // namespace eos_sim::sim::p2p
