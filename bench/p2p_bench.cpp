// Packets through the library against the same packets through the bare
// EOS_P2P_* calls, between the library's player ("me") and a friend ("alice")
// on a second platform of the process.
//
// A round is one packet each way: me -> alice (sent by the library, or by the
// bare call) and alice -> me (received by the library, or by the bare call);
// alice always uses the bare calls. Rounds run in batches of 1000 (sends, two
// ticks of both platforms, receives), once plainly and once with the
// simulator timing itself. Counters, per packet, in nanoseconds:
//   total_ns    the whole batch
//   sim_ns      the time inside EOS_* functions (the simulator's share)
//   own_ns      total - sim: the library (or, bare, the benchmark's own loop)
//   vm_allocs   VM values made per packet (counted by the runtime stand-in)
// The library's own cost per packet is BM_Library's own_ns less BM_Bare's.
//
// BM_Drain: n packets waiting, drained by one receive_packets call; its time
// per packet should stay flat from 100 to 10,000 (cpu_ns: the thread's
// processor time, which a loaded machine does not inflate).
// BM_Fragmented64K: a 64 KB message each way, in the packets the Haxe
// transport splits it into (see there).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

tarnwick::Primitives g_p;
bool g_ready = false;
EOS_HPlatform g_friend_platform = nullptr;
EOS_HPlatform g_bare_platform = nullptr;  // "me" through the bare calls
EOS_HP2P g_friend = nullptr;
EOS_HP2P g_bare = nullptr;
EOS_ProductUserId g_me = nullptr;
EOS_ProductUserId g_alice = nullptr;
EOS_P2P_SocketId g_socket = {};
vbyte *g_alice_text = nullptr;
vbyte *g_socket_text = nullptr;
vbyte *g_data = nullptr;
vbyte *g_buffer = nullptr;
vbyte *g_from = nullptr;
host::ClosureRef g_on_packet;  // counts its calls, keeps none
host::ClosureRef g_recording;  // keeps a record of every call, as the tests' closures do
constexpr int kBatch = 1000;
constexpr int kPayload = 64;
char g_payload[kPayload] = {0};

EOS_HPlatform new_platform()
{
    EOS_Platform_Options o{};
    o.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
    o.ProductId = "bench-product";
    o.SandboxId = "sandbox";
    o.DeploymentId = "deployment";
    o.ClientCredentials.ClientId = "client";
    o.ClientCredentials.ClientSecret = "secret";
    o.Flags = EOS_PF_DISABLE_OVERLAY;
    EOS_HPlatform platform = EOS_Platform_Create(&o);
    if (!platform)
        std::abort();
    return platform;
}

vbyte *held_bytes(const std::string &text)
{
    vbyte *b = host::bytes(text);
    hlrt::hold(b);
    return b;
}

void tick_both()
{
    g_p.update();
    EOS_Platform_Tick(g_friend_platform);
}

void EOS_CALL on_friend_request(const EOS_P2P_OnIncomingConnectionRequestInfo *i)
{
    EOS_P2P_AcceptConnectionOptions o{EOS_P2P_ACCEPTCONNECTION_API_LATEST, g_alice, i->RemoteUserId, i->SocketId};
    EOS_P2P_AcceptConnection(g_friend, &o);
}

EOS_EResult bare_send(EOS_HP2P p2p, EOS_ProductUserId from, EOS_ProductUserId to)
{
    EOS_P2P_SendPacketOptions o{};
    o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
    o.LocalUserId = from;
    o.RemoteUserId = to;
    o.SocketId = &g_socket;
    o.Channel = 1;
    o.DataLengthBytes = kPayload;
    o.Data = g_payload;
    o.bAllowDelayedDelivery = EOS_TRUE;
    o.Reliability = EOS_EPacketReliability::EOS_PR_ReliableOrdered;
    return EOS_P2P_SendPacket(p2p, &o);
}

bool bare_receive(EOS_HP2P p2p, EOS_ProductUserId local, char *out)
{
    EOS_P2P_ReceivePacketOptions o{EOS_P2P_RECEIVEPACKET_API_LATEST, local, EOS_P2P_MAX_PACKET_SIZE, nullptr};
    EOS_ProductUserId peer = nullptr;
    EOS_P2P_SocketId socket{};
    uint8_t channel = 0;
    uint32_t written = 0;
    return EOS_P2P_ReceivePacket(p2p, &o, &peer, &socket, &channel, out, &written) == EOS_EResult::EOS_Success;
}

void set_up()
{
    if (g_ready)
        return;
    g_p = sign_in_for_bench();
    g_ready = true;
    g_friend_platform = new_platform();
    g_bare_platform = new_platform();
    g_friend = EOS_Platform_GetP2PInterface(g_friend_platform);
    g_bare = EOS_Platform_GetP2PInterface(g_bare_platform);
    eos_sim::sign_in("alice");
    g_me = eos_sim::product_user_id(eos_sim::get_world().local_account);
    g_alice = eos_sim::product_user_id("alice");
    g_socket.ApiVersion = EOS_P2P_SOCKETID_API_LATEST;
    std::strcpy(g_socket.SocketName, "bench");
    EOS_P2P_AddNotifyPeerConnectionRequestOptions r{EOS_P2P_ADDNOTIFYPEERCONNECTIONREQUEST_API_LATEST, g_alice,
                                                    nullptr};
    EOS_P2P_AddNotifyPeerConnectionRequest(g_friend, &r, nullptr, on_friend_request);
    char text[33];
    int32_t length = sizeof text;
    EOS_ProductUserId_ToString(g_alice, text, &length);
    g_alice_text = held_bytes(text);
    g_socket_text = held_bytes("bench");
    g_data = held_bytes(std::string(kPayload, 'd'));
    g_buffer = held_bytes(std::string(EOS_P2P_MAX_PACKET_SIZE, ' '));
    g_from = held_bytes(std::string(68, ' '));
    host::ClosureBehaviour counting;
    counting.keep_calls = false;
    g_on_packet = host::make_closure("Pii_v", counting);
    hlrt::hold(g_on_packet->vm);
    g_recording = host::make_closure("Pii_v");
    hlrt::hold(g_recording->vm);
    // No limit on the queues: the drain keeps 10,000 packets waiting.
    g_p.set_packet_queue_size(0, 0);
    EOS_P2P_SetPacketQueueSizeOptions q{EOS_P2P_SETPACKETQUEUESIZE_API_LATEST, 0, 0};
    EOS_P2P_SetPacketQueueSize(g_friend, &q);
    g_p.connect_peer(g_alice_text, g_socket_text);
    for (int i = 0; i < 20; ++i)
        tick_both();
}

// One batch of rounds; false when a packet was missing.
bool library_batch()
{
    bool ok = true;
    char out[EOS_P2P_MAX_PACKET_SIZE];
    for (int i = 0; i < kBatch; ++i)
        ok &= g_p.send_packet(g_alice_text, g_socket_text, 1, g_data, kPayload, 2, true) == 0;
    for (int i = 0; i < kBatch; ++i)
        ok &= bare_send(g_friend, g_alice, g_me) == EOS_EResult::EOS_Success;
    tick_both();
    tick_both();
    for (int i = 0; i < kBatch; ++i) {
        ok &= bare_receive(g_friend, g_alice, out);
        ok &= g_p.receive_packet(g_buffer, EOS_P2P_MAX_PACKET_SIZE, g_from) == kPayload;
    }
    return ok;
}

bool bare_batch()
{
    bool ok = true;
    char out[EOS_P2P_MAX_PACKET_SIZE];
    for (int i = 0; i < kBatch; ++i)
        ok &= bare_send(g_bare, g_me, g_alice) == EOS_EResult::EOS_Success;
    for (int i = 0; i < kBatch; ++i)
        ok &= bare_send(g_friend, g_alice, g_me) == EOS_EResult::EOS_Success;
    EOS_Platform_Tick(g_bare_platform);
    EOS_Platform_Tick(g_friend_platform);
    EOS_Platform_Tick(g_bare_platform);
    EOS_Platform_Tick(g_friend_platform);
    for (int i = 0; i < kBatch; ++i) {
        ok &= bare_receive(g_friend, g_alice, out);
        ok &= bare_receive(g_bare, g_me, out);
    }
    return ok;
}

using Clock = std::chrono::steady_clock;

void measure(benchmark::State &state, bool (*batch)())
{
    set_up();
    const double clock_cost = std::chrono::duration<double>(eos_sim::self_timing_clock_cost()).count();
    double total = 0, sim = 0;
    size_t made = 0;
    for (auto _ : state) {
        const size_t live = hlrt::live_value_count();
        Clock::time_point t0 = Clock::now();
        bool ok = batch();
        const double whole = std::chrono::duration<double>(Clock::now() - t0).count();
        made += hlrt::live_value_count() - live;
        eos_sim::set_self_timing(true);
        ok &= batch();
        const eos_sim::SelfTime self = eos_sim::self_time();
        eos_sim::set_self_timing(false);
        if (!ok) {
            state.SkipWithError("a packet went missing");
            return;
        }
        const double inside =
            std::chrono::duration<double>(self.inside).count() - static_cast<double>(self.entries) * clock_cost;
        total += whole;
        sim += inside;
        state.SetIterationTime(whole);
    }
    const double packets = static_cast<double>(state.iterations()) * 2 * kBatch;
    state.counters["total_ns"] = total * 1e9 / packets;
    state.counters["sim_ns"] = sim * 1e9 / packets;
    state.counters["own_ns"] = (total - sim) * 1e9 / packets;
    state.counters["vm_allocs"] = static_cast<double>(made) / packets;
}

void BM_Library(benchmark::State &state) { measure(state, library_batch); }
BENCHMARK(BM_Library)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

void BM_Bare(benchmark::State &state) { measure(state, bare_batch); }
BENCHMARK(BM_Bare)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// A 64 KB message as the Haxe transport (haxe/src/tarnwick/Transport.hx) sends it on a
// reliable ordered channel: a first packet with a 5-byte header, then packets with a 1-byte
// header, each at most 1170 bytes. The transport itself needs a HashLink VM, which this machine
// does not run: what is measured is the native path its fragments take, 57 send_packet calls
// from the library's player to alice, and 57 packets from alice drained by one receive_packets
// call, with the ticks that carry them. The transport's own work (copying each fragment into
// the message, its bookkeeping in Haxe) is not in these figures.
constexpr int kMessage = 65536;
constexpr int kFirstHeader = 5;

std::vector<int> fragment_sizes()
{
    std::vector<int> sizes;
    for (int pos = 0; pos < kMessage;) {
        const int header = pos == 0 ? kFirstHeader : 1;
        const int n = std::min(kMessage - pos, EOS_P2P_MAX_PACKET_SIZE - header);
        sizes.push_back(header + n);
        pos += n;
    }
    return sizes;
}

bool fragmented_round(const std::vector<int> &sizes, vbyte *message)
{
    bool ok = true;
    char out[EOS_P2P_MAX_PACKET_SIZE];
    for (int size : sizes)
        ok &= g_p.send_packet(g_alice_text, g_socket_text, 1, message, size, 2, true) == 0;
    for (int size : sizes) {
        EOS_P2P_SendPacketOptions o{};
        o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
        o.LocalUserId = g_alice;
        o.RemoteUserId = g_me;
        o.SocketId = &g_socket;
        o.Channel = 1;
        o.DataLengthBytes = static_cast<uint32_t>(size);
        o.Data = message;
        o.bAllowDelayedDelivery = EOS_TRUE;
        o.Reliability = EOS_EPacketReliability::EOS_PR_ReliableOrdered;
        ok &= EOS_P2P_SendPacket(g_friend, &o) == EOS_EResult::EOS_Success;
    }
    tick_both();
    tick_both();
    for (size_t i = 0; i < sizes.size(); ++i)
        ok &= bare_receive(g_friend, g_alice, out);
    const int n = static_cast<int>(sizes.size());
    ok &= g_p.receive_packets(g_buffer, EOS_P2P_MAX_PACKET_SIZE, g_from, n, g_on_packet->vm) == n;
    return ok;
}

// One 64 KB message each way per iteration; the counters are per message (one way).
void BM_Fragmented64K(benchmark::State &state)
{
    set_up();
    const std::vector<int> sizes = fragment_sizes();
    vbyte *message = host::bytes(std::string(EOS_P2P_MAX_PACKET_SIZE, 'm'));
    hlrt::hold(message);
    const double clock_cost = std::chrono::duration<double>(eos_sim::self_timing_clock_cost()).count();
    double total = 0, sim = 0;
    size_t made = 0;
    for (auto _ : state) {
        const size_t live = hlrt::live_value_count();
        Clock::time_point t0 = Clock::now();
        bool ok = fragmented_round(sizes, message);
        const double whole = std::chrono::duration<double>(Clock::now() - t0).count();
        made += hlrt::live_value_count() - live;
        eos_sim::set_self_timing(true);
        ok &= fragmented_round(sizes, message);
        const eos_sim::SelfTime self = eos_sim::self_time();
        eos_sim::set_self_timing(false);
        if (!ok) {
            state.SkipWithError("a fragment went missing");
            return;
        }
        total += whole;
        sim += std::chrono::duration<double>(self.inside).count() - static_cast<double>(self.entries) * clock_cost;
        state.SetIterationTime(whole);
    }
    hlrt::release(message);
    const double messages = static_cast<double>(state.iterations()) * 2;
    state.counters["packets"] = static_cast<double>(sizes.size());
    state.counters["total_ns"] = total * 1e9 / messages;
    state.counters["sim_ns"] = sim * 1e9 / messages;
    state.counters["own_ns"] = (total - sim) * 1e9 / messages;
    state.counters["vm_allocs"] = static_cast<double>(made) / messages;
}
BENCHMARK(BM_Fragmented64K)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// The processor time of this thread: what a drain costs, whatever else the machine runs.
std::chrono::nanoseconds thread_time()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// n packets waiting, drained by one receive_packets call; range(1) 1: the closure keeps a
// record of every call (a vector of decoded arguments, about 180 bytes a call), 0: it only
// counts them, as a game's handler that reads the buffer in place.
void BM_Drain(benchmark::State &state)
{
    set_up();
    const int n = static_cast<int>(state.range(0));
    const host::ClosureRef &on_packet = state.range(1) ? g_recording : g_on_packet;
    const double clock_cost = std::chrono::duration<double>(eos_sim::self_timing_clock_cost()).count();
    double total = 0, sim = 0, cpu = 0;
    size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            bare_send(g_friend, g_alice, g_me);
        tick_both();
        tick_both();
        state.ResumeTiming();
        const size_t live = hlrt::live_value_count();
        eos_sim::set_self_timing(true);
        const std::chrono::nanoseconds c0 = thread_time();
        Clock::time_point t0 = Clock::now();
        const int got = g_p.receive_packets(g_buffer, EOS_P2P_MAX_PACKET_SIZE, g_from, n, on_packet->vm);
        const double whole = std::chrono::duration<double>(Clock::now() - t0).count();
        cpu += std::chrono::duration<double>(thread_time() - c0).count();
        const eos_sim::SelfTime self = eos_sim::self_time();
        eos_sim::set_self_timing(false);
        made += hlrt::live_value_count() - live;
        if (got != n) {
            state.SkipWithError("the drain missed packets");
            return;
        }
        const double inside =
            std::chrono::duration<double>(self.inside).count() - static_cast<double>(self.entries) * clock_cost;
        total += whole;
        sim += inside;
        state.SetIterationTime(whole);
        on_packet->calls.clear();
    }
    const double packets = static_cast<double>(state.iterations()) * n;
    state.counters["total_ns"] = total * 1e9 / packets;
    state.counters["cpu_ns"] = cpu * 1e9 / packets;
    state.counters["sim_ns"] = sim * 1e9 / packets;
    state.counters["own_ns"] = (total - sim) * 1e9 / packets;
    state.counters["vm_allocs"] = static_cast<double>(made) / packets;
}
BENCHMARK(BM_Drain)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->ArgNames({"packets", "recording"})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
