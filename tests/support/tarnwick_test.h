// Drives tarnwick.hdll the way the HashLink VM does, against the EOS simulator.
// Every test runs in a process of its own (test_main.cpp sees to it), in a fresh
// temporary directory that receives its "egs.log".
#pragma once

#include <gtest/gtest.h>

#include <eos_sim.h>
#include <hl_runtime_control.h>
#include <host.h>
#include <tarnwick_primitives.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tw {

// The platform's text-mode line end, which egs.log has.
#ifdef _WIN32
inline constexpr const char kLineEnd[] = "\r\n";
#else
inline constexpr const char kLineEnd[] = "\n";
#endif

// A new empty folder in the system's temporary folder, its name starting with `prefix`.
std::string make_temp_dir(const std::string &prefix);
// Leaves `dir` if it is the current folder, then removes it with its content.
void remove_temp_dir(const std::string &dir);
// Sets an environment variable of this process; a null value removes it.
void set_env(const char *name, const char *value);
// A whole file as bytes; empty when it cannot be read.
std::string read_file(const std::string &path);
// The lines of a text file without their line ends (which must be kLineEnd).
std::vector<std::string> text_lines(const std::string &path);
// The lines of an egs.log the library wrote itself, the SDK's ("[EGS] [level] [category] ...") left out.
std::vector<std::string> library_lines(const std::string &log_path);

// A new temporary folder, made the current one for its lifetime.
struct TempDir {
    explicit TempDir(const std::string &prefix);
    ~TempDir() { remove_temp_dir(path); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;
};

inline int code(EOS_EResult result) { return static_cast<int>(result); }
// A log line ending in a result code in decimal, as the library writes it.
inline std::string with_code(const std::string &text, EOS_EResult result)
{
    return text + std::to_string(code(result));
}

// The Epic account id and product user id the simulator gives an account.
inline std::string epic_of(const std::string &account) { return eos_sim::derive_id("epic:" + account); }
inline std::string puid_of(const std::string &account) { return eos_sim::derive_id("puid:" + account); }

// A recorded call's options without the ApiVersion of any struct: the fault sweep's clean
// session checks that of every function the library calls, in one table.
nlohmann::json fields(const eos_sim::Call &call);
// The fields() of every recorded call of `function`, in call order.
nlohmann::json fields_of(const std::string &function);

// True once the `count`-th recorded call of `function` has had a completion delivered.
bool delivered(const char *function, size_t count = 1);

// The primitives, bound through their descriptors with the declared signatures.
using tarnwick::Declared;
using tarnwick::kDeclared;
using tarnwick::Primitives;

// The world most tests play in: the local player "me" (display name "Local
// Player"), friends alice (playing this product), bob (online in another
// product) and carol (offline), achievements and catalogue items.
eos_sim::World test_world();

class TarnwickTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Primitives p{};

    // A configuration that signs the local player in.
    host::InitConfigValues config() const;
    // hleos_init with these values; the closure may be null.
    bool init(const host::InitConfigValues &values, const host::ClosureRef &onLogin);
    // Starts the platform (with config(), or these values) and ticks until the
    // sign-in closure has been called with success.
    host::ClosureRef sign_in() { return sign_in(config()); }
    host::ClosureRef sign_in(const host::InitConfigValues &values);

    // hleos_update under a trap, as the VM calls it; returns the rethrown
    // Haxe exception, or null.
    vdynamic *tick();
    void tick(int count);
    // Ticks until `done` holds (at most `limit` ticks); false if it never did.
    bool tick_until(const std::function<bool()> &done, int limit = 50);
    // Ticks with a collection before each tick.
    void tick_collecting(int count);

    static vclosure *vm(const host::ClosureRef &closure) { return closure ? closure->vm : nullptr; }

    // The lines of egs.log (without their line ends), and those containing `part`.
    std::vector<std::string> log_lines() const;
    std::vector<std::string> log_lines_with(const std::string &part) const;
    // The [EGS] lines written by the library itself, SDK log lines left out.
    std::vector<std::string> egs_lines() const;
    bool logged(const std::string &line) const;

    // No outstanding SDK copy, no simulator fault, `roots` collector roots.
    void expect_clean(size_t roots = 0) const;

    std::string dir_;
};

// The i32, bytes and array arguments of a recorded call.
int arg_i32(const host::Call &call, size_t index);
std::optional<std::string> arg_bytes(const host::Call &call, size_t index);
varray *arg_array(const host::Call &call, size_t index);

// The names the VM gives a record's fields (hl_field_name, as trace and
// Reflect.fields name them): "???" for a hash it holds no name under.
std::set<std::string> field_names(const vdynobj *record);

}  // namespace tw
