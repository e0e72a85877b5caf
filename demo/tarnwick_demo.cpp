// tarnwick-demo: loads tarnwick.hdll as the HashLink VM does and plays a game's session against
// the simulated EOS world (the built-in one, EOS_SIM_WORLD, or --world FILE), printing what the
// game receives at each step with the tick it arrived on. No Epic account, credentials or
// second player needed.

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "duo.h"
#include "tour.h"

namespace {

// The help and error text: --help prints it on stdout with status 0, and every usage error prints
// it on stderr after the problem.
const char kUsage[] =
    "usage: tarnwick-demo [--world FILE] [--login CREDENTIAL] [--items ID,ID,...] [--max-ticks N] [--log]\n"
    "                     [--hdll PATH] [--players 2]\n"
    "  --world FILE        play in this world file (default: $EOS_SIM_WORLD, else the built-in world)\n"
    "  --login CREDENTIAL  sign in with a Developer login naming this account's credential\n"
    "                      (default: the world's local player)\n"
    "  --items IDS         the catalogue items whose ownership is asked (comma-separated)\n"
    "  --max-ticks N       ticks a step may take before the demo gives up (default 100)\n"
    "  --log               also print the library's log lines as they are written\n"
    "  --hdll PATH         the tarnwick.hdll to load (default: next to this program, else the build's)\n"
    "  --players 2         two game processes in one shared world: the world's local player hosts, its\n"
    "                      first friend joins; both views are printed (--world, --max-ticks, --log and\n"
    "                      --hdll apply; each player's egs.log is in host/ and guest/)\n"
    "egs.log is written to the current directory. Exit status: 0 when every step happened,\n"
    "1 when a step did not (its name is printed), 2 on a usage error.\n";

// This program's own path; empty when it cannot be found.
std::filesystem::path program_path()
{
    std::error_code ec;
#ifdef _WIN32
    wchar_t path[32768];
    const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    // GetModuleFileNameW returns the full buffer size when the path did not fit, so a count of
    // 32768 becomes an empty path, which callers read as "not found".
    return std::filesystem::path(std::wstring(path, n < 32768 ? n : 0));
#else
    // The error_code overload reports a failed read through ec instead of throwing, and that
    // failure yields an empty path.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self;
#endif
}

// The program that --players 2 starts once per player. When its own path cannot be found, argv[0]
// is used as given.
std::string self_path(const char *argv0)
{
    const auto self = program_path();
    return self.empty() ? std::string(argv0) : self.string();
}

// The order of choice is tarnwick.hdll beside the executable, then TARNWICK_HDLL_PATH when the
// build defines it, else the bare file name.
std::string default_hdll()
{
    std::error_code ec;
    const auto self = program_path();
    if (!self.empty()) {
        const auto beside = self.parent_path() / "tarnwick.hdll";
        // Through the error_code overload, a directory that cannot be read counts as "no file
        // beside" and the search moves on instead of throwing.
        if (std::filesystem::exists(beside, ec))
            return beside.string();
    }
#ifdef TARNWICK_HDLL_PATH
    return TARNWICK_HDLL_PATH;
#else
    return "tarnwick.hdll";
#endif
}

[[noreturn]] void usage(const std::string &problem)
{
    std::cerr << "tarnwick-demo: " << problem << "\n" << kUsage;
    // Every usage error ends the process here with status 2, which sets usage errors apart from a
    // failed step (status 1).
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv)
{
    tour::Options options;
    options.hdll = default_hdll();
    int players = 1;
    // --players 2 alone makes this process the parent that runs both players. --player host or
    // guest makes it one of the two processes that parent starts.
    std::string player;  // a player of --players 2: this process is one of the two it starts
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the following argument and advances i, so the loop does not read it again as an
        // option. An option at the end of argv is a usage error, e.g. a trailing "--world" gives
        // "--world needs a value".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        // An empty file name or credential would quietly mean the default; it is refused instead.
        auto named = [&](const char *what) {
            std::string v = value();
            if (v.empty())
                usage(arg + " needs " + what + ", not an empty string");
            return v;
        };
        if (arg == "--world") {
            options.world_file = named("a world file");
        } else if (arg == "--login") {
            options.login_as = named("a credential");
        } else if (arg == "--items") {
            // --items replaces the default list, and each occurrence of the option replaces the
            // one before.
            options.items.clear();
            std::stringstream list(value());
            // Empty entries are dropped: "a,,b" gives a and b, and an empty value asks for no
            // items at all.
            for (std::string item; std::getline(list, item, ',');)
                if (!item.empty())
                    options.items.push_back(item);
        } else if (arg == "--max-ticks") {
            const std::string v = value();
            char *end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            // A value is refused when it has no digits (end is still at the start), has trailing
            // text such as "12x", or falls outside 1..1000000. The bound also keeps the cast to
            // int in range.
            if (end == v.c_str() || *end != '\0' || n < 1 || n > 1000000)
                usage("--max-ticks needs a number from 1 to 1000000");
            options.step_ticks = static_cast<int>(n);
        } else if (arg == "--players") {
            const std::string v = value();
            if (v != "1" && v != "2")
                usage("--players takes 1 or 2");
            players = v == "2" ? 2 : 1;
        } else if (arg == "--player") {
            player = value();
            if (player != "host" && player != "guest")
                usage("--player takes host or guest");
        } else if (arg == "--log") {
            options.echo_log = true;
        } else if (arg == "--hdll") {
            options.hdll = named("the path of tarnwick.hdll");
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            usage("unknown argument " + arg);
        }
    }

    // --player takes precedence over --players 2. Options that only the single tour reads, --login
    // and --items, do not reach duo.
    if (players == 2 || !player.empty()) {
        duo::Options d;
        d.hdll = options.hdll;
        d.world_file = options.world_file;
        d.echo_log = options.echo_log;
        // The duo default (1500 ticks) is replaced only by a value that differs from the tour's
        // default. "--max-ticks 100" equals that default (100), so it cannot be told apart from no
        // option and still gives 1500.
        if (options.step_ticks != tour::Options{}.step_ticks)
            d.step_ticks = options.step_ticks;
        if (!player.empty())
            return duo::play(player, d, std::cout);
        return duo::run_both(self_path(argv[0]), d, std::cout);
    }

    // The world is named only for the heading. An unset or empty EOS_SIM_WORLD both show as
    // "built-in" unless --world was given.
    const char *env = std::getenv("EOS_SIM_WORLD");
    std::cout << "tarnwick-demo: " << options.hdll << "\n"
              << "world: "
              << (!options.world_file.empty()
                      ? options.world_file
                      : (env && *env ? std::string(env) + " (EOS_SIM_WORLD)" : std::string("built-in")))
              << "\n";
    // Wall-clock time for the whole tour, printed beside the simulated tick count.
    const auto started = std::chrono::steady_clock::now();
    const tour::Report report = tour::run(options, std::cout);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::error_code ec;
    // If current_path fails, ec is set, the path comes back empty and the message names plain
    // "egs.log".
    const auto log = std::filesystem::current_path(ec) / "egs.log";
    // The step's own lines are already on stdout by now, so only the failure summary goes to
    // stderr, with status 1.
    if (!report.failed_step.empty()) {
        std::cerr << "tarnwick-demo: step \"" << report.failed_step << "\" did not happen (see " << log.string()
                  << ")\n";
        return 1;
    }
    std::cout << "tour complete: " << report.ticks << " ticks in " << ms.count() << " ms; the library's log is in "
              << log.string() << "\n";
    return 0;
}
