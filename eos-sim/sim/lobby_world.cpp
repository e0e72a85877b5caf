// The lobby interface's part of a world file: the lobbies that exist when the game starts, the
// accounts' standing rule for accepting the local player's invitations, and the script's
// "invite" and "accept_invitation" events, and what other members and the overlay do in a lobby.
#include <algorithm>

#include "world_section.h"

namespace eos_sim::sim {

namespace {

// File names for the three lobby permission levels, read by r.named and written back by name_of.
const Named<EOS_ELobbyPermissionLevel> kPermissions[] = {
    {"public_advertised", EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED},
    {"join_via_presence", EOS_ELobbyPermissionLevel::EOS_LPL_JOINVIAPRESENCE},
    {"invite_only", EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY},
};

// Names accepted in an attribute's "type" key; without that key the type is taken from the JSON
// value itself.
const Named<EOS_EAttributeType> kAttributeTypes[] = {
    {"bool", EOS_EAttributeType::EOS_AT_BOOLEAN},
    {"int64", EOS_EAttributeType::EOS_AT_INT64},
    {"double", EOS_EAttributeType::EOS_AT_DOUBLE},
    {"string", EOS_EAttributeType::EOS_AT_STRING},
};

// The two attribute visibilities by name.
const Named<EOS_ELobbyAttributeVisibility> kVisibilities[] = {
    {"public", EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC},
    {"private", EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE},
};

// Reads one {key, value, type, visibility} object; only "key" and "value" are required, any other
// key is refused.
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
    // An explicit "type" wins over the value's JSON kind: {"value": 3} is int64, {"value": 3.5}
    // double, but {"value": 3, "type": "double"} gives as_double 3.0.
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
        // Null, arrays and objects have no attribute type to infer.
        r.fail(vat, std::string("expected a string, a number or true/false, got ") + value.type_name());
    }
    switch (a.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: a.as_bool = r.boolean(value, vat); break;
        // The full int64 range is allowed.
        case EOS_EAttributeType::EOS_AT_INT64: a.as_int64 = r.integer(value, vat, INT64_MIN, INT64_MAX); break;
        case EOS_EAttributeType::EOS_AT_DOUBLE:
            // The double case takes integers as well as floats, which is what lets "type":
            // "double" accept a whole-number value.
            if (!value.is_number())
                r.fail(vat, std::string("expected a number, got ") + value.type_name());
            a.as_double = value.get<double>();
            break;
        case EOS_EAttributeType::EOS_AT_STRING: a.as_utf8 = r.string(value, vat, false, Chars::Text); break;
    }
    // When "visibility" is absent the Attribute keeps its default visibility.
    if (v.contains("visibility"))
        a.visibility = r.named(v["visibility"], Reader::at(where, "visibility"), kVisibilities);
    return a;
}

// names is the set of accounts the file defines; every owner, member, kicked account and
// member-attribute name must be one of them.
Lobby read_lobby(const Reader &r, const json &v, const std::string &where, const std::set<std::string> &names)
{
    r.object(v, where);
    r.only(v, where,
           {"id", "owner", "members", "max_members", "permission", "presence_enabled", "allow_invites",
            "allow_host_migration", "bucket_id", "attributes", "allow_join_by_id", "rejoin_after_kick_requires_invite",
            "member_attributes", "kicked", "allowed_platform_ids"});
    // Fields whose keys are absent keep the defaults of a default-constructed Lobby, the same
    // defaults write_lobbies compares against.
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
    // The owner alone is the member list when "members" is absent.
    l.members = {l.owner};
    // Read before "members" so both member-count checks below use the file's limit.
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
        // The members in join order (the owner first unless listed): the order host migration follows.
        std::vector<std::string> order;
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string name = r.account(list[i], Reader::at(here, i), names);
            if (std::find(order.begin(), order.end(), name) != order.end())
                r.fail(Reader::at(here, i), in_quotes(name) + " is listed twice");
            order.push_back(name);
        }
        // An owner not listed is put in front, so members [b, c] with owner a give [a, b, c],
        // while [b, a] keeps a second.
        if (std::find(order.begin(), order.end(), l.owner) == order.end())
            order.insert(order.begin(), l.owner);
        l.members = order;
    }
    // Catches the case the first check cannot: with max_members 2 and members [b, c], the list
    // passes but adding owner a makes 3, which fails here.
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
    // At most EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES attributes, each key once.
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
    // Read after the members so is_member sees the final list: an account cannot be both a member
    // and kicked.
    if (v.contains("kicked")) {
        const std::string here = Reader::at(where, "kicked");
        const json &list = r.array(v["kicked"], here);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string name = r.account(list[i], Reader::at(here, i), names);
            if (is_member(l, name))
                r.fail(Reader::at(here, i), in_quotes(name) + " is a member, not kicked");
            if (std::find(l.kicked.begin(), l.kicked.end(), name) != l.kicked.end())
                r.fail(Reader::at(here, i), in_quotes(name) + " is listed twice");
            l.kicked.push_back(name);
        }
    }
    if (v.contains("allowed_platform_ids")) {
        const std::string here = Reader::at(where, "allowed_platform_ids");
        const json &list = r.array(v["allowed_platform_ids"], here);
        // Up to 64 ids, each read as an unsigned 32-bit value.
        if (list.size() > 64)
            r.fail(here, std::to_string(list.size()) + " platform ids, more than 64");
        for (size_t i = 0; i < list.size(); ++i)
            l.allowed_platform_ids.push_back(
                static_cast<uint32_t>(r.integer(list[i], Reader::at(here, i), 0, UINT32_MAX)));
    }
    // Keyed by account name; each key must already be a member of this lobby, so this too depends
    // on the members being read first.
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
            // An empty list is not stored, so the member gets no entry at all and write_lobbies
            // writes nothing for it.
            if (!attrs.empty())
                l.member_attributes[member] = std::move(attrs);
        }
    }
    return l;
}

// An attribute in the file form, its type always written.
json attribute_to_json(const Attribute &a)
{
    // Writing the type lets a read-back take it from "type" instead of inferring it from the JSON
    // value's kind.
    json e = {{"key", a.key}, {"type", name_of(kAttributeTypes, a.type)}};
    switch (a.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: e["value"] = a.as_bool; break;
        case EOS_EAttributeType::EOS_AT_INT64: e["value"] = a.as_int64; break;
        case EOS_EAttributeType::EOS_AT_DOUBLE: e["value"] = a.as_double; break;
        case EOS_EAttributeType::EOS_AT_STRING: e["value"] = a.as_utf8; break;
    }
    // Visibility is written only when it differs from public.
    if (a.visibility != EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC)
        e["visibility"] = name_of(kVisibilities, a.visibility);
    return e;
}

// Reads v[key] without checking it exists, so each caller confirms the key first with require or
// contains.
std::string lobby_ref(const Reader &r, const json &v, const std::string &where, const WorldRefs &refs, const char *key)
{
    const std::string at = Reader::at(where, key);
    const std::string id = r.string(v[key], at);
    // Only lobbies defined in the file's "lobbies" list, which read_lobbies puts into refs before
    // any event is read.
    if (!refs.lobbies.count(id))
        r.fail(at, in_quotes(id) + " is not a lobby of this world");
    return id;
}

void read_invite(const Reader &r, const json &v, const std::string &where, const WorldRefs &refs, ScriptEvent &e)
{
    r.require(v, where, "from");
    e.account = r.account(v["from"], Reader::at(where, "from"), refs.accounts);
    if (e.account == refs.local_account)
        r.fail(Reader::at(where, "from"), "the local player cannot invite itself");
    // Exactly one of the two: both keys or neither fails.
    if (v.contains("lobby") == v.contains("connection_key"))
        r.fail(where, "an invite needs either \"lobby\" (an existing lobby) or \"connection_key\" (a new lobby)");
    if (v.contains("lobby")) {
        e.lobby_id = lobby_ref(r, v, where, refs, "lobby");
        // The lookup cannot miss, since lobby_ref has already checked the id is in refs.lobbies.
        if (!is_member(*refs.lobbies.at(e.lobby_id), e.account))
            r.fail(Reader::at(where, "from"),
                   in_quotes(e.account) + " is not a member of lobby " + in_quotes(e.lobby_id));
    } else {
        // A connection key stands for a lobby that does not exist in the file.
        e.connection_key = r.string(v["connection_key"], Reader::at(where, "connection_key"), false, Chars::Text);
    }
}

// Chooses the key by whether lobby_id is empty, the same either/or that read_invite enforces.
void write_invite(const ScriptEvent &e, json &j)
{
    j["from"] = e.account;
    if (!e.lobby_id.empty())
        j["lobby"] = e.lobby_id;
    else
        j["connection_key"] = e.connection_key;
}

// Only the account is read.
void read_accept_invitation(const Reader &r, const json &v, const std::string &where, const WorldRefs &refs,
                            ScriptEvent &e)
{
    r.require(v, where, "account");
    e.account = r.account(v["account"], Reader::at(where, "account"), refs.accounts);
}

// What another member does in a lobby: `account` is another player (the local one acts through
// the game), `lobby` one of the file; kick and promote name a `target`, set_attribute an
// `attribute` (a member one of `account` with `member`).
void read_member_action(const Reader &r, const json &v, const std::string &where, const WorldRefs &refs, ScriptEvent &e)
{
    // Every action that shares this reader needs both keys; the branches below read e.action, so
    // the event's action must already be set in e before this runs.
    r.require(v, where, "account");
    r.require(v, where, "lobby");
    e.account = r.account(v["account"], Reader::at(where, "account"), refs.accounts);
    if (e.account == refs.local_account)
        r.fail(Reader::at(where, "account"), "the local player acts through the game, not the script");
    e.lobby_id = lobby_ref(r, v, where, refs, "lobby");
    if (e.action == ScriptEvent::Action::Kick || e.action == ScriptEvent::Action::Promote) {
        r.require(v, where, "target");
        e.target = r.account(v["target"], Reader::at(where, "target"), refs.accounts);
        // Fails when an account would kick or promote itself.
        if (e.target == e.account)
            r.fail(Reader::at(where, "target"), "the owner cannot act on itself");
    }
    if (e.action == ScriptEvent::Action::SetAttribute) {
        r.require(v, where, "attribute");
        e.attribute = read_attribute(r, v["attribute"], Reader::at(where, "attribute"));
        // Unlike lobby attributes read from the file, a scripted attribute's key is checked here
        // for 1 to EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH bytes.
        if (e.attribute.key.empty() || e.attribute.key.size() > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH)
            r.fail(Reader::at(Reader::at(where, "attribute"), "key"),
                   "an attribute key has 1 to " + std::to_string(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH) +
                       " bytes");
        // "member" is optional; when it is absent, e.member keeps the event's default.
        if (v.contains("member"))
            e.member = r.boolean(v["member"], Reader::at(where, "member"));
    }
}

// Writes the same keys read_member_action reads for each action, and "member" only when true.
void write_member_action(const ScriptEvent &e, json &j)
{
    j["account"] = e.account;
    j["lobby"] = e.lobby_id;
    if (e.action == ScriptEvent::Action::Kick || e.action == ScriptEvent::Action::Promote)
        j["target"] = e.target;
    if (e.action == ScriptEvent::Action::SetAttribute) {
        j["attribute"] = attribute_to_json(e.attribute);
        if (e.member)
            j["member"] = true;
    }
}

// The third argument is unused. Invitations are read only after lobbies, so a file with
// "invitations" but no "lobbies" returns here and its invitations are not read.
void read_lobbies(const Reader &r, const json &doc, const json &, WorldRefs &refs, World &w)
{
    if (!doc.contains("lobbies"))
        return;
    const json &lobbies = r.array(doc["lobbies"], "/lobbies");
    std::set<std::string> ids;
    for (size_t i = 0; i < lobbies.size(); ++i) {
        const std::string where = Reader::at("/lobbies", i);
        Lobby l = read_lobby(r, lobbies[i], where, refs.accounts);
        if (!ids.insert(l.id).second)
            r.fail(Reader::at(where, "id"), "lobby " + in_quotes(l.id) + " is defined twice");
        w.lobbies.push_back(std::move(l));
    }
    // Pointers are taken only after every push_back, since a push_back that reallocates would
    // leave earlier pointers into w.lobbies dangling.
    for (const auto &l : w.lobbies)
        refs.lobbies[l.id] = &l;
    if (!doc.contains("invitations"))
        return;
    const json &list = r.array(doc["invitations"], "/invitations");
    std::set<std::string> invite_ids;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = Reader::at("/invitations", i);
        r.object(list[i], where);
        r.only(list[i], where, {"id", "lobby", "from", "to"});
        // All four keys are required.
        for (const char *key : {"id", "lobby", "from", "to"})
            r.require(list[i], where, key);
        Invitation inv;
        inv.id = r.string(list[i]["id"], Reader::at(where, "id"));
        if (!invite_ids.insert(inv.id).second)
            r.fail(Reader::at(where, "id"), "invitation " + in_quotes(inv.id) + " is defined twice");
        inv.lobby_id = r.string(list[i]["lobby"], Reader::at(where, "lobby"));
        // The invitation's lobby must be one defined above; from and to need only be accounts of
        // the file.
        if (!refs.lobbies.count(inv.lobby_id))
            r.fail(Reader::at(where, "lobby"), "no lobby " + in_quotes(inv.lobby_id) + " in the file");
        inv.from = r.account(list[i]["from"], Reader::at(where, "from"), refs.accounts);
        inv.to = r.account(list[i]["to"], Reader::at(where, "to"), refs.accounts);
        w.invitations.push_back(std::move(inv));
    }
}

// Writes only what differs from the defaults, so a lobby that has only an id and an owner produces
// just those two keys.
void write_lobbies(const World &w, json &doc)
{
    if (!w.invitations.empty()) {
        json list = json::array();
        for (const Invitation &i : w.invitations)
            list.push_back({{"id", i.id}, {"lobby", i.lobby_id}, {"from", i.from}, {"to", i.to}});
        doc["invitations"] = list;
    }
    if (!w.lobbies.empty()) {
        json lobbies = json::array();
        for (const Lobby &l : w.lobbies) {
            json j = {{"id", l.id}, {"owner", l.owner}};
            // The owner is listed only when it is not the first to have joined.
            const bool owner_first = !l.members.empty() && l.members.front() == l.owner;
            json members = json::array();
            for (const std::string &m : l.members)
                if (m != l.owner || !owner_first)
                    members.push_back(m);
            if (!members.empty())
                j["members"] = members;
            // A default-constructed Lobby supplies the values to compare against, the same ones
            // read_lobby starts from.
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
            // These two flags are written only when true.
            if (l.allow_join_by_id)
                j["allow_join_by_id"] = true;
            if (l.rejoin_after_kick_requires_invite)
                j["rejoin_after_kick_requires_invite"] = true;
            if (!l.kicked.empty())
                j["kicked"] = l.kicked;
            if (!l.allowed_platform_ids.empty())
                j["allowed_platform_ids"] = l.allowed_platform_ids;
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
}

// Registers the section as the static initializer of g_lobby_section. Each event entry gives a
// name and description, the action, its keys, a reader and a writer; the shared read_member_action
// branches on that action.
const bool g_lobby_section = register_world_section([] {
    WorldSection s;
    s.name = "lobby";
    s.order = 50;
    s.keys = {{"lobbies", "lobbies that exist when the game starts"},
              {"invitations", "invitations to those lobbies that are pending when the game starts"}};
    // Account setting; without it the account has no value for accepts_invites_after.
    s.account_keys = {{"accepts_invites_after", "ticks after which the account accepts the local player's invitation"}};
    s.events = {
        {{"invite", "an account invites the local player to a lobby of the file or a new one"},
         ScriptEvent::Action::Invite,
         {"from", "lobby", "connection_key"},
         read_invite,
         write_invite},
        {{"accept_invitation", "an account accepts the local player's latest invitation to it"},
         ScriptEvent::Action::AcceptInvitation,
         {"account"},
         read_accept_invitation,
         [](const ScriptEvent &e, json &j) { j["account"] = e.account; }},
        {{"join", "another account joins a lobby of the file"},
         ScriptEvent::Action::Join,
         {"account", "lobby"},
         read_member_action,
         write_member_action},
        {{"leave", "another account leaves a lobby (its owner's leaving migrates or closes it)"},
         ScriptEvent::Action::Leave,
         {"account", "lobby"},
         read_member_action,
         write_member_action},
        {{"disconnect", "another account drops out of a lobby"},
         ScriptEvent::Action::Disconnect,
         {"account", "lobby"},
         read_member_action,
         write_member_action},
        {{"set_attribute", "a lobby's owner sets a lobby attribute, or a member one of its own"},
         ScriptEvent::Action::SetAttribute,
         {"account", "lobby", "attribute", "member"},
         read_member_action,
         write_member_action},
        {{"kick", "a lobby's owner kicks a member, the local player too"},
         ScriptEvent::Action::Kick,
         {"account", "lobby", "target"},
         read_member_action,
         write_member_action},
        {{"promote", "a lobby's owner makes another member the owner"},
         ScriptEvent::Action::Promote,
         {"account", "lobby", "target"},
         read_member_action,
         write_member_action},
        {{"close", "a lobby's owner closes it"},
         ScriptEvent::Action::Close,
         {"account", "lobby"},
         read_member_action,
         write_member_action},
        {{"overlay_leave", "the overlay asks the local player to leave a lobby"},
         ScriptEvent::Action::OverlayLeave,
         {"lobby"},
         [](const Reader &r, const json &v, const std::string &where, const WorldRefs &refs, ScriptEvent &e) {
             r.require(v, where, "lobby");
             e.lobby_id = lobby_ref(r, v, where, refs, "lobby");
         },
         [](const ScriptEvent &e, json &j) { j["lobby"] = e.lobby_id; }},
    };
    // Optional, from 0 to 1000000 ticks.
    s.read_account = [](const Reader &r, const json &v, const std::string &where, Account &a) {
        if (v.contains("accepts_invites_after"))
            a.accepts_invites_after = static_cast<int>(
                r.integer(v["accepts_invites_after"], Reader::at(where, "accepts_invites_after"), 0, 1000000));
    };
    s.read = read_lobbies;
    s.write_account = [](const Account &a, json &j) {
        // A value that is set is written even when it is 0, since the test is whether the value is
        // present, not whether it is nonzero.
        if (a.accepts_invites_after)
            j["accepts_invites_after"] = *a.accepts_invites_after;
    };
    s.write = write_lobbies;
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
