// What the library adds to a game's frame: hleos_update with nothing queued,
// split into the simulator's share and the library's own, and the cost of one
// log line.
//
// The update benchmarks run batches of updates twice: once plain, for the
// whole time, and once with the simulator timing itself, for its share (the
// time inside EOS_* functions, less one clock reading per measured stretch).
// The difference is what the library itself adds per update, and is the
// benchmark's time. Counters, per update, in nanoseconds:
//   total_ns_per_update    the whole hleos_update
//   sim_ns_per_update      the simulator's share of it (EOS_Platform_Tick)
//   library_ns_per_update  total - sim: the library's own work
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <host.h>

#include <chrono>

namespace {

tarnwick::Primitives g_p;
bool g_ready = false;
host::ClosureRef g_on_invite, g_on_accepted, g_on_status;

void set_up()
{
    if (g_ready)
        return;
    g_p = sign_in_for_bench();
    g_ready = true;
}

// The game's own subscriptions, beside the session's that the sign-in made.
void subscribe()
{
    if (g_on_invite)
        return;
    g_on_invite = host::make_closure("PBB_v");
    g_on_accepted = host::make_closure("PBB_v");
    g_on_status = host::make_closure("Pi_v");
    g_p.notify_invite_received(g_on_invite->vm);
    g_p.notify_invite_accepted(g_on_accepted->vm);
    g_p.notify_login_status(g_on_status->vm);
    g_p.update();
}

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 1000;

void run_batch()
{
    for (int i = 0; i < kBatch; ++i)
        g_p.update();
}

void measure_updates(benchmark::State &state)
{
    const double clock_cost = std::chrono::duration<double>(eos_sim::self_timing_clock_cost()).count();
    double total = 0, sim = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        run_batch();
        const double whole = std::chrono::duration<double>(Clock::now() - t0).count();

        eos_sim::set_self_timing(true);
        run_batch();
        const eos_sim::SelfTime self = eos_sim::self_time();
        eos_sim::set_self_timing(false);
        const double inside =
            std::chrono::duration<double>(self.inside).count() - static_cast<double>(self.entries) * clock_cost;

        total += whole;
        sim += inside;
        state.SetIterationTime(whole - inside);
    }
    const double per = 1e9 / (static_cast<double>(state.iterations()) * kBatch);
    state.counters["total_ns_per_update"] = total * per;
    state.counters["sim_ns_per_update"] = sim * per;
    state.counters["library_ns_per_update"] = (total - sim) * per;
}

// The signed-in platform with only the session's own subscriptions.
void BM_UpdateNothingQueued(benchmark::State &state)
{
    set_up();
    measure_updates(state);
}
BENCHMARK(BM_UpdateNothingQueued)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// The same with the game's invitation and login-status subscriptions live.
void BM_UpdateWithSubscriptions(benchmark::State &state)
{
    set_up();
    subscribe();
    measure_updates(state);
}
BENCHMARK(BM_UpdateWithSubscriptions)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

// One SDK log line: formatted, printed to the console and appended to egs.log.
void BM_OneLogLine(benchmark::State &state)
{
    set_up();
    for (auto _ : state) {
        eos_sim::emit_log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Warning, "a line of the usual length");
        if (state.iterations() % 4096 == 0)
            hlrt::clear_console();
    }
}
BENCHMARK(BM_OneLogLine);

}  // namespace

BENCHMARK_MAIN();
