// World files of 1,000 to 100,000 script events: the time to load one, per event, and the time
// of a tick while they wait, per tick. Both should stay flat as the script grows.
//
// The script is the worst case for its shape: one chain of "after" events, each written before
// the event it waits for, so that a reader resolving names or walking chains naively takes time
// quadratic in the length.
//
// Counters (processor time of the thread):
//   us_per_event  loading (reading the file, checking it, and making it the world), per event
//   ns_per_tick   an EOS_Platform_Tick with the whole chain still waiting for its first event
#include <benchmark/benchmark.h>

#include <eos_sim.h>
#include <eos_sdk.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <time.h>

namespace {

namespace fs = std::filesystem;

// This thread's processor time in nanoseconds: the figures hold on a busy machine too.
double cpu_ns()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The chain's first event fires on this tick: later than any tick measured here.
constexpr int64_t kFirstTick = int64_t(1) << 39;

std::string world_file(int events)
{
    static std::map<int, std::string> made;
    auto found = made.find(events);
    if (found != made.end())
        return found->second;
    nlohmann::json doc = {{"local_account", "me"}};
    doc["accounts"] = {{{"name", "me"}, {"display_name", "Me"}, {"friends", {"alice"}}},
                       {{"name", "alice"}, {"display_name", "Alice"}, {"friends", {"me"}}}};
    nlohmann::json script = nlohmann::json::array();
    for (int i = events - 1; i >= 0; --i) {
        nlohmann::json e = {{"name", "e" + std::to_string(i)},
                            {"do", "invite"},
                            {"from", "alice"},
                            {"connection_key", "host-" + std::to_string(i)}};
        if (i == 0) {
            e["at"] = kFirstTick;
        } else {
            e["after"] = "e" + std::to_string(i - 1);
            e["ticks"] = 1;
        }
        script.push_back(e);
    }
    doc["script"] = script;
    const fs::path path = fs::temp_directory_path() / ("tarnwick-load-bench-" + std::to_string(events) + ".json");
    std::ofstream(path) << doc.dump(1);
    return made[events] = path.string();
}

void BM_LoadWorld(benchmark::State &state)
{
    const int events = static_cast<int>(state.range(0));
    const std::string path = world_file(events);
    const double t0 = cpu_ns();
    for (auto _ : state) {
        eos_sim::set_world(eos_sim::load_world_file(path));
        benchmark::ClobberMemory();
    }
    state.counters["us_per_event"] = (cpu_ns() - t0) / 1000 / (static_cast<double>(state.iterations()) * events);
    state.counters["events"] = events;
}
BENCHMARK(BM_LoadWorld)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

EOS_HPlatform platform()
{
    static EOS_HPlatform p = [] {
        EOS_InitializeOptions init = {};
        init.ApiVersion = EOS_INITIALIZE_API_LATEST;
        init.ProductName = "bench";
        init.ProductVersion = "1";
        if (EOS_Initialize(&init) != EOS_EResult::EOS_Success)
            std::abort();
        EOS_Platform_Options options = {};
        options.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST;
        options.ProductId = "bench-product";
        options.SandboxId = "sandbox";
        options.DeploymentId = "deployment";
        options.ClientCredentials.ClientId = "client";
        options.ClientCredentials.ClientSecret = "secret";
        options.Flags = EOS_PF_DISABLE_OVERLAY;
        EOS_HPlatform made = EOS_Platform_Create(&options);
        if (!made)
            std::abort();
        eos_sim::set_recording(false);
        return made;
    }();
    return p;
}

void BM_TickWithWaitingScript(benchmark::State &state)
{
    const int events = static_cast<int>(state.range(0));
    EOS_HPlatform p = platform();
    eos_sim::set_world(eos_sim::load_world_file(world_file(events)));
    EOS_Platform_Tick(p);  // the script is planned on its first tick
    const double t0 = cpu_ns();
    for (auto _ : state)
        EOS_Platform_Tick(p);
    state.counters["ns_per_tick"] = (cpu_ns() - t0) / static_cast<double>(state.iterations());
    if (eos_sim::ticks() >= static_cast<uint64_t>(kFirstTick))
        state.SkipWithError("the chain started: the ticks measured more than waiting");
    state.counters["events"] = events;
}
BENCHMARK(BM_TickWithWaitingScript)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
