// tarnwick-demo --players 2: a host and a guest, two game processes sharing one simulated world
// through a hub this process serves, each driving tarnwick.hdll as the HashLink VM does. The host
// invites the guest to its lobby, the guest accepts and joins, the host hears it, they connect
// over P2P with the lobby's key, exchange messages and pings, and the guest leaves. Both views
// are printed, each line marked with the player it comes from.
#pragma once

#include <ostream>
#include <string>

namespace duo {

struct Options {
    std::string hdll;        // path of tarnwick.hdll
    std::string world_file;  // empty: EOS_SIM_WORLD, else the built-in world
    int step_ticks = 1500;   // a step that has not happened after this many ticks (5 ms each) fails
    bool echo_log = false;   // also print the library's own log lines
};

// Serves the world, runs `program --player host` and `program --player guest` side by side and
// prints both views on `out`. 0 when both played every step, else 1.
int run_both(const std::string &program, const Options &options, std::ostream &out);

// One player's session, in a process of its own (a copy of the shared world named by
// TARNWICK_WORLD): "host" is the world's local player, "guest" its first friend.
// 0 when every step happened, else 1 (the step is named on `out`).
int play(const std::string &role, const Options &options, std::ostream &out);

}  // namespace duo
