// What a failing EOS call looks like to the game, for the fault sweep (fault_sweep_test.cpp):
// one table per subsystem in this folder. Each table plays its part of the clean session (its
// phases), lists the calls its subsystem makes with what their failure changes, the ApiVersion
// of every options struct it fills and what its phases tell the game. A call the clean session
// makes that no table names fails the sweep; the sweep itself names no subsystem.
#pragma once

#include "reliability.h"

#include <eos_common.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sweep {

using tw::Told;

// A log line: its beginning and its end (the middle may name an id the SDK returned).
struct Line {
    std::string prefix;
    std::string suffix;
    bool matches(const std::string &line) const;
    std::string text() const { return prefix + (suffix.empty() ? "" : "..." + suffix); }
};

// What one failing run must give.
struct Expected {
    Told told;  // what the game is told, exactly
    // When the sign-in failed: only these closures are told exactly; every other is answered at
    // most once, and the tables' answered_once closures once.
    std::vector<std::string> exact_only;
    std::vector<Line> lines;  // among the library's lines
    bool silent = false;      // the library's lines are exactly the clean run's
    size_t roots = 0;         // collector roots left: those the tables' handlers hold

    void line(const std::string &prefix, const std::string &suffix = "") { lines.push_back({prefix, suffix}); }
};

// The call that fails, as a table's expectation sees it.
struct Failing {
    std::string function;
    int k = 0;          // the k-th call of `function` in the session
    std::string phase;  // the phase's own name ("received-2")
    EOS_EResult result = EOS_EResult::EOS_Success;
    std::string code;   // `result` as the game sees it, in decimal
    const Told *clean;  // what the clean session told the game
};

// What a failure changes beyond a fact's line and closure, for one call or a whole phase.
using Expect = std::function<void(const Failing &, Expected &)>;

// The facts of one call site. `site` is the EOS function ("EOS_Lobby_JoinLobby"), or
// "<phase>/<function>" where a phase of the session changes them (numbered phases, "received-2",
// by their name: "received"), or "<phase>/*" for every call of a phase.
struct Fact {
    std::string site;
    std::optional<EOS_EResult> documented;  // a failure code the SDK documents (else EOS_InvalidParameters)
    bool without_code = false;              // the failure is a null handle or id, whatever the code
    std::string line;                       // the line the library logs, followed by the code
    std::string closure, told;              // what that closure is told instead ("$": the code)
    bool silent = false;                    // the failure adds no line to the clean run's
    Expect expect;                          // the rest of what changes

    explicit Fact(std::string s) : site(std::move(s)) {}
    Fact &code(EOS_EResult c)
    {
        documented = c;
        return *this;
    }
    Fact &no_code()
    {
        without_code = true;
        return *this;
    }
    Fact &logs(std::string l)
    {
        line = std::move(l);
        return *this;
    }
    Fact &tells(std::string c, std::string value)
    {
        closure = std::move(c);
        told = std::move(value);
        return *this;
    }
    Fact &quiet()
    {
        silent = true;
        return *this;
    }
    Fact &then(Expect e)
    {
        expect = std::move(e);
        return *this;
    }
};

// The game's side of the session, as a phase plays it.
class Game {
public:
    virtual ~Game() = default;
    virtual tarnwick::Primitives &lib() = 0;
    virtual host::InitConfigValues config() const = 0;
    // A recorded closure, made right before the game passes it: from then on only the library
    // keeps it alive. What it is told goes under `name`.
    virtual vclosure *closure(const std::string &name, const std::string &signature) = 0;
    // Records what a primitive answered, as if a closure `name` had been told it.
    virtual void tell(const std::string &name, const std::string &value) = 0;
    // Bytes argument `arg` of the first call of a recorded closure, if it had one.
    virtual std::optional<std::string> first_bytes(const std::string &name, size_t arg = 0) const = 0;
    // Whether any closure received this bytes value.
    virtual bool heard(const std::string &value) const = 0;
    // Ids in what the game is told and in the log are shown as <name>.
    virtual void name_id(const std::string &id, const std::string &name) = 0;
    // Ticks until the SDK has nothing left queued.
    virtual void settle() = 0;

    std::map<std::string, std::string> kept;  // what a phase leaves for a later one (ids)
};

// A part of the session. Phases run by `at`, lowest first, each once the previous one has
// settled; the sweep fails every call a phase makes, in the test of the table that plays it.
struct Phase {
    std::string name;
    int at = 0;
    std::function<void(Game &)> play;
    Expect expect;  // what failing any call of the phase changes, when the call's own fact says nothing
};

// What a primitive is handed when the bad-input suite calls it without a platform (before init and
// after exit), and what it must answer.
class Bare {
public:
    virtual ~Bare() = default;
    // A closure of `signature`, kept alive by the suite, that must never be told anything.
    virtual vclosure *closure(const char *signature) = 0;
    virtual vbyte *buffer(size_t size) = 0;  // a writable buffer, kept alive by the suite
    int no_platform = static_cast<int>(EOS_EResult::EOS_NotConfigured);
};

// How one primitive is called without a platform. It logs "No EOS platform, <name> ignored" (a
// notify_ one before init: "... kept until init"), unless `silent`. `call` checks what it answers.
struct BareTry {
    std::function<void(tarnwick::Primitives &, Bare &)> call;
    bool silent = false;      // answers without a platform and logs nothing
    bool told_later = false;  // kept before init, its closure is told by the sign-in that follows
};

struct Table {
    explicit Table(const char *name) : subsystem(name) {}
    const char *subsystem;
    std::vector<Fact> facts;
    std::vector<Phase> phases;
    std::map<std::string, std::set<int>> versions;  // "<function>[.<field>]": the options' ApiVersion
    Told clean;                                     // what its phases tell the game in the clean session
    Told no_platform;                               // what they tell it when no platform could be made
    size_t roots = 0;                               // collector roots its handlers hold for the whole session
    // Closures of its phases that need no id from an earlier answer: answered exactly once even
    // when the sign-in fails.
    std::vector<std::string> answered_once;
    std::map<std::string, BareTry> without_platform;  // its primitives, by name
};

// Called by each table file at static-initialization time; returns true.
bool add_table(Table table);
const std::vector<Table> &tables();

// Helpers for the expectations.

// Changes record `index` (the index-th "{...}") of the array the closure received first.
void edit_item(Told &told, const std::string &closure, size_t index, const std::function<void(std::string &)> &edit);
// Sets `field` of a record to `value`, or drops it when `value` is empty.
std::function<void(std::string &)> set_field(const std::string &field, const std::string &value = "");
void become_null(std::string &record);

// Arguments a phase passes.
varray *ints(const std::vector<int> &items);
std::string puid(const std::string &account);  // the product user id of a world account

}  // namespace sweep
