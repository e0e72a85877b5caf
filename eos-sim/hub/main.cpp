// tarnwick-world: the hub several game processes share one simulated world through.
#include <cstdio>

#include "hub.h"

int main(int argc, char **argv)
{
    // Skips argv[0], since parse_args takes the arguments without the program name.
    std::vector<std::string> args(argv + 1, argv + argc);
    tarnwick_world::Options options;
    // A bad argument prints the reason and the usage, then exits with 2, so it can be told apart
    // from a failed start below, which exits with 1.
    if (const std::string error = tarnwick_world::parse_args(args, &options); !error.empty()) {
        std::fprintf(stderr, "tarnwick-world: %s\n", error.c_str());
        std::fprintf(stderr, "usage: tarnwick-world [--port N] [--world FILE] [--save FILE] [--until-idle]\n");
        return 2;
    }
    // Each log line is prefixed and flushed at once, so stderr shows it as soon as it is written.
    tarnwick_world::Hub hub(options, [](const std::string &line) {
        std::fprintf(stderr, "[tarnwick-world] %s\n", line.c_str());
        std::fflush(stderr);
    });
    if (const std::string error = hub.start(); !error.empty()) {
        std::fprintf(stderr, "tarnwick-world: %s\n", error.c_str());
        return 1;
    }
    // Blocks until the hub ends, after which the program exits with 0.
    hub.run();
    return 0;
}
