// One copy of a game in a shared world, for the multi-process tests (shared_world_test): the
// program `shared_copy ACCOUNT` starts the SDK and a platform, then runs the commands it reads
// from stdin, one a line, and prints what it sees on stdout, one line per event or completion
// ("<command> <result code> ..."). Each interface adds its commands in a file of its own in this
// folder, with add_command in a static initializer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "eos_sim.h"

namespace shared_copy {

struct Copy {
    EOS_HPlatform platform = nullptr;
    std::string account;               // the account this copy signs in as
    EOS_EpicAccountId epic = nullptr;  // after the Auth login
    EOS_ProductUserId user = nullptr;  // after the Connect login
};
Copy &copy();

// Prints one line on stdout, flushed: what a test reads.
void say(const std::string &line);
inline std::string code(EOS_EResult r) { return std::to_string(static_cast<int>(r)); }

// A command: `args[0]` is its name, at least `min_args` arguments follow.
using Command = std::function<void(const std::vector<std::string> &args)>;
bool add_command(const std::string &name, size_t min_args, Command run);  // false for a name taken

}  // namespace shared_copy
