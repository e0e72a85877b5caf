// Memory over a long session: the bytes the process holds after each tick or round of requests,
// once the simulator is in its steady state, as a game running for hours sees it.
//
// The game is tarnwick.hdll driven as the VM drives it, in the built-in world with one more lobby,
// and the simulator as a game gets it: calls recorded, the last eos_sim::kRecordedCalls kept.
// Memory in use is what the C allocator reports (mallinfo2: every malloc and operator new of the
// process, the simulator's, the library's and the VM runtime's), read after a collection of the
// VM's garbage, as the game's collector would have made it. A warm-up first fills the kept calls
// and every cache, so that what is measured is growth that would go on for ever.
//
// Counters:
//   bytes_per_tick / bytes_per_round  growth in use over the measured run, per tick or round: 0
//   warmup_bytes                      growth during the warm-up (the kept calls and caches filling)
//   ticks_per_round                   ticks a round of requests took
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <host.h>

#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

tarnwick::Primitives g_p;
host::ClosureRef g_on_friends, g_on_achievements, g_on_owned, g_on_created, g_on_joined, g_on_left, g_on_destroyed,
    g_on_invite, g_on_accepted;
bool g_ready = false;

host::ClosureRef game_closure(const char *signature)
{
    host::ClosureRef c = host::make_closure(signature);
    hlrt::hold(c->vm);  // the game keeps its closures for the whole session
    return c;
}

void set_up()
{
    if (g_ready)
        return;
    eos_sim::World w = eos_sim::default_world();
    eos_sim::Lobby room;  // the lobby the game is invited to in every round
    room.id = "soak-room";
    room.owner = "bob";
    room.attributes = {eos_sim::Attribute::string("connection_key", "bob:7777")};
    w.lobbies.push_back(room);
    w.script.clear();  // the built-in world's one-off events would only blur the first rounds
    eos_sim::set_world(w);
    g_p = sign_in_for_bench();
    eos_sim::set_recording(true);  // as a game gets the simulator
    g_on_friends = game_closure("PA_v");
    g_on_achievements = game_closure("PA_v");
    g_on_owned = game_closure("PA_v");
    g_on_created = game_closure("PB_v");
    g_on_joined = game_closure("PBB_v");
    g_on_left = game_closure("Pi_v");
    g_on_destroyed = game_closure("Pi_v");
    g_on_invite = game_closure("PBB_v");
    g_on_accepted = game_closure("PBB_v");
    g_p.notify_invite_received(g_on_invite->vm);
    g_p.notify_invite_accepted(g_on_accepted->vm);
    g_ready = true;
}

size_t bytes_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What the test harness itself keeps (the closures' call records, the captured console) is let
// go, and the VM's garbage collected.
void let_go()
{
    for (auto *c : {&g_on_friends, &g_on_achievements, &g_on_owned, &g_on_created, &g_on_joined, &g_on_left,
                    &g_on_destroyed, &g_on_invite, &g_on_accepted})
        (*c)->calls.clear();
    hlrt::clear_console();
    hlrt::collect();
}

uint64_t g_round_ticks = 0;

// Ticks until `done`, at most 50 ticks; a round that does not complete stops the benchmark.
bool tick_until(const std::function<bool()> &done)
{
    for (int i = 0; i < 50; ++i) {
        if (done())
            return true;
        g_p.update();
        ++g_round_ticks;
    }
    return done();
}

// One round of what a game asks: friends, achievements (one unlocked), ownership, a lobby of its
// own with a friend invited (who joins it), an invitation received and joined, leaving and
// destroying, and the friends overlay.
bool one_round()
{
    g_p.query_friends(g_on_friends->vm);
    g_p.query_achievements(g_on_achievements->vm);
    g_p.query_ownership(host::bytes_array(std::vector<std::string>{"base_game", "season_pass"}), g_on_owned->vm);
    g_p.set_achievement(host::bytes("explorer"));
    g_p.show_friends();
    g_p.create_lobby(host::bytes("soak-host:7777"), g_on_created->vm);
    if (!tick_until([] { return g_on_created->count() == 1; }) || !g_on_created->last().args[0].bytes)
        return false;
    const std::string lobby = *g_on_created->last().args[0].bytes;
    g_p.send_invite(host::bytes(eos_sim::get_world().accounts[1].product_user_id), host::bytes(lobby));
    if (!tick_until([&] {
            const auto mine = eos_sim::find_lobby(lobby);
            return mine && mine->members.size() == 2;
        }))
        return false;  // alice joins a few ticks after the invitation

    eos_sim::remote_invite("bob", "soak-room", "player");
    if (!tick_until([] { return g_on_invite->count() == 1; }))
        return false;
    const std::string invite = *g_on_invite->last().args[0].bytes;
    g_p.accept_invite(host::bytes(invite), g_on_joined->vm);
    if (!tick_until([] { return g_on_joined->count() == 1; }))
        return false;
    g_p.leave_lobby(host::bytes("soak-room"), g_on_left->vm);
    g_p.destroy_lobby(host::bytes(lobby), g_on_destroyed->vm);
    return tick_until([] {
        return g_on_left->count() == 1 && g_on_destroyed->count() == 1 && g_on_friends->count() == 1 &&
               g_on_achievements->count() == 1 && g_on_owned->count() == 1 && eos_sim::pending().empty();
    });
}

// Runs `step` `warmup` times, then `measured` times, and reports growth per measured step.
void soak(benchmark::State &state, const std::function<bool()> &step, int warmup, int measured, const char *per)
{
    set_up();
    for (auto _ : state) {
        let_go();
        const size_t start = bytes_in_use();
        for (int i = 0; i < warmup; ++i) {
            if (!step()) {
                state.SkipWithError("a step did not complete");
                return;
            }
            let_go();
        }
        const size_t warm = bytes_in_use();
        g_round_ticks = 0;
        for (int i = 0; i < measured; ++i) {
            if (!step()) {
                state.SkipWithError("a step did not complete");
                return;
            }
            let_go();
        }
        const size_t end = bytes_in_use();
        state.counters[per] = (static_cast<double>(end) - static_cast<double>(warm)) / static_cast<double>(measured);
        state.counters["warmup_bytes"] = static_cast<double>(warm) - static_cast<double>(start);
        if (std::string(per) == "bytes_per_round")
            state.counters["ticks_per_round"] = static_cast<double>(g_round_ticks) / measured;
    }
}

void BM_IdleTicks(benchmark::State &state)
{
    // A frame without requests; the library and the VM's collector run as in a game.
    soak(
        state,
        [] {
            g_p.update();
            ++g_round_ticks;
            return true;
        },
        2 * static_cast<int>(eos_sim::kRecordedCalls), 100000, "bytes_per_tick");
}
BENCHMARK(BM_IdleTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RoundsOfRequests(benchmark::State &state) { soak(state, one_round, 1000, 10000, "bytes_per_round"); }
BENCHMARK(BM_RoundsOfRequests)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
