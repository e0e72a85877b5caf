// The tour that tarnwick-demo plays: a game's session against the simulated EOS world, driven
// through tarnwick.hdll exactly as the HashLink VM drives it, printing what the game receives at
// each step. Tests run it in-process and check the report.
#pragma once

#include <host.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tour {

struct Options {
    std::string hdll;        // path of tarnwick.hdll
    std::string world_file;  // empty: EOS_SIM_WORLD, else the simulator's current world
    std::string login_as;    // empty: the world's local player (account portal login);
                             // else a Developer login with this credential
    std::vector<std::string> items = {"base_game", "soundtrack", "season_pass", "expansion"};
    std::string connection_key = "demo-host:7777";
    int step_ticks = 100;   // a step that has not happened after this many ticks fails
    bool echo_log = false;  // also print the library's own log lines
};

struct FriendSeen {
    std::optional<std::string> epic_id, name, product_id;
    std::optional<bool> online;
};

struct AchievementSeen {
    std::string id;
    bool unlocked = false;
};

struct LobbySeen {
    uint64_t tick = 0;
    std::optional<std::string> lobby_id, connection_key;
};

// A player the tour's game talked to over P2P: a second game of the process, on a platform of
// its own, which joined the tour's P2P lobby and connected with its key.
struct PeerSeen {
    std::string account;                                // the account the game plays
    std::string product_id;                             // its product user id
    bool requested = false;                             // the host's game was asked to accept it
    int kind = -1, network = -1;                        // as established: 0 new / 1 reconnection, 1 direct / 2 relayed
    std::vector<std::pair<int, std::string>> received;  // (channel, text) of the packets it sent back
    int64_t rtt = -1;                                   // round-trip time of a ping, in ticks
    int closed = -1;                                    // the reason its connection closed with
};

// What the game received, step by step.
struct Report {
    std::string failed_step;         // empty when the whole tour ran
    std::vector<std::string> lines;  // everything printed, in order

    uint64_t login_tick = 0;
    int login_result = -1;
    std::optional<std::string> account, display_name, token;
    std::vector<FriendSeen> friends;
    std::vector<AchievementSeen> achievements, achievements_after_unlock;
    std::string unlocked;  // the achievement the tour unlocked
    std::optional<std::vector<std::string>> owned;
    std::optional<std::string> lobby_id;  // the tour's own lobby
    std::string invited;                  // account name of the friend who joined it (read from the world)
    uint64_t friend_joined_tick = 0;
    std::vector<std::pair<std::string, std::string>> invitations;  // (invite id, sender's name), as received
    std::vector<uint64_t> invitation_ticks;
    LobbySeen joined;   // accepting the first invitation in the game
    LobbySeen overlay;  // the acceptance made in the overlay
    int left = -1, destroyed = -1;
    // The public lobby the tour hosts: what the search found, and the member the host saw come and go.
    std::optional<std::string> public_lobby_id;
    std::vector<std::string> found;         // lobby ids the search answered
    std::string guest;                      // account name of the player who joined it
    std::optional<std::string> guest_name;  // their display name, as the member list gave it
    std::vector<int> guest_statuses;        // the member statuses the host heard for them
    int first_login_result = -1;            // the first sign-in, which the tour makes fail
    int refreshes = 0;                      // Connect logins refreshed by the library during the tour
    std::vector<int> statuses;              // login statuses the game was told
    uint64_t ticks = 0;                     // ticks the whole tour took
    // Peer-to-peer: the player hosts a lobby whose key names its product user id and socket, and
    // the players who join connect with it.
    uint64_t p2p_tick = 0;  // the tick the P2P part started on
    int nat_type_result = -1, nat_type = -1;
    std::string p2p_key;  // "eos:<product user id>/<socket>"
    std::optional<std::string> p2p_lobby_id;
    std::vector<PeerSeen> peers;  // in the order they connected
    std::string no_relayed_peer;  // why no relayed connection was shown, when none was
};

// The demo's configuration for init: the account portal's login when `credential` is empty
// (the simulator signs in the world's local player), else a Developer login naming it.
host::InitConfigValues init_values(const std::string &credential);

// Loads the hdll (the first call only: a process holds one), plays the tour and reports.
// Everything printed also goes to `out`.
Report run(const Options &options, std::ostream &out);

}  // namespace tour
