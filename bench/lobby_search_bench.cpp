// Time per result of one lobby search, among 1000 lobbies of 20 attributes
// each, that finds 10, 100 or 200 of them: 200 is the most one search gives
// (EOS_LOBBY_MAX_SEARCH_RESULTS), so no search returns 1000.
//
// Every iteration runs one search through the library (hleos_search_lobbies,
// its completion held and then released in one tick, and the delivery of the
// list of records) twice: once plain, for the whole time, and once with the
// simulator timing itself, for its share (time inside EOS_* functions less
// the library's callbacks they call, less one clock reading per measured
// stretch). Every run starts after a collection.
//
// Counters, per result, in nanoseconds:
//   total_ns_per_result    the whole search
//   sim_ns_per_result      the simulator's share of it
//   library_ns_per_result  total - sim: the library with the VM runtime it calls
// library_ns_per_result should stay flat as the results grow: at 200 at most
// twice its value at 10.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <host.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kLobbies = 1000;
constexpr int kAttributes = 20;

tarnwick::Primitives g_p{};
host::ClosureRef g_on_found;

// 1000 public lobbies of 20 attributes (a connection key, then the four kinds in turn).
eos_sim::World bench_world()
{
    eos_sim::World w;
    w.local_account = "me";
    eos_sim::Account me;
    me.name = "me";
    me.display_name = "Local Player";
    w.accounts.push_back(me);
    for (int i = 0; i < kLobbies; ++i) {
        eos_sim::Account a;
        a.name = "host" + std::to_string(i);
        a.display_name = "Host " + std::to_string(i);
        w.accounts.push_back(a);
        eos_sim::Lobby l;
        l.owner = a.name;
        l.members = {a.name};
        l.max_members = 8;
        l.permission = EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED;
        l.bucket_id = "other";
        l.attributes.push_back(eos_sim::Attribute::string("connection_key", "host" + std::to_string(i) + ":7777"));
        for (int k = 1; k < kAttributes; ++k) {
            std::string key = "attr" + std::to_string(k);
            if (k % 4 == 0)
                l.attributes.push_back(eos_sim::Attribute::int64(key, i * 1000 + k));
            else if (k % 4 == 1)
                l.attributes.push_back(eos_sim::Attribute::number(key, i + k / 8.0));
            else if (k % 4 == 2)
                l.attributes.push_back(eos_sim::Attribute::boolean(key, (i + k) % 2));
            else
                l.attributes.push_back(eos_sim::Attribute::string(key, "value of " + key));
        }
        w.lobbies.push_back(l);
    }
    return w;
}

void set_up()
{
    if (g_p.update)
        return;
    eos_sim::set_world(bench_world());
    g_p = sign_in_for_bench();
    g_on_found = host::make_closure("PiA_v");
    hlrt::hold(g_on_found->vm);  // the game keeps its closure across requests
}

// One search of a bucket through the library: the request, then its completion in one tick.
void library_search(const char *bucket, int n)
{
    g_p.search_lobbies(host::bytes(bucket), nullptr, nullptr, nullptr, nullptr, nullptr, n, g_on_found->vm);
    eos_sim::release_all();
    g_p.update();
}

void settle()
{
    hlrt::collect();
    for (int i = 0; i < 8; ++i)
        std::free(std::malloc(64 * 1024));
}

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_LobbySearch(benchmark::State &state)
{
    set_up();
    const int n = static_cast<int>(state.range(0));
    // The first n lobbies are the bucket searched for.
    eos_sim::update_world([n](eos_sim::World &w) {
        for (int i = 0; i < kLobbies; ++i)
            w.lobbies[static_cast<size_t>(i)].bucket_id = i < n ? "found" : "other";
    });
    eos_sim::hold(true);
    const double clock_cost = std::chrono::duration<double>(eos_sim::self_timing_clock_cost()).count();
    double total = 0, sim = 0;
    for (auto _ : state) {
        size_t delivered = g_on_found->count();
        settle();
        Clock::time_point t0 = Clock::now();
        library_search("found", n);
        const double whole = seconds_since(t0);

        settle();
        eos_sim::set_self_timing(true);
        library_search("found", n);
        const eos_sim::SelfTime self = eos_sim::self_time();
        eos_sim::set_self_timing(false);
        const double inside =
            std::chrono::duration<double>(self.inside).count() - static_cast<double>(self.entries) * clock_cost;

        if (g_on_found->count() != delivered + 2 || g_on_found->last().args[0].i != 0 ||
            host::array_size(g_on_found->last().args[1].array()) != n) {
            state.SkipWithError("a search did not find its lobbies in one tick");
            break;
        }
        total += whole;
        sim += inside;
        state.SetIterationTime(whole - inside);
        g_on_found->calls.clear();
    }
    eos_sim::hold(false);
    double per = 1e9 / (static_cast<double>(state.iterations()) * n);
    state.counters["total_ns_per_result"] = total * per;
    state.counters["sim_ns_per_result"] = sim * per;
    state.counters["library_ns_per_result"] = (total - sim) * per;
    state.counters["results"] = n;
}
BENCHMARK(BM_LobbySearch)
    ->Arg(10)
    ->Arg(100)
    ->Arg(EOS_LOBBY_MAX_SEARCH_RESULTS)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
