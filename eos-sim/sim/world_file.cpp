// World files: the JSON form of a simulated world (accounts, friends, presences, achievements,
// ownership, lobbies and a script of timed events), its reader with precise error messages, its
// writer, and the loading of EOS_SIM_WORLD when EOS_Initialize runs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "script.h"
#include "sim_internal.h"

namespace eos_sim {

using sim::is_member;

namespace {

using json = nlohmann::json;

// ---- names used in files --------------------------------------------------------------------

const std::vector<std::pair<std::string, EOS_EResult>> &result_names()
{
    static const std::vector<std::pair<std::string, EOS_EResult>> names = {
#define EOS_RESULT_VALUE(Name, Value) {#Name, EOS_EResult::Name},
#define EOS_RESULT_VALUE_LAST(Name, Value) {#Name, EOS_EResult::Name},
#include "eos_result.h"
#undef EOS_RESULT_VALUE
#undef EOS_RESULT_VALUE_LAST
    };
    return names;
}

template <class E> struct Named {
    const char *name;
    E value;
};

const Named<EOS_Presence_EStatus> kStatuses[] = {
    {"offline", EOS_Presence_EStatus::EOS_PS_Offline},
    {"online", EOS_Presence_EStatus::EOS_PS_Online},
    {"away", EOS_Presence_EStatus::EOS_PS_Away},
    {"extended_away", EOS_Presence_EStatus::EOS_PS_ExtendedAway},
    {"do_not_disturb", EOS_Presence_EStatus::EOS_PS_DoNotDisturb},
};

const Named<EOS_ELobbyPermissionLevel> kPermissions[] = {
    {"public_advertised", EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED},
    {"join_via_presence", EOS_ELobbyPermissionLevel::EOS_LPL_JOINVIAPRESENCE},
    {"invite_only", EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY},
};

const Named<EOS_EAttributeType> kAttributeTypes[] = {
    {"bool", EOS_EAttributeType::EOS_AT_BOOLEAN},
    {"int64", EOS_EAttributeType::EOS_AT_INT64},
    {"double", EOS_EAttributeType::EOS_AT_DOUBLE},
    {"string", EOS_EAttributeType::EOS_AT_STRING},
};

const Named<EOS_ELobbyAttributeVisibility> kVisibilities[] = {
    {"public", EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC},
    {"private", EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE},
};

const Named<ScriptEvent::Action> kActions[] = {
    {"invite", ScriptEvent::Action::Invite},
    {"overlay_accept_invite", ScriptEvent::Action::OverlayAcceptInvite},
    {"overlay_accept_join", ScriptEvent::Action::OverlayAcceptJoin},
    {"accept_invitation", ScriptEvent::Action::AcceptInvitation},
    {"fail", ScriptEvent::Action::Fail},
    {"sign_out", ScriptEvent::Action::SignOut},
    {"join", ScriptEvent::Action::Join},
    {"leave", ScriptEvent::Action::Leave},
    {"disconnect", ScriptEvent::Action::Disconnect},
    {"set_attribute", ScriptEvent::Action::SetAttribute},
    {"kick", ScriptEvent::Action::Kick},
    {"promote", ScriptEvent::Action::Promote},
    {"close", ScriptEvent::Action::Close},
    {"overlay_leave", ScriptEvent::Action::OverlayLeave},
};

template <class E, size_t N> const char *name_of(const Named<E> (&table)[N], E value)
{
    for (const auto &n : table)
        if (n.value == value)
            return n.name;
    return "?";
}

// An attribute in the file form, its type always written.
json attribute_to_json(const Attribute &a)
{
    json e = {{"key", a.key}, {"type", name_of(kAttributeTypes, a.type)}};
    switch (a.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: e["value"] = a.as_bool; break;
        case EOS_EAttributeType::EOS_AT_INT64: e["value"] = a.as_int64; break;
        case EOS_EAttributeType::EOS_AT_DOUBLE: e["value"] = a.as_double; break;
        case EOS_EAttributeType::EOS_AT_STRING: e["value"] = a.as_utf8; break;
    }
    if (a.visibility != EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC)
        e["visibility"] = name_of(kVisibilities, a.visibility);
    return e;
}

std::string result_name(EOS_EResult code)
{
    for (const auto &[name, value] : result_names())
        if (value == code)
            return name;
    return std::to_string(static_cast<int32_t>(code));
}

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
    static const std::set<std::string> names = {
#include "sim_functions.inc"
    };
    return names;
}

// ---- messages -------------------------------------------------------------------------------

// Names and values longer than this are cut in messages, with their length given.
constexpr size_t kShownBytes = 64;

// `s` as a message shows it: control characters escaped, and cut after kShownBytes (at a
// character boundary); `cut` tells whether it was.
std::string displayed(const std::string &s, bool *cut = nullptr)
{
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
    static std::string at(const std::string &where, const std::string &key)
    {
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
    static std::string at(const std::string &where, size_t index) { return where + "/" + std::to_string(index); }

    // Every key of the object must be one of `allowed` ("comment" is always allowed and ignored).
    void only(const json &object, const std::string &where, std::initializer_list<const char *> allowed) const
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

    const json &object(const json &v, const std::string &where) const
    {
        if (!v.is_object())
            fail(where, std::string("expected an object, got ") + v.type_name());
        return v;
    }
    const json &array(const json &v, const std::string &where) const
    {
        if (!v.is_array())
            fail(where, std::string("expected an array, got ") + v.type_name());
        return v;
    }
    std::string string(const json &v, const std::string &where, bool non_empty = true, Chars chars = Chars::Name) const
    {
        if (!v.is_string())
            fail(where, std::string("expected a string, got ") + v.type_name());
        std::string s = v.get<std::string>();
        if (non_empty && s.empty())
            fail(where, "must not be empty");
        characters(s, where, chars);
        return s;
    }
    void characters(const std::string &s, const std::string &where, Chars chars = Chars::Name) const
    {
        const std::string control = control_character(s, chars == Chars::Text);
        if (!control.empty())
            fail(where, "holds " + control);
    }
    bool boolean(const json &v, const std::string &where) const
    {
        if (!v.is_boolean())
            fail(where, std::string("expected true or false, got ") + v.type_name());
        return v.get<bool>();
    }
    int64_t integer(const json &v, const std::string &where, int64_t min, int64_t max) const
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
    template <class E, size_t N> E named(const json &v, const std::string &where, const Named<E> (&table)[N]) const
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
    // An account name that must exist.
    std::string account(const json &v, const std::string &where, const std::set<std::string> &accounts) const
    {
        const std::string name = string(v, where);
        if (!accounts.count(name))
            fail(where, in_quotes(name) + " is not an account");
        return name;
    }

private:
    std::string source_;
};

Account read_account(const Reader &r, const json &v, const std::string &where)
{
    r.object(v, where);
    r.only(v, where,
           {"name", "display_name", "epic_id", "product_user_id", "has_connect_user", "credential", "friends",
            "presence", "achievements", "ownership", "accepts_invites_after", "exchange_codes", "stored_login"});
    Account a;
    if (!v.contains("name"))
        r.fail(where, "missing key \"name\"");
    a.name = r.string(v["name"], Reader::at(where, "name"));
    if (v.contains("display_name") && !v["display_name"].is_null()) {
        const std::string at = Reader::at(where, "display_name");
        a.display_name = r.string(v["display_name"], at, false);
        // What the SDK documents for the names it hands out.
        const size_t characters = utf8_characters(*a.display_name);
        if (characters == std::string::npos)
            r.fail(at, "not valid UTF-8");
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
    if (v.contains("presence") && !v["presence"].is_null()) {
        const std::string here = Reader::at(where, "presence");
        const json &p = r.object(v["presence"], here);
        r.only(p, here, {"status", "product"});
        Presence presence;
        if (p.contains("status"))
            presence.status = r.named(p["status"], Reader::at(here, "status"), kStatuses);
        if (p.contains("product") && !p["product"].is_null())
            presence.product_id = r.string(p["product"], Reader::at(here, "product"));
        a.presence = presence;
    }
    if (v.contains("achievements")) {
        const std::string here = Reader::at(where, "achievements");
        const json &list = r.array(v["achievements"], here);
        std::set<std::string> seen;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string at = Reader::at(here, i);
            r.object(list[i], at);
            r.only(list[i], at, {"id", "unlock_time"});
            if (!list[i].contains("id"))
                r.fail(at, "missing key \"id\"");
            Achievement ach;
            ach.id = r.string(list[i]["id"], Reader::at(at, "id"));
            if (!seen.insert(ach.id).second)
                r.fail(Reader::at(at, "id"), "achievement " + in_quotes(ach.id) + " is listed twice");
            if (list[i].contains("unlock_time") && !list[i]["unlock_time"].is_null())
                ach.unlock_time =
                    r.integer(list[i]["unlock_time"], Reader::at(at, "unlock_time"), INT64_MIN, INT64_MAX);
            a.achievements.push_back(ach);
        }
    }
    if (v.contains("ownership")) {
        const std::string here = Reader::at(where, "ownership");
        const json &items = r.object(v["ownership"], here);
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it.key() == "comment")
                continue;
            if (it.key().empty())
                r.fail(Reader::at(here, it.key()), "a catalogue item id must not be empty");
            r.characters(it.key(), Reader::at(here, it.key()));
            a.ownership[it.key()] = r.boolean(it.value(), Reader::at(here, it.key()))
                                        ? EOS_EOwnershipStatus::EOS_OS_Owned
                                        : EOS_EOwnershipStatus::EOS_OS_NotOwned;
        }
    }
    if (v.contains("accepts_invites_after"))
        a.accepts_invites_after = static_cast<int>(
            r.integer(v["accepts_invites_after"], Reader::at(where, "accepts_invites_after"), 0, 1000000));
    if (v.contains("exchange_codes")) {
        const std::string here = Reader::at(where, "exchange_codes");
        const json &list = r.array(v["exchange_codes"], here);
        for (size_t i = 0; i < list.size(); ++i)
            a.exchange_codes.push_back(r.string(list[i], Reader::at(here, i)));
    }
    if (v.contains("stored_login"))
        a.stored_login = r.boolean(v["stored_login"], Reader::at(where, "stored_login"));
    return a;
}

// Friends are read once every account is known, so that a friend may be listed before its account.
void read_friends(const Reader &r, const json &v, const std::string &where, const std::set<std::string> &names,
                  Account &a)
{
    if (!v.contains("friends"))
        return;
    const std::string here = Reader::at(where, "friends");
    const json &list = r.array(v["friends"], here);
    std::set<std::string> listed;
    for (size_t i = 0; i < list.size(); ++i) {
        std::string at = Reader::at(here, i);
        FriendEntry f;
        if (list[i].is_object()) {
            r.only(list[i], at, {"account", "invalid"});
            if (!list[i].contains("account"))
                r.fail(at, "missing key \"account\"");
            if (list[i].contains("invalid"))
                f.invalid = r.boolean(list[i]["invalid"], Reader::at(at, "invalid"));
            at = Reader::at(at, "account");
            f.account = r.account(list[i]["account"], at, names);
        } else if (list[i].is_string()) {
            f.account = r.account(list[i], at, names);
        } else {
            r.fail(at, std::string("expected an account name or an object, got ") + list[i].type_name());
        }
        // An entry with an invalid id stands for no account in particular; the others are friends.
        if (!f.invalid && f.account == a.name)
            r.fail(at, "an account cannot be its own friend");
        if (!f.invalid && !listed.insert(f.account).second)
            r.fail(at, "friend " + in_quotes(f.account) + " is listed twice");
        a.friends.push_back(f);
    }
}

Attribute read_attribute(const Reader &r, const json &v, const std::string &where)
{
    r.object(v, where);
    r.only(v, where, {"key", "value", "type", "visibility"});
    if (!v.contains("key"))
        r.fail(where, "missing key \"key\"");
    if (!v.contains("value"))
        r.fail(where, "missing key \"value\"");
    Attribute a;
    a.key = r.string(v["key"], Reader::at(where, "key"));
    const json &value = v["value"];
    const std::string vat = Reader::at(where, "value");
    if (v.contains("type")) {
        a.type = r.named(v["type"], Reader::at(where, "type"), kAttributeTypes);
    } else if (value.is_boolean()) {
        a.type = EOS_EAttributeType::EOS_AT_BOOLEAN;
    } else if (value.is_number_integer()) {
        a.type = EOS_EAttributeType::EOS_AT_INT64;
    } else if (value.is_number_float()) {
        a.type = EOS_EAttributeType::EOS_AT_DOUBLE;
    } else if (value.is_string()) {
        a.type = EOS_EAttributeType::EOS_AT_STRING;
    } else {
        r.fail(vat, std::string("expected a string, a number or true/false, got ") + value.type_name());
    }
    switch (a.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: a.as_bool = r.boolean(value, vat); break;
        case EOS_EAttributeType::EOS_AT_INT64: a.as_int64 = r.integer(value, vat, INT64_MIN, INT64_MAX); break;
        case EOS_EAttributeType::EOS_AT_DOUBLE:
            if (!value.is_number())
                r.fail(vat, std::string("expected a number, got ") + value.type_name());
            a.as_double = value.get<double>();
            break;
        case EOS_EAttributeType::EOS_AT_STRING: a.as_utf8 = r.string(value, vat, false, Chars::Text); break;
    }
    if (v.contains("visibility"))
        a.visibility = r.named(v["visibility"], Reader::at(where, "visibility"), kVisibilities);
    return a;
}

Lobby read_lobby(const Reader &r, const json &v, const std::string &where, const std::set<std::string> &names)
{
    r.object(v, where);
    r.only(v, where,
           {"id", "owner", "members", "max_members", "permission", "presence_enabled", "allow_invites",
            "allow_host_migration", "bucket_id", "attributes", "allow_join_by_id", "rejoin_after_kick_requires_invite",
            "member_attributes"});
    Lobby l;
    if (!v.contains("id"))
        r.fail(where, "missing key \"id\"");
    if (!v.contains("owner"))
        r.fail(where, "missing key \"owner\"");
    l.id = r.string(v["id"], Reader::at(where, "id"));
    // The SDK counts the bytes of a lobby id (of UTF-8), as EOS_Lobby_CreateLobby does here.
    if (l.id.size() < EOS_LOBBY_MIN_LOBBYIDOVERRIDE_LENGTH || l.id.size() > EOS_LOBBY_MAX_LOBBYIDOVERRIDE_LENGTH)
        r.fail(Reader::at(where, "id"), "a lobby id has " + std::to_string(EOS_LOBBY_MIN_LOBBYIDOVERRIDE_LENGTH) +
                                            " to " + std::to_string(EOS_LOBBY_MAX_LOBBYIDOVERRIDE_LENGTH) +
                                            " bytes of UTF-8, this one " + std::to_string(l.id.size()));
    l.owner = r.account(v["owner"], Reader::at(where, "owner"), names);
    l.members = {l.owner};
    if (v.contains("max_members"))
        l.max_members = static_cast<uint32_t>(
            r.integer(v["max_members"], Reader::at(where, "max_members"), 1, EOS_LOBBY_MAX_LOBBY_MEMBERS));
    if (v.contains("members")) {
        const std::string here = Reader::at(where, "members");
        const json &list = r.array(v["members"], here);
        // Counted before anything is read: a list longer than the lobby holds is refused at once.
        if (list.size() > l.max_members)
            r.fail(here, std::to_string(list.size()) + " members listed, more than max_members (" +
                             std::to_string(l.max_members) + ")");
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string name = r.account(list[i], Reader::at(here, i), names);
            if (name == l.owner)
                continue;
            if (is_member(l, name))
                r.fail(Reader::at(here, i), in_quotes(name) + " is listed twice");
            l.members.push_back(name);
        }
    }
    if (l.members.size() > l.max_members)
        r.fail(Reader::at(where, "members"), std::to_string(l.members.size()) + " members, more than max_members (" +
                                                 std::to_string(l.max_members) + ")");
    if (v.contains("permission"))
        l.permission = r.named(v["permission"], Reader::at(where, "permission"), kPermissions);
    if (v.contains("presence_enabled"))
        l.presence_enabled = r.boolean(v["presence_enabled"], Reader::at(where, "presence_enabled"));
    if (v.contains("allow_invites"))
        l.allow_invites = r.boolean(v["allow_invites"], Reader::at(where, "allow_invites"));
    if (v.contains("allow_host_migration"))
        l.allow_host_migration = r.boolean(v["allow_host_migration"], Reader::at(where, "allow_host_migration"));
    if (v.contains("bucket_id"))
        l.bucket_id = r.string(v["bucket_id"], Reader::at(where, "bucket_id"), false);
    if (v.contains("attributes")) {
        const std::string here = Reader::at(where, "attributes");
        const json &list = r.array(v["attributes"], here);
        if (list.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES)
            r.fail(here, std::to_string(list.size()) + " attributes, more than " +
                             std::to_string(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES));
        std::set<std::string> keys;
        for (size_t i = 0; i < list.size(); ++i) {
            Attribute a = read_attribute(r, list[i], Reader::at(here, i));
            if (!keys.insert(a.key).second)
                r.fail(Reader::at(Reader::at(here, i), "key"), "attribute " + in_quotes(a.key) + " is listed twice");
            l.attributes.push_back(a);
        }
    }
    // Join by id, kicks and member attributes.
    if (v.contains("allow_join_by_id"))
        l.allow_join_by_id = r.boolean(v["allow_join_by_id"], Reader::at(where, "allow_join_by_id"));
    if (v.contains("rejoin_after_kick_requires_invite"))
        l.rejoin_after_kick_requires_invite =
            r.boolean(v["rejoin_after_kick_requires_invite"], Reader::at(where, "rejoin_after_kick_requires_invite"));
    if (v.contains("member_attributes")) {
        const std::string here = Reader::at(where, "member_attributes");
        r.object(v["member_attributes"], here);
        for (const auto &[member, list_json] : v["member_attributes"].items()) {
            const std::string at = Reader::at(here, member);
            if (!is_member(l, member))
                r.fail(at, in_quotes(member) + " is not a member of lobby " + in_quotes(l.id));
            const json &list = r.array(list_json, at);
            if (list.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES)
                r.fail(at, std::to_string(list.size()) + " attributes, more than " +
                               std::to_string(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES));
            std::set<std::string> keys;
            std::vector<Attribute> attrs;
            for (size_t i = 0; i < list.size(); ++i) {
                Attribute a = read_attribute(r, list[i], Reader::at(at, i));
                if (!keys.insert(a.key).second)
                    r.fail(Reader::at(Reader::at(at, i), "key"), "attribute " + in_quotes(a.key) + " is listed twice");
                attrs.push_back(a);
            }
            if (!attrs.empty())
                l.member_attributes[member] = std::move(attrs);
        }
    }
    return l;
}

struct ScriptRefs {
    std::set<std::string> accounts;
    std::string local_account;
    std::map<std::string, const Lobby *> lobbies;
};

ScriptEvent read_event(const Reader &r, const json &v, const std::string &where, const ScriptRefs &refs)
{
    r.object(v, where);
    if (!v.contains("do"))
        r.fail(where, "missing key \"do\"");
    ScriptEvent e;
    e.action = r.named(v["do"], Reader::at(where, "do"), kActions);
    switch (e.action) {
        case ScriptEvent::Action::Invite:
            r.only(v, where,
                   {"name", "at", "after", "ticks", "after_sign_in", "do", "from", "lobby", "connection_key"});
            break;
        case ScriptEvent::Action::OverlayAcceptInvite:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "invite"});
            break;
        case ScriptEvent::Action::OverlayAcceptJoin:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "lobby"});
            break;
        case ScriptEvent::Action::AcceptInvitation:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "account"});
            break;
        case ScriptEvent::Action::Fail:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "function", "code", "times"});
            break;
        case ScriptEvent::Action::SignOut:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "account"});
            break;
        case ScriptEvent::Action::Join:
        case ScriptEvent::Action::Leave:
        case ScriptEvent::Action::Disconnect:
        case ScriptEvent::Action::Close:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "account", "lobby"});
            break;
        case ScriptEvent::Action::Kick:
        case ScriptEvent::Action::Promote:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "account", "lobby", "target"});
            break;
        case ScriptEvent::Action::SetAttribute:
            r.only(v, where,
                   {"name", "at", "after", "ticks", "after_sign_in", "do", "account", "lobby", "attribute", "member"});
            break;
        case ScriptEvent::Action::OverlayLeave:
            r.only(v, where, {"name", "at", "after", "ticks", "after_sign_in", "do", "lobby"});
            break;
    }
    if (v.contains("name"))
        e.name = r.string(v["name"], Reader::at(where, "name"));

    const int timings = v.contains("at") + v.contains("after") + v.contains("after_sign_in");
    if (timings != 1)
        r.fail(where, "needs exactly one of \"at\", \"after\" and \"after_sign_in\"");
    if (v.contains("ticks") && !v.contains("after"))
        r.fail(Reader::at(where, "ticks"), "only goes with \"after\"");
    constexpr int64_t kMaxTick = int64_t(1) << 40;
    if (v.contains("at")) {
        e.when = ScriptEvent::When::AtTick;
        e.ticks = static_cast<uint64_t>(r.integer(v["at"], Reader::at(where, "at"), 0, kMaxTick));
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

    auto lobby_ref = [&](const char *key) {
        const std::string at = Reader::at(where, key);
        const std::string id = r.string(v[key], at);
        if (!refs.lobbies.count(id))
            r.fail(at, in_quotes(id) + " is not a lobby of this world");
        return id;
    };
    auto required = [&](const char *key) {
        if (!v.contains(key))
            r.fail(where, std::string("missing key \"") + key + "\"");
    };
    switch (e.action) {
        case ScriptEvent::Action::Invite: {
            required("from");
            e.account = r.account(v["from"], Reader::at(where, "from"), refs.accounts);
            if (e.account == refs.local_account)
                r.fail(Reader::at(where, "from"), "the local player cannot invite itself");
            if (v.contains("lobby") == v.contains("connection_key"))
                r.fail(where,
                       "an invite needs either \"lobby\" (an existing lobby) or \"connection_key\" (a new lobby)");
            if (v.contains("lobby")) {
                e.lobby_id = lobby_ref("lobby");
                if (!is_member(*refs.lobbies.at(e.lobby_id), e.account))
                    r.fail(Reader::at(where, "from"),
                           in_quotes(e.account) + " is not a member of lobby " + in_quotes(e.lobby_id));
            } else {
                e.connection_key =
                    r.string(v["connection_key"], Reader::at(where, "connection_key"), false, Chars::Text);
            }
            break;
        }
        case ScriptEvent::Action::OverlayAcceptInvite:
            required("invite");
            e.invite = r.string(v["invite"], Reader::at(where, "invite"));  // resolved with the names
            break;
        case ScriptEvent::Action::OverlayAcceptJoin:
            required("lobby");
            e.lobby_id = lobby_ref("lobby");
            break;
        case ScriptEvent::Action::AcceptInvitation:
            required("account");
            e.account = r.account(v["account"], Reader::at(where, "account"), refs.accounts);
            break;
        case ScriptEvent::Action::SignOut:
            if (v.contains("account"))
                e.account = r.account(v["account"], Reader::at(where, "account"), refs.accounts);
            break;
        // What other members do in a lobby: `account` is another player, `lobby` one of the file.
        case ScriptEvent::Action::Join:
        case ScriptEvent::Action::Leave:
        case ScriptEvent::Action::Disconnect:
        case ScriptEvent::Action::Close:
        case ScriptEvent::Action::Kick:
        case ScriptEvent::Action::Promote:
        case ScriptEvent::Action::SetAttribute: {
            required("account");
            required("lobby");
            e.account = r.account(v["account"], Reader::at(where, "account"), refs.accounts);
            if (e.account == refs.local_account)
                r.fail(Reader::at(where, "account"), "the local player acts through the game, not the script");
            e.lobby_id = lobby_ref("lobby");
            if (e.action == ScriptEvent::Action::Kick || e.action == ScriptEvent::Action::Promote) {
                required("target");
                e.target = r.account(v["target"], Reader::at(where, "target"), refs.accounts);
                if (e.target == e.account)
                    r.fail(Reader::at(where, "target"), "the owner cannot act on itself");
            }
            if (e.action == ScriptEvent::Action::SetAttribute) {
                required("attribute");
                e.attribute = read_attribute(r, v["attribute"], Reader::at(where, "attribute"));
                if (e.attribute.key.empty() || e.attribute.key.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH)
                    r.fail(Reader::at(Reader::at(where, "attribute"), "key"),
                           "an attribute key has 1 to " + std::to_string(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH) +
                               " bytes");
                if (v.contains("member"))
                    e.member = r.boolean(v["member"], Reader::at(where, "member"));
            }
            break;
        }
        case ScriptEvent::Action::OverlayLeave:
            required("lobby");
            e.lobby_id = lobby_ref("lobby");
            break;
        case ScriptEvent::Action::Fail: {
            required("function");
            required("code");
            const std::string fat = Reader::at(where, "function");
            e.function = r.string(v["function"], fat);
            if (!sdk_functions().count(e.function)) {
                // A name that differs only in case is the likely mistake.
                auto lower = [](std::string t) {
                    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
                    return t;
                };
                for (const std::string &known : sdk_functions())
                    if (lower(known) == lower(e.function))
                        r.fail(fat, "unknown function " + in_quotes(e.function) + " (did you mean \"" + known + "\"?)");
                r.fail(fat,
                       "unknown function " + in_quotes(e.function) + " (not an EOS SDK function the simulator has)");
            }
            const json &code = v["code"];
            const std::string cat = Reader::at(where, "code");
            bool known = false;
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
            if (e.code == EOS_EResult::EOS_Success)
                r.fail(cat, "a failure needs a code other than EOS_Success");
            if (v.contains("times")) {
                const std::string tat = Reader::at(where, "times");
                if (v["times"].is_string() && v["times"].get<std::string>() == "always")
                    e.times = -1;
                else if (v["times"].is_number_integer())
                    e.times = static_cast<int>(r.integer(v["times"], tat, 1, 1000000));
                else
                    r.fail(tat,
                           std::string("expected a positive integer or \"always\", got ") + v["times"].type_name());
            }
            break;
        }
    }
    return e;
}

void read_script(const Reader &r, const json &list, const std::string &where, const ScriptRefs &refs, World &w)
{
    r.array(list, where);
    std::map<std::string, size_t> by_name;
    for (size_t i = 0; i < list.size(); ++i) {
        ScriptEvent e = read_event(r, list[i], Reader::at(where, i), refs);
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
        if (e.action == ScriptEvent::Action::OverlayAcceptInvite) {
            auto it = by_name.find(e.invite);
            if (it == by_name.end())
                r.fail(Reader::at(at, "invite"), in_quotes(e.invite) + " is not an event name");
            if (w.script[it->second].action != ScriptEvent::Action::Invite)
                r.fail(Reader::at(at, "invite"), in_quotes(e.invite) + " is not an invite event");
        }
    }
    // An "after" chain that comes back to where it started would never fire. Each event waits
    // for at most one other, so walking each chain only as far as the first event already seen
    // finds every circle, each event walked once; the first event of the file on one is named.
    enum : uint8_t { kUnseen, kWalking, kDone };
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
        if (k != kNone && state[k] == kWalking)
            for (auto it = std::find(walk.begin(), walk.end(), k); it != walk.end(); ++it)
                first_in_circle = std::min(first_in_circle, *it);
        for (size_t done : walk)
            state[done] = kDone;
    }
    if (first_in_circle != kNone)
        r.fail(Reader::at(Reader::at(where, first_in_circle), "after"), "the events wait for each other in a circle");
}

}  // namespace

World parse_world(const json &doc, const std::string &source)
{
    const Reader r(source);
    r.object(doc, "");
    r.only(doc, "",
           {"local_account", "accounts", "lobbies", "script", "login_caches_own_user_info", "connect_session_ticks",
            "expiration_notice_ticks"});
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
        if (!credentials.emplace(credential, a.name).second)
            r.fail(Reader::at(where, a.credential.empty() ? "name" : "credential"),
                   "credential " + in_quotes(credential) + " already signs in " + in_quotes(credentials[credential]));
        w.accounts.push_back(std::move(a));
    }
    for (size_t i = 0; i < accounts.size(); ++i)
        read_friends(r, accounts[i], Reader::at("/accounts", i), names, w.accounts[i]);
    w.local_account = r.account(doc["local_account"], "/local_account", names);
    std::map<std::string, std::string> codes;  // exchange code -> account listing it
    for (size_t i = 0; i < w.accounts.size(); ++i)
        for (size_t k = 0; k < w.accounts[i].exchange_codes.size(); ++k) {
            const std::string &code = w.accounts[i].exchange_codes[k];
            if (!codes.emplace(code, w.accounts[i].name).second)
                r.fail(Reader::at(Reader::at(Reader::at("/accounts", i), "exchange_codes"), k),
                       "exchange code " + in_quotes(code) + " is already listed by " + in_quotes(codes[code]));
        }
    constexpr int64_t kMaxTicks = int64_t(1) << 40;
    if (doc.contains("connect_session_ticks"))
        w.connect_session_ticks =
            static_cast<uint64_t>(r.integer(doc["connect_session_ticks"], "/connect_session_ticks", 1, kMaxTicks));
    if (doc.contains("expiration_notice_ticks"))
        w.expiration_notice_ticks =
            static_cast<uint64_t>(r.integer(doc["expiration_notice_ticks"], "/expiration_notice_ticks", 0, kMaxTicks));
    if (w.expiration_notice_ticks >= w.connect_session_ticks)
        r.fail(doc.contains("expiration_notice_ticks") ? "/expiration_notice_ticks" : "/connect_session_ticks",
               "the expiry notice (" + std::to_string(w.expiration_notice_ticks) +
                   " ticks before the end) must come after the session starts (" +
                   std::to_string(w.connect_session_ticks) + " ticks long)");

    ScriptRefs refs;
    refs.accounts = names;
    refs.local_account = w.local_account;
    if (doc.contains("lobbies")) {
        const json &lobbies = r.array(doc["lobbies"], "/lobbies");
        std::set<std::string> ids;
        for (size_t i = 0; i < lobbies.size(); ++i) {
            const std::string where = Reader::at("/lobbies", i);
            Lobby l = read_lobby(r, lobbies[i], where, names);
            if (!ids.insert(l.id).second)
                r.fail(Reader::at(where, "id"), "lobby " + in_quotes(l.id) + " is defined twice");
            w.lobbies.push_back(std::move(l));
        }
        for (const auto &l : w.lobbies)
            refs.lobbies[l.id] = &l;
    }
    if (doc.contains("script"))
        read_script(r, doc["script"], "/script", refs, w);
    if (doc.contains("login_caches_own_user_info"))
        w.login_caches_own_user_info = r.boolean(doc["login_caches_own_user_info"], "/login_caches_own_user_info");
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
    const std::string limit = std::to_string(kMaxWorldFileBytes >> 20) + " MB";
    if (status.type() == fs::file_type::not_found)
        throw std::runtime_error(path + ": no such file");
    if (status.type() == fs::file_type::directory)
        throw std::runtime_error(path + ": is a directory, not a world file");
    std::string text;
    if (status.type() == fs::file_type::regular) {
        const uintmax_t size = fs::file_size(file, ec);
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
        if (text.size() > kMaxWorldFileBytes)
            throw std::runtime_error(path + ": more than the " + limit + " a world file may have");
    }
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

World load_world_file(const std::string &path) { return parse_world(parse_json(read_world_text(path), path), path); }

json world_to_json(const World &w)
{
    json doc = json::object();
    doc["local_account"] = w.local_account;
    json accounts = json::array();
    for (const Account &a : w.accounts) {
        json j = {{"name", a.name}};
        if (a.display_name)
            j["display_name"] = *a.display_name;
        if (!a.epic_id.empty())
            j["epic_id"] = a.epic_id;
        if (!a.product_user_id.empty())
            j["product_user_id"] = a.product_user_id;
        else if (!a.has_connect_user)
            j["product_user_id"] = nullptr;
        if (!a.has_connect_user && !a.product_user_id.empty())
            j["has_connect_user"] = false;
        if (!a.credential.empty() && a.credential != a.name)
            j["credential"] = a.credential;
        if (!a.friends.empty()) {
            json friends = json::array();
            for (const FriendEntry &f : a.friends)
                friends.push_back(f.invalid ? json({{"account", f.account}, {"invalid", true}}) : json(f.account));
            j["friends"] = friends;
        }
        if (a.presence) {
            json p = {{"status", name_of(kStatuses, a.presence->status)}};
            if (a.presence->product_id)
                p["product"] = *a.presence->product_id;
            j["presence"] = p;
        }
        if (!a.achievements.empty()) {
            json list = json::array();
            for (const Achievement &ach : a.achievements) {
                json e = {{"id", ach.id}};
                if (ach.unlock_time != -1)
                    e["unlock_time"] = ach.unlock_time;
                list.push_back(e);
            }
            j["achievements"] = list;
        }
        if (!a.ownership.empty()) {
            json items = json::object();
            for (const auto &[item, status] : a.ownership)
                items[item] = status == EOS_EOwnershipStatus::EOS_OS_Owned;
            j["ownership"] = items;
        }
        if (a.accepts_invites_after)
            j["accepts_invites_after"] = *a.accepts_invites_after;
        if (!a.exchange_codes.empty())
            j["exchange_codes"] = a.exchange_codes;
        if (a.stored_login)
            j["stored_login"] = true;
        accounts.push_back(j);
    }
    doc["accounts"] = accounts;
    const World defaults;
    if (w.connect_session_ticks != defaults.connect_session_ticks)
        doc["connect_session_ticks"] = w.connect_session_ticks;
    if (w.expiration_notice_ticks != defaults.expiration_notice_ticks)
        doc["expiration_notice_ticks"] = w.expiration_notice_ticks;
    if (!w.lobbies.empty()) {
        json lobbies = json::array();
        for (const Lobby &l : w.lobbies) {
            json j = {{"id", l.id}, {"owner", l.owner}};
            json members = json::array();
            for (const std::string &m : l.members)
                if (m != l.owner)
                    members.push_back(m);
            if (!members.empty())
                j["members"] = members;
            const Lobby defaults;
            if (l.max_members != defaults.max_members)
                j["max_members"] = l.max_members;
            if (l.permission != defaults.permission)
                j["permission"] = name_of(kPermissions, l.permission);
            if (l.presence_enabled != defaults.presence_enabled)
                j["presence_enabled"] = l.presence_enabled;
            if (l.allow_invites != defaults.allow_invites)
                j["allow_invites"] = l.allow_invites;
            if (l.allow_host_migration != defaults.allow_host_migration)
                j["allow_host_migration"] = l.allow_host_migration;
            if (!l.bucket_id.empty())
                j["bucket_id"] = l.bucket_id;
            if (!l.attributes.empty()) {
                json attrs = json::array();
                for (const Attribute &a : l.attributes)
                    attrs.push_back(attribute_to_json(a));
                j["attributes"] = attrs;
            }
            if (l.allow_join_by_id)
                j["allow_join_by_id"] = true;
            if (l.rejoin_after_kick_requires_invite)
                j["rejoin_after_kick_requires_invite"] = true;
            if (!l.member_attributes.empty()) {
                json members = json::object();
                for (const auto &[member, list] : l.member_attributes) {
                    json attrs = json::array();
                    for (const Attribute &a : list)
                        attrs.push_back(attribute_to_json(a));
                    members[member] = attrs;
                }
                j["member_attributes"] = members;
            }
            lobbies.push_back(j);
        }
        doc["lobbies"] = lobbies;
    }
    if (!w.script.empty()) {
        json script = json::array();
        for (const ScriptEvent &e : w.script) {
            json j = json::object();
            if (!e.name.empty())
                j["name"] = e.name;
            switch (e.when) {
                case ScriptEvent::When::AtTick: j["at"] = e.ticks; break;
                case ScriptEvent::When::AfterEvent:
                    j["after"] = e.after;
                    j["ticks"] = e.ticks;
                    break;
                case ScriptEvent::When::AfterSignIn: j["after_sign_in"] = e.ticks; break;
            }
            j["do"] = name_of(kActions, e.action);
            switch (e.action) {
                case ScriptEvent::Action::Invite:
                    j["from"] = e.account;
                    if (!e.lobby_id.empty())
                        j["lobby"] = e.lobby_id;
                    else
                        j["connection_key"] = e.connection_key;
                    break;
                case ScriptEvent::Action::OverlayAcceptInvite: j["invite"] = e.invite; break;
                case ScriptEvent::Action::OverlayAcceptJoin: j["lobby"] = e.lobby_id; break;
                case ScriptEvent::Action::AcceptInvitation: j["account"] = e.account; break;
                case ScriptEvent::Action::SignOut:
                    if (!e.account.empty())
                        j["account"] = e.account;
                    break;
                case ScriptEvent::Action::Join:
                case ScriptEvent::Action::Leave:
                case ScriptEvent::Action::Disconnect:
                case ScriptEvent::Action::Close:
                    j["account"] = e.account;
                    j["lobby"] = e.lobby_id;
                    break;
                case ScriptEvent::Action::Kick:
                case ScriptEvent::Action::Promote:
                    j["account"] = e.account;
                    j["lobby"] = e.lobby_id;
                    j["target"] = e.target;
                    break;
                case ScriptEvent::Action::SetAttribute:
                    j["account"] = e.account;
                    j["lobby"] = e.lobby_id;
                    j["attribute"] = attribute_to_json(e.attribute);
                    if (e.member)
                        j["member"] = true;
                    break;
                case ScriptEvent::Action::OverlayLeave: j["lobby"] = e.lobby_id; break;
                case ScriptEvent::Action::Fail:
                    j["function"] = e.function;
                    j["code"] = result_name(e.code);
                    if (e.times < 0)
                        j["times"] = "always";
                    else
                        j["times"] = e.times;
                    break;
            }
            script.push_back(j);
        }
        doc["script"] = script;
    }
    if (w.login_caches_own_user_info)
        doc["login_caches_own_user_info"] = true;
    return doc;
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

bool load_world_at_initialize()
{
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
    if (path.empty())
        return true;
    World w;
    try {
        w = load_world_file(path);
    } catch (const std::exception &e) {
        // The log callback can only be installed once EOS_Initialize has succeeded, so stderr is
        // what a developer sees; the log line reaches a callback kept from an earlier session.
        std::fprintf(stderr, "EOS simulator: world file rejected: %s\n", e.what());
        log(EOS_ELogCategory::EOS_LC_Core, EOS_ELogLevel::EOS_LOG_Error,
            std::string("World file rejected: ") + e.what());
        return false;
    }
    set_world(w);
    script_world_loaded();
    return true;
}

}  // namespace eos_sim::sim
