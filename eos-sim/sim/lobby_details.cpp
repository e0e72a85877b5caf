// Lobby details handles (what a member, an invitee, the overlay or a search sees of a lobby: its
// settings, attributes, members and their attributes) and lobby search.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim_internal.h"

using namespace eos_sim::sim;
using eos_sim::Account;
using eos_sim::Attribute;
using eos_sim::Invitation;
using eos_sim::Lobby;

namespace {

// kLobby is the log category passed to every validation call in this file. kDetails and kSearch
// are the type names under which details handles and search handles are tracked, looked up and
// released, so each lookup names the kind of handle it expects.
const auto kLobby = EOS_ELogCategory::EOS_LC_Lobby;
const char *const kDetails = "EOS_HLobbyDetails";
const char *const kSearch = "EOS_HLobbySearch";

// One details handle holds a copy of the lobby taken when the handle is made, already filtered for
// its viewer. Later changes to the live lobby do not show through it, and every getter below reads
// only this copy.
struct DetailsHolder {
    Lobby snapshot;        // the lobby as its viewer saw it when copied
    bool members_shown;    // the viewer was a member: the member list and member attributes are there
    DetailsSource source;  // how the handle was obtained
};

// Holds the data behind one EOS_LobbyDetails_Info. The id, bucket and platform list are owned
// here, so the info's LobbyId, BucketId and AllowedPlatformIds pointers stay valid for as long as
// the whole InfoCopy lives.
struct InfoCopy {
    EOS_LobbyDetails_Info info{};
    std::string id, bucket;
    std::vector<uint32_t> platforms;
};

// Holds the data behind one EOS_Lobby_Attribute in a single allocation. attr.Data points at data,
// and data.Key and data.Value.AsUtf8 point into key and value, so freeing the AttrCopy frees all
// of them together.
struct AttrCopy {
    EOS_Lobby_Attribute attr{};
    EOS_Lobby_AttributeData data{};
    std::string key, value;
};

// True only for a non-null, non-empty C string. Every key, id or lobby id that must not be empty
// is checked with it.
bool present(const char *s) { return s != nullptr && s[0] != '\0'; }

bool is_private(const Attribute &a) { return a.visibility == EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE; }

// What `viewer` may see of a lobby: private lobby attributes are for members only; member lists
// and member attributes for members only, and another member's private attributes for nobody but
// that member.
DetailsHolder *seen_by(const Lobby &l, const std::string &viewer, DetailsSource source)
{
    // The whole lobby is copied first, and then entries are removed from the copy. members_shown
    // is decided once, from the viewer's membership in the live lobby at copy time.
    auto *h = new DetailsHolder{l, is_member(l, viewer), source};
    Lobby &s = h->snapshot;
    // A non-member keeps only the public lobby attributes and no member attributes. The member
    // list itself is not cleared, so a member count is still available to that viewer.
    if (!h->members_shown) {
        s.attributes.erase(std::remove_if(s.attributes.begin(), s.attributes.end(), is_private), s.attributes.end());
        s.member_attributes.clear();
        return h;
    }
    // A member keeps the lobby's private attributes and their own private member attributes. Other
    // members' private attributes are removed: if member B has a private "ready" and a public
    // "team", viewer A sees only B's "team".
    for (auto &[member, attrs] : s.member_attributes)
        if (member != viewer)
            attrs.erase(std::remove_if(attrs.begin(), attrs.end(), is_private), attrs.end());
    return h;
}

// Returns the interned product user id handle of a named account, or null when no account has that
// name.
EOS_ProductUserId puid_handle(const std::string &account)
{
    Account *a = account_by_name(account);
    return a ? intern_product(a->product_user_id) : nullptr;
}

// Returns the product user id text of a named account, or an empty string when no account has that
// name. member_named compares ids in this form.
std::string puid_of(const std::string &account)
{
    Account *a = account_by_name(account);
    return a ? a->product_user_id : std::string();
}

// Makes a caller-owned EOS_Lobby_Attribute from a stored attribute. The key and string value are
// copied into the AttrCopy first, so the returned pointers never refer to the snapshot.
EOS_Lobby_Attribute *attribute_copy(const Attribute &found)
{
    auto *c = new AttrCopy;
    c->key = found.key;
    c->value = found.as_utf8;
    EOS_Lobby_AttributeData &d = c->data;
    d.ApiVersion = EOS_LOBBY_ATTRIBUTEDATA_API_LATEST;
    d.Key = c->key.c_str();
    d.ValueType = found.type;
    // Only the union member that matches the attribute's type is set. A type outside these four
    // leaves the value-initialised data untouched.
    switch (found.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: d.Value.AsBool = found.as_bool ? EOS_TRUE : EOS_FALSE; break;
        case EOS_EAttributeType::EOS_AT_INT64: d.Value.AsInt64 = found.as_int64; break;
        case EOS_EAttributeType::EOS_AT_DOUBLE: d.Value.AsDouble = found.as_double; break;
        case EOS_EAttributeType::EOS_AT_STRING: d.Value.AsUtf8 = c->value.c_str(); break;
    }
    c->attr.ApiVersion = EOS_LOBBY_ATTRIBUTE_API_LATEST;
    c->attr.Data = &c->data;
    c->attr.Visibility = found.visibility;
    // The pointer the caller receives, &c->attr, is the key the copy is tracked under, and it is
    // what EOS_Lobby_Attribute_Release passes back. The deleter frees the whole AttrCopy, not just
    // the attribute.
    track_copy("EOS_Lobby_Attribute", nullptr, &c->attr, c, [c]() { delete c; });
    return &c->attr;
}

// Finds the holder behind a details handle. It returns null whenever lookup_handle does not accept
// the handle as a details handle.
DetailsHolder *details(const char *function, EOS_HLobbyDetails handle)
{
    return static_cast<DetailsHolder *>(lookup_handle(function, kDetails, handle));
}

// The member a TargetUserId names in a details handle, or null.
const std::string *member_named(const DetailsHolder &h, EOS_ProductUserId id)
{
    // The target id is turned into its product id text. A bad id, or a snapshot without a visible
    // member list, gives null, which callers answer as EOS_NotFound.
    std::string text;
    if (product_text(id, &text) != IdState::Ok || !h.members_shown)
        return nullptr;
    // A linear scan that maps each member's account name to its product id and compares. It
    // returns a pointer into the snapshot, so the pointer is valid only while the holder lives.
    for (auto &m : h.snapshot.members)
        if (puid_of(m) == text)
            return &m;
    return nullptr;
}

const std::vector<Attribute> *member_attributes(const DetailsHolder &h, const std::string &member)
{
    // A member with no entry in member_attributes reads as having zero attributes. The shared
    // empty vector means the returned pointer is never null.
    static const std::vector<Attribute> none;
    auto it = h.snapshot.member_attributes.find(member);
    return it == h.snapshot.member_attributes.end() ? &none : &it->second;
}

// The common start of a getter that answers with a value rather than a result code: the handle,
// then the options record. Null when either is bad (a bad handle is a fault too).
template <class Options> DetailsHolder *getter(Op &op, EOS_HLobbyDetails handle, const Options *o, int32_t latest)
{
    // The handle is checked before the options, so a call with both a bad handle and bad options
    // reports only "Handle". Getters then fall back to 0 or null.
    DetailsHolder *h = details(op.function(), handle);
    if (h == nullptr) {
        op.invalid(kLobby, "Handle");
        return nullptr;
    }
    if (op.check_options(kLobby, o, latest) != EOS_EResult::EOS_Success)
        return nullptr;
    return h;
}

// The common start of a copy into `*out`: `*out` set to null, then the handle, the out pointer
// and the options record. The holder, or null with `*bad` the code to answer.
template <class Options, class Out>
DetailsHolder *copier(Op &op, EOS_HLobbyDetails handle, const Options *o, int32_t latest, Out **out,
                      const char *out_name, EOS_EResult *bad)
{
    // The out pointer is cleared before any check, so every failure path leaves the caller holding
    // null rather than a stale value.
    if (out)
        *out = nullptr;
    DetailsHolder *h = details(op.function(), handle);
    // Checks run in a fixed order: handle, then out pointer, then options. Only the first failure
    // is recorded in *bad.
    if (h == nullptr)
        *bad = op.invalid(kLobby, "Handle");
    else if (out == nullptr)
        *bad = op.invalid(kLobby, std::string(out_name) + ": null");
    else
        *bad = op.check_options(kLobby, o, latest);
    // *bad is always written, and the holder is returned only when it is EOS_Success. Callers can
    // therefore test the pointer alone.
    return *bad == EOS_EResult::EOS_Success ? h : nullptr;
}

}  // namespace

// ---- shared with lobby.cpp ------------------------------------------------------------------

namespace eos_sim::sim {

// Builds a JSON object from a stored attribute with Key, numeric ValueType and Visibility. The
// Value field is written as a JSON bool, integer, number or string to match the type, and a type
// outside these four gets no Value key.
json attribute_json(const Attribute &a)
{
    json j = {{"Key", a.key},
              {"ValueType", static_cast<int32_t>(a.type)},
              {"Visibility", static_cast<int32_t>(a.visibility)}};
    switch (a.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: j["Value"] = a.as_bool; break;
        case EOS_EAttributeType::EOS_AT_INT64: j["Value"] = a.as_int64; break;
        case EOS_EAttributeType::EOS_AT_DOUBLE: j["Value"] = a.as_double; break;
        case EOS_EAttributeType::EOS_AT_STRING: j["Value"] = a.as_utf8; break;
    }
    return j;
}

json attribute_data_json(const EOS_Lobby_AttributeData *d)
{
    // A null pointer gives JSON null, so callers can log a missing Parameter without checking it
    // first.
    if (d == nullptr)
        return nullptr;
    json a = {{"ApiVersion", d->ApiVersion}, {"Key", str_json(d->Key)}, {"ValueType", static_cast<int>(d->ValueType)}};
    switch (d->ValueType) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: a["Value"] = d->Value.AsBool; break;
        case EOS_EAttributeType::EOS_AT_INT64: a["Value"] = d->Value.AsInt64; break;
        case EOS_EAttributeType::EOS_AT_DOUBLE: a["Value"] = d->Value.AsDouble; break;
        case EOS_EAttributeType::EOS_AT_STRING: a["Value"] = str_json(d->Value.AsUtf8); break;
    }
    return a;
}

EOS_EResult read_attribute(Op &op, const EOS_Lobby_AttributeData *d, Attribute *out, const char *field)
{
    // Checks run in order: null record, ApiVersion, key presence and length, type range, then a
    // null string value. The first failure is answered and *out is left untouched.
    const std::string f(field);
    if (d == nullptr)
        return op.invalid(kLobby, f + ": null");
    if (!version_ok(d->ApiVersion, EOS_LOBBY_ATTRIBUTEDATA_API_LATEST))
        return op.invalid(kLobby, "EOS_Lobby_AttributeData.ApiVersion", EOS_EResult::EOS_IncompatibleVersion);
    // The key must be non-empty and no longer than EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH.
    // RemoveParameter applies the same limit, so any key accepted here can also be removed.
    if (!present(d->Key) || std::strlen(d->Key) > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH)
        return op.invalid(kLobby, f + ".Key");
    const int type = static_cast<int>(d->ValueType);
    // The type is checked as an int against the range from 0 to EOS_AT_STRING. A value outside
    // that range is refused before the switches below, which handle only the four named types.
    if (type < 0 || type > static_cast<int>(EOS_EAttributeType::EOS_AT_STRING))
        return op.invalid(kLobby, f + ".ValueType");
    // A string attribute with a null AsUtf8 is refused before any copying, because the string is
    // copied from that pointer below.
    if (d->ValueType == EOS_EAttributeType::EOS_AT_STRING && d->Value.AsUtf8 == nullptr)
        return op.invalid(kLobby, f + ".Value.AsUtf8: null");
    // The value is copied now: the caller may free its buffers as soon as the call returns.
    Attribute attr;
    attr.key = d->Key;
    attr.type = d->ValueType;
    switch (d->ValueType) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: attr.as_bool = d->Value.AsBool != 0; break;
        case EOS_EAttributeType::EOS_AT_INT64: attr.as_int64 = d->Value.AsInt64; break;
        case EOS_EAttributeType::EOS_AT_DOUBLE: attr.as_double = d->Value.AsDouble; break;
        case EOS_EAttributeType::EOS_AT_STRING: attr.as_utf8 = d->Value.AsUtf8; break;
    }
    *out = std::move(attr);
    return EOS_EResult::EOS_Success;
}

EOS_HLobbyDetails new_lobby_details(Platform *platform, const Lobby &lobby, const std::string &viewer,
                                    DetailsSource source)
{
    // Makes a details handle for `viewer`. The snapshot is filtered by seen_by, and the handle
    // value is simply the holder's address.
    DetailsHolder *h = seen_by(lobby, viewer, source);
    // The holder is tracked on the given platform, and its deleter is what finally frees the
    // snapshot.
    track_copy(kDetails, platform, h, h, [h]() { delete h; });
    return reinterpret_cast<EOS_HLobbyDetails>(h);
}

bool lobby_details_of(const char *function, EOS_HLobbyDetails handle, std::string *lobby_id, DetailsSource *source)
{
    // Gives lobby.cpp the lobby id and source of a details handle. It returns false and leaves
    // both outputs untouched when the handle is not accepted.
    DetailsHolder *h = details(function, handle);
    if (h == nullptr)
        return false;
    *lobby_id = h->snapshot.id;
    *source = h->source;
    return true;
}

}  // namespace eos_sim::sim

// ---- details handles ------------------------------------------------------------------------

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_CopyLobbyDetailsHandleByInviteId(EOS_HLobby Handle,
                                           const EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions *Options,
                                           EOS_HLobbyDetails *OutLobbyDetailsHandle)
{
    Op op("EOS_Lobby_CopyLobbyDetailsHandleByInviteId", Handle, "Lobby");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"InviteId", str_json(Options->InviteId)}});
    // The out handle is cleared first, so it reads null on every return path below that does not
    // succeed.
    if (OutLobbyDetailsHandle)
        *OutLobbyDetailsHandle = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (OutLobbyDetailsHandle == nullptr)
        return op.ret(op.invalid(kLobby, "OutLobbyDetailsHandle: null"));
    if (const EOS_EResult bad =
            op.check_options(kLobby, Options, EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // The invite id must be non-empty and no longer than EOS_LOBBY_INVITEID_MAX_LENGTH.
    if (!present(Options->InviteId) || std::strlen(Options->InviteId) > EOS_LOBBY_INVITEID_MAX_LENGTH)
        return op.ret(op.invalid(kLobby, "InviteId"));
    // The invitation is found first, and then its lobby. An unknown invite and an invite whose
    // lobby is not found both answer EOS_NotFound.
    Invitation *inv = invitation_by_id(Options->InviteId);
    Lobby *l = inv ? lobby_by_id(inv->lobby_id) : nullptr;
    if (l == nullptr)
        return op.ret(EOS_EResult::EOS_NotFound);
    // An injected code is considered only after every lookup has succeeded, so a real NotFound
    // takes precedence. On success the snapshot is filtered for the invitation's recipient,
    // inv->to, not for the caller's own user.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    *OutLobbyDetailsHandle = new_lobby_details(op.platform(), *l, inv->to, DetailsSource::Invite);
    op.output({{"LobbyId", l->id}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(EOS_HLobby Handle,
                                            const EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions *Options,
                                            EOS_HLobbyDetails *OutLobbyDetailsHandle)
{
    Op op("EOS_Lobby_CopyLobbyDetailsHandleByUiEventId", Handle, "Lobby");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"UiEventId", Options->UiEventId}});
    if (OutLobbyDetailsHandle)
        *OutLobbyDetailsHandle = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (OutLobbyDetailsHandle == nullptr)
        return op.ret(op.invalid(kLobby, "OutLobbyDetailsHandle: null"));
    if (const EOS_EResult bad =
            op.check_options(kLobby, Options, EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // EOS_UI_EVENTID_INVALID is refused as a bad parameter before the event table is searched.
    if (Options->UiEventId == EOS_UI_EVENTID_INVALID)
        return op.ret(op.invalid(kLobby, "UiEventId: invalid"));
    // ui_events maps a UI event id to a lobby id. An unknown event, or an event whose lobby lookup
    // fails, answers EOS_NotFound.
    auto it = sessions().ui_events.find(Options->UiEventId);
    Lobby *l = it == sessions().ui_events.end() ? nullptr : lobby_by_id(it->second);
    if (l == nullptr)
        return op.ret(EOS_EResult::EOS_NotFound);
    // The snapshot is filtered for world().local_account, because no LocalUserId is given with a
    // UI event.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    *OutLobbyDetailsHandle = new_lobby_details(op.platform(), *l, world().local_account, DetailsSource::UiEvent);
    op.output({{"LobbyId", l->id}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_CopyLobbyDetailsHandle(EOS_HLobby Handle, const EOS_Lobby_CopyLobbyDetailsHandleOptions *Options,
                                 EOS_HLobbyDetails *OutLobbyDetailsHandle)
{
    Op op("EOS_Lobby_CopyLobbyDetailsHandle", Handle, "Lobby");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LobbyId", str_json(Options->LobbyId)},
                    {"LocalUserId", id_json(Options->LocalUserId)}});
    if (OutLobbyDetailsHandle)
        *OutLobbyDetailsHandle = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (OutLobbyDetailsHandle == nullptr)
        return op.ret(op.invalid(kLobby, "OutLobbyDetailsHandle: null"));
    if (const EOS_EResult bad = op.check_options(kLobby, Options, EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    Account *a = nullptr;
    // LocalUserId must resolve to an account through connect_user before the lobby is looked up.
    // Its error code is returned unchanged.
    EOS_EResult r = connect_user(op, Options->LocalUserId, &a, kLobby, "LocalUserId");
    if (r != EOS_EResult::EOS_Success)
        return op.ret(r);
    if (!present(Options->LobbyId))
        return op.ret(op.invalid(kLobby, "LobbyId: empty"));
    Lobby *l = lobby_by_id(Options->LobbyId);
    // An unknown lobby and a lobby the user is not a member of both answer EOS_NotFound, so this
    // call never shows that a lobby exists to a non-member.
    if (l == nullptr || !is_member(*l, a->name))
        return op.ret(EOS_EResult::EOS_NotFound);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    *OutLobbyDetailsHandle = new_lobby_details(op.platform(), *l, a->name, DetailsSource::Member);
    op.output({{"LobbyId", l->id}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyInfo(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyInfoOptions *Options,
                          EOS_LobbyDetails_Info **OutLobbyDetailsInfo)
{
    Op op("EOS_LobbyDetails_CopyInfo");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    EOS_EResult bad = EOS_EResult::EOS_Success;
    // copier has already cleared the out pointer and checked the handle, out pointer and options.
    // Everything that follows reads only the snapshot.
    DetailsHolder *h = copier(op, Handle, Options, EOS_LOBBYDETAILS_COPYINFO_API_LATEST, OutLobbyDetailsInfo,
                              "OutLobbyDetailsInfo", &bad);
    if (h == nullptr)
        return op.ret(bad);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    const Lobby &l = h->snapshot;
    auto *c = new InfoCopy;
    c->id = l.id;
    c->bucket = l.bucket_id;
    c->platforms = l.allowed_platform_ids;
    EOS_LobbyDetails_Info &i = c->info;
    i.ApiVersion = EOS_LOBBYDETAILS_INFO_API_LATEST;
    i.LobbyId = c->id.c_str();
    // The owner is resolved to an id handle at copy time. This gives null if no account has the
    // owner's name.
    i.LobbyOwnerUserId = puid_handle(l.owner);
    i.PermissionLevel = l.permission;
    i.MaxMembers = l.max_members;
    // The slot count is clamped at zero so the unsigned subtraction cannot wrap. With MaxMembers 4
    // and 2 members it is 2, and with 4 or more members it is 0.
    i.AvailableSlots = l.members.size() >= l.max_members ? 0 : l.max_members - static_cast<uint32_t>(l.members.size());
    i.bAllowInvites = l.allow_invites ? EOS_TRUE : EOS_FALSE;
    // An empty bucket id is reported as a null pointer, not as an empty string.
    i.BucketId = c->bucket.empty() ? nullptr : c->bucket.c_str();
    i.bAllowHostMigration = l.allow_host_migration ? EOS_TRUE : EOS_FALSE;
    i.bPresenceEnabled = l.presence_enabled ? EOS_TRUE : EOS_FALSE;
    i.bAllowJoinById = l.allow_join_by_id ? EOS_TRUE : EOS_FALSE;
    i.bRejoinAfterKickRequiresInvite = l.rejoin_after_kick_requires_invite ? EOS_TRUE : EOS_FALSE;
    // With no allowed platforms the pointer is null and the count is 0.
    i.AllowedPlatformIds = c->platforms.empty() ? nullptr : c->platforms.data();
    i.AllowedPlatformIdsCount = static_cast<uint32_t>(c->platforms.size());
    // The info is tracked by its own address, which is the pointer EOS_LobbyDetails_Info_Release
    // later receives. The deleter frees the whole InfoCopy, including the strings the info points
    // into.
    track_copy("EOS_LobbyDetails_Info", nullptr, &c->info, c, [c]() { delete c; });
    *OutLobbyDetailsInfo = &c->info;
    op.output({{"LobbyId", l.id}, {"LobbyOwnerUserId", puid_of(l.owner)}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Info_Release(EOS_LobbyDetails_Info *LobbyDetailsInfo)
{
    Op op("EOS_LobbyDetails_Info_Release");
    release_copy("EOS_LobbyDetails_Info_Release", "EOS_LobbyDetails_Info", LobbyDetailsInfo);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyAttributeByKey(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyAttributeByKeyOptions *Options,
                                    EOS_Lobby_Attribute **OutAttribute)
{
    Op op("EOS_LobbyDetails_CopyAttributeByKey");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"AttrKey", str_json(Options->AttrKey)}});
    EOS_EResult bad = EOS_EResult::EOS_Success;
    DetailsHolder *h =
        copier(op, Handle, Options, EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST, OutAttribute, "OutAttribute", &bad);
    if (h == nullptr)
        return op.ret(bad);
    // The key is checked only after the handle, out pointer and options, so an empty key is
    // reported as "AttrKey: empty" only when those are valid.
    if (!present(Options->AttrKey))
        return op.ret(op.invalid(kLobby, "AttrKey: empty"));
    const Attribute *found = nullptr;
    // The loop does not stop at the first match, so if two attributes share a key, the last one is
    // copied.
    for (auto &a : h->snapshot.attributes)
        if (a.key == Options->AttrKey)
            found = &a;
    // For a non-member's snapshot, private lobby attributes have already been removed, so asking
    // for one answers EOS_NotFound.
    if (found == nullptr)
        return op.ret(EOS_EResult::EOS_NotFound);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    *OutAttribute = attribute_copy(*found);
    op.output({{"Attribute", attribute_json(*found)}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(uint32_t)
EOS_LobbyDetails_GetAttributeCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetAttributeCountOptions *Options)
{
    Op op("EOS_LobbyDetails_GetAttributeCount");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    DetailsHolder *h = getter(op, Handle, Options, EOS_LOBBYDETAILS_GETATTRIBUTECOUNT_API_LATEST);
    // A bad handle or bad options count as 0 attributes, the same answer an empty lobby gives.
    const uint32_t n = h ? static_cast<uint32_t>(h->snapshot.attributes.size()) : 0;
    op.output({{"Count", n}});
    return n;
}

// Out-of-range indexes are EOS_InvalidParameters, as for search results; unknown keys EOS_NotFound.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyAttributeByIndex(EOS_HLobbyDetails Handle,
                                      const EOS_LobbyDetails_CopyAttributeByIndexOptions *Options,
                                      EOS_Lobby_Attribute **OutAttribute)
{
    Op op("EOS_LobbyDetails_CopyAttributeByIndex");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"AttrIndex", Options->AttrIndex}});
    EOS_EResult bad = EOS_EResult::EOS_Success;
    DetailsHolder *h = copier(op, Handle, Options, EOS_LOBBYDETAILS_COPYATTRIBUTEBYINDEX_API_LATEST, OutAttribute,
                              "OutAttribute", &bad);
    if (h == nullptr)
        return op.ret(bad);
    // The index runs over the filtered snapshot. For a non-member, index 0 is the first public
    // attribute, not the first attribute of the live lobby.
    if (Options->AttrIndex >= h->snapshot.attributes.size())
        return op.ret(op.invalid(kLobby, "AttrIndex: out of range"));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    const Attribute &a = h->snapshot.attributes[Options->AttrIndex];
    *OutAttribute = attribute_copy(a);
    op.output({{"Attribute", attribute_json(a)}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_ProductUserId)
EOS_LobbyDetails_GetLobbyOwner(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetLobbyOwnerOptions *Options)
{
    Op op("EOS_LobbyDetails_GetLobbyOwner");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    DetailsHolder *h = getter(op, Handle, Options, EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST);
    // Null is returned for a bad handle, bad options or an injected failure. puid_handle can also
    // give null when the owner's name matches no account.
    if (h == nullptr || op.injected())
        return nullptr;
    op.output({{"LobbyOwnerUserId", puid_of(h->snapshot.owner)}});
    return puid_handle(h->snapshot.owner);
}

// A search result counts its members but does not list them (nor their attributes) to a viewer
// who is not one of them.
EOS_DECLARE_FUNC(uint32_t)
EOS_LobbyDetails_GetMemberCount(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberCountOptions *Options)
{
    Op op("EOS_LobbyDetails_GetMemberCount");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    DetailsHolder *h = getter(op, Handle, Options, EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST);
    // The member list is counted even when members_shown is false, because seen_by removes only
    // attributes, never members.
    const uint32_t n = h ? static_cast<uint32_t>(h->snapshot.members.size()) : 0;
    op.output({{"Count", n}});
    return n;
}

EOS_DECLARE_FUNC(EOS_ProductUserId)
EOS_LobbyDetails_GetMemberByIndex(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_GetMemberByIndexOptions *Options)
{
    Op op("EOS_LobbyDetails_GetMemberByIndex");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"MemberIndex", Options->MemberIndex}});
    DetailsHolder *h = getter(op, Handle, Options, EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST);
    // Null is returned for a snapshot without a visible member list, for an index at or past the
    // member count, or for an injected failure. Each of these needs the handle to have passed
    // getter first.
    if (h == nullptr || !h->members_shown || Options->MemberIndex >= h->snapshot.members.size() || op.injected())
        return nullptr;
    const std::string &m = h->snapshot.members[Options->MemberIndex];
    op.output({{"UserId", puid_of(m)}});
    return puid_handle(m);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyMemberInfo(EOS_HLobbyDetails Handle, const EOS_LobbyDetails_CopyMemberInfoOptions *Options,
                                EOS_LobbyDetails_MemberInfo **OutLobbyDetailsMemberInfo)
{
    Op op("EOS_LobbyDetails_CopyMemberInfo");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"TargetUserId", id_json(Options->TargetUserId)}});
    EOS_EResult bad = EOS_EResult::EOS_Success;
    DetailsHolder *h = copier(op, Handle, Options, EOS_LOBBYDETAILS_COPYMEMBERINFO_API_LATEST,
                              OutLobbyDetailsMemberInfo, "OutLobbyDetailsMemberInfo", &bad);
    if (h == nullptr)
        return op.ret(bad);
    // A null TargetUserId is a bad parameter. An id that names no visible member answers
    // EOS_NotFound from member_named.
    if (Options->TargetUserId == nullptr)
        return op.ret(op.invalid(kLobby, "TargetUserId: null"));
    const std::string *m = member_named(*h, Options->TargetUserId);
    if (m == nullptr)
        return op.ret(EOS_EResult::EOS_NotFound);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    auto *info = new EOS_LobbyDetails_MemberInfo{};
    info->ApiVersion = EOS_LOBBYDETAILS_MEMBERINFO_API_LATEST;
    info->UserId = puid_handle(*m);
    info->Platform = EOS_OPT_Epic;  // every simulated account plays on the Epic platform
    // Every member is reported as allowing crossplay.
    info->bAllowsCrossplay = EOS_TRUE;
    // Tracked by its own address, which is the pointer EOS_LobbyDetails_MemberInfo_Release
    // receives. The deleter frees the info itself.
    track_copy("EOS_LobbyDetails_MemberInfo", nullptr, info, info, [info]() { delete info; });
    *OutLobbyDetailsMemberInfo = info;
    op.output({{"UserId", puid_of(*m)}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void) EOS_LobbyDetails_MemberInfo_Release(EOS_LobbyDetails_MemberInfo *LobbyDetailsMemberInfo)
{
    Op op("EOS_LobbyDetails_MemberInfo_Release");
    release_copy("EOS_LobbyDetails_MemberInfo_Release", "EOS_LobbyDetails_MemberInfo", LobbyDetailsMemberInfo);
}

EOS_DECLARE_FUNC(uint32_t)
EOS_LobbyDetails_GetMemberAttributeCount(EOS_HLobbyDetails Handle,
                                         const EOS_LobbyDetails_GetMemberAttributeCountOptions *Options)
{
    Op op("EOS_LobbyDetails_GetMemberAttributeCount");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"TargetUserId", id_json(Options->TargetUserId)}});
    DetailsHolder *h = getter(op, Handle, Options, EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST);
    // A bad handle, or a target that is not a visible member, gives 0 without telling the caller
    // which of these happened.
    const std::string *m = h ? member_named(*h, Options->TargetUserId) : nullptr;
    const uint32_t n = m ? static_cast<uint32_t>(member_attributes(*h, *m)->size()) : 0;
    op.output({{"Count", n}});
    return n;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyMemberAttributeByIndex(EOS_HLobbyDetails Handle,
                                            const EOS_LobbyDetails_CopyMemberAttributeByIndexOptions *Options,
                                            EOS_Lobby_Attribute **OutAttribute)
{
    Op op("EOS_LobbyDetails_CopyMemberAttributeByIndex");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"TargetUserId", id_json(Options->TargetUserId)},
                    {"AttrIndex", Options->AttrIndex}});
    EOS_EResult bad = EOS_EResult::EOS_Success;
    DetailsHolder *h = copier(op, Handle, Options, EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYINDEX_API_LATEST, OutAttribute,
                              "OutAttribute", &bad);
    if (h == nullptr)
        return op.ret(bad);
    if (Options->TargetUserId == nullptr)
        return op.ret(op.invalid(kLobby, "TargetUserId: null"));
    const std::string *m = member_named(*h, Options->TargetUserId);
    if (m == nullptr)
        return op.ret(EOS_EResult::EOS_NotFound);
    // The member is known to be visible here, so the attribute list it reads is the one seen_by
    // left. For another member that list holds only public attributes.
    const std::vector<Attribute> &attrs = *member_attributes(*h, *m);
    // An index past the member's attributes is a bad parameter, while an unknown member was
    // EOS_NotFound above.
    if (Options->AttrIndex >= attrs.size())
        return op.ret(op.invalid(kLobby, "AttrIndex: out of range"));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    *OutAttribute = attribute_copy(attrs[Options->AttrIndex]);
    op.output({{"Attribute", attribute_json(attrs[Options->AttrIndex])}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbyDetails_CopyMemberAttributeByKey(EOS_HLobbyDetails Handle,
                                          const EOS_LobbyDetails_CopyMemberAttributeByKeyOptions *Options,
                                          EOS_Lobby_Attribute **OutAttribute)
{
    Op op("EOS_LobbyDetails_CopyMemberAttributeByKey");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"TargetUserId", id_json(Options->TargetUserId)},
                    {"AttrKey", str_json(Options->AttrKey)}});
    EOS_EResult bad = EOS_EResult::EOS_Success;
    DetailsHolder *h = copier(op, Handle, Options, EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST, OutAttribute,
                              "OutAttribute", &bad);
    if (h == nullptr)
        return op.ret(bad);
    if (Options->TargetUserId == nullptr)
        return op.ret(op.invalid(kLobby, "TargetUserId: null"));
    // The key is checked before the member lookup, so an empty key is a bad parameter even when
    // the target is not a member.
    if (!present(Options->AttrKey))
        return op.ret(op.invalid(kLobby, "AttrKey: empty"));
    const std::string *m = member_named(*h, Options->TargetUserId);
    const Attribute *found = nullptr;
    // When the member is not visible, found stays null and the answer is EOS_NotFound. If keys
    // repeat, the last match wins, as for lobby attributes.
    if (m)
        for (auto &a : *member_attributes(*h, *m))
            if (a.key == Options->AttrKey)
                found = &a;
    if (found == nullptr)
        return op.ret(EOS_EResult::EOS_NotFound);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    *OutAttribute = attribute_copy(*found);
    op.output({{"Attribute", attribute_json(*found)}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void) EOS_Lobby_Attribute_Release(EOS_Lobby_Attribute *LobbyAttribute)
{
    Op op("EOS_Lobby_Attribute_Release");
    release_copy("EOS_Lobby_Attribute_Release", "EOS_Lobby_Attribute", LobbyAttribute);
}

EOS_DECLARE_FUNC(void) EOS_LobbyDetails_Release(EOS_HLobbyDetails LobbyHandle)
{
    Op op("EOS_LobbyDetails_Release");
    release_copy("EOS_LobbyDetails_Release", kDetails, LobbyHandle);
}

// ---- search ---------------------------------------------------------------------------------
//
// A search is by lobby id, by a member (target user), or by attribute criteria, never two of
// these. Criteria compare the lobby's value with the searched one: GREATERTHAN keeps lobbies
// whose value is greater than the one searched for. Lists (ANYOF, NOTANYOF) and collections
// (ONEOF, NOTONEOF) are strings of items separated by ';'. The special keys "mincurrentmembers"
// and "minslotsavailable" keep lobbies with at least that many members or free slots, whatever
// the comparison; "bucket" compares the lobby's bucket id.

namespace {

// One search parameter: the key, type and value searched for, together with the comparison that a
// lobby's stored value must satisfy.
struct Criterion {
    Attribute value;
    EOS_EComparisonOp op;
};

// What a search handle holds; shared with its Find in flight, which may outlive the handle.
struct SearchState {
    // Starts at the largest allowed count. CreateLobbySearch and SetMaxResults overwrite it with a
    // value from 1 to EOS_LOBBY_MAX_SEARCH_RESULTS.
    uint32_t max_results = EOS_LOBBY_MAX_SEARCH_RESULTS;
    // Set by SetLobbyId. When it is set, the search looks for that one lobby.
    std::optional<std::string> lobby_id;
    std::optional<std::string> target;  // the member's account name
    // Each (key, comparison) pair appears at most once, because SetParameter replaces a criterion
    // with the same key and comparison.
    std::vector<Criterion> criteria;
    std::vector<Lobby> results;  // as the searcher saw them
    // Set from LocalUserId when Find is called. Visibility checks and the filtering of each result
    // are done for this account.
    std::string searcher;
};

struct SearchHolder {
    // The platform the search was created on. Find completes on it, and result details handles are
    // tracked on it.
    Platform *platform;
    // Shared with any Find in flight, so a completing search can still write results after the
    // handle is released.
    std::shared_ptr<SearchState> state;
};

bool numeric(const Attribute &a)
{
    // Only INT64 and DOUBLE count as numbers. Booleans and strings are never ordered against
    // numbers.
    return a.type == EOS_EAttributeType::EOS_AT_INT64 || a.type == EOS_EAttributeType::EOS_AT_DOUBLE;
}

double number(const Attribute &a)
{
    // An INT64 value is widened to double. order compares two INT64 values exactly rather than
    // through this conversion.
    return a.type == EOS_EAttributeType::EOS_AT_INT64 ? static_cast<double>(a.as_int64) : a.as_double;
}

std::string text(const Attribute &a)
{
    // Renders any value as text for the list comparisons: booleans as "true" or "false", integers
    // in decimal, doubles as the json type prints them, and strings as they are.
    switch (a.type) {
        case EOS_EAttributeType::EOS_AT_BOOLEAN: return a.as_bool ? "true" : "false";
        case EOS_EAttributeType::EOS_AT_INT64: return std::to_string(a.as_int64);
        case EOS_EAttributeType::EOS_AT_DOUBLE: {
            json j = a.as_double;
            return j.dump();
        }
        case EOS_EAttributeType::EOS_AT_STRING: return a.as_utf8;
    }
    return {};
}

// Tells whether `item` equals one whole ';'-separated segment of `list`. For list "red;blue" and
// item "blue", the first segment "red" fails, then start moves past the ';' and "blue" matches. An
// empty item matches an empty list or an empty segment such as the one in "a;;b".
bool listed(const std::string &list, const std::string &item)
{
    size_t start = 0;
    while (true) {
        const size_t end = list.find(';', start);
        // When no ';' remains, the length npos compares the rest of the string, which is the last
        // segment.
        if (list.compare(start, end == std::string::npos ? std::string::npos : end - start, item) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// stored <=> searched, when the two can be ordered (numbers with numbers, strings with strings).
std::optional<int> order(const Attribute &stored, const Attribute &searched)
{
    // Mixed numbers compare as doubles: a stored INT64 5 against a searched DOUBLE 4.5 is 5.0
    // against 4.5, so the result is 1.
    if (numeric(stored) && numeric(searched)) {
        const double a = number(stored), b = number(searched);
        // Two INT64 values compare exactly, which avoids rounding integers larger than a double
        // can hold.
        if (stored.type == searched.type && stored.type == EOS_EAttributeType::EOS_AT_INT64)
            return stored.as_int64 < searched.as_int64 ? -1 : stored.as_int64 > searched.as_int64 ? 1 : 0;
        return a < b ? -1 : a > b ? 1 : 0;
    }
    if (stored.type == searched.type && stored.type == EOS_EAttributeType::EOS_AT_STRING)
        return stored.as_utf8 < searched.as_utf8 ? -1 : stored.as_utf8 > searched.as_utf8 ? 1 : 0;
    // Booleans are only equal (0) or unequal (1). SetParameter refuses ordering comparisons on a
    // boolean searched value.
    if (stored.type == searched.type && stored.type == EOS_EAttributeType::EOS_AT_BOOLEAN)
        return stored.as_bool == searched.as_bool ? 0 : 1;
    // Any other mix, such as a string against a number, cannot be ordered. matches treats that as
    // not equal.
    return std::nullopt;
}

bool is_special(const std::string &key)
{
    // These keys take counts rather than attributes. "bucket" is not among them: it is compared
    // like an ordinary string attribute.
    return key == EOS_LOBBY_SEARCH_MINCURRENTMEMBERS || key == EOS_LOBBY_SEARCH_MINSLOTSAVAILABLE;
}

// The value a criterion's key names in the lobby: its bucket, a count, or a public attribute.
std::optional<Attribute> stored_value(const Lobby &l, const std::string &key)
{
    // The bucket id is presented as a string attribute, so every comparison on "bucket" works the
    // way it does for any string attribute.
    if (key == EOS_LOBBY_SEARCH_BUCKET_ID)
        return Attribute::string(key, l.bucket_id);
    if (key == EOS_LOBBY_SEARCH_MINCURRENTMEMBERS)
        return Attribute::int64(key, static_cast<int64_t>(l.members.size()));
    if (key == EOS_LOBBY_SEARCH_MINSLOTSAVAILABLE)
        return Attribute::int64(key, l.members.size() >= l.max_members ? 0 : l.max_members - l.members.size());
    // Private attributes are skipped, so a search can never match on a value that non-members are
    // not shown.
    for (auto &a : l.attributes)
        if (a.key == key && !is_private(a))
            return a;
    return std::nullopt;
}

bool matches(const Lobby &l, const Criterion &c)
{
    using CO = EOS_EComparisonOp;
    // The stored value is looked up once per lobby and criterion, using the searched key.
    const std::optional<Attribute> stored = stored_value(l, c.value.key);
    // Checked before the presence of the stored value, so a lobby that lacks the key is still kept
    // by a DISTANCE criterion.
    if (c.op == CO::EOS_CO_DISTANCE)
        return true;  // orders the results, filters nothing
    if (!stored)
        return false;
    // Special keys ignore the comparison. With "mincurrentmembers" 3, a lobby of 4 members is kept
    // even under LESSTHAN, because 4 >= 3.
    if (is_special(c.value.key))
        return stored->as_int64 >= c.value.as_int64;
    const std::optional<int> o = order(*stored, c.value);
    switch (c.op) {
        case CO::EOS_CO_EQUAL: return o && *o == 0;
        // An unorderable pair, such as a string against a number, counts as not equal and so
        // passes NOTEQUAL.
        case CO::EOS_CO_NOTEQUAL: return !o || *o != 0;
        case CO::EOS_CO_GREATERTHAN: return o && *o > 0;
        case CO::EOS_CO_GREATERTHANOREQUAL: return o && *o >= 0;
        case CO::EOS_CO_LESSTHAN: return o && *o < 0;
        case CO::EOS_CO_LESSTHANOREQUAL: return o && *o <= 0;
        // The searched value is the list, and the stored value must be one of its items. Searched
        // "red;blue" keeps a lobby whose value is "blue".
        case CO::EOS_CO_ANYOF: return listed(text(c.value), text(*stored));
        case CO::EOS_CO_NOTANYOF: return !listed(text(c.value), text(*stored));
        // Here the stored value is the list and the searched value the item. A stored "red;blue"
        // is kept when "red" is searched.
        case CO::EOS_CO_ONEOF: return listed(text(*stored), text(c.value));
        case CO::EOS_CO_NOTONEOF: return !listed(text(*stored), text(c.value));
        // A substring test on a stored string value. SetParameter has already made sure the
        // searched value is a string.
        case CO::EOS_CO_CONTAINS:
            return stored->type == EOS_EAttributeType::EOS_AT_STRING &&
                   stored->as_utf8.find(c.value.as_utf8) != std::string::npos;
        case CO::EOS_CO_DISTANCE: return true;
    }
    return false;
}

// How far a lobby is from a DISTANCE criterion; lobbies without the value come last.
double distance(const Lobby &l, const Criterion &c)
{
    // A missing or non-numeric stored value gives HUGE_VAL, which sorts after every real distance.
    const std::optional<Attribute> stored = stored_value(l, c.value.key);
    if (!stored || !numeric(*stored))
        return HUGE_VAL;
    return std::fabs(number(*stored) - number(c.value));
}

// Which lobbies a search finds, as the searcher sees them, at most `max` of them.
EOS_EResult run_search(SearchState &s)
{
    std::vector<const Lobby *> found;
    const std::string &me = s.searcher;
    // Lobbies are visited in the world's order, and that order stays as the tie order through the
    // stable sorts below.
    for (const Lobby &l : world().lobbies) {
        const bool member = is_member(l, me);
        bool keep = false;
        // By id, the lobby is kept for a member, for any searcher when it is public and
        // advertised, for a join-via-presence lobby the searcher sees through presence, or for an
        // invited searcher.
        if (s.lobby_id) {
            keep =
                l.id == *s.lobby_id &&
                (member || l.permission == EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED ||
                 (l.permission == EOS_ELobbyPermissionLevel::EOS_LPL_JOINVIAPRESENCE && lobby_sees_presence(l, me)) ||
                 lobby_invited(l, me));
        } else if (s.target) {
            // By target, the lobby must have the target as a member and be either public and
            // advertised or one the searcher belongs to.
            keep = is_member(l, *s.target) &&
                   (member || l.permission == EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED);
        } else {
            // By criteria, only public, advertised lobbies that are not full are kept, and every
            // criterion must match. An empty criteria list would keep them all.
            keep = l.permission == EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED &&
                   l.members.size() < l.max_members &&
                   std::all_of(s.criteria.begin(), s.criteria.end(), [&](const Criterion &c) { return matches(l, c); });
        }
        if (keep)
            found.push_back(&l);
    }
    // Criteria are sorted in reverse order with stable sorts, so the first DISTANCE criterion
    // becomes the main key. With D1 then D2, the list is sorted by D2 and then stably by D1, so D2
    // only breaks ties in D1.
    for (auto c = s.criteria.rbegin(); c != s.criteria.rend(); ++c)
        if (c->op == EOS_EComparisonOp::EOS_CO_DISTANCE)
            std::stable_sort(found.begin(), found.end(),
                             [&](const Lobby *a, const Lobby *b) { return distance(*a, *c) < distance(*b, *c); });
    // Results are replaced, not appended. The cap is applied after sorting, so the nearest lobbies
    // are the ones kept.
    s.results.clear();
    for (const Lobby *l : found) {
        if (s.results.size() >= s.max_results)
            break;
        // Each result is filtered for the searcher as a search source would be. Its snapshot is
        // moved out and the temporary holder is deleted straight away.
        DetailsHolder *seen = seen_by(*l, me, DetailsSource::Search);
        s.results.push_back(std::move(seen->snapshot));
        delete seen;
    }
    // An id or target search that finds nothing answers EOS_NotFound. A criteria search with no
    // matches succeeds with zero results.
    if (s.results.empty() && (s.lobby_id || s.target))
        return EOS_EResult::EOS_NotFound;
    return EOS_EResult::EOS_Success;
}

SearchHolder *search_of(Op &op, EOS_HLobbySearch handle)
{
    // Returns null whenever lookup_handle does not accept the handle as a search handle.
    return static_cast<SearchHolder *>(lookup_handle(op.function(), kSearch, handle));
}

// The common start of a search setter: the handle, then the options record.
template <class Options>
EOS_EResult setter(Op &op, EOS_HLobbySearch handle, const Options *o, int32_t latest, SearchHolder **out)
{
    *out = search_of(op, handle);
    // The handle is checked before the options. *out is always written, and is null on a bad
    // handle.
    if (*out == nullptr)
        return op.invalid(kLobby, "Handle");
    return op.check_options(kLobby, o, latest);
}

}  // namespace

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Lobby_CreateLobbySearch(EOS_HLobby Handle, const EOS_Lobby_CreateLobbySearchOptions *Options,
                            EOS_HLobbySearch *OutLobbySearchHandle)
{
    Op op("EOS_Lobby_CreateLobbySearch", Handle, "Lobby");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"MaxResults", Options->MaxResults}});
    if (OutLobbySearchHandle)
        *OutLobbySearchHandle = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (OutLobbySearchHandle == nullptr)
        return op.ret(op.invalid(kLobby, "OutLobbySearchHandle: null"));
    if (const EOS_EResult bad = op.check_options(kLobby, Options, EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // MaxResults must be between 1 and EOS_LOBBY_MAX_SEARCH_RESULTS inclusive. 0 is refused.
    if (Options->MaxResults < 1 || Options->MaxResults > EOS_LOBBY_MAX_SEARCH_RESULTS)
        return op.ret(op.invalid(kLobby, "MaxResults: must be 1.." + std::to_string(EOS_LOBBY_MAX_SEARCH_RESULTS)));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // The search state is created empty and shared. The holder only points at it, so a Find in
    // flight can outlive the holder.
    auto *h = new SearchHolder{op.platform(), std::make_shared<SearchState>()};
    h->state->max_results = Options->MaxResults;
    // The holder is tracked on the calling platform, and EOS_LobbySearch_Release later frees it
    // through this deleter.
    track_copy(kSearch, op.platform(), h, h, [h]() { delete h; });
    *OutLobbySearchHandle = reinterpret_cast<EOS_HLobbySearch>(h);
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetParameter(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetParameterOptions *Options)
{
    Op op("EOS_LobbySearch_SetParameter");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"Parameter", attribute_data_json(Options->Parameter)},
                    {"ComparisonOp", static_cast<int32_t>(Options->ComparisonOp)}});
    SearchHolder *h = nullptr;
    if (const EOS_EResult bad = setter(op, Handle, Options, EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, &h);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    Criterion c;
    // The parameter is validated and copied by read_attribute, so the caller's buffers are not
    // kept.
    if (const EOS_EResult bad = read_attribute(op, Options->Parameter, &c.value, "Parameter");
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // Comparison values outside the range from 0 to EOS_CO_CONTAINS are refused before they are
    // stored.
    const int cmp = static_cast<int>(Options->ComparisonOp);
    if (cmp < 0 || cmp > static_cast<int>(EOS_EComparisonOp::EOS_CO_CONTAINS))
        return op.ret(op.invalid(kLobby, "ComparisonOp"));
    c.op = Options->ComparisonOp;
    using CO = EOS_EComparisonOp;
    // These are the comparisons that need an order between the two values.
    const bool ordering = c.op == CO::EOS_CO_GREATERTHAN || c.op == CO::EOS_CO_GREATERTHANOREQUAL ||
                          c.op == CO::EOS_CO_LESSTHAN || c.op == CO::EOS_CO_LESSTHANOREQUAL;
    // The count keys must be given an INT64, because matches compares as_int64 for them directly.
    if (is_special(c.value.key) && c.value.type != EOS_EAttributeType::EOS_AT_INT64)
        return op.ret(op.invalid(kLobby, "Parameter: " + c.value.key + " takes an int64 value"));
    // The bucket key takes only a string, matching the string value that stored_value builds for
    // it.
    if (c.value.key == EOS_LOBBY_SEARCH_BUCKET_ID && c.value.type != EOS_EAttributeType::EOS_AT_STRING)
        return op.ret(op.invalid(kLobby, "Parameter: bucket takes a string value"));
    if (ordering && c.value.type == EOS_EAttributeType::EOS_AT_BOOLEAN)
        return op.ret(op.invalid(kLobby, "ComparisonOp: booleans are not ordered"));
    // DISTANCE needs a number, because distance() subtracts the two values.
    if (c.op == CO::EOS_CO_DISTANCE && !numeric(c.value))
        return op.ret(op.invalid(kLobby, "ComparisonOp: DISTANCE takes a number"));
    if (c.op == CO::EOS_CO_CONTAINS && c.value.type != EOS_EAttributeType::EOS_AT_STRING)
        return op.ret(op.invalid(kLobby, "ComparisonOp: CONTAINS takes a string"));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    auto &list = h->state->criteria;
    // A criterion with the same key and comparison is replaced in place. The same key with a
    // different comparison is added, so "level" GREATERTHAN 3 and "level" LESSTHAN 10 together
    // select a range.
    for (auto &existing : list)
        if (existing.value.key == c.value.key && existing.op == c.op) {
            existing = c;
            return op.ret(EOS_EResult::EOS_Success);
        }
    list.push_back(c);
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_RemoveParameter(EOS_HLobbySearch Handle, const EOS_LobbySearch_RemoveParameterOptions *Options)
{
    Op op("EOS_LobbySearch_RemoveParameter");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"Key", str_json(Options->Key)},
                    {"ComparisonOp", static_cast<int32_t>(Options->ComparisonOp)}});
    SearchHolder *h = nullptr;
    if (const EOS_EResult bad = setter(op, Handle, Options, EOS_LOBBYSEARCH_REMOVEPARAMETER_API_LATEST, &h);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // The key uses the same emptiness and length rule as read_attribute. The comparison itself is
    // not range-checked, and an unknown one simply matches nothing.
    if (!present(Options->Key) || std::strlen(Options->Key) > EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH)
        return op.ret(op.invalid(kLobby, "Key"));
    auto &list = h->state->criteria;
    // Only a criterion with both the same key and the same comparison is removed. Any other
    // criteria on that key stay.
    auto it = std::find_if(list.begin(), list.end(), [&](const Criterion &c) {
        return c.value.key == Options->Key && c.op == Options->ComparisonOp;
    });
    if (it == list.end())
        return op.ret(EOS_EResult::EOS_NotFound);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    list.erase(it);
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetLobbyId(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetLobbyIdOptions *Options)
{
    Op op("EOS_LobbySearch_SetLobbyId");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"LobbyId", str_json(Options->LobbyId)}});
    SearchHolder *h = nullptr;
    if (const EOS_EResult bad = setter(op, Handle, Options, EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST, &h);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    if (!present(Options->LobbyId))
        return op.ret(op.invalid(kLobby, "LobbyId: empty"));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // A later call replaces the lobby id. It does not clear a target user or criteria set earlier,
    // and Find rejects that mix.
    h->state->lobby_id = std::string(Options->LobbyId);
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetTargetUserId(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetTargetUserIdOptions *Options)
{
    Op op("EOS_LobbySearch_SetTargetUserId");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"TargetUserId", id_json(Options->TargetUserId)}});
    SearchHolder *h = nullptr;
    if (const EOS_EResult bad = setter(op, Handle, Options, EOS_LOBBYSEARCH_SETTARGETUSERID_API_LATEST, &h);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    std::string text;
    // product_text classifies the id. Only a well-formed id reaches the lookup below, and every
    // other state is answered as a bad TargetUserId.
    const IdState state = product_text(Options->TargetUserId, &text);
    if (state == IdState::Garbage)
        fault("EOS_LobbySearch_SetTargetUserId: TargetUserId is not an id handle");
    if (state != IdState::Ok)
        return op.ret(op.invalid(kLobby, "TargetUserId"));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // An id of nobody finds nothing: it is kept as it is.
    Account *a = account_by_product(text);
    h->state->target = a ? a->name : "\n" + text;
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_SetMaxResults(EOS_HLobbySearch Handle, const EOS_LobbySearch_SetMaxResultsOptions *Options)
{
    Op op("EOS_LobbySearch_SetMaxResults");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"MaxResults", Options->MaxResults}});
    SearchHolder *h = nullptr;
    if (const EOS_EResult bad = setter(op, Handle, Options, EOS_LOBBYSEARCH_SETMAXRESULTS_API_LATEST, &h);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // The same 1 to EOS_LOBBY_MAX_SEARCH_RESULTS range as CreateLobbySearch applies.
    if (Options->MaxResults < 1 || Options->MaxResults > EOS_LOBBY_MAX_SEARCH_RESULTS)
        return op.ret(op.invalid(kLobby, "MaxResults: must be 1.." + std::to_string(EOS_LOBBY_MAX_SEARCH_RESULTS)));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    h->state->max_results = Options->MaxResults;
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void)
EOS_LobbySearch_Find(EOS_HLobbySearch Handle, const EOS_LobbySearch_FindOptions *Options, void *ClientData,
                     const EOS_LobbySearch_OnFindCallback CompletionDelegate)
{
    // The search completes on the platform its handle came from.
    auto *h = static_cast<SearchHolder *>(lookup_handle("EOS_LobbySearch_Find", kSearch, Handle));
    // The interface handle comes from the search's own platform, not from an argument. A bad
    // search handle leaves it null.
    Op op("EOS_LobbySearch_Find", h ? iface_handle(h->platform, "Lobby") : nullptr, "Lobby", ClientData);
    // pre collects the first validation failure, in the order handle, options, LocalUserId, then
    // search mode.
    EOS_EResult pre = EOS_EResult::EOS_Success;
    std::shared_ptr<SearchState> state;
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"LocalUserId", id_json(Options->LocalUserId)}});
    Account *a = nullptr;
    if (h == nullptr) {
        pre = op.invalid(kLobby, "Handle");
    } else if ((pre = op.check_options(kLobby, Options, EOS_LOBBYSEARCH_FIND_API_LATEST)) != EOS_EResult::EOS_Success) {
    } else if ((pre = connect_user(op, Options->LocalUserId, &a, kLobby, "LocalUserId")) != EOS_EResult::EOS_Success) {
    } else {
        state = h->state;
        // Counts how many search modes are set. A lobby id with two criteria gives 1 + 0 + 1 = 2,
        // which is refused as exclusive.
        const int modes = (state->lobby_id ? 1 : 0) + (state->target ? 1 : 0) + (state->criteria.empty() ? 0 : 1);
        if (modes == 0)
            pre = op.invalid(kLobby, "search: no lobby id, target user or parameter set");
        else if (modes > 1)
            pre = op.invalid(kLobby, "search: a lobby id, a target user and parameters are exclusive");
        state->results.clear();  // no results until this search completes
        // The caller's account becomes the searcher, whose view the results will show.
        state->searcher = a->name;
    }
    // The lambda captures the shared state, so the search runs and stores its results even if the
    // handle has been released in the meantime.
    start_async<EOS_LobbySearch_FindCallbackInfo>(op, CompletionDelegate, pre,
                                                  [state](EOS_LobbySearch_FindCallbackInfo &, Keep &k) -> EOS_EResult {
                                                      // run_search replaces the results and supplies the
                                                      // code the completion reports.
                                                      const EOS_EResult r = run_search(*state);
                                                      json ids = json::array();
                                                      for (auto &l : state->results)
                                                          ids.push_back(l.id);
                                                      // The found lobby ids are recorded under "Results"
                                                      // in the completion's output.
                                                      k.out["Results"] = ids;
                                                      return r;
                                                  });
}

EOS_DECLARE_FUNC(uint32_t)
EOS_LobbySearch_GetSearchResultCount(EOS_HLobbySearch Handle,
                                     const EOS_LobbySearch_GetSearchResultCountOptions *Options)
{
    Op op("EOS_LobbySearch_GetSearchResultCount");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}});
    SearchHolder *h = nullptr;
    // A bad handle or bad options answer 0. So does a search whose Find has not completed, because
    // its results were cleared when the search started.
    if (setter(op, Handle, Options, EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST, &h) != EOS_EResult::EOS_Success)
        return 0;
    const uint32_t n = static_cast<uint32_t>(h->state->results.size());
    op.output({{"Count", n}});
    return n;
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_LobbySearch_CopySearchResultByIndex(EOS_HLobbySearch Handle,
                                        const EOS_LobbySearch_CopySearchResultByIndexOptions *Options,
                                        EOS_HLobbyDetails *OutLobbyDetailsHandle)
{
    Op op("EOS_LobbySearch_CopySearchResultByIndex");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion}, {"LobbyIndex", Options->LobbyIndex}});
    if (OutLobbyDetailsHandle)
        *OutLobbyDetailsHandle = nullptr;
    SearchHolder *h = nullptr;
    if (const EOS_EResult bad = setter(op, Handle, Options, EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST, &h);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    if (OutLobbyDetailsHandle == nullptr)
        return op.ret(op.invalid(kLobby, "OutLobbyDetailsHandle: null"));
    const auto &results = h->state->results;
    // The index runs over the results of the most recent completed Find, capped at its MaxResults.
    if (Options->LobbyIndex >= results.size())
        return op.ret(op.invalid(kLobby, "LobbyIndex: out of range"));
    if (auto inj = op.injected())
        return op.ret(inj->code);
    const Lobby &l = results[Options->LobbyIndex];
    // A new holder is built from a copy of the stored result, which is already filtered for the
    // searcher. Membership is checked again on that copy to set members_shown.
    auto *d = new DetailsHolder{l, is_member(l, h->state->searcher), DetailsSource::Search};
    // The details handle is tracked on the search's platform and is released on its own with
    // EOS_LobbyDetails_Release, separately from the search handle.
    track_copy(kDetails, h->platform, d, d, [d]() { delete d; });
    *OutLobbyDetailsHandle = reinterpret_cast<EOS_HLobbyDetails>(d);
    op.output({{"LobbyId", l.id}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void) EOS_LobbySearch_Release(EOS_HLobbySearch LobbySearchHandle)
{
    Op op("EOS_LobbySearch_Release");
    release_copy("EOS_LobbySearch_Release", kSearch, LobbySearchHandle);
}
