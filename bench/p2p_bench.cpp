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
// per packet should stay flat from 100 to 10,000.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <chrono>
#include <cstring>
#include <string>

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
host::ClosureRef g_on_packet;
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
    g_on_packet = host::make_closure("Pii_v");
    hlrt::hold(g_on_packet->vm);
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

// n packets waiting, drained by one receive_packets call.
void BM_Drain(benchmark::State &state)
{
    set_up();
    const int n = static_cast<int>(state.range(0));
    const double clock_cost = std::chrono::duration<double>(eos_sim::self_timing_clock_cost()).count();
    double total = 0, sim = 0;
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
        Clock::time_point t0 = Clock::now();
        const int got = g_p.receive_packets(g_buffer, EOS_P2P_MAX_PACKET_SIZE, g_from, n, g_on_packet->vm);
        const double whole = std::chrono::duration<double>(Clock::now() - t0).count();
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
        g_on_packet->calls.clear();
    }
    const double packets = static_cast<double>(state.iterations()) * n;
    state.counters["total_ns"] = total * 1e9 / packets;
    state.counters["sim_ns"] = sim * 1e9 / packets;
    state.counters["own_ns"] = (total - sim) * 1e9 / packets;
    state.counters["vm_allocs"] = static_cast<double>(made) / packets;
}
BENCHMARK(BM_Drain)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
