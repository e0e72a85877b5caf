// The simulator's core: SDK and platform lifecycle, logging, and when and in which order
// completions run.
#include "sim_test_util.h"

#include <tarnwick_test.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <cstring>
#include <thread>

namespace {

using namespace simtest;

// "<category> <level> <message>" per line. (Lines from other threads are played by log_test.)
std::vector<std::string> g_log;
void EOS_CALL on_log(const EOS_LogMessage *m)
{
    g_log.push_back(std::string(m->Category) + " " + std::to_string(int(m->Level)) + " " + m->Message);
}

TEST(SimLifecycle, InitializeValidatesItsOptionsAndSucceedsOnce)
{
    eos_sim::reset();
    // A null options pointer is refused, and the SDK stays uninitialized, as the check after the
    // loop confirms.
    EXPECT_EQ(EOS_Initialize(nullptr), R::EOS_InvalidParameters);
    EOS_InitializeOptions o{};
    // One below the latest version is refused as incompatible rather than as a bad parameter.
    o.ApiVersion = EOS_INITIALIZE_API_LATEST - 1;
    o.ProductName = "p";
    o.ProductVersion = "1";
    EXPECT_EQ(EOS_Initialize(&o), R::EOS_IncompatibleVersion);
    o.ApiVersion = EOS_INITIALIZE_API_LATEST;
    // Only the allocate function is set; the reallocate and release functions stay null from the
    // zeroed struct. The mix is refused, and the next line clears it so the later refusals are due
    // to the name alone.
    o.AllocateMemoryFunction = [](size_t, size_t) -> void * { return nullptr; };
    EXPECT_EQ(EOS_Initialize(&o), R::EOS_InvalidParameters) << "allocators are all set or all null";
    o.AllocateMemoryFunction = nullptr;
    // Too long, empty, or other than letters, digits, space and -_.+: in the name or the version.
    const std::string too_long(EOS_INITIALIZEOPTIONS_PRODUCTNAME_MAX_LENGTH + 1, 'x');
    // Each of the six values must be refused on its own, while the version stays "1" so only the
    // name is at fault.
    for (const char *odd : {too_long.c_str(), "", "Game!", "Caf\xC3\xA9", "a/b", "tab\there"}) {
        o.ProductName = odd;
        EXPECT_EQ(EOS_Initialize(&o), R::EOS_InvalidParameters) << odd;
    }
    o.ProductName = "p";
    // The parentheses fall outside the allowed characters, so the version is held to the same rule
    // as the name.
    o.ProductVersion = "1.0 (beta)";
    EXPECT_EQ(EOS_Initialize(&o), R::EOS_InvalidParameters);
    EXPECT_FALSE(eos_sim::initialized());

    // 19 characters plus 45 'n' make 64, and together they use a space and every allowed
    // punctuation mark, so one accepted value covers the whole character rule.
    const std::string longest = "Game-X_2.0+build:7 " + std::string(45, 'n');
    EXPECT_EQ(initialize(longest.c_str()), R::EOS_Success);
    EXPECT_TRUE(eos_sim::initialized());
    EXPECT_EQ(initialize(), R::EOS_AlreadyConfigured);
    // The ten refused calls are recorded too.
    EXPECT_EQ(eos_sim::calls("EOS_Initialize").at(10).options["ProductName"], longest);
}

// A host standing for several processes (tests/hl_bridge): one EOS_Initialize per process, the
// later ones joining the world the first loaded.
TEST(SimLifecycle, InitializeSucceedsOncePerProcessAHostStandsFor)
{
    eos_sim::reset();
    // With two processes, two EOS_Initialize calls succeed before a third is refused.
    eos_sim::set_processes(2);
    eos_sim::set_world_file(std::string(TW_SOURCE_DIR) + "/examples/two-players.json");
    EXPECT_EQ(initialize(), R::EOS_Success);
    // The loaded world is changed between the two calls, so the check below shows the second call
    // reloaded nothing.
    eos_sim::update_world([](eos_sim::World &w) { w.local_account = "guest"; });
    EXPECT_EQ(initialize(), R::EOS_Success);
    EXPECT_EQ(eos_sim::get_world().local_account, "guest") << "the second process loads nothing";
    EXPECT_EQ(initialize(), R::EOS_AlreadyConfigured);
    // reset() returns to one process, so the second call after it is refused.
    eos_sim::reset();
    EXPECT_EQ(initialize(), R::EOS_Success);
    EXPECT_EQ(initialize(), R::EOS_AlreadyConfigured) << "reset() brings back one process";
}

TEST(SimLifecycle, ShutdownAndLoggingNeedAnInitializedSdk)
{
    eos_sim::reset();
    // Before EOS_Initialize each entry point here reports EOS_NotConfigured, and platform creation
    // returns null instead of a code.
    EXPECT_EQ(EOS_Shutdown(), R::EOS_NotConfigured);
    EXPECT_EQ(EOS_Logging_SetCallback(on_log), R::EOS_NotConfigured);
    EXPECT_EQ(EOS_Logging_SetLogLevel(EOS_ELogCategory::EOS_LC_ALL_CATEGORIES, EOS_ELogLevel::EOS_LOG_Info),
              R::EOS_NotConfigured);
    auto o = platform_options();
    EXPECT_EQ(EOS_Platform_Create(&o), nullptr);

    ASSERT_EQ(initialize(), R::EOS_Success);
    EXPECT_EQ(EOS_Logging_SetCallback(on_log), R::EOS_Success);
    EXPECT_EQ(EOS_Shutdown(), R::EOS_Success);
    // A second shutdown gets EOS_UnexpectedError, unlike the EOS_NotConfigured returned before
    // initialization.
    EXPECT_EQ(EOS_Shutdown(), R::EOS_UnexpectedError);
    EXPECT_EQ(EOS_Logging_SetLogLevel(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Info),
              R::EOS_NotConfigured);
    // None of these misuses counts as a fault; they only return error codes.
    EXPECT_THAT(eos_sim::faults(), IsEmpty());
}

TEST(SimLifecycle, PlatformCreateRecordsDeepCopiesOfItsOptions)
{
    eos_sim::reset();
    ASSERT_EQ(initialize(), R::EOS_Success);
    // Writable buffers, so they can be overwritten after the call to test whether the record still
    // holds the original text.
    char product[32] = "product-x";
    char cache[32] = "sim-cache";
    auto o = platform_options();
    o.ProductId = product;
    o.CacheDirectory = cache;
    EOS_HPlatform p = EOS_Platform_Create(&o);
    ASSERT_NE(p, nullptr);
    // If the record kept only the pointers, it would now read "overwritten".
    std::strcpy(product, "overwritten");
    std::strcpy(cache, "overwritten");
    const auto rec = eos_sim::calls("EOS_Platform_Create").at(0).options;
    EXPECT_EQ(rec["ProductId"], "product-x");
    EXPECT_EQ(rec["CacheDirectory"], "sim-cache");

    auto newer = platform_options();
    newer.ApiVersion = EOS_PLATFORM_OPTIONS_API_LATEST + 1;  // a later SDK's layout this one cannot know
    EXPECT_EQ(EOS_Platform_Create(&newer), nullptr);
    // The refused create still leaves a call record carrying its result, even though it returns
    // null.
    EXPECT_EQ(eos_sim::calls("EOS_Platform_Create").back().result, R::EOS_IncompatibleVersion);
    // Only the successful create counts as a live platform.
    EXPECT_EQ(eos_sim::live_platforms(), 1);
    EOS_Platform_Release(p);
    EXPECT_EQ(eos_sim::live_platforms(), 0);
    EXPECT_THAT(eos_sim::faults(), IsEmpty());
}

TEST_F(Sim, LogLevelsFilterPerCategoryAndDefaultToWarnings)
{
    using C = EOS_ELogCategory;
    using L = EOS_ELogLevel;
    // g_log is global, so it is cleared before the callback is installed.
    g_log.clear();
    ASSERT_EQ(EOS_Logging_SetCallback(on_log), R::EOS_Success);
    // Before any SetLogLevel call, Info is filtered out and Warning passes.
    eos_sim::emit_log(C::EOS_LC_Auth, L::EOS_LOG_Info, "hidden");
    eos_sim::emit_log(C::EOS_LC_Auth, L::EOS_LOG_Warning, "shown");
    ASSERT_EQ(EOS_Logging_SetLogLevel(C::EOS_LC_ALL_CATEGORIES, L::EOS_LOG_Info), R::EOS_Success);
    // Set after the all-categories call, Off for Lobby overrides the Info given to every category,
    // so even a Fatal line there is dropped.
    ASSERT_EQ(EOS_Logging_SetLogLevel(C::EOS_LC_Lobby, L::EOS_LOG_Off), R::EOS_Success);
    eos_sim::emit_log(C::EOS_LC_Lobby, L::EOS_LOG_Fatal, "category off");
    // Verbose lies below the Info threshold now set for Core.
    eos_sim::emit_log(C::EOS_LC_Core, L::EOS_LOG_Verbose, "too verbose");
    // The simulator's own lines, e.g. at sign-in, pass the same filter.
    Got got;
    login(&got);
    tick();
    // Two lines pass: the Warning line, printed as 300, and the Info line that sign-in emits for
    // Auth, printed as 400.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "LogEOSAuth 300 shown");
    EXPECT_THAT(g_log[1], testing::StartsWith("LogEOSAuth 400 "));
}

// Client data of each delivered completion, in delivery order.
std::vector<int> g_order;
void EOS_CALL on_ordered(const EOS_UserInfo_QueryUserInfoCallbackInfo *i)
{
    // ClientData is the address of an element of the caller's id vector, read back as the int it
    // points to.
    g_order.push_back(*static_cast<int *>(i->ClientData));
    // Fails the test if a completion is delivered outside a tick.
    EXPECT_TRUE(g_in_tick);
}

class Completions : public Sim {
protected:
    void SetUp() override
    {
        Sim::SetUp();
        // Signing in first lets the queued user info queries go out as the signed-in user.
        eos_sim::sign_in("me");
        g_order.clear();
    }
    // One user info query per id, each completing with on_ordered.
    void queue(std::vector<int> &ids)
    {
        // Taken by reference, so each query's client data is the address of a vector element; the
        // vector must outlive the ticks that deliver the queries.
        for (int &i : ids)
            query_user_info(epic("alice"), &i, on_ordered);
    }
};

TEST_F(Completions, RunOnlyInsideTickInOrderADelayedOneTicksLater)
{
    std::vector<int> ids{0, 1, 2};
    queue(ids);
    EXPECT_THAT(g_order, IsEmpty());
    const auto p = eos_sim::pending();
    ASSERT_EQ(p.size(), 3u);
    // Trace of a delay of 2: tick 1 delivers 1 and 2, tick 2 still holds 0, and tick 3 delivers
    // it, giving 1, 2, 0.
    ASSERT_TRUE(eos_sim::delay(p[0].id, 2));
    tick();
    EXPECT_THAT(g_order, ElementsAre(1, 2));
    tick();
    EXPECT_THAT(g_order, ElementsAre(1, 2));
    tick();
    EXPECT_THAT(g_order, ElementsAre(1, 2, 0));
    EXPECT_EQ(eos_sim::ticks(), 3u);
    EXPECT_THAT(eos_sim::pending(), IsEmpty());
    // The call record keeps the client data pointer exactly as passed.
    EXPECT_EQ(eos_sim::calls("EOS_UserInfo_QueryUserInfo").at(1).client_data, &ids[1]);
}

TEST_F(Completions, ARequestStartedWhileTickingCompletesOnALaterTick)
{
    // These are static because a captureless lambda converted to a function pointer can reach only
    // statics.
    static Got first, second;
    static Sim *self;
    self = this;
    login(&first, EOS_ELoginCredentialType::EOS_LCT_AccountPortal, nullptr, nullptr, EOS_AUTH_LOGIN_API_LATEST,
          [](const EOS_Auth_LoginCallbackInfo *i) {
              on_auth(i);
              // A login begun inside the first completion is queued, not run in the same tick.
              self->login(&second);
          });
    tick();
    EXPECT_EQ(first.codes.size(), 1u);
    EXPECT_THAT(second.codes, IsEmpty());
    tick();
    EXPECT_EQ(second.codes.size(), 1u);
}

TEST_F(Completions, HeldOnesRunWhenReleasedInTheOrderOfRelease)
{
    eos_sim::hold(true);
    std::vector<int> ids{0, 1, 2, 3};
    queue(ids);
    tick();
    EXPECT_THAT(g_order, IsEmpty());
    const auto p = eos_sim::pending();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[2].function, "EOS_UserInfo_QueryUserInfo");
    EXPECT_EQ(p[2].client_data, &ids[2]);
    EXPECT_TRUE(p[2].held);

    // A release returns true once; a second release of the same id finds it no longer held.
    ASSERT_TRUE(eos_sim::release(p[2].id));
    EXPECT_FALSE(eos_sim::release(p[2].id)) << "no longer held";
    tick();
    EXPECT_THAT(g_order, ElementsAre(2));
    // Release order, not queue order, decides delivery, so 3 comes before 0.
    eos_sim::release_in_order({p[3].id, p[0].id});
    tick();
    EXPECT_THAT(g_order, ElementsAre(2, 3, 0));
    eos_sim::hold(false);  // lets the rest go
    tick();
    EXPECT_THAT(g_order, ElementsAre(2, 3, 0, 1));
}

TEST_F(Completions, ShuffledReleaseIsAPermutationFixedByTheSeed)
{
    std::vector<int> ids{0, 1, 2, 3, 4, 5};
    // Each run queues the same six ids under hold, and the seed picks their delivery order.
    auto run = [&](uint32_t seed) {
        g_order.clear();
        eos_sim::hold(true);
        queue(ids);
        eos_sim::release_shuffled(seed);
        tick();
        return g_order;
    };
    const auto a = run(42);
    EXPECT_EQ(run(42), a);
    EXPECT_THAT(a, testing::UnorderedElementsAre(0, 1, 2, 3, 4, 5));
    bool any_differs = false;
    // Seeds 1 to 4 are tried until one gives an order other than seed 42's.
    for (uint32_t seed = 1; seed < 5 && !any_differs; ++seed)
        any_differs = run(seed) != a;
    EXPECT_TRUE(any_differs);
}

void EOS_CALL on_slow_client(const EOS_UserInfo_QueryUserInfoCallbackInfo *)
{
    // Sleeps 200 ms of client time, then makes one EOS_* call, which does count.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EOS_EResult_ToString(R::EOS_Success);
}

// Benchmarks subtract the simulator's self-time from a request's whole time: the client's
// callbacks must not count, the EOS_* calls they make must.
TEST_F(Completions, SelfTimingCountsTheSimulatorsOwnStretchesOnly)
{
    eos_sim::set_self_timing(true);
    query_user_info(epic("alice"), nullptr, on_slow_client);
    tick();
    const eos_sim::SelfTime t = eos_sim::self_time();
    eos_sim::set_self_timing(false);
    // The query; the tick up to the callback; the call inside it; the tick after it.
    EXPECT_EQ(t.entries, 4u);
    EXPECT_GT(t.inside.count(), 0);
    // The callback alone slept 200 ms, so under 100 ms counted shows that its sleep was left out.
    EXPECT_LT(t.inside, std::chrono::milliseconds(100));
    EXPECT_EQ(eos_sim::self_time().entries, 0u);
}

TEST(SimResults, EveryCodeHasItsNameAndOnlyWillRetryIsNotFinal)
{
// Each EOS_RESULT_VALUE line of eos_result.h expands to both checks, and the last entry is
// included through EOS_RESULT_VALUE_LAST.
#define EOS_RESULT_VALUE(Name, Value)                                                                                  \
    EXPECT_STREQ(EOS_EResult_ToString(R::Name), #Name);                                                                \
    EXPECT_EQ(EOS_EResult_IsOperationComplete(R::Name), R::Name == R::EOS_OperationWillRetry ? EOS_FALSE : EOS_TRUE);
#define EOS_RESULT_VALUE_LAST(Name, Value) EOS_RESULT_VALUE(Name, Value)
#include "eos_result.h"
#undef EOS_RESULT_VALUE
#undef EOS_RESULT_VALUE_LAST
    // A value cast from an arbitrary integer must still yield a non-null, non-empty string.
    const char *unknown = EOS_EResult_ToString(static_cast<R>(123456));
    ASSERT_NE(unknown, nullptr);
    EXPECT_STRNE(unknown, "");
}

// Every key and script event kind an interface registers for world files is in the tables of
// docs/worlds.md, and every one those tables name is registered: a key cannot be added, or
// dropped, without its documentation.
TEST(SimWorldFile, EveryRegisteredKeyIsDocumentedAndEveryDocumentedKeyIsRegistered)
{
    const std::string doc = tw::read_file(std::string(TW_SOURCE_DIR) + "/docs/worlds.md");
    // The names (letters, digits, _) in the first cell of the table rows under a heading: `key` for keys, `"kind"`
    // for event kinds.
    auto documented = [&](const std::string &heading, bool quoted) {
        std::set<std::string> names;
        // A section starts at a line that is exactly "### " followed by the heading.
        const size_t from = doc.find("\n### " + heading + "\n");
        EXPECT_NE(from, std::string::npos) << heading;
        // A missing heading fails the check above and yields an empty set instead of reading from
        // npos.
        if (from == std::string::npos)
            return names;
        // The section ends at the next line starting with '#' at any heading level; if there is
        // none, `to` is npos and substr takes the rest of the file.
        const size_t to = doc.find("\n#", from + 1);
        std::istringstream lines(doc.substr(from, to - from));
        // Event kinds must be wrapped in backquotes and double quotes, so a plain `key` in that
        // table is not read as a kind.
        const std::regex name(quoted ? "`\"([a-z0-9_]+)\"`" : "`([a-z0-9_]+)`");
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("| ", 0) != 0)
                continue;
            // The first cell runs from after "| " up to the first " |"; names elsewhere in the row
            // are ignored.
            const std::string cell = line.substr(2, line.find(" |", 2) - 2);
            // Every match in the cell is taken, so one cell may document several names.
            for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
                names.insert((*it)[1]);
        }
        return names;
    };
    const std::map<std::string, std::set<std::string>> tables = {
        {"top", documented("Top level", false)},
        {"account", documented("Accounts", false)},
        {"event", documented("Script events", true)},
    };
    std::map<std::string, std::set<std::string>> registered;
    for (const eos_sim::WorldKey &k : eos_sim::world_file_keys()) {
        EXPECT_TRUE(registered[k.where].insert(k.key).second) << k.key << " is registered twice";
        EXPECT_FALSE(k.about.empty()) << k.key;
        // tables.at throws std::out_of_range for a key registered under a place other than top,
        // account or event.
        EXPECT_TRUE(tables.at(k.where).count(k.key)) << k.where << " key " << k.key << " is not in docs/worlds.md";
    }
    // In the reverse direction, each documented name must also be registered.
    for (const auto &[where, names] : tables)
        for (const std::string &name : names)
            EXPECT_TRUE(registered[where].count(name))
                << where << " key " << name << " is documented but not registered";
}

}  // namespace
