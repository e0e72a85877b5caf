// The simulator's lobby rules that the library's suites never trip: creation limits, attribute
// keys and when an update applies, leave and destroy of lobbies one is not in, the invitation a
// join uses up, released details handles, and unknown UI events; and members: who is told of
// what, host migration and closing, kick, promote, join by id, modification limits, member
// attributes, the overlay's leave and acknowledged UI events. Publishing keys, invitations and
// late notifications are played by lobby_test, invitations_test and invite_received_test; search
// by eos_sim_lobby_search_test.
#include <functional>

#include "sim_test_util.h"

namespace {

using namespace simtest;

// The local player, signed in, in the fixture's world.
class Lobby : public Sim {
protected:
    // Sim::SetUp runs before the sign-in, so the player "me" is signed in within the base
    // fixture's freshly set-up state; every test here starts from that.
    void SetUp() override
    {
        Sim::SetUp();
        eos_sim::sign_in("me");
    }
    // Creates a lobby owned by the local user and returns its id.
    std::string my_lobby()
    {
        // create_lobby queues the request and tick delivers its completion into got; texts[0] then
        // holds the new lobby's id.
        Got got;
        create_lobby(&got);
        tick();
        EXPECT_THAT(got.codes, ElementsAre(R::EOS_Success));
        // With no completion this yields an empty id rather than indexing an empty vector, and the
        // EXPECT above has already failed the test.
        return got.texts.empty() ? "" : got.texts[0];
    }
    // The string attribute `key` read through a details handle, or the failing code's name.
    std::string read_attribute(EOS_HLobbyDetails h, const char *key)
    {
        // The options carry only the key; the handle decides which lobby is read.
        EOS_LobbyDetails_CopyAttributeByKeyOptions o{EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST, key};
        EOS_Lobby_Attribute *a = nullptr;
        const R r = EOS_LobbyDetails_CopyAttributeByKey(h, &o, &a);
        // A failed copy returns the code's name, so a test compares against text such as
        // "EOS_InvalidParameters" with no attribute to release.
        if (r != R::EOS_Success)
            return EOS_EResult_ToString(r);
        // The value is copied into a std::string before EOS_Lobby_Attribute_Release frees the
        // attribute it points into.
        std::string value = a->Data->Value.AsUtf8;
        EOS_Lobby_Attribute_Release(a);
        return value;
    }
};

TEST_F(Lobby, CreateChecksMemberCountAndTheLobbyLimit)
{
    // Both requests in bad are refused, with zero members and with one over the SDK's maximum; the
    // results below show that neither counts toward the lobby limit.
    Got bad;
    create_lobby(&bad, 0);
    create_lobby(&bad, EOS_LOBBY_MAX_LOBBY_MEMBERS + 1);
    // One more lobby than the limit allows; each is requested at the largest valid member count.
    std::vector<Got> made(EOS_LOBBY_MAX_LOBBIES + 1);
    for (auto &g : made)
        create_lobby(&g, EOS_LOBBY_MAX_LOBBY_MEMBERS);
    tick();
    EXPECT_THAT(bad.codes, ElementsAre(R::EOS_InvalidParameters, R::EOS_InvalidParameters));
    for (int i = 0; i < EOS_LOBBY_MAX_LOBBIES; ++i)
        ASSERT_THAT(made[i].codes, ElementsAre(R::EOS_Success));
    // Only the last request overflows, and its completion carries no lobby id, which the helper
    // records as "<null>".
    EXPECT_THAT(made.back().codes, ElementsAre(R::EOS_LimitExceeded));
    EXPECT_THAT(made.back().texts, ElementsAre("<null>"));
    // The created lobby keeps the member count it was asked for, here the SDK's maximum.
    EXPECT_EQ(eos_sim::find_lobby(made[0].texts[0])->max_members, uint32_t{EOS_LOBBY_MAX_LOBBY_MEMBERS});
}

TEST_F(Lobby, AttributeKeysAreLimitedAndAnUpdateAppliesWhenItCompletes)
{
    const std::string id = my_lobby();
    EOS_Lobby_UpdateLobbyModificationOptions mo{EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, puid("me"), id.c_str()};
    EOS_HLobbyModification mod = nullptr;
    ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(lobby, &mo, &mod), R::EOS_Success);
    // A key exactly EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH characters long is accepted; one
    // character more is refused by AddAttribute itself, before any update is sent.
    for (auto [length, want] : {std::pair{EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH, R::EOS_Success},
                                {EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH + 1, R::EOS_InvalidParameters}}) {
        const std::string key(length, 'a');
        // The value is zero-initialised and typed boolean; only the key's length matters to this
        // check.
        EOS_Lobby_AttributeData data{
            EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, key.c_str(), {}, EOS_EAttributeType::EOS_AT_BOOLEAN};
        EOS_LobbyModification_AddAttributeOptions ao{EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &data,
                                                     EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC};
        EXPECT_EQ(EOS_LobbyModification_AddAttribute(mod, &ao), want) << length;
    }
    Got update;
    EOS_Lobby_UpdateLobbyOptions uo{EOS_LOBBY_UPDATELOBBY_API_LATEST, mod};
    EOS_Lobby_UpdateLobby(lobby, &uo, &update, on_lobby<EOS_Lobby_UpdateLobbyCallbackInfo>);
    // The modification is released right after UpdateLobby, before the completion; the update
    // still goes through, as the later checks show.
    EOS_LobbyModification_Release(mod);
    // Until tick runs the completion, the lobby in the world holds none of the attributes.
    EXPECT_THAT(eos_sim::find_lobby(id)->attributes, IsEmpty()) << "applied when the update completes";
    tick();
    EXPECT_THAT(update.codes, ElementsAre(R::EOS_Success));
    // Only the attribute with the accepted key was applied.
    EXPECT_EQ(eos_sim::find_lobby(id)->attributes.size(), 1u);
}

TEST_F(Lobby, OnlyMembersLeaveAndOnlyExistingLobbiesAreDestroyed)
{
    Got unknown, not_member;
    // Destroying an id no lobby has fails with EOS_NotFound, and the completion echoes the id it
    // was given.
    EOS_Lobby_DestroyLobbyOptions d{EOS_LOBBY_DESTROYLOBBY_API_LATEST, puid("me"), "no-such-lobby"};
    EOS_Lobby_DestroyLobby(lobby, &d, &unknown, on_lobby<EOS_Lobby_DestroyLobbyCallbackInfo>);
    const std::string bobs = eos_sim::remote_create_lobby("bob", {});
    // The local player is not in bob's lobby, so leaving it fails and bob's membership is left as
    // it was.
    EOS_Lobby_LeaveLobbyOptions l{EOS_LOBBY_LEAVELOBBY_API_LATEST, puid("me"), bobs.c_str()};
    EOS_Lobby_LeaveLobby(lobby, &l, &not_member, on_lobby<EOS_Lobby_LeaveLobbyCallbackInfo>);
    tick();
    EXPECT_THAT(unknown.codes, ElementsAre(R::EOS_NotFound));
    EXPECT_THAT(unknown.texts, ElementsAre("no-such-lobby"));
    EXPECT_THAT(not_member.codes, ElementsAre(R::EOS_NotFound));
    EXPECT_THAT(eos_sim::find_lobby(bobs)->members, ElementsAre("bob"));
}

void join(EOS_HLobby lobby, EOS_HLobbyDetails details, Got *got)
{
    // The options are zero-initialised and then filled by field, so any other fields stay at zero.
    EOS_Lobby_JoinLobbyOptions o{};
    o.ApiVersion = EOS_LOBBY_JOINLOBBY_API_LATEST;
    o.LobbyDetailsHandle = details;
    o.LocalUserId = puid("me");
    EOS_Lobby_JoinLobby(lobby, &o, got, on_lobby<EOS_Lobby_JoinLobbyCallbackInfo>);
}

TEST_F(Lobby, AJoinUsesUpTheInvitationAndTakesADetailsHandleReleasedRightAfterTheCall)
{
    // alice's lobby and her invitation to "me" are made directly in the world; the details handle
    // is copied by the invitation id.
    const std::string id = eos_sim::remote_create_lobby("alice", {});
    const std::string invite = eos_sim::remote_invite("alice", id);
    EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions io{EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST,
                                                         invite.c_str()};
    EOS_HLobbyDetails h = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByInviteId(lobby, &io, &h), R::EOS_Success);
    Got joined;
    join(lobby, h, &joined);
    // The handle is released right after JoinLobby and before the tick that completes the join,
    // yet the join succeeds.
    EOS_LobbyDetails_Release(h);
    tick();
    EXPECT_THAT(joined.codes, ElementsAre(R::EOS_Success));
    // The joiner is appended after the existing member.
    EXPECT_THAT(eos_sim::find_lobby(id)->members, ElementsAre("alice", "me"));
    // The invitation is used up by the join, so none remains in the world.
    EXPECT_THAT(eos_sim::get_world().invitations, IsEmpty());
}

TEST_F(Lobby, ADetailsHandleUsedAfterItsReleaseIsAFault)
{
    // Tells the fixture that this test records faults on purpose.
    expect_faults = true;
    const std::string id = my_lobby();
    EOS_Lobby_CopyLobbyDetailsHandleOptions o{EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, id.c_str(), puid("me")};
    EOS_HLobbyDetails h = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(lobby, &o, &h), R::EOS_Success);
    EOS_LobbyDetails_Release(h);
    Got joined;
    // Both uses of the released handle are recorded as faults: the join and the attribute read.
    join(lobby, h, &joined);
    // The read fails at once, while the join's failure only arrives with its completion on the
    // next tick.
    EXPECT_EQ(read_attribute(h, "connection_key"), "EOS_InvalidParameters");
    tick();
    EXPECT_THAT(joined.codes, ElementsAre(R::EOS_InvalidParameters));
    EXPECT_EQ(eos_sim::faults().size(), 2u);
}

void EOS_CALL on_join_accepted(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *i)
{
    // The callback must run inside tick, never from the call that raised the event.
    EXPECT_TRUE(g_in_tick);
    // ClientData is the vector passed at registration; each call records the UI event id it
    // carries.
    static_cast<std::vector<uint64_t> *>(i->ClientData)->push_back(i->UiEventId);
}

// The overlay's join carries a UI event that reads its lobby; no other event does.
TEST_F(Lobby, AJoinAcceptedInTheOverlayCarriesAUiEventThatReadsTheLobby)
{
    std::vector<uint64_t> events;
    EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions jo{EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST};
    // A registration that returns EOS_INVALID_NOTIFICATIONID would mean no callback was installed.
    ASSERT_NE(EOS_Lobby_AddNotifyJoinLobbyAccepted(lobby, &jo, &events, on_join_accepted), EOS_INVALID_NOTIFICATIONID);
    const std::string bobs = eos_sim::remote_create_lobby("bob", {eos_sim::Attribute::string("connection_key", "k")});
    // A second lobby with a different connection_key, so reading "k" below shows that the event
    // resolves to bob's lobby and not to any other.
    eos_sim::remote_create_lobby("alice", {eos_sim::Attribute::string("connection_key", "alice's")});
    const uint64_t event = eos_sim::raise_join_lobby_accepted(bobs);
    tick();
    ASSERT_THAT(events, ElementsAre(event));

    EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions uo{EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST,
                                                          event};
    EOS_HLobbyDetails h = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(lobby, &uo, &h), R::EOS_Success);
    EXPECT_EQ(read_attribute(h, "connection_key"), "k");
    EOS_LobbyDetails_Release(h);
    // An id no event was raised with is refused with EOS_NotFound.
    uo.UiEventId = event + 100;
    EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(lobby, &uo, &h), R::EOS_NotFound);
}

// ---- members, their attributes, kick, promote, migration and the notifications -----------------

using eos_sim::Attribute;
using LMS = EOS_ELobbyMemberStatus;

// What the local player's lobby notifications said, one line each: "update <lobby>",
// "member <lobby> <who>", "status <lobby> <who> <status>", with accounts by name.
std::vector<std::string> g_heard;

std::string name_of(EOS_ProductUserId id)
{
    // Maps an id back to one of the fixed account names; any other id, including one for a member
    // index past the end, yields "?".
    for (const char *n : {"me", "alice", "bob", "newbie"})
        if (puid(n) == id)
            return n;
    return "?";
}

void EOS_CALL heard_update(const EOS_Lobby_LobbyUpdateReceivedCallbackInfo *i)
{
    // Like every handler below, this checks that notifications arrive only during tick.
    EXPECT_TRUE(g_in_tick);
    g_heard.push_back(std::string("update ") + i->LobbyId);
}
void EOS_CALL heard_member(const EOS_Lobby_LobbyMemberUpdateReceivedCallbackInfo *i)
{
    EXPECT_TRUE(g_in_tick);
    g_heard.push_back(std::string("member ") + i->LobbyId + " " + name_of(i->TargetUserId));
}
void EOS_CALL heard_status(const EOS_Lobby_LobbyMemberStatusReceivedCallbackInfo *i)
{
    EXPECT_TRUE(g_in_tick);
    // Indexed by the numeric status, in the SDK's enum order: joined 0, left 1, disconnected 2,
    // kicked 3, promoted 4, closed 5; the notices() lines use the same numbers.
    static const char *const names[] = {"joined", "left", "disconnected", "kicked", "promoted", "closed"};
    g_heard.push_back(std::string("status ") + i->LobbyId + " " + name_of(i->TargetUserId) + " " +
                      names[static_cast<int>(i->CurrentStatus)]);
}

class Members : public Lobby {
protected:
    // g_heard is global and outlives each test, so it is cleared here before the handlers are
    // registered.
    void SetUp() override
    {
        Lobby::SetUp();
        g_heard.clear();
        EOS_Lobby_AddNotifyLobbyUpdateReceivedOptions u{EOS_LOBBY_ADDNOTIFYLOBBYUPDATERECEIVED_API_LATEST};
        EOS_Lobby_AddNotifyLobbyMemberUpdateReceivedOptions m{EOS_LOBBY_ADDNOTIFYLOBBYMEMBERUPDATERECEIVED_API_LATEST};
        EOS_Lobby_AddNotifyLobbyMemberStatusReceivedOptions st{EOS_LOBBY_ADDNOTIFYLOBBYMEMBERSTATUSRECEIVED_API_LATEST};
        // The handlers write to g_heard, so no client data is passed; a result of zero means the
        // registration failed.
        ASSERT_NE(EOS_Lobby_AddNotifyLobbyUpdateReceived(lobby, &u, nullptr, heard_update), 0u);
        ASSERT_NE(EOS_Lobby_AddNotifyLobbyMemberUpdateReceived(lobby, &m, nullptr, heard_member), 0u);
        ASSERT_NE(EOS_Lobby_AddNotifyLobbyMemberStatusReceived(lobby, &st, nullptr, heard_status), 0u);
    }

    // A lobby the local player owns with alice and bob in it, in that order.
    std::string full_house(bool migration = true)
    {
        const std::string id = my_lobby();
        // Host migration is set on the lobby in the world before anyone joins, so later leaves by
        // the owner follow it.
        eos_sim::update_world([&](eos_sim::World &w) {
            for (auto &l : w.lobbies)
                if (l.id == id)
                    l.allow_host_migration = migration;
        });
        EXPECT_TRUE(eos_sim::remote_join("alice", id));
        EXPECT_TRUE(eos_sim::remote_join("bob", id));
        // The tick delivers the joins; clearing both logs afterwards means each test sees only
        // what its own actions cause.
        tick();
        g_heard.clear();
        eos_sim::clear_lobby_notices();
        return id;
    }

    // Applies `change` to a modification of `id` made by `who` and updates: the completion's code.
    R update(const std::string &id, const std::function<void(EOS_HLobbyModification)> &change, const char *who = "me")
    {
        EOS_Lobby_UpdateLobbyModificationOptions mo{EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, puid(who),
                                                    id.c_str()};
        EOS_HLobbyModification mod = nullptr;
        // If the modification cannot be made, for example for a lobby that is gone or one the
        // caller is not in, its code is returned without any update.
        const R made = EOS_Lobby_UpdateLobbyModification(lobby, &mo, &mod);
        if (made != R::EOS_Success)
            return made;
        change(mod);
        Got got;
        EOS_Lobby_UpdateLobbyOptions uo{EOS_LOBBY_UPDATELOBBY_API_LATEST, mod};
        EOS_Lobby_UpdateLobby(lobby, &uo, &got, on_lobby<EOS_Lobby_UpdateLobbyCallbackInfo>);
        // The modification is released straight after UpdateLobby, which is allowed, as
        // AttributeKeysAreLimitedAndAnUpdateAppliesWhenItCompletes shows.
        EOS_LobbyModification_Release(mod);
        tick();
        // The completion's code, or EOS_UnexpectedError when no completion arrived during the
        // tick.
        return got.codes.empty() ? R::EOS_UnexpectedError : got.codes.back();
    }

    // Kick and promote options share these field names, so one template fills either struct; fn
    // supplies the call, and the acting user is always "me".
    template <class Options, class Fn> R owner_action(Fn fn, const std::string &id, const char *target)
    {
        Options o{};
        // ApiVersion is set to 1 for both option structs.
        o.ApiVersion = 1;
        o.LobbyId = id.c_str();
        o.LocalUserId = puid("me");
        o.TargetUserId = puid(target);
        Got got;
        fn(lobby, &o, &got);
        tick();
        // As in update, a missing completion is reported as EOS_UnexpectedError.
        return got.codes.empty() ? R::EOS_UnexpectedError : got.codes.back();
    }
    R kick(const std::string &id, const char *target)
    {
        return owner_action<EOS_Lobby_KickMemberOptions>(
            [](EOS_HLobby l, const EOS_Lobby_KickMemberOptions *o, Got *g) {
                EOS_Lobby_KickMember(l, o, g, on_lobby<EOS_Lobby_KickMemberCallbackInfo>);
            },
            id, target);
    }
    R promote(const std::string &id, const char *target)
    {
        return owner_action<EOS_Lobby_PromoteMemberOptions>(
            [](EOS_HLobby l, const EOS_Lobby_PromoteMemberOptions *o, Got *g) {
                EOS_Lobby_PromoteMember(l, o, g, on_lobby<EOS_Lobby_PromoteMemberCallbackInfo>);
            },
            id, target);
    }
    // Leaves as "me" and returns the completion's code after one tick.
    R leave(const std::string &id)
    {
        Got got;
        EOS_Lobby_LeaveLobbyOptions o{EOS_LOBBY_LEAVELOBBY_API_LATEST, puid("me"), id.c_str()};
        EOS_Lobby_LeaveLobby(lobby, &o, &got, on_lobby<EOS_Lobby_LeaveLobbyCallbackInfo>);
        tick();
        return got.codes.empty() ? R::EOS_UnexpectedError : got.codes.back();
    }
    // Joins by lobby id as "me"; no details handle is needed.
    R join_by_id(const std::string &id)
    {
        Got got;
        EOS_Lobby_JoinLobbyByIdOptions o{};
        o.ApiVersion = EOS_LOBBY_JOINLOBBYBYID_API_LATEST;
        o.LobbyId = id.c_str();
        o.LocalUserId = puid("me");
        EOS_Lobby_JoinLobbyById(lobby, &o, &got, on_lobby<EOS_Lobby_JoinLobbyByIdCallbackInfo>);
        tick();
        return got.codes.empty() ? R::EOS_UnexpectedError : got.codes.back();
    }

    // The notices the simulator sent for `id`, one line each: kind, target, status, who was told.
    std::vector<std::string> notices()
    {
        // Each notice becomes text such as "LobbyMemberStatusReceived alice 4 -> alice bob"; a
        // lobby update has an empty target and no status, giving "LobbyUpdateReceived  -> alice
        // bob" with two spaces.
        std::vector<std::string> lines;
        for (auto &n : eos_sim::lobby_notices()) {
            std::string line = n.kind + " " + n.target;
            if (n.status)
                line += " " + std::to_string(static_cast<int>(*n.status));
            line += " ->";
            // The recipients are listed in the order the simulator stored them.
            for (auto &t : n.told)
                line += " " + t;
            lines.push_back(line);
        }
        return lines;
    }
};

// Adds one string attribute either to the calling member (member true) or to the lobby, and
// expects want; on failure the key is printed.
void add_string(EOS_HLobbyModification mod, const char *key, const char *value, bool member,
                EOS_ELobbyAttributeVisibility vis = EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC,
                R want = R::EOS_Success)
{
    EOS_Lobby_AttributeData d{EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, key, {}, EOS_EAttributeType::EOS_AT_STRING};
    // The value pointer is stored, not copied here, so value must live until AddAttribute returns.
    d.Value.AsUtf8 = value;
    if (member) {
        EOS_LobbyModification_AddMemberAttributeOptions o{EOS_LOBBYMODIFICATION_ADDMEMBERATTRIBUTE_API_LATEST, &d, vis};
        EXPECT_EQ(EOS_LobbyModification_AddMemberAttribute(mod, &o), want) << key;
    } else {
        EOS_LobbyModification_AddAttributeOptions o{EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &d, vis};
        EXPECT_EQ(EOS_LobbyModification_AddAttribute(mod, &o), want) << key;
    }
}

// Every member but the one whose own call made a change is told of it, in member order; a
// kicked member is told of its own kick, and the members left of a closing.
TEST_F(Members, EveryMemberButTheCauseIsToldInOrder)
{
    // The lobby order is me, alice, bob, with migration on.
    const std::string id = full_house();
    struct Row {
        std::function<void()> act;
        std::vector<std::string> want;
    };
    // Row by row: alice's attribute reaches me and bob; my update reaches alice and bob; my
    // promotion of alice reaches the promoted alice and bob; alice, now owner, kicks bob and bob
    // is told; bob rejoins and disconnects; alice leaves, leaving only me, who is told of her
    // leave and then promoted.
    const std::vector<Row> rows = {
        {[&] { eos_sim::remote_set_member_attribute("alice", id, Attribute::string("team", "red")); },
         {"LobbyMemberUpdateReceived alice -> me bob"}},
        {[&] { EXPECT_EQ(update(id, [](auto mod) { add_string(mod, "map", "x", false); }), R::EOS_Success); },
         {"LobbyUpdateReceived  -> alice bob"}},
        {[&] { EXPECT_EQ(promote(id, "alice"), R::EOS_Success); }, {"LobbyMemberStatusReceived alice 4 -> alice bob"}},
        {[&] { eos_sim::remote_kick("alice", id, "bob"); }, {"LobbyMemberStatusReceived bob 3 -> me bob"}},
        {[&] { eos_sim::remote_join("bob", id); }, {"LobbyMemberStatusReceived bob 0 -> me alice"}},
        {[&] { eos_sim::remote_disconnect("bob", id); }, {"LobbyMemberStatusReceived bob 2 -> me alice"}},
        {[&] { eos_sim::remote_leave("alice", id); },
         {"LobbyMemberStatusReceived alice 1 -> me", "LobbyMemberStatusReceived me 4 -> me"}},
    };
    // The notice log is cleared before each row, so each row's list holds only what its own action
    // produced.
    for (size_t i = 0; i < rows.size(); ++i) {
        eos_sim::clear_lobby_notices();
        rows[i].act();
        EXPECT_EQ(notices(), rows[i].want) << "row " << i;
    }
    // g_heard is checked once; the ticks inside update and promote deliver what was queued by
    // then, and this last tick delivers the rest.
    tick();
    // The player hears only the changes it did not cause, so neither its own update nor its own
    // promotion of alice appears.
    EXPECT_THAT(g_heard, ElementsAre("member " + id + " alice", "status " + id + " bob kicked",
                                     "status " + id + " bob joined", "status " + id + " bob disconnected",
                                     "status " + id + " alice left", "status " + id + " me promoted"));
}

// The owner leaving hands the lobby to the member who joined first, or closes it when the lobby
// was created without host migration; a closed lobby answers EOS_NotFound to everything after.
TEST_F(Members, TheOwnerLeavingMigratesOrClosesTheLobby)
{
    const std::string kept = full_house(true);
    // With migration on, the owner leaving passes the lobby to alice, the first to join after the
    // owner.
    ASSERT_EQ(leave(kept), R::EOS_Success);
    EXPECT_EQ(eos_sim::find_lobby(kept)->owner, "alice");
    // The remaining members are told first of the leave and then of alice's promotion; the leaver
    // is told of neither.
    EXPECT_EQ(notices(), (std::vector<std::string>{"LobbyMemberStatusReceived me 1 -> alice bob",
                                                   "LobbyMemberStatusReceived alice 4 -> alice bob"}));
    EXPECT_THAT(g_heard, IsEmpty()) << "the player left: it hears no more of the lobby";

    const std::string gone = eos_sim::remote_create_lobby("alice", {Attribute::string("connection_key", "k")});
    // Migration is turned off in the world before anyone joins, so alice's leave below closes the
    // lobby instead of migrating it.
    eos_sim::update_world([&](eos_sim::World &w) {
        for (auto &l : w.lobbies)
            if (l.id == gone)
                l.allow_host_migration = false;
    });
    ASSERT_TRUE(eos_sim::remote_join("me", gone));
    ASSERT_TRUE(eos_sim::remote_join("bob", gone));
    tick();
    g_heard.clear();
    // Only alice, the owner, leaves; the others learn that the lobby closed and hear no leave.
    ASSERT_TRUE(eos_sim::remote_leave("alice", gone));
    tick();
    EXPECT_THAT(g_heard, ElementsAre("status " + gone + " me closed"));
    // A closed lobby is removed from the world.
    EXPECT_FALSE(eos_sim::find_lobby(gone));

    // From here on, modification, details, leave, kick, promote and join by id all answer
    // EOS_NotFound for the closed lobby.
    EOS_Lobby_UpdateLobbyModificationOptions mo{EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, puid("me"), gone.c_str()};
    EOS_HLobbyModification mod = nullptr;
    EXPECT_EQ(EOS_Lobby_UpdateLobbyModification(lobby, &mo, &mod), R::EOS_NotFound);
    EOS_Lobby_CopyLobbyDetailsHandleOptions co{EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, gone.c_str(), puid("me")};
    EOS_HLobbyDetails h = nullptr;
    EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(lobby, &co, &h), R::EOS_NotFound);
    EXPECT_EQ(leave(gone), R::EOS_NotFound);
    EXPECT_EQ(kick(gone, "bob"), R::EOS_NotFound);
    EXPECT_EQ(promote(gone, "bob"), R::EOS_NotFound);
    EXPECT_EQ(join_by_id(gone), R::EOS_NotFound);
}

// Kick and promote: owner only, a member only, never oneself.
TEST_F(Members, KickAndPromoteAreTheOwnersOnMembers)
{
    const std::string id = full_house();
    // Acting on oneself is refused as invalid before any membership check.
    EXPECT_EQ(kick(id, "me"), R::EOS_InvalidParameters);
    EXPECT_EQ(promote(id, "me"), R::EOS_InvalidParameters);
    // newbie is not in the lobby, so the target is not found.
    EXPECT_EQ(kick(id, "newbie"), R::EOS_NotFound);
    EXPECT_EQ(promote(id, "newbie"), R::EOS_NotFound);
    // After promoting bob, "me" is no longer owner, and the next kick and promote are refused as
    // not the owner.
    EXPECT_EQ(promote(id, "bob"), R::EOS_Success);
    EXPECT_EQ(kick(id, "alice"), R::EOS_Lobby_NotOwner);
    EXPECT_EQ(promote(id, "alice"), R::EOS_Lobby_NotOwner);
    // None of the refused calls changed the member list or its order.
    EXPECT_THAT(eos_sim::find_lobby(id)->members, ElementsAre("me", "alice", "bob"));
    // bob, now owner, kicks the local player, who is told of its own kick.
    EXPECT_TRUE(eos_sim::remote_kick("bob", id, "me"));
    tick();
    EXPECT_THAT(g_heard, ElementsAre("status " + id + " me kicked"));
    // Once kicked, the player cannot update its own member attributes; the call answers
    // EOS_NotFound.
    EXPECT_EQ(update(id, [](auto mod) { add_string(mod, "team", "red", true); }), R::EOS_NotFound);
}

// Joining by id needs a lobby that allows it (its permission level is then no bar); a member
// kicked from a lobby that asks for it needs an invitation to come back.
TEST_F(Members, JoinByIdAndRejoiningAfterAKick)
{
    const std::string id = eos_sim::remote_create_lobby("alice", {});
    // A lobby made by alice with no settings refuses joining by id until allow_join_by_id is set
    // in the world.
    EXPECT_EQ(join_by_id(id), R::EOS_Lobby_NotAllowed);
    eos_sim::update_world([&](eos_sim::World &w) {
        for (auto &l : w.lobbies)
            if (l.id == id) {
                l.allow_join_by_id = true;
                // Set together, so the kick below blocks a plain rejoin by id.
                l.rejoin_after_kick_requires_invite = true;
            }
    });
    EXPECT_EQ(join_by_id(id), R::EOS_Success);
    // The joiner gets a success code but no notification of its own join.
    EXPECT_THAT(g_heard, IsEmpty()) << "the joiner is not told of its own join";
    ASSERT_TRUE(eos_sim::remote_kick("alice", id, "me"));
    // After the kick, a rejoin is refused for lack of an invitation.
    EXPECT_EQ(join_by_id(id), R::EOS_Lobby_NoPermission);
    // The invitation itself is not used to join; its existence is enough for the join by id to
    // succeed.
    eos_sim::remote_invite("alice", id);
    EXPECT_EQ(join_by_id(id), R::EOS_Success);
    eos_sim::update_world([&](eos_sim::World &w) {
        for (auto &l : w.lobbies)
            if (l.id == id)
                l.max_members = 2;
    });
    ASSERT_TRUE(eos_sim::remote_leave("me", id));
    ASSERT_TRUE(eos_sim::remote_join("bob", id));
    // A full lobby refuses the join with EOS_Lobby_TooManyPlayers.
    EXPECT_EQ(join_by_id(id), R::EOS_Lobby_TooManyPlayers);
}

// What a modification may hold and when UpdateLobby refuses it.
TEST_F(Members, ModificationLimitsAndOwnerOnlyChanges)
{
    const std::string id = full_house();
    // A second local user, so alice can call UpdateLobbyModification and UpdateLobby as a member
    // of the owner's lobby.
    eos_sim::sign_in("alice");  // a second local user, to modify as a member
    struct Row {
        const char *what;
        std::function<void(EOS_HLobbyModification)> change;
        const char *who;
        R want;
    };
    // A member may change its own attributes but not the lobby's; a smaller member maximum is
    // accepted by the setter and refused only by UpdateLobby, because three members are already
    // in.
    const std::vector<Row> rows = {
        {"a member's own attribute", [](auto mod) { add_string(mod, "team", "red", true); }, "alice", R::EOS_Success},
        {"a lobby attribute by a member", [](auto mod) { add_string(mod, "map", "x", false); }, "alice",
         R::EOS_Lobby_NotOwner},
        {"max members below the member count",
         [](auto mod) {
             // Two is below the lobby's three members.
             EOS_LobbyModification_SetMaxMembersOptions o{EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST, 2};
             EXPECT_EQ(EOS_LobbyModification_SetMaxMembers(mod, &o), R::EOS_Success);
         },
         "me", R::EOS_Lobby_TooManyPlayers},
        {"permission and invitations",
         [](auto mod) {
             EOS_LobbyModification_SetPermissionLevelOptions p{EOS_LOBBYMODIFICATION_SETPERMISSIONLEVEL_API_LATEST,
                                                               EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED};
             EXPECT_EQ(EOS_LobbyModification_SetPermissionLevel(mod, &p), R::EOS_Success);
             EOS_LobbyModification_SetInvitesAllowedOptions i{EOS_LOBBYMODIFICATION_SETINVITESALLOWED_API_LATEST,
                                                              EOS_FALSE};
             EXPECT_EQ(EOS_LobbyModification_SetInvitesAllowed(mod, &i), R::EOS_Success);
         },
         "me", R::EOS_Success},
    };
    // Each row makes its own modification and update, so a refused row leaves the later ones
    // unaffected.
    for (const Row &row : rows)
        EXPECT_EQ(update(id, row.change, row.who), row.want) << row.what;
    const auto l = eos_sim::find_lobby(id);
    EXPECT_EQ(l->permission, EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED);
    EXPECT_FALSE(l->allow_invites);
    // The lobby keeps its member maximum from creation, since the update that tried to lower it
    // was refused as a whole.
    EXPECT_EQ(l->max_members, 10u);
    ASSERT_EQ(l->member_attributes.count("alice"), 1u);
    // alice's first attribute is the one her own update added in the first row.
    EXPECT_EQ(l->member_attributes.at("alice")[0].as_utf8, "red");

    // Setters refuse values outside the SDK's range at once; member attributes count per member.
    EXPECT_EQ(update(id,
                     [](auto mod) {
                         // Limits checked by the setters themselves fail at once, and the same
                         // modification remains usable afterwards.
                         EOS_LobbyModification_SetMaxMembersOptions o{EOS_LOBBYMODIFICATION_SETMAXMEMBERS_API_LATEST,
                                                                      EOS_LOBBY_MAX_LOBBY_MEMBERS + 1};
                         EXPECT_EQ(EOS_LobbyModification_SetMaxMembers(mod, &o), R::EOS_InvalidParameters);
                         EOS_LobbyModification_RemoveMemberAttributeOptions r{
                             EOS_LOBBYMODIFICATION_REMOVEMEMBERATTRIBUTE_API_LATEST, ""};
                         // A removal with an empty key is refused.
                         EXPECT_EQ(EOS_LobbyModification_RemoveMemberAttribute(mod, &r), R::EOS_InvalidParameters);
                         // Fills the member's own attribute list to
                         // EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES; the next member attribute is
                         // refused with EOS_LimitExceeded.
                         for (int i = 0; i < EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES; ++i)
                             add_string(mod, ("k" + std::to_string(i)).c_str(), "v", true);
                         add_string(mod, "one-more", "v", true, EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC,
                                    R::EOS_LimitExceeded);
                         // A lobby attribute is still accepted, since the lobby's attributes are
                         // counted apart from a member's.
                         add_string(mod, "lobby-wide", "v", false);
                     }),
              R::EOS_Success);
    // Exactly the accepted attributes were applied; the refused one was dropped and the rest of
    // the update went through.
    EXPECT_EQ(eos_sim::find_lobby(id)->member_attributes.at("me").size(), size_t{EOS_LOBBYMODIFICATION_MAX_ATTRIBUTES});
}

// Member attributes: public ones are seen by every member, private ones by their member alone,
// and none by someone outside the lobby.
TEST_F(Members, MemberAttributesAreSeenByMembersAsTheirVisibilitySays)
{
    const std::string id = full_house();
    // alice holds a public and a private member attribute, and the local player a private one of
    // its own.
    Attribute secret = Attribute::string("secret", "s");
    secret.visibility = EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE;
    ASSERT_TRUE(eos_sim::remote_set_member_attribute("alice", id, Attribute::string("team", "red")));
    ASSERT_TRUE(eos_sim::remote_set_member_attribute("alice", id, secret));
    ASSERT_EQ(
        update(id,
               [](auto mod) { add_string(mod, "mine", "m", true, EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE); }),
        R::EOS_Success);
    EOS_Lobby_CopyLobbyDetailsHandleOptions co{EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, id.c_str(), puid("me")};
    EOS_HLobbyDetails h = nullptr;
    // The details handle is copied for "me", so visibility is judged from the local player's side.
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(lobby, &co, &h), R::EOS_Success);
    EOS_LobbyDetails_GetMemberCountOptions mc{EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST};
    ASSERT_EQ(EOS_LobbyDetails_GetMemberCount(h, &mc), 3u);
    std::vector<std::string> members;
    // Index 3 is past the three members; the id it returns maps to "?".
    for (uint32_t i = 0; i < 4; ++i) {
        EOS_LobbyDetails_GetMemberByIndexOptions mi{EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST, i};
        members.push_back(name_of(EOS_LobbyDetails_GetMemberByIndex(h, &mi)));
    }
    EXPECT_THAT(members, ElementsAre("me", "alice", "bob", "?"));
    // The player sees alice's public attribute but not her private one, its own private one, and
    // none for bob.
    for (auto [who, count] : {std::pair{"alice", 1u}, std::pair{"me", 1u}, std::pair{"bob", 0u}}) {
        EOS_LobbyDetails_GetMemberAttributeCountOptions o{EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST,
                                                          puid(who)};
        EXPECT_EQ(EOS_LobbyDetails_GetMemberAttributeCount(h, &o), count) << who;
    }
    for (auto [key, want] : {std::pair{"team", R::EOS_Success}, std::pair{"secret", R::EOS_NotFound}}) {
        EOS_LobbyDetails_CopyMemberAttributeByKeyOptions o{EOS_LOBBYDETAILS_COPYMEMBERATTRIBUTEBYKEY_API_LATEST,
                                                           puid("alice"), key};
        EOS_Lobby_Attribute *a = nullptr;
        EXPECT_EQ(EOS_LobbyDetails_CopyMemberAttributeByKey(h, &o, &a), want) << key;
        // The attribute is released only when the copy produced one.
        if (a)
            EOS_Lobby_Attribute_Release(a);
    }
    // A user outside the lobby has no member info to copy.
    EOS_LobbyDetails_CopyMemberInfoOptions io{EOS_LOBBYDETAILS_COPYMEMBERINFO_API_LATEST, puid("newbie")};
    EOS_LobbyDetails_MemberInfo *info = nullptr;
    EXPECT_EQ(EOS_LobbyDetails_CopyMemberInfo(h, &io, &info), R::EOS_NotFound);
    io.TargetUserId = puid("bob");
    ASSERT_EQ(EOS_LobbyDetails_CopyMemberInfo(h, &io, &info), R::EOS_Success);
    EXPECT_EQ(info->UserId, puid("bob"));
    EOS_LobbyDetails_MemberInfo_Release(info);
    EOS_LobbyDetails_Release(h);
    // Every copied attribute, member info and details handle has been released by now.
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
}

void EOS_CALL on_leave_requested(const EOS_Lobby_LeaveLobbyRequestedCallbackInfo *i)
{
    // ClientData is the vector registered below; each request records the lobby id it names.
    EXPECT_TRUE(g_in_tick);
    static_cast<std::vector<std::string> *>(i->ClientData)->push_back(i->LobbyId);
}

// The overlay's "leave" only asks; acknowledging a UI event releases it.
TEST_F(Members, TheOverlayAsksToLeaveAndItsEventsAreAcknowledged)
{
    const std::string id = full_house();
    std::vector<std::string> asked;
    EOS_Lobby_AddNotifyLeaveLobbyRequestedOptions lo{EOS_LOBBY_ADDNOTIFYLEAVELOBBYREQUESTED_API_LATEST};
    ASSERT_NE(EOS_Lobby_AddNotifyLeaveLobbyRequested(lobby, &lo, &asked, on_leave_requested), 0u);
    // The request is raised only for a lobby the player is in.
    EXPECT_FALSE(eos_sim::raise_leave_lobby_requested("not-a-lobby-of-mine"));
    EXPECT_TRUE(eos_sim::raise_leave_lobby_requested(id));
    tick();
    EXPECT_THAT(asked, ElementsAre(id));
    EXPECT_TRUE(eos_sim::find_lobby(id)->members.size() == 3) << "the SDK does not leave by itself";

    EOS_HUI ui = EOS_Platform_GetUIInterface(platform);
    // A join-accepted UI event stays open until it is acknowledged.
    const uint64_t event = eos_sim::raise_join_lobby_accepted(id);
    EOS_UI_AcknowledgeEventIdOptions ao{EOS_UI_ACKNOWLEDGEEVENTID_API_LATEST, event, R::EOS_Success};
    EXPECT_EQ(EOS_UI_AcknowledgeEventId(ui, &ao), R::EOS_Success);
    // The simulator records the result that the acknowledgement passed.
    EXPECT_EQ(eos_sim::acknowledged_event(event), R::EOS_Success);
    // The first acknowledgement released the event, so a second acknowledgement of the same id is
    // not found.
    EXPECT_EQ(EOS_UI_AcknowledgeEventId(ui, &ao), R::EOS_NotFound) << "released by the first";
    ao.UiEventId = EOS_UI_EVENTID_INVALID;
    // EOS_UI_EVENTID_INVALID is refused as a parameter error.
    EXPECT_EQ(EOS_UI_AcknowledgeEventId(ui, &ao), R::EOS_InvalidParameters);
    // An API version the simulator does not accept is refused before the id is looked at.
    ao.ApiVersion = 2;
    EXPECT_EQ(EOS_UI_AcknowledgeEventId(ui, &ao), R::EOS_IncompatibleVersion);
    // A last tick runs anything still queued before the test ends.
    tick();
}

}  // namespace
