// World files, as an interface's file sees them: the Reader that every key is read through (its
// errors name the place, as a JSON pointer, and what is wrong) and the WorldSection record by
// which an interface registers the keys it owns. world_file.cpp is the frame: the document, the
// accounts' common keys (name, display name, ids, credential), the script's timing and its "fail"
// events, and the JSON parser; everything else is read, checked and written back by the section
// of the interface it belongs to.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim_internal.h"

namespace eos_sim::sim {

// ---- names and values in messages -------------------------------------------------------------

// A name or value quoted in a message: "name", or "the first bytes..." (1048576 bytes).
std::string in_quotes(const std::string &s);
// The first control character of `s` as "what it is (U+XXXX) at character N", or "" (only NUL
// counts when `nul_only`).
std::string control_character(const std::string &s, bool nul_only);
// The message form of `s` (control characters escaped, cut after 64 bytes); `cut` tells whether it was.
std::string displayed(const std::string &s, bool *cut = nullptr);
std::string length_note(const std::string &s);  // " (N bytes)"

template <class E> struct Named {
    const char *name;
    E value;
};

template <class E, size_t N> const char *name_of(const Named<E> (&table)[N], E value)
{
    for (const auto &n : table)
        if (n.value == value)
            return n.name;
    return "?";
}

// What a string may hold: names and ids (the SDK hands them out as C strings, and they reach log
// lines) no control character; free text (attribute values, connection keys) no NUL.
enum class Chars { Name, Text };

// Where a value sits in the document, as a JSON pointer; every error names it.
class Reader {
public:
    explicit Reader(std::string source) : source_(std::move(source)) {}

    [[noreturn]] void fail(const std::string &where, const std::string &what) const
    {
        throw std::runtime_error(source_ + ": " + (where.empty() ? std::string("/") : where) + ": " + what);
    }

    // The pointer to `key` of the object at `where` (a long key cut, as messages show it).
    static std::string at(const std::string &where, const std::string &key);
    static std::string at(const std::string &where, size_t index) { return where + "/" + std::to_string(index); }

    // Every key of the object must be one of `allowed` ("comment" is always allowed and ignored).
    void only(const json &object, const std::string &where, const std::vector<const char *> &allowed) const;

    const json &object(const json &v, const std::string &where) const;
    const json &array(const json &v, const std::string &where) const;
    std::string string(const json &v, const std::string &where, bool non_empty = true, Chars chars = Chars::Name) const;
    void characters(const std::string &s, const std::string &where, Chars chars = Chars::Name) const;
    bool boolean(const json &v, const std::string &where) const;
    int64_t integer(const json &v, const std::string &where, int64_t min, int64_t max) const;
    template <class E, size_t N> E named(const json &v, const std::string &where, const Named<E> (&table)[N]) const
    {
        return named(v, where, std::vector<Named<E>>(std::begin(table), std::end(table)));
    }
    template <class E> E named(const json &v, const std::string &where, const std::vector<Named<E>> &table) const
    {
        const std::string s = string(v, where);
        std::string list;
        for (const auto &n : table) {
            if (s == n.name)
                return n.value;
            list += std::string(list.empty() ? "" : ", ") + n.name;
        }
        fail(where, "unknown value " + in_quotes(s) + " (expected one of: " + list + ")");
    }
    // A key the object must hold.
    void require(const json &v, const std::string &where, const char *key) const
    {
        if (!v.contains(key))
            fail(where, std::string("missing key \"") + key + "\"");
    }
    // An account name that must exist.
    std::string account(const json &v, const std::string &where, const std::set<std::string> &accounts) const;

private:
    std::string source_;
};

// ---- sections -------------------------------------------------------------------------------

// One key of a world file (or a script event kind) and what it means, in one line.
struct KeyDoc {
    const char *key;
    const char *about;
};

// What the file names, for the sections read after the accounts and for the script.
struct WorldRefs {
    std::set<std::string> accounts;                // account names
    std::string local_account;                     // already checked to be one of them
    std::map<std::string, const Lobby *> lobbies;  // lobby id -> the lobby read (the lobby section fills it)
};

// One kind of script event ("do": <name>), beside the timing keys the frame reads.
struct EventKind {
    KeyDoc doc;
    ScriptEvent::Action action = ScriptEvent::Action::Fail;
    std::vector<const char *> keys;  // the event's own keys
    void (*read)(const Reader &, const json &v, const std::string &where, const WorldRefs &, ScriptEvent &) = nullptr;
    void (*write)(const ScriptEvent &, json &) = nullptr;
    // Once every event is read: what the event at `where` refers to by event name (optional).
    void (*resolve)(const Reader &, const std::vector<ScriptEvent> &, const std::map<std::string, size_t> &by_name,
                    const ScriptEvent &, const std::string &where) = nullptr;
};

// What one interface owns in a world file. Sections are read, listed in messages and written in
// the order of `order`; every hook is optional.
struct WorldSection {
    const char *name = "";
    int order = 0;
    std::vector<KeyDoc> keys;          // top-level keys
    std::vector<KeyDoc> account_keys;  // keys of an account object
    std::vector<EventKind> events;     // script event kinds
    // The section's keys of one account, after the common ones.
    void (*read_account)(const Reader &, const json &account, const std::string &where, Account &) = nullptr;
    // Once every account and the local account are read: its top-level keys and what it checks
    // across accounts (`accounts` is the document's list, read into w.accounts in the same order).
    void (*read)(const Reader &, const json &doc, const json &accounts, WorldRefs &, World &) = nullptr;
    void (*write_account)(const Account &, json &) = nullptr;
    void (*write)(const World &, json &doc) = nullptr;
};

// Adds a section (called at static-initialization time by the interface's file); returns true.
bool register_world_section(WorldSection section);
// Every registered section, by order.
const std::vector<WorldSection> &world_sections();

}  // namespace eos_sim::sim
