/*
 * Implements the fixture and helpers every Tarnwick suite uses. SetUp gives each test a fresh
 * temporary working directory, resets the EOS simulator with a fixed world of four accounts,
 * resets the HashLink runtime, loads the hdll and binds its primitives into p; TearDown removes
 * that directory. Tests then drive the library through init, sign_in and the tick helpers, which
 * call update under a guard that returns any HashLink exception. They inspect egs.log in that
 * directory, the simulator's recorded calls and the arguments the closures received. A process
 * runs only one test.
 */
#include "tarnwick_test.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#ifdef _WIN32
#include <stdlib.h>
#endif

namespace tw {

std::string make_temp_dir(const std::string &prefix)
{
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Random names, up to 100 tries: create_directory returns false for an existing path, so a
        // name collision just tries another.
        fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(dir, ec))
            return dir.string();
    }
    // After 100 failed tries the failure is recorded and the system temporary directory is
    // returned in its place.
    ADD_FAILURE() << "no temporary folder could be made";
    return fs::temp_directory_path().string();
}

void remove_temp_dir(const std::string &dir)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    // The working directory is moved out first, because a directory that is current may not be
    // removable, notably on Windows; errors are ignored.
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(dir, ignored);
}

void set_env(const char *name, const char *value)
{
#ifdef _WIN32
    // The wide environment takes the UTF-8 value whole; the narrow one would pass it through the ANSI code page.
    std::wstring wide_name = std::filesystem::u8path(name).wstring();
    // A null value becomes an empty string, which _wputenv_s takes as removing the variable.
    std::wstring wide_value = value ? std::filesystem::u8path(value).wstring() : std::wstring();
    _wputenv_s(wide_name.c_str(), wide_value.c_str());
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> text_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    // sizeof counts the terminating zero, so a kLineEnd of "\r\n" gives 1 and "\n" gives 0, which
    // turns the check off.
    const size_t extra = sizeof kLineEnd - 2;  // what precedes '\n' in a line end
    for (std::string line; std::getline(in, line);) {
        // A line without the ending counts as a failure unless it is the last one and has no
        // newline.
        if (extra && line.size() >= extra && line.compare(line.size() - extra, extra, kLineEnd, extra) == 0)
            line.resize(line.size() - extra);
        else if (extra && !in.eof())
            ADD_FAILURE() << path << ": a line without the platform's line end: " << line;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> library_lines(const std::string &log_path)
{
    // The SDK's own lines start with "[EGS] [<number>] ["; every other line belongs to the
    // library.
    static const std::regex sdk_line(R"(^\[EGS\] \[-?[0-9]+\] \[)");
    std::vector<std::string> out;
    for (const std::string &line : text_lines(log_path))
        if (!std::regex_search(line, sdk_line))
            out.push_back(line);
    return out;
}

TempDir::TempDir(const std::string &prefix) : path(make_temp_dir(prefix)) { std::filesystem::current_path(path); }

eos_sim::World test_world()
{
    using namespace eos_sim;
    auto account = [](const char *name, const char *display, std::vector<FriendEntry> friends,
                      std::optional<Presence> presence) {
        Account a;
        a.name = name;
        a.display_name = display;
        a.friends = std::move(friends);
        a.presence = std::move(presence);
        return a;
    };
    // alice shares the local player's online presence in this product, bob is online in another
    // product, and carol has no presence.
    const Presence here{EOS_Presence_EStatus::EOS_PS_Online, std::string(kThisProduct)};
    World w;
    w.local_account = "me";
    Account me = account("me", "Local Player", {{"alice"}, {"bob"}, {"carol"}}, here);
    me.achievements = {{"first_win", -1}, {"explorer", 1700000000}, {"dawn", 0}};
    me.ownership = {{"item_sword", EOS_EOwnershipStatus::EOS_OS_Owned},
                    {"item_shield", EOS_EOwnershipStatus::EOS_OS_NotOwned}};
    w.accounts = {
        me, account("alice", "Alice", {{"me"}}, here),
        account("bob", "Bob", {{"me"}}, Presence{EOS_Presence_EStatus::EOS_PS_Online, std::string("another-product")}),
        account("carol", "Carol", {{"me"}}, std::nullopt)};
    return w;
}

static bool g_ran_a_test = false;

void TarnwickTest::SetUp()
{
    // test_main runs each selected test in a process of its own; only a repeat
    // (--gtest_repeat) can start a second test in this one.
    if (g_ran_a_test)
        FAIL() << "the library keeps process-wide state: one test per process, so no --gtest_repeat";
    g_ran_a_test = true;

    dir_ = make_temp_dir("tarnwick-test-");
    std::filesystem::current_path(dir_);

    // The simulator and runtime are reset before the library is loaded and bound, so it starts on
    // the new world with a fresh runtime.
    eos_sim::reset();
    eos_sim::set_world(test_world());
    hlrt::reset();
    host::load(TARNWICK_HDLL_PATH);
    p = tarnwick::bind_primitives();
}

void TarnwickTest::TearDown()
{
    // FAIL in SetUp returns before dir_ is set, leaving it empty.
    if (!dir_.empty())
        remove_temp_dir(dir_);
}

host::InitConfigValues TarnwickTest::config() const
{
    const int developer = static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_Developer);
    // Name, version, product id, spare, sandbox, deployment, client id and secret, login id and token,
    // login type, external type, overlay.
    return {"tarnwick tests", "1.0", "tarnwick-product", "unused", "sandbox", "deployment", "client", "secret",
            "localhost:6547", "me",  developer,          0,        true};
}

bool TarnwickTest::init(const host::InitConfigValues &values, const host::ClosureRef &onLogin)
{
    void *object = host::init_config(values);
    // Keeps the config object held for the duration of the call.
    host::Held keep(object);
    bool result = false;
    // call_guarded returns the thrown HashLink exception, or null; when one is thrown, result
    // stays false.
    vdynamic *exception = host::call_guarded([&] { result = p.init(object, vm(onLogin)); });
    EXPECT_EQ(exception, nullptr);
    return result;
}

host::ClosureRef TarnwickTest::sign_in(const host::InitConfigValues &values)
{
    host::ClosureRef onLogin = host::make_closure("PiBBB_v");
    EXPECT_TRUE(init(values, onLogin));
    // Ticks until onLogin has been called at least once, then expects its first argument to be 0.
    EXPECT_TRUE(tick_until([&] { return onLogin->count() > 0; }));
    if (onLogin->count() > 0) {
        EXPECT_EQ(arg_i32(onLogin->last(), 0), 0);
    }
    return onLogin;
}

// TARNWICK_COLLECT_EVERY_TICK=1 runs a collection before every tick: whatever
// the library keeps across ticks must then be reachable from a root.
static bool collect_every_tick()
{
    // Read once and cached for the rest of the process.
    static const bool on = [] {
        const char *value = std::getenv("TARNWICK_COLLECT_EVERY_TICK");
        return value && std::string(value) == "1";
    }();
    return on;
}

vdynamic *TarnwickTest::tick()
{
    if (collect_every_tick())
        hlrt::collect();
    return host::call_guarded([&] { p.update(); });
}

void TarnwickTest::tick(int count)
{
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(tick(), nullptr);
}

bool TarnwickTest::tick_until(const std::function<bool()> &done, int limit)
{
    // done is checked before each tick and once after the last one, so a limit of 1 gives check,
    // tick, check.
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        EXPECT_EQ(tick(), nullptr);
    }
    return done();
}

void TarnwickTest::tick_collecting(int count)
{
    for (int i = 0; i < count; ++i) {
        // Collects before every tick, whatever TARNWICK_COLLECT_EVERY_TICK says.
        hlrt::collect();
        EXPECT_EQ(tick(), nullptr);
    }
}

// Every line of the log, the SDK's included; egs_lines drops those.
std::vector<std::string> TarnwickTest::log_lines() const { return text_lines(dir_ + "/egs.log"); }

std::vector<std::string> TarnwickTest::log_lines_with(const std::string &part) const
{
    std::vector<std::string> out;
    for (const std::string &line : log_lines())
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    return out;
}

std::vector<std::string> TarnwickTest::egs_lines() const { return library_lines(dir_ + "/egs.log"); }

bool TarnwickTest::logged(const std::string &line) const
{
    std::vector<std::string> lines = log_lines();
    // Only a whole line equal to `line` counts.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void TarnwickTest::expect_clean(size_t roots) const
{
    // Nothing the SDK handed out is still held, no copy of any kind remains, no simulator fault
    // was recorded, and exactly `roots` HashLink roots remain.
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
    for (const auto &[kind, count] : eos_sim::outstanding_copies())
        EXPECT_EQ(count, 0) << kind;
    EXPECT_TRUE(eos_sim::faults().empty()) << (eos_sim::faults().empty() ? "" : eos_sim::faults().front());
    EXPECT_EQ(hlrt::root_count(), roots);
}

static nlohmann::json without_versions(nlohmann::json value)
{
    // ApiVersion is removed at every level of nesting, inside objects and arrays alike.
    if (value.is_object())
        value.erase("ApiVersion");
    if (value.is_structured())
        for (nlohmann::json &item : value)
            item = without_versions(item);
    return value;
}

nlohmann::json fields(const eos_sim::Call &call) { return without_versions(call.options); }

nlohmann::json fields_of(const std::string &function)
{
    nlohmann::json out = nlohmann::json::array();
    for (const eos_sim::Call &call : eos_sim::calls(function))
        out.push_back(fields(call));
    return out;
}

bool delivered(const char *function, size_t count)
{
    std::vector<eos_sim::Call> calls = eos_sim::calls(function);
    // count is 1-based: true when at least that many calls were made and the count-th has a
    // delivery.
    return calls.size() >= count && !calls[count - 1].deliveries.empty();
}

int arg_i32(const host::Call &call, size_t index)
{
    EXPECT_LT(index, call.args.size());
    // An index out of range records a failure and gives 0, as the other accessors give nullopt or
    // nullptr, without reading past the arguments.
    return index < call.args.size() ? call.args[index].i : 0;
}

std::optional<std::string> arg_bytes(const host::Call &call, size_t index)
{
    EXPECT_LT(index, call.args.size());
    return index < call.args.size() ? call.args[index].bytes : std::nullopt;
}

varray *arg_array(const host::Call &call, size_t index)
{
    EXPECT_LT(index, call.args.size());
    return index < call.args.size() ? call.args[index].array() : nullptr;
}

std::set<std::string> field_names(const vdynobj *record)
{
    std::set<std::string> names;
    for (int i = 0; i < record->nfields; ++i) {
        // hl_field_name gives a zero-terminated UTF-16 name; its length is counted before the
        // conversion to UTF-8.
        const uchar *name = reinterpret_cast<const uchar *>(hl_field_name(record->lookup[i].hashed_name));
        size_t n = 0;
        while (name[n])
            ++n;
        names.insert(hlrt::utf16_to_utf8(reinterpret_cast<const char16_t *>(name), n));
    }
    return names;
}

}  // namespace tw
