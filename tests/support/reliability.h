// Helpers of the reliability suites: runs in forked processes (a fresh library
// each), and a record of everything the game's closures were told.
#pragma once

#include "tarnwick_test.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tw {

struct ChildRun {
    int status = 0;
    std::string output;  // what the body returned
    bool clean() const;
    std::string describe() const;
};

// Runs `body` in a process of its own (forked; on Windows a new process of
// this test program that replays the earlier runs of the current test), in a
// temporary directory of its own (its argument), and waits for it. The child
// exits through exit(), so that the sanitized build's leak check runs, with a
// non-zero status when a test assertion failed in it.
ChildRun run_forked(const std::function<std::string(const std::string &dir)> &body);

// A test that plays runs in processes of their own (see run_forked), its
// failures counted so that a run's own show in its exit status.
class ReliabilityTest : public TarnwickTest {
protected:
    void SetUp() override;
    // Runs `body` on the library as loaded and never used, in a process of its own.
    ChildRun in_child(const std::function<std::string()> &body);
    // Ticks until the SDK has nothing left queued, then once more.
    void settle();
};

// What the game's closures were told, closure by closure, in call order.
using Told = std::map<std::string, std::vector<std::string>>;
std::string show(const Told &told);

class Recorder {
public:
    // A closure whose calls are recorded under `name` as text: i32 in decimal,
    // bytes quoted or null, arrays with their records' fields. It is not held:
    // the library must keep it alive while it is in flight.
    host::ClosureRef closure(const std::string &name, const std::string &signature);

    Told told;
    std::set<std::string> heard;  // every bytes value any closure received
};

std::string replace_all(std::string text, const std::string &from, const std::string &to);

}  // namespace tw
