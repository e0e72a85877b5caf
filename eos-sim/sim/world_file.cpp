// World files: the JSON form of a simulated world and its frame. This file reads the document,
// the accounts' common keys (name, display name, ids, credential), the script's timing and its
// "fail" events, and hands every other key to the section of the interface that owns it
// (world_section.h); it also writes worlds back, parses JSON refusing repeated keys, and loads
// EOS_SIM_WORLD when EOS_Initialize runs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "script.h"
#include "world_section.h"

namespace eos_sim::sim {

// ---- sections -------------------------------------------------------------------------------

namespace {

// The list is a function-local static, so registrations made from other files' static initializers
// find it constructed, whatever their order.
std::vector<WorldSection> &section_list()
{
    static std::vector<WorldSection> list;
    return list;
}

}  // namespace

// upper_bound puts the section after every section of equal or lower order. Orders 70 and 80 with
// a new 75 give 70, 75, 80, and equal orders keep their registration order. Returning true lets a
// registration initialize a global bool.
bool register_world_section(WorldSection section)
{
    auto &list = section_list();
    auto at = std::upper_bound(list.begin(), list.end(), section.order,
                               [](int order, const WorldSection &s) { return order < s.order; });
    list.insert(at, std::move(section));
    return true;
}

const std::vector<WorldSection> &world_sections() { return section_list(); }

// ---- messages -------------------------------------------------------------------------------

// Names and values longer than this are cut in messages, with their length given.
constexpr size_t kShownBytes = 64;

// `s` as a message shows it: control characters escaped, and cut after kShownBytes (at a
// character boundary); `cut` tells whether it was.
std::string displayed(const std::string &s, bool *cut)
{
    // If the byte at the cut is a UTF-8 continuation byte, the end moves back to that character's
    // lead byte. With 63 ASCII bytes followed by a two-byte character, end becomes 63 and the
    // character is dropped whole.
    size_t end = s.size();
    if (end > kShownBytes) {
        end = kShownBytes;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            --end;
    }
    if (cut)
        *cut = end < s.size();
    std::string out;
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const unsigned char next = i + 1 < end ? static_cast<unsigned char>(s[i + 1]) : 0;
        // C1 controls are encoded as 0xC2 followed by 0x80 to 0x9F. They are escaped by their
        // second byte, and i += c1 skips that byte.
        const bool c1 = c == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c1 ? next : c);
            out += code;
            i += c1;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string length_note(const std::string &s) { return " (" + std::to_string(s.size()) + " bytes)"; }

// A name or value quoted in a message: "name", or "the first bytes..." (1048576 bytes).
std::string in_quotes(const std::string &s)
{
    bool cut = false;
    const std::string shown = displayed(s, &cut);
    return cut ? "\"" + shown + "...\"" + length_note(s) : "\"" + shown + "\"";
}

// The first control character of `s` (U+0000 to U+001F, U+007F to U+009F; only U+0000 when
// `nul_only`), as "what it is (U+XXXX) at character N", or "" when there is none.
std::string control_character(const std::string &s, bool nul_only)
{
    // Continuation bytes are skipped, so character counts characters from 1, not bytes. "ab\n"
    // gives "a line break (U+000A) at character 3".
    size_t character = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        ++character;
        uint32_t code = c;  // a lead byte of 0xC3 or more starts a character past U+00BF
        if (c == 0xC2 && i + 1 < s.size())
            code = static_cast<unsigned char>(s[i + 1]);  // U+0080 to U+00BF
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        // With nul_only set, only U+0000 is reported.
        if (!control || (nul_only && code != 0))
            continue;
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", code);
        const char *what = code == 0                                      ? "a NUL character"
                           : code == 0x0A || code == 0x0D || code == 0x85 ? "a line break"
                                                                          : "a control character";
        return std::string(what) + " (" + hex + ") at character " + std::to_string(character);
    }
    return "";
}

// ---- reading --------------------------------------------------------------------------------

std::string Reader::at(const std::string &where, const std::string &key)
{
    // This is JSON Pointer escaping. Each character is handled once, so "~" becomes "~0" without
    // its "0" being escaped again, and the key "a/b" under "/x" gives "/x/a~1b". The cut is
    // applied to the escaped text.
    std::string escaped;
    for (char c : key) {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped += c;
    }
    bool cut = false;
    const std::string shown = displayed(escaped, &cut);
    return where + "/" + (cut ? shown + "..." + length_note(escaped) : shown);
}

// A key named "comment" is accepted in any object. Any other key not in allowed goes to fail, with
// the whole allowed list in the message.
void Reader::only(const json &object, const std::string &where, const std::vector<const char *> &allowed) const
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "comment")
            continue;
        bool known = false;
        for (const char *a : allowed)
            known = known || it.key() == a;
        if (known)
            continue;
        std::string list;
        for (const char *a : allowed)
            list += std::string(list.empty() ? "" : ", ") + a;
        fail(at(where, it.key()), "unknown key " + in_quotes(it.key()) + " (expected one of: " + list + ")");
    }
}

const json &Reader::object(const json &v, const std::string &where) const
{
    if (!v.is_object())
        fail(where, std::string("expected an object, got ") + v.type_name());
    return v;
}

const json &Reader::array(const json &v, const std::string &where) const
{
    if (!v.is_array())
        fail(where, std::string("expected an array, got ") + v.type_name());
    return v;
}

// Chars::Text rejects only NUL. Other modes reject every control character, including line breaks.
std::string Reader::string(const json &v, const std::string &where, bool non_empty, Chars chars) const
{
    if (!v.is_string())
        fail(where, std::string("expected a string, got ") + v.type_name());
    std::string s = v.get<std::string>();
    if (non_empty && s.empty())
        fail(where, "must not be empty");
    characters(s, where, chars);
    return s;
}

void Reader::characters(const std::string &s, const std::string &where, Chars chars) const
{
    const std::string control = control_character(s, chars == Chars::Text);
    if (!control.empty())
        fail(where, "holds " + control);
}

bool Reader::boolean(const json &v, const std::string &where) const
{
    if (!v.is_boolean())
        fail(where, std::string("expected true or false, got ") + v.type_name());
    return v.get<bool>();
}

// An unsigned value above INT64_MAX is refused before get<int64_t> could wrap it negative. The
// message names max, which such a value exceeds whatever max is.
int64_t Reader::integer(const json &v, const std::string &where, int64_t min, int64_t max) const
{
    if (!v.is_number_integer())
        fail(where, std::string("expected an integer, got ") + v.type_name());
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        fail(where, "must be at most " + std::to_string(max));
    const int64_t n = v.get<int64_t>();
    if (n < min)
        fail(where, "must be at least " + std::to_string(min));
    if (n > max)
        fail(where, "must be at most " + std::to_string(max));
    return n;
}

// The name must be in the given set of account names, which parse_world builds from the accounts
// it has read.
std::string Reader::account(const json &v, const std::string &where, const std::set<std::string> &accounts) const
{
    const std::string name = string(v, where);
    if (!accounts.count(name))
        fail(where, in_quotes(name) + " is not an account");
    return name;
}

}  // namespace eos_sim::sim

namespace eos_sim {

using namespace sim;

namespace {

using json = nlohmann::json;

const std::vector<std::pair<std::string, EOS_EResult>> &result_names()
{
    // Each value listed in eos_result.h expands to a name/value pair, in that header's order.
    static const std::vector<std::pair<std::string, EOS_EResult>> names = {
#define EOS_RESULT_VALUE(Name, Value) {#Name, EOS_EResult::Name},
#define EOS_RESULT_VALUE_LAST(Name, Value) {#Name, EOS_EResult::Name},
#include "eos_result.h"
#undef EOS_RESULT_VALUE
#undef EOS_RESULT_VALUE_LAST
    };
    return names;
}

// If several names share a value, the first listed is used. A code with no name is written as its
// number.
std::string result_name(EOS_EResult code)
{
    for (const auto &[name, value] : result_names())
        if (value == code)
            return name;
    return std::to_string(static_cast<int32_t>(code));
}

// Only lowercase digits pass, so an uppercase id in a file is refused, not folded.
bool hex32(const std::string &s)
{
    if (s.size() != 32)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The characters of a UTF-8 string (at most four bytes each, no surrogates), npos if it is not UTF-8.
size_t utf8_characters(const std::string &s)
{
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4, and anything
    // else is invalid. For é (C3 A9): 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++count) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || i + length > s.size())
            return std::string::npos;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(s[i + k]);
            if ((next >> 6) != 2)
                return std::string::npos;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms are refused by the smallest code each length may carry. C0 80 decodes to
        // 0, below 0x80, so it gives npos.
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::string::npos;
        i += length;
    }
    return count;
}

// The functions of the SDK as the simulator's headers declare them, for "fail" events.
const std::set<std::string> &sdk_functions()
{
    // The set is filled from sim_functions.inc, one name per entry.
    static const std::set<std::string> names = {
#include "sim_functions.inc"
    };
    return names;
}

// ---- the accounts' common keys ----------------------------------------------------------------

const std::vector<KeyDoc> kCommonAccountKeys = {
    {"name", "how the rest of the file refers to the account"},
    {"display_name", "the name the SDK hands out for the account, or null for none"},
    {"epic_id", "the Epic account id"},
    {"product_user_id", "the product user id, or null when the account has never played the game"},
    {"has_connect_user", "whether the Connect user exists already"},
    {"credential", "the token of a Developer login that signs the account in"},
};

// The frame reads these keys itself. Together with the sections' keys, they are the only ones
// allowed at the top of a file.
const std::vector<KeyDoc> kFrameKeys = {
    {"local_account", "the account of the player on this machine"},
    {"accounts", "the accounts"},
};

// The frame's keys come first, then each section's keys in section order. Those are the list's
// contents and, in messages, the order they are listed.
template <class Pick> std::vector<const char *> keys_of(const std::vector<KeyDoc> &frame, Pick pick)
{
    std::vector<const char *> keys;
    for (const KeyDoc &k : frame)
        keys.push_back(k.key);
    for (const WorldSection &s : world_sections())
        for (const KeyDoc &k : pick(s))
            keys.push_back(k.key);
    return keys;
}

Account read_account(const Reader &r, const json &v, const std::string &where)
{
    r.object(v, where);
    // The list is computed once, on the first call.
    static const std::vector<const char *> allowed = keys_of(
        kCommonAccountKeys, [](const WorldSection &s) -> const std::vector<KeyDoc> & { return s.account_keys; });
    r.only(v, where, allowed);
    Account a;
    if (!v.contains("name"))
        r.fail(where, "missing key \"name\"");
    a.name = r.string(v["name"], Reader::at(where, "name"));
    // A null display name reads the same as an absent one.
    if (v.contains("display_name") && !v["display_name"].is_null()) {
        const std::string at = Reader::at(where, "display_name");
        a.display_name = r.string(v["display_name"], at, false);
        // What the SDK documents for the names it hands out.
        const size_t characters = utf8_characters(*a.display_name);
        if (characters == std::string::npos)
            r.fail(at, "not valid UTF-8");
        // Both SDK limits apply, one in characters and one in bytes, so a name of few but wide
        // characters can still be too long.
        if (characters > EOS_USERINFO_MAX_DISPLAYNAME_CHARACTERS ||
            a.display_name->size() > EOS_USERINFO_MAX_DISPLAYNAME_UTF8_LENGTH)
            r.fail(at, "longer than " + std::to_string(EOS_USERINFO_MAX_DISPLAYNAME_CHARACTERS) + " characters or " +
                           std::to_string(EOS_USERINFO_MAX_DISPLAYNAME_UTF8_LENGTH) + " bytes of UTF-8");
    }
    if (v.contains("epic_id")) {
        a.epic_id = r.string(v["epic_id"], Reader::at(where, "epic_id"));
        if (!hex32(a.epic_id))
            r.fail(Reader::at(where, "epic_id"), "expected 32 lowercase hexadecimal digits");
    }
    // product_user_id is read before has_connect_user, so an explicit true can be refused when the
    // id is null.
    bool no_product_user = false;
    if (v.contains("product_user_id")) {
        const std::string here = Reader::at(where, "product_user_id");
        if (v["product_user_id"].is_null()) {
            no_product_user = true;
            a.has_connect_user = false;
        } else {
            a.product_user_id = r.string(v["product_user_id"], here);
            if (!hex32(a.product_user_id))
                r.fail(here, "expected 32 lowercase hexadecimal digits or null");
        }
    }
    if (v.contains("has_connect_user")) {
        const std::string here = Reader::at(where, "has_connect_user");
        a.has_connect_user = r.boolean(v["has_connect_user"], here);
        if (no_product_user && a.has_connect_user)
            r.fail(here, "true, but product_user_id is null");
    }
    if (v.contains("credential"))
        a.credential = r.string(v["credential"], Reader::at(where, "credential"));
    // Sections read their own account keys after the common ones, so they see the name and ids
    // already set.
    for (const WorldSection &s : world_sections())
        if (s.read_account)
            s.read_account(r, v, where, a);
    return a;
}

// Keys whose values normalization would produce anyway are left out, such as a credential equal to
// the name, so reading the output back gives the same accounts. An empty product user id with no
// Connect user is written as null.
json write_account(const Account &a)
{
    json j = {{"name", a.name}};
    if (a.display_name)
        j["display_name"] = *a.display_name;
    if (!a.epic_id.empty())
        j["epic_id"] = a.epic_id;
    if (!a.product_user_id.empty())
        j["product_user_id"] = a.product_user_id;
    else if (!a.has_connect_user)
        j["product_user_id"] = nullptr;
    // has_connect_user false is written only where a product user id is given, since a null id
    // already implies it.
    if (!a.has_connect_user && !a.product_user_id.empty())
        j["has_connect_user"] = false;
    if (!a.credential.empty() && a.credential != a.name)
        j["credential"] = a.credential;
    for (const WorldSection &s : world_sections())
        if (s.write_account)
            s.write_account(a, j);
    return j;
}

// ---- the script -----------------------------------------------------------------------------

// Every event kind the sections register, in the order of ScriptEvent::Action.
const std::vector<const EventKind *> &event_kinds()
{
    // Event kinds are gathered from all sections once and stably sorted by action, so within one
    // action registration order is kept. The pointers refer to the sections' own event lists.
    static const std::vector<const EventKind *> kinds = [] {
        std::vector<const EventKind *> all;
        for (const WorldSection &s : world_sections())
            for (const EventKind &k : s.events)
                all.push_back(&k);
        std::stable_sort(all.begin(), all.end(),
                         [](const EventKind *a, const EventKind *b) { return a->action < b->action; });
        return all;
    }();
    return kinds;
}

const EventKind *event_kind(ScriptEvent::Action action)
{
    for (const EventKind *k : event_kinds())
        if (k->action == action)
            return k;
    // This returns null for an action that no section registered.
    return nullptr;
}

ScriptEvent read_event(const Reader &r, const json &v, const std::string &where, const WorldRefs &refs)
{
    r.object(v, where);
    if (!v.contains("do"))
        r.fail(where, "missing key \"do\"");
    static const std::vector<Named<ScriptEvent::Action>> actions = [] {
        std::vector<Named<ScriptEvent::Action>> list;
        for (const EventKind *k : event_kinds())
            list.push_back({k->doc.key, k->action});
        return list;
    }();
    ScriptEvent e;
    e.action = r.named(v["do"], Reader::at(where, "do"), actions);
    // The action came from the list built from event_kinds, so a kind exists for it.
    const EventKind &kind = *event_kind(e.action);
    // The timing keys, the name and "do" are common to every event. The kind adds its own keys.
    std::vector<const char *> allowed = {"name", "at", "after", "ticks", "after_sign_in", "do"};
    allowed.insert(allowed.end(), kind.keys.begin(), kind.keys.end());
    r.only(v, where, allowed);
    if (v.contains("name"))
        e.name = r.string(v["name"], Reader::at(where, "name"));

    // Each contains() counts as 0 or 1, so the sum is exactly the number of timing keys given.
    const int timings = v.contains("at") + v.contains("after") + v.contains("after_sign_in");
    if (timings != 1)
        r.fail(where, "needs exactly one of \"at\", \"after\" and \"after_sign_in\"");
    if (v.contains("ticks") && !v.contains("after"))
        r.fail(Reader::at(where, "ticks"), "only goes with \"after\"");
    // Ticks are capped at 2^40.
    constexpr int64_t kMaxTick = int64_t(1) << 40;
    if (v.contains("at")) {
        e.when = ScriptEvent::When::AtTick;
        e.ticks = static_cast<uint64_t>(r.integer(v["at"], Reader::at(where, "at"), 0, kMaxTick));
        // Tick 0 is refused for every kind except "fail".
        if (e.ticks == 0 && e.action != ScriptEvent::Action::Fail)
            r.fail(Reader::at(where, "at"), "only a \"fail\" event can happen at tick 0, before the platform exists");
    } else if (v.contains("after")) {
        e.when = ScriptEvent::When::AfterEvent;
        e.after = r.string(v["after"], Reader::at(where, "after"));  // resolved once every event is read
        if (v.contains("ticks"))
            e.ticks = static_cast<uint64_t>(r.integer(v["ticks"], Reader::at(where, "ticks"), 0, kMaxTick));
    } else {
        e.when = ScriptEvent::When::AfterSignIn;
        e.ticks = static_cast<uint64_t>(r.integer(v["after_sign_in"], Reader::at(where, "after_sign_in"), 0, kMaxTick));
    }
    // The kind reads its own keys last, once the action and timing are set.
    kind.read(r, v, where, refs, e);
    return e;
}

// Reading takes two passes. Every event is read and its name recorded first, so an "after" may
// name an event that appears later in the list. References are resolved in the second pass.
void read_script(const Reader &r, const json &list, const std::string &where, const WorldRefs &refs, World &w)
{
    r.array(list, where);
    std::map<std::string, size_t> by_name;
    for (size_t i = 0; i < list.size(); ++i) {
        ScriptEvent e = read_event(r, list[i], Reader::at(where, i), refs);
        // Unnamed events are not indexed, so no event can wait for one.
        if (!e.name.empty() && !by_name.emplace(e.name, i).second)
            r.fail(Reader::at(Reader::at(where, i), "name"), "event name " + in_quotes(e.name) + " is used twice");
        w.script.push_back(e);
    }
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> waits_for(w.script.size(), kNone);
    for (size_t i = 0; i < w.script.size(); ++i) {
        const ScriptEvent &e = w.script[i];
        const std::string at = Reader::at(where, i);
        if (e.when == ScriptEvent::When::AfterEvent) {
            auto it = by_name.find(e.after);
            if (it == by_name.end())
                r.fail(Reader::at(at, "after"), in_quotes(e.after) + " is not an event name");
            if (it->second == i)
                r.fail(Reader::at(at, "after"), "an event cannot wait for itself");
            waits_for[i] = it->second;
        }
        // A kind that refers to other events by name resolves them here, with every name already
        // known.
        if (const EventKind *kind = event_kind(e.action); kind->resolve)
            kind->resolve(r, w.script, by_name, e, at);
    }
    // An "after" chain that comes back to where it started would never fire. Each event waits
    // for at most one other, so walking each chain only as far as the first event already seen
    // finds every circle, each event walked once; the first event of the file on one is named.
    enum : uint8_t { kUnseen, kWalking, kDone };
    // Example: event 0 waits for 1, 1 for 2, and 2 for 1. The walk from 0 marks 0, 1 and 2, then
    // reaches 1, which is still being walked. The circle is the walk from 1 onward, so
    // first_in_circle is 1. Event 0 never fires but is not named.
    std::vector<uint8_t> state(w.script.size(), kUnseen);
    size_t first_in_circle = kNone;
    std::vector<size_t> walk;
    for (size_t i = 0; i < w.script.size(); ++i) {
        walk.clear();
        size_t k = i;
        for (; k != kNone && state[k] == kUnseen; k = waits_for[k]) {
            state[k] = kWalking;
            walk.push_back(k);
        }
        // Reaching a finished event means this chain joins one already checked, so no new circle
        // is found.
        if (k != kNone && state[k] == kWalking)
            for (auto it = std::find(walk.begin(), walk.end(), k); it != walk.end(); ++it)
                first_in_circle = std::min(first_in_circle, *it);
        for (size_t done : walk)
            state[done] = kDone;
    }
    if (first_in_circle != kNone)
        r.fail(Reader::at(Reader::at(where, first_in_circle), "after"), "the events wait for each other in a circle");
}

json write_event(const ScriptEvent &e)
{
    json j = json::object();
    if (!e.name.empty())
        j["name"] = e.name;
    switch (e.when) {
        case ScriptEvent::When::AtTick: j["at"] = e.ticks; break;
        case ScriptEvent::When::AfterEvent:
            j["after"] = e.after;
            // ticks is written even when it is 0, whereas on reading it may be absent.
            j["ticks"] = e.ticks;
            break;
        case ScriptEvent::When::AfterSignIn: j["after_sign_in"] = e.ticks; break;
    }
    // An action that no section registered is written without "do".
    if (const EventKind *kind = event_kind(e.action)) {
        j["do"] = kind->doc.key;
        kind->write(e, j);
    }
    return j;
}

void read_fail(const Reader &r, const json &v, const std::string &where, const WorldRefs &, ScriptEvent &e)
{
    r.require(v, where, "function");
    r.require(v, where, "code");
    const std::string fat = Reader::at(where, "function");
    e.function = r.string(v["function"], fat);
    // If the unknown name matches a known one ignoring case, that known name is suggested.
    // Otherwise the message says the simulator does not have the function.
    if (!sdk_functions().count(e.function)) {
        // A name that differs only in case is the likely mistake.
        auto lower = [](std::string t) {
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
            return t;
        };
        for (const std::string &known : sdk_functions())
            if (lower(known) == lower(e.function))
                r.fail(fat, "unknown function " + in_quotes(e.function) + " (did you mean \"" + known + "\"?)");
        r.fail(fat, "unknown function " + in_quotes(e.function) + " (not an EOS SDK function the simulator has)");
    }
    const json &code = v["code"];
    const std::string cat = Reader::at(where, "code");
    bool known = false;
    // A code may be given as a result name or as its number. A number outside the 32-bit range is
    // refused before it is looked up.
    if (code.is_string()) {
        const std::string name = code.get<std::string>();
        for (const auto &[n, value] : result_names())
            if (n == name) {
                e.code = value;
                known = true;
            }
        if (!known)
            r.fail(cat, "unknown result " + in_quotes(name) + " (expected a name such as \"EOS_NotFound\")");
    } else {
        const int64_t n = r.integer(code, cat, INT32_MIN, INT32_MAX);
        for (const auto &[name, value] : result_names())
            if (static_cast<int64_t>(value) == n) {
                e.code = value;
                known = true;
            }
        if (!known)
            r.fail(cat, "unknown result code " + std::to_string(n));
    }
    // EOS_Success is refused even though it is a known name.
    if (e.code == EOS_EResult::EOS_Success)
        r.fail(cat, "a failure needs a code other than EOS_Success");
    // "always" is stored as -1. An integer must be between 1 and 1000000. If the key is absent,
    // times keeps its default.
    if (v.contains("times")) {
        const std::string tat = Reader::at(where, "times");
        if (v["times"].is_string() && v["times"].get<std::string>() == "always")
            e.times = -1;
        else if (v["times"].is_number_integer())
            e.times = static_cast<int>(r.integer(v["times"], tat, 1, 1000000));
        else
            r.fail(tat, std::string("expected a positive integer or \"always\", got ") + v["times"].type_name());
    }
}

void write_fail(const ScriptEvent &e, json &j)
{
    j["function"] = e.function;
    j["code"] = result_name(e.code);
    // times is always written, "always" for any negative count.
    if (e.times < 0)
        j["times"] = "always";
    else
        j["times"] = e.times;
}

// The script is the frame's own section: it comes between the lobbies and the sections after them.
const bool g_script_section = register_world_section([] {
    WorldSection s;
    s.name = "script";
    s.order = 70;
    s.keys = {{"script", "timed events, in any order"}};
    s.events = {{{"fail", "the next calls of an EOS function fail with a code"},
                 ScriptEvent::Action::Fail,
                 {"function", "code", "times"},
                 read_fail,
                 write_fail}};
    s.read = [](const Reader &r, const json &doc, const json &, WorldRefs &refs, World &w) {
        if (doc.contains("script"))
            read_script(r, doc["script"], "/script", refs, w);
    };
    s.write = [](const World &w, json &doc) {
        if (w.script.empty())
            return;
        json script = json::array();
        for (const ScriptEvent &e : w.script)
            script.push_back(write_event(e));
        doc["script"] = script;
    };
    return s;
}());

}  // namespace

// The frame is read first: top-level keys, accounts, duplicate checks and local_account. Then each
// section reads in order, with refs holding the account names and the local player.
World parse_world(const json &doc, const std::string &source)
{
    const Reader r(source);
    r.object(doc, "");
    static const std::vector<const char *> allowed =
        keys_of(kFrameKeys, [](const WorldSection &s) -> const std::vector<KeyDoc> & { return s.keys; });
    r.only(doc, "", allowed);
    if (!doc.contains("accounts"))
        r.fail("", "missing key \"accounts\"");
    if (!doc.contains("local_account"))
        r.fail("", "missing key \"local_account\"");
    World w;
    const json &accounts = r.array(doc["accounts"], "/accounts");
    std::set<std::string> names;
    std::map<std::string, std::string> epic_ids, product_ids, credentials;  // value -> account using it
    for (size_t i = 0; i < accounts.size(); ++i) {
        const std::string where = Reader::at("/accounts", i);
        Account a = read_account(r, accounts[i], where);
        if (!names.insert(a.name).second)
            r.fail(Reader::at(where, "name"), "account " + in_quotes(a.name) + " is defined twice");
        // The ids and credential the simulator will give the account (derived ones included) must be its own.
        const std::string epic = a.epic_id.empty() ? derive_id("epic:" + a.name) : a.epic_id;
        const std::string puid = a.product_user_id.empty() ? derive_id("puid:" + a.name) : a.product_user_id;
        const std::string credential = a.credential.empty() ? a.name : a.credential;
        if (!epic_ids.emplace(epic, a.name).second)
            r.fail(Reader::at(where, "epic_id"), "the same Epic account id as " + in_quotes(epic_ids[epic]));
        if (!product_ids.emplace(puid, a.name).second)
            r.fail(Reader::at(where, "product_user_id"), "the same product user id as " + in_quotes(product_ids[puid]));
        // When the credential was defaulted from the name, the clash is reported at "name", the
        // key that produced it.
        if (!credentials.emplace(credential, a.name).second)
            r.fail(Reader::at(where, a.credential.empty() ? "name" : "credential"),
                   "credential " + in_quotes(credential) + " already signs in " + in_quotes(credentials[credential]));
        w.accounts.push_back(std::move(a));
    }
    w.local_account = r.account(doc["local_account"], "/local_account", names);
    WorldRefs refs;
    refs.accounts = std::move(names);
    refs.local_account = w.local_account;
    // Sections also get the raw accounts array, besides the accounts already read.
    for (const WorldSection &s : world_sections())
        if (s.read)
            s.read(r, doc, accounts, refs, w);
    return w;
}

namespace {

// The text of a world file, refused before anything is read when it is not a file or is larger
// than a world file may be; from a device or a pipe, at most one byte more than that is read.
std::string read_world_text(const std::string &path)
{
    namespace fs = std::filesystem;
    // Paths are UTF-8; on Windows the narrow file functions would read them in the ANSI code page.
    const fs::path file = fs::u8path(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // kMaxWorldFileBytes >> 20 gives the limit in whole MB for messages.
    const std::string limit = std::to_string(kMaxWorldFileBytes >> 20) + " MB";
    if (status.type() == fs::file_type::not_found)
        throw std::runtime_error(path + ": no such file");
    if (status.type() == fs::file_type::directory)
        throw std::runtime_error(path + ": is a directory, not a world file");
    std::string text;
    if (status.type() == fs::file_type::regular) {
        const uintmax_t size = fs::file_size(file, ec);
        // If the size cannot be read, there is no early refusal, and the limit is enforced while
        // reading instead.
        if (!ec && size > kMaxWorldFileBytes)
            throw std::runtime_error(path + ": " + std::to_string(size) + " bytes, more than the " + limit +
                                     " a world file may have");
        if (!ec)
            text.reserve(static_cast<size_t>(size));
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot be opened");
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<size_t>(in.gcount()));
        // The limit is checked after every chunk, so a device or pipe that never ends stops being
        // read soon after passing it.
        if (text.size() > kMaxWorldFileBytes)
            throw std::runtime_error(path + ": more than the " + limit + " a world file may have");
    }
    // The loop ends at end of file, which also sets failbit. Only badbit means a read error.
    if (in.bad())
        throw std::runtime_error(path + ": cannot be read");
    return text;
}

// Builds the document as the parser reads it (its SAX events), refusing an object that holds a
// key twice, where a parser would keep the last. The open objects and arrays, each with where its
// next value goes, give the pointer of the key. (The parser's callback interface would do, but it
// looks through the whole enclosing array at the end of every object: quadratic in a long list.)
class Builder {
public:
    explicit Builder(const std::string &path) : path_(path) {}

    // The finished document, complete once the parse returns without throwing.
    json document;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const json::string_t &) { return put(v); }
    bool string(json::string_t &v) { return put(std::move(v)); }
    bool binary(json::binary_t &v) { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // The path is built from every open container except the innermost, whose key is k. An open
    // array contributes the index of its last element, the value being filled.
    // {"accounts":[{"name":1,"name":2}]} gives "/accounts/0/name".
    bool key(json::string_t &k)
    {
        Open &o = open_.back();
        if (!o.keys.insert(k).second) {
            std::string p;
            for (size_t i = 0; i + 1 < open_.size(); ++i)
                p = open_[i].value->is_array() ? Reader::at(p, open_[i].value->size() - 1)
                                               : Reader::at(p, open_[i].key);
            throw std::runtime_error(path_ + ": " + Reader::at(p, k) + ": the key " + in_quotes(k) +
                                     " is given twice in this object");
        }
        o.key = k;
        return true;
    }
    // The error is rethrown as the library's own exception, so parse_json's catch sees a
    // json::parse_error.
    template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &e) { throw e; }

private:
    struct Open {
        json *value;                 // the object or array being read
        std::string key;             // object: the key of the value being read
        std::set<std::string> keys;  // object: the keys read so far
    };

    // Puts a value where the next one goes and returns where it is. A container's address is
    // stable while it is open: nothing is added to its parent meanwhile.
    json *place(json v)
    {
        if (open_.empty()) {
            document = std::move(v);
            return &document;
        }
        json &into = *open_.back().value;
        if (into.is_array()) {
            into.push_back(std::move(v));
            return &into.back();
        }
        // operator[] creates the key on first use. A key that repeats never reaches here, because
        // key() throws.
        json &slot = into[open_.back().key];
        slot = std::move(v);
        return &slot;
    }
    bool put(json v)
    {
        place(std::move(v));
        return true;
    }
    bool open(json container)
    {
        open_.push_back(Open{place(std::move(container)), {}, {}});
        return true;
    }
    bool close()
    {
        open_.pop_back();
        return true;
    }

    // This is a reference, so the path passed in must outlive the Builder, as it does within
    // parse_json.
    const std::string &path_;
    std::vector<Open> open_;
};

json parse_json(const std::string &text, const std::string &path)
{
    Builder builder(path);
    try {
        json::sax_parse(text, &builder);
    } catch (const json::parse_error &e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without its tag
        std::string what = e.what();
        const size_t tag = what.find("] ");
        if (tag != std::string::npos)
            what = what.substr(tag + 2);
        // "...; last read: '<the token>'": a long token is cut.
        const std::string marker = "; last read: '";
        const size_t last = what.find(marker);
        // The token is rewritten only when the message ends with the quote that closes it. Any
        // other message is kept as it is, apart from the tag.
        if (last != std::string::npos && what.size() > last + marker.size() && what.back() == '\'') {
            const size_t from = last + marker.size();
            const std::string token = what.substr(from, what.size() - from - 1);
            bool cut = false;
            const std::string shown = displayed(token, &cut);
            what = what.substr(0, from) + shown + (cut ? "...'" + length_note(token) : "'");
        }
        throw std::runtime_error(path + ": not valid JSON: " + what);
    }
    return std::move(builder.document);
}

}  // namespace

// Reading, JSON parsing and world parsing each report failure by throwing.
// load_world_at_initialize catches the exception and prints its message.
World load_world_file(const std::string &path) { return parse_world(parse_json(read_world_text(path), path), path); }

// nlohmann::json keeps object keys sorted, so the written file lists keys alphabetically, not in
// the order they are set here.
json world_to_json(const World &w)
{
    json doc = json::object();
    doc["local_account"] = w.local_account;
    json accounts = json::array();
    for (const Account &a : w.accounts)
        accounts.push_back(write_account(a));
    doc["accounts"] = accounts;
    for (const WorldSection &s : world_sections())
        if (s.write)
            s.write(w, doc);
    return doc;
}

// Each key is tagged "top", "account" or "event". Frame and common account keys come first, then
// each section's keys in section order.
std::vector<WorldKey> world_file_keys()
{
    std::vector<WorldKey> keys;
    for (const KeyDoc &k : kFrameKeys)
        keys.push_back({"top", k.key, k.about});
    for (const KeyDoc &k : kCommonAccountKeys)
        keys.push_back({"account", k.key, k.about});
    for (const WorldSection &s : world_sections()) {
        for (const KeyDoc &k : s.keys)
            keys.push_back({"top", k.key, k.about});
        for (const KeyDoc &k : s.account_keys)
            keys.push_back({"account", k.key, k.about});
        for (const EventKind &k : s.events)
            keys.push_back({"event", k.doc.key, k.doc.about});
    }
    return keys;
}

namespace {
std::string &chosen_world_file()
{
    static std::string path;
    return path;
}
}  // namespace

void set_world_file(const std::string &path) { chosen_world_file() = path; }

}  // namespace eos_sim

namespace eos_sim::sim {

std::string world_file_path()
{
    // A path given through set_world_file takes precedence. Only an empty one falls back to
    // EOS_SIM_WORLD, and an unset variable leaves the path empty.
    std::string path = chosen_world_file();
    if (path.empty()) {
#ifdef _WIN32
        // The wide environment, so that a file name outside the ANSI code page arrives whole.
        const wchar_t *env = _wgetenv(L"EOS_SIM_WORLD");
        if (env != nullptr)
            path = std::filesystem::path(env).u8string();
#else
        const char *env = std::getenv("EOS_SIM_WORLD");
        if (env != nullptr)
            path = env;
#endif
    }
    return path;
}

namespace {

// TARNWICK_ACCOUNT names the account this process plays, the world's local player: two copies of
// a game that signs in through the account portal (or persistent auth) play two accounts of one
// shared world. A name the world has no account for fails EOS_Initialize.
bool choose_local_account()
{
    const char *env = std::getenv("TARNWICK_ACCOUNT");
    // An unset or empty variable keeps the world's own local_account.
    if (env == nullptr || env[0] == '\0')
        return true;
    const std::string name = env;
    if (account_by_name(name) == nullptr) {
        std::fprintf(stderr, "EOS simulator: TARNWICK_ACCOUNT names no account of the world: %s\n", env);
        log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Error,
            "TARNWICK_ACCOUNT names no account of the world: " + name);
        return false;
    }
    // This goes through update_world, so the world is renormalized and the script is told of the
    // change.
    update_world([&name](World &w) { w.local_account = name; });
    return true;
}

}  // namespace

bool load_world_at_initialize()
{
    const std::string path = world_file_path();
    // With no world file, the current world stays in use, and the local account can still be
    // chosen.
    if (path.empty())
        return choose_local_account();
    World w;
    try {
        w = load_world_file(path);
    } catch (const std::exception &e) {
        // The log callback can only be installed once EOS_Initialize has succeeded, so stderr is
        // what a developer sees; the log line reaches a callback kept from an earlier session.
        std::fprintf(stderr, "EOS simulator: world file rejected: %s\n", e.what());
        log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Error,
            std::string("World file rejected: ") + e.what());
        // A rejected file leaves the current world unchanged, and EOS_Initialize fails.
        return false;
    }
    // set_world clears every session. The script is then told of the new world before the local
    // account is chosen from it.
    set_world(w);
    script_world_loaded();
    return choose_local_account();
}

}  // namespace eos_sim::sim
