// A whole game session, played once cleanly and then once more for every EOS
// call it makes, with that one call failing. Each run starts from a fresh
// library in a process of its own and must end without a crash, a sanitizer
// report, an SDK copy or a collector root left behind, with the failure in
// egs.log and the game told exactly what it is told for that failure.
#include "reliability.h"
#include "sweep/sweep_table.h"

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>

using namespace tw;
using json = nlohmann::json;

namespace {

// One call the session makes: the k-th call of `function`, in a phase of the session.
struct Site {
    std::string function;
    int k = 0;
    std::string phase;
    bool async = false;
    bool fails_cleanly = false;  // a synchronous call that already fails in the clean run
};

// How one run fails its site: with a code, or first with a result that is not final.
struct Variant {
    std::string name;
    EOS_EResult code;
    bool not_final_first = false;
};

// Calls whose failure the SDK cannot report (releases, removals, getters of
// counts, states and interfaces, the tick, logging) are not failed; every other
// call the library makes is.
bool can_fail(const std::string &function)
{
    static const std::regex never(".*(_RemoveNotify|EOS_Logging_|EOS_EResult_|EOS_Platform_Tick).*|"
                                  ".*(_Release|_IsValid|_GetLoginStatus|Count)|EOS_Platform_Get.*Interface");
    return !std::regex_match(function, never);
}

// The facts of the subsystems' tables (tests/sweep/) for one key: "<phase>/<function>",
// "<phase>/*" or "<function>".
const sweep::Fact *fact(const std::string &key)
{
    static const std::map<std::string, const sweep::Fact *> by_key = [] {
        std::map<std::string, const sweep::Fact *> all;
        for (const sweep::Table &table : sweep::tables())
            for (const sweep::Fact &f : table.facts)
                if (!all.emplace(f.site, &f).second)
                    ADD_FAILURE() << f.site << " is in two tables (" << table.subsystem << ")";
        return all;
    }();
    auto it = by_key.find(key);
    return it == by_key.end() ? nullptr : it->second;
}

// The key of a site's phase: numbered phases ("<name>-<n>") share their name's.
std::string phase_key(const std::string &phase)
{
    const size_t dash = phase.rfind('-');
    if (dash == std::string::npos || dash + 1 == phase.size() ||
        phase.find_first_not_of("0123456789", dash + 1) != std::string::npos)
        return phase;
    return phase.substr(0, dash);
}

// Whether a table names the call, for every phase or for its own.
bool in_a_table(const std::string &phase, const std::string &function)
{
    return fact(function) || fact(phase_key(phase) + "/" + function) || fact(phase_key(phase) + "/*");
}

// Calls whose failure is a null handle or id, whatever the code.
bool fails_without_code(const std::string &function)
{
    const sweep::Fact *f = fact(function);
    return f && f->without_code;
}

// A failure code the SDK documents for each call.
EOS_EResult documented_code(const std::string &function)
{
    const sweep::Fact *f = fact(function);
    return f && f->documented ? *f->documented : EOS_EResult::EOS_InvalidParameters;
}

std::vector<Variant> variants_for(const Site &site)
{
    const Variant unexpected{"EOS_UnexpectedError", EOS_EResult::EOS_UnexpectedError};
    if (fails_without_code(site.function))
        return {unexpected};
    const EOS_EResult documented = documented_code(site.function);
    std::vector<Variant> out = {{"code " + std::to_string(code(documented)), documented}, unexpected};
    if (site.async)
        out.push_back({"not final first", EOS_EResult::EOS_Success, true});
    return out;
}

// What the clean run reached and what it told the game.
struct Clean {
    std::vector<Site> sites;
    Told told;
    std::vector<std::string> lines;
    std::map<std::string, std::set<int>> versions;  // see collect_versions
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Site, function, k, phase, async, fails_cleanly)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Clean, sites, told, lines, versions)

// The ApiVersion of every options struct in a call's options, by function and
// the field that holds the struct ("EOS_Auth_Login.Credentials").
void collect_versions(const std::string &where, const json &options, std::map<std::string, std::set<int>> &out)
{
    if (options.is_array())
        for (const json &item : options)
            collect_versions(where + "[]", item, out);
    if (!options.is_object())
        return;
    for (const auto &[key, value] : options.items()) {
        if (key == "ApiVersion" && value.is_number_integer())
            out[where].insert(value.get<int>());
        else
            collect_versions(where + "." + key, value, out);
    }
}

// What every table gives, together.
struct Tables {
    std::vector<const sweep::Phase *> phases;  // by `at`
    std::map<std::string, const sweep::Phase *> phase_by_name;
    std::map<std::string, std::set<int>> versions;
    Told clean;
    size_t roots = 0;
    std::vector<std::string> answered_once;
};

const Tables &all()
{
    static const Tables merged = [] {
        Tables t;
        for (const sweep::Table &table : sweep::tables()) {
            for (const sweep::Phase &ph : table.phases) {
                t.phases.push_back(&ph);
                if (!t.phase_by_name.emplace(ph.name, &ph).second)
                    ADD_FAILURE() << "phase " << ph.name << " is played by two tables (" << table.subsystem << ")";
            }
            for (const auto &[where, versions] : table.versions)
                t.versions[where].insert(versions.begin(), versions.end());
            for (const auto &[closure, calls] : table.clean)
                if (!t.clean.emplace(closure, calls).second)
                    ADD_FAILURE() << closure << " is told in two tables (" << table.subsystem << ")";
            t.roots += table.roots;
            t.answered_once.insert(t.answered_once.end(), table.answered_once.begin(), table.answered_once.end());
        }
        std::sort(t.phases.begin(), t.phases.end(),
                  [](const sweep::Phase *a, const sweep::Phase *b) { return a->at < b->at; });
        // The session's order is the tables' own, whatever order they register in.
        for (size_t i = 1; i < t.phases.size(); ++i)
            if (t.phases[i - 1]->at == t.phases[i]->at)
                ADD_FAILURE() << "phases " << t.phases[i - 1]->name << " and " << t.phases[i]->name << " are both at "
                              << t.phases[i]->at;
        return t;
    }();
    return merged;
}

// The tables that play a part of the session, by subsystem: one sweep each.
std::vector<std::string> playing_tables()
{
    std::vector<std::string> out;
    for (const sweep::Table &table : sweep::tables())
        if (!table.phases.empty())
            out.push_back(table.subsystem);
    return out;
}

// The phases a table plays.
std::set<std::string> phases_of(const std::string &subsystem)
{
    std::set<std::string> out;
    for (const sweep::Table &table : sweep::tables())
        if (table.subsystem == subsystem)
            for (const sweep::Phase &ph : table.phases)
                out.insert(ph.name);
    return out;
}

sweep::Expected expected_for(const Site &site, const Variant &v, const Clean &clean);

// The closures whose calls differ, as told and as expected.
std::string difference(const Told &told, const Told &expected)
{
    std::set<std::string> closures;
    for (const Told *t : {&told, &expected})
        for (const auto &[closure, calls] : *t)
            closures.insert(closure);
    Told got, want;
    for (const std::string &closure : closures) {
        auto a = told.find(closure), b = expected.find(closure);
        std::vector<std::string> none;
        const std::vector<std::string> &x = a == told.end() ? none : a->second;
        const std::vector<std::string> &y = b == expected.end() ? none : b->second;
        if (x != y) {
            got[closure] = x;
            want[closure] = y;
        }
    }
    return "told:\n" + show(got) + "expected:\n" + show(want);
}

class FaultSweep : public ReliabilityTest, public sweep::Game {
protected:
    // Starts a phase of the session, once the previous one has settled.
    void phase(const std::string &name)
    {
        if (!phase_starts_.empty())
            ReliabilityTest::settle();
        std::vector<eos_sim::Call> all = eos_sim::calls();
        phase_starts_.push_back({all.empty() ? 1 : all.back().seq + 1, name});
    }

    std::string phase_of(uint64_t seq) const
    {
        std::string name = "?";
        for (const auto &[from, n] : phase_starts_)
            if (from <= seq)
                name = n;
        return name;
    }

    tarnwick::Primitives &lib() override { return p; }
    host::InitConfigValues config() const override { return ReliabilityTest::config(); }
    void settle() override { ReliabilityTest::settle(); }

    vclosure *closure(const std::string &name, const std::string &signature) override
    {
        host::ClosureRef c = game_.closure(name, signature);
        closures_[name] = c;
        return c->vm;
    }

    void tell(const std::string &name, const std::string &value) override { game_.told[name].push_back(value); }

    std::optional<std::string> first_bytes(const std::string &name, size_t arg) const override
    {
        auto it = closures_.find(name);
        if (it == closures_.end() || it->second->count() == 0 || it->second->calls[0].args.size() <= arg)
            return std::nullopt;
        return arg_bytes(it->second->calls[0], arg);
    }

    bool heard(const std::string &value) const override { return game_.heard.count(value) > 0; }

    void name_id(const std::string &id, const std::string &name) override
    {
        if (!id.empty())
            names_[id] = name;
    }

    // The session a game plays: the tables' phases in order (tests/sweep/). A step that needs
    // something the game was never told (an id an answer gives) is left out, as a game would.
    void play()
    {
        eos_sim::set_recording_limit(0);  // every call of the session, however long it grows
        for (const eos_sim::Account &a : eos_sim::get_world().accounts) {
            name_id(a.epic_id, "epic:" + a.name);
            name_id(a.product_user_id, "puid:" + a.name);
        }
        for (const sweep::Phase *ph : all().phases) {
            phase(ph->name);
            ph->play(*this);
        }
        phase("end");
    }

    // Ids in text replaced by their names in the session, tokens by <token>.
    std::string canonical(std::string text) const
    {
        std::vector<std::pair<std::string, std::string>> by_length(names_.begin(), names_.end());
        std::sort(by_length.begin(), by_length.end(),
                  [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        for (const auto &[id, name] : by_length)
            text = replace_all(text, id, "<" + name + ">");
        // Every access token the player is given.
        static const std::regex any_token("token-me-[0-9a-f]{32}");
        return std::regex_replace(text, any_token, "<token>");
    }

    Told canonical_told() const
    {
        Told out;
        for (const auto &[closure, calls] : game_.told)
            for (const std::string &c : calls)
                out[closure].push_back(canonical(c));
        return out;
    }

    std::vector<std::string> canonical_lines() const
    {
        std::vector<std::string> out;
        for (const std::string &line : egs_lines())
            out.push_back(canonical(line));
        return out;
    }

    Clean clean_run()
    {
        ChildRun child = in_child([this] {
            play();
            Clean clean{{}, canonical_told(), canonical_lines(), {}};
            std::map<std::string, int> seen;
            for (const eos_sim::Call &c : eos_sim::calls()) {
                clean.sites.push_back({c.function, ++seen[c.function], phase_of(c.seq), !c.deliveries.empty(),
                                       c.deliveries.empty() && c.result && *c.result != EOS_EResult::EOS_Success});
                collect_versions(c.function, c.options, clean.versions);
            }
            expect_clean(all().roots);
            return json(clean).dump();
        });
        EXPECT_TRUE(child.clean()) << "the clean run: " << child.describe();
        json in = json::parse(child.output, nullptr, false);
        return in.is_discarded() ? Clean() : in.get<Clean>();
    }

    void fail_site(const Site &site, const Variant &v, const Clean &clean);

    // Fails every failable call site of the given phases, once per variant.
    void sweep(const std::set<std::string> &phases)
    {
        Clean clean = clean_run();
        ASSERT_FALSE(clean.sites.empty());
        size_t sites = 0;
        size_t runs = 0;
        size_t failed = 0;
        for (const Site &site : clean.sites) {
            // A call that fails in the clean run already is not failed again.
            if (!phases.count(site.phase) || !can_fail(site.function) || site.fails_cleanly)
                continue;
            ++sites;
            for (const Variant &v : variants_for(site)) {
                ++runs;
                const std::string run =
                    site.function + " #" + std::to_string(site.k) + " (" + site.phase + "), " + v.name;
                ChildRun child = in_child([&] {
                    SCOPED_TRACE(run);
                    fail_site(site, v, clean);
                    return std::string();
                });
                failed += !child.clean();
                EXPECT_TRUE(child.clean()) << run << ": " << child.describe();
            }
        }
        std::printf("[ sweep    ] %zu call sites failed in %zu runs, %zu runs went wrong\n", sites, runs, failed);
        EXPECT_GT(sites, 0u);
    }

    Recorder game_;
    std::map<std::string, host::ClosureRef> closures_;
    std::map<std::string, std::string> names_;
    std::vector<std::pair<uint64_t, std::string>> phase_starts_;
};

// What the game is told when the site fails: the clean run's, changed by the facts of the
// call and by the first expectation there is: the call's in its phase, the call's in any
// phase, the phase's.
sweep::Expected expected_for(const Site &site, const Variant &v, const Clean &clean)
{
    sweep::Expected e;
    e.told = clean.told;
    e.roots = all().roots;
    // A result that is not final is passed over: the run is the clean one.
    if (v.not_final_first) {
        e.silent = true;
        return e;
    }
    const std::string &f = site.function;
    const std::string key = phase_key(site.phase) + "/" + f;
    const sweep::Fact *own = fact(key);
    const sweep::Fact *all_calls = fact(phase_key(site.phase) + "/*");
    const sweep::Fact *any_phase = fact(f);
    e.silent = (own && own->silent) || (all_calls && all_calls->silent);
    const std::string c = std::to_string(code(v.code));
    if (own && !own->closure.empty())
        e.told[own->closure] = {replace_all(own->told, "$", c)};
    const std::string coded = own && !own->line.empty() ? own->line : any_phase ? any_phase->line : "";
    if (!e.silent && !coded.empty())
        e.line("[EGS] " + coded + c);

    const sweep::Failing failing{f, site.k, site.phase, v.code, c, &clean.told};
    auto ph = all().phase_by_name.find(site.phase);
    if (own && own->expect)
        own->expect(failing, e);
    else if (any_phase && any_phase->expect)
        any_phase->expect(failing, e);
    else if (ph != all().phase_by_name.end() && ph->second->expect)
        ph->second->expect(failing, e);
    return e;
}

void FaultSweep::fail_site(const Site &site, const Variant &v, const Clean &clean)
{
    eos_sim::Failure failure = v.not_final_first ? eos_sim::Failure::retry() : eos_sim::Failure::once(v.code);
    eos_sim::inject(site.function, failure.on_call(site.k));
    play();

    // The failure hit the call it was meant for.
    std::vector<eos_sim::Call> calls = eos_sim::calls(site.function);
    ASSERT_GE(calls.size(), static_cast<size_t>(site.k));
    const eos_sim::Call &hit = calls[static_cast<size_t>(site.k - 1)];
    EXPECT_EQ(phase_of(hit.seq), site.phase);
    if (v.not_final_first) {
        ASSERT_FALSE(hit.deliveries.empty());
        EXPECT_EQ(hit.deliveries.front(), EOS_EResult::EOS_OperationWillRetry);
    } else if (!fails_without_code(site.function)) {
        bool reported = hit.result == v.code ||
                        std::find(hit.deliveries.begin(), hit.deliveries.end(), v.code) != hit.deliveries.end();
        EXPECT_TRUE(reported) << "the failure did not reach the call";
    }

    sweep::Expected e = expected_for(site, v, clean);
    Told told = canonical_told();
    if (e.exact_only.empty()) {
        EXPECT_TRUE(told == e.told) << difference(told, e.told);
    } else {
        for (const std::string &closure : e.exact_only)
            EXPECT_EQ(told[closure], e.told[closure]) << closure;
        // Whatever follows a failed sign-in, no request is answered twice, and
        // those that need no id from an earlier answer are answered once.
        for (const auto &[closure, calls] : told)
            EXPECT_LE(calls.size(), clean.told.count(closure) ? clean.told.at(closure).size() : 0u) << closure;
        for (const std::string &closure : all().answered_once)
            EXPECT_EQ(told[closure].size(), 1u) << closure;
    }

    std::vector<std::string> lines = canonical_lines();
    for (const sweep::Line &expected : e.lines)
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return expected.matches(l); }))
            << "no line " << expected.text();
    if (e.silent) {
        EXPECT_EQ(lines, clean.lines);
    }

    expect_clean(e.roots);
    p.exit();
    EXPECT_TRUE(eos_sim::faults().empty()) << eos_sim::faults().front();
}

TEST_F(FaultSweep, TheCleanSessionTellsTheGameEverythingAndEveryPhaseIsSwept)
{
    Clean clean = clean_run();
    // What the tables' phases tell the game, together.
    EXPECT_EQ(clean.told, all().clean) << show(clean.told);

    // Every options struct the library fills, in every call the session makes, carries the SDK's version.
    for (const auto &[where, versions] : clean.versions)
        EXPECT_EQ(versions, all().versions.count(where) ? all().versions.at(where) : std::set<int>())
            << where << ": add its version to its subsystem's table";
    for (const auto &[where, versions] : all().versions)
        EXPECT_TRUE(clean.versions.count(where)) << where << " is in a table but the session fills no such options";

    // Every phase that makes a call that can fail is one a table plays, and so is swept.
    std::set<std::string> reached;
    size_t failable = 0;
    for (const Site &site : clean.sites)
        if (can_fail(site.function) && !site.fails_cleanly) {
            reached.insert(site.phase);
            ++failable;
            if (!in_a_table(site.phase, site.function))
                ADD_FAILURE() << site.function << " #" << site.k << " is not swept (" << site.phase
                              << "): add its facts to its subsystem's table in tests/sweep/";
        }
    for (const std::string &phase : reached)
        EXPECT_TRUE(all().phase_by_name.count(phase)) << phase << " is no table's phase: its calls are not swept";
    // And every fact is of a call the session makes, in its phase when it names one.
    std::set<std::string> made;
    for (const Site &site : clean.sites) {
        made.insert(site.function);
        made.insert(phase_key(site.phase) + "/" + site.function);
        made.insert(phase_key(site.phase) + "/*");
    }
    for (const sweep::Table &table : sweep::tables())
        for (const sweep::Fact &f : table.facts)
            EXPECT_TRUE(made.count(f.site)) << f.site << " (" << table.subsystem << ") is not a call the session makes";
    std::printf("[ sweep    ] the session makes %zu EOS calls, %zu of them can fail\n", clean.sites.size(), failable);
}

// One sweep per table that plays a part of the session: every call its phases make, failed.
class FaultSweepOf : public FaultSweep, public ::testing::WithParamInterface<std::string> {};

TEST_P(FaultSweepOf, EveryCallOfItsPhasesFailing) { sweep(phases_of(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Subsystem, FaultSweepOf, ::testing::ValuesIn(playing_tables()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
