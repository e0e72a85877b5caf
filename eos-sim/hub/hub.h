#pragma once
// The shared world's hub: numbers the ops the copies send, relays each to every copy in that
// order, keeps its own replica of the world for late joiners and for --save.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick_world {

struct Options {
    uint16_t port = 0;          // 0: any free port (tests); the program's default is kDefaultPort
    std::string world;          // world file; empty = the simulator's built-in world
    std::string save;           // written atomically when the hub ends; empty = none
    bool until_idle = false;    // end when the last copy has gone (how a copy starts the hub)
    int first_copy_ms = 10000;  // with until_idle: end if no copy arrives in this time
    bool signals = false;       // end (and save) on SIGINT / SIGTERM
};

// Reads the program's arguments (without the program name). Returns what is wrong, or empty.
std::string parse_args(const std::vector<std::string> &args, Options *out);

class Hub {
public:
    Hub(Options options, std::function<void(const std::string &)> log);
    ~Hub();
    Hub(const Hub &) = delete;
    Hub &operator=(const Hub &) = delete;

    std::string start();  // loads the world and listens on 127.0.0.1; what failed, or empty
    uint16_t port() const;
    void run();   // serves until the hub ends
    void stop();  // ends the hub (saving first), from any thread

    // From any thread: {"seq": last op's number, "world": the replica in the file form}.
    nlohmann::json snapshot() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick_world
