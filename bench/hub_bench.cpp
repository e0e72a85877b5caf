// The shared world's hub (tarnwick-world) on loopback, as copies of a game meet it.
//
//   BM_OpThroughHub       an op (what an invitation or a join is) sent by one copy until another
//                         copy has it numbered: what the hub adds to a shared request.
//   BM_DirectedPacket/N   a P2P-sized body (1,170 bytes) sent `to` one copy until it arrives as
//                         `from`, with N copies connected (as N players in one lobby) and all but
//                         the pair idle. The hub relays directed bodies without logging them, so
//                         its cost per packet should not grow with N.
//
// Counters: median_us and p99_us (one way, wall time, the copies on this thread and the hub on
// its own); hub_cpu_ns, the hub thread's processor time per message; items_per_second.
#include <benchmark/benchmark.h>

#include <asio.hpp>

#include "hub.h"
#include "shared_world.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <time.h>
#endif

namespace {

using asio::ip::tcp;
using json = nlohmann::json;
namespace shared = eos_sim::shared;
using Clock = std::chrono::steady_clock;

// A hub serving on its own thread, on a free loopback port.
class Hub {
public:
    Hub() : hub_(tarnwick_world::Options{}, [](const std::string &) {})
    {
        const std::string error = hub_.start();
        if (!error.empty())
            throw std::runtime_error(error);
        thread_ = std::thread([this] { hub_.run(); });
    }
    ~Hub()
    {
        hub_.stop();
        thread_.join();
    }
    uint16_t port() const { return hub_.port(); }
    // The hub thread's processor time, in nanoseconds (0 where it cannot be read).
    double cpu_ns()
    {
#ifdef __linux__
        clockid_t clock{};
        timespec t{};
        if (pthread_getcpuclockid(thread_.native_handle(), &clock) == 0 && clock_gettime(clock, &t) == 0)
            return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
#endif
        return 0;
    }

private:
    tarnwick_world::Hub hub_;
    std::thread thread_;
};

// One copy's connection, blocking.
class Copy {
public:
    explicit Copy(uint16_t port) : socket_(io_)
    {
        socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        socket_.set_option(tcp::no_delay(true));
        send({{"t", "hello"}, {"version", shared::kProtocolVersion}});
        const json welcome = next();
        id_ = welcome.at("copy").get<uint64_t>();
    }
    uint64_t id() const { return id_; }
    void send(const json &m)
    {
        const std::string bytes = shared::frame(m);
        asio::write(socket_, asio::buffer(bytes));
    }
    json next()
    {
        unsigned char header[4];
        asio::read(socket_, asio::buffer(header, 4));
        std::string body(shared::frame_length(header), '\0');
        asio::read(socket_, asio::buffer(body.data(), body.size()));
        return json::parse(body);
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
    uint64_t id_ = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
    return v[i];
}

double us_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

void report(benchmark::State &state, const std::vector<double> &latencies, double hub_ns)
{
    state.counters["median_us"] = percentile(latencies, 0.5);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["hub_cpu_ns"] = latencies.empty() ? 0 : hub_ns / static_cast<double>(latencies.size());
    state.SetItemsProcessed(static_cast<int64_t>(latencies.size()));
}

// The barrier op changes nothing in the world, so the log's cost is the hub's alone.
void BM_OpThroughHub(benchmark::State &state)
{
    Hub hub;
    Copy sender(hub.port()), other(hub.port());
    const json op = {{"t", "op"}, {"function", "copy.sync"}, {"account", nullptr}, {"options", json::object()}};
    std::vector<double> latencies;
    const double hub_before = hub.cpu_ns();
    for (auto _ : state) {
        const auto start = Clock::now();
        sender.send(op);
        benchmark::DoNotOptimize(other.next());
        latencies.push_back(us_since(start));
        benchmark::DoNotOptimize(sender.next());  // the sender has its own op back too
    }
    report(state, latencies, hub.cpu_ns() - hub_before);
}
BENCHMARK(BM_OpThroughHub)->Iterations(2000)->UseRealTime();

void BM_DirectedPacket(benchmark::State &state)
{
    Hub hub;
    std::vector<std::unique_ptr<Copy>> copies;
    for (int64_t i = 0; i < state.range(0); ++i)
        copies.push_back(std::make_unique<Copy>(hub.port()));
    Copy &from = *copies[0];
    Copy &to = *copies[1];
    const json packet = {{"t", "to"}, {"copy", to.id()}, {"body", {{"k", "p2p"}, {"data", std::string(1170, 'p')}}}};
    std::vector<double> latencies;
    const double hub_before = hub.cpu_ns();
    for (auto _ : state) {
        const auto start = Clock::now();
        from.send(packet);
        benchmark::DoNotOptimize(to.next());
        latencies.push_back(us_since(start));
    }
    report(state, latencies, hub.cpu_ns() - hub_before);
}
BENCHMARK(BM_DirectedPacket)->Arg(2)->Arg(8)->Arg(32)->Iterations(5000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
