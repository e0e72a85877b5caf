// The simulator's lobbies: creation, attributes, leave and destroy, details handles, invitations,
// and the lobby notifications.
#include "sim_test_util.h"

namespace {

using namespace simtest;

// Notifications; their ClientData is a Notes.
struct Notes {
    std::vector<std::string> invite_ids;
    std::vector<const void *> locals, senders;
    std::vector<uint64_t> ui_events;
};
void EOS_CALL on_invite_received(const EOS_Lobby_LobbyInviteReceivedCallbackInfo *i)
{
    auto *n = static_cast<Notes *>(i->ClientData);
    n->invite_ids.push_back(i->InviteId);
    n->locals.push_back(i->LocalUserId);
    n->senders.push_back(i->TargetUserId);
    EXPECT_TRUE(g_in_tick) << "a notification arrived outside EOS_Platform_Tick";
}
void EOS_CALL on_join_accepted(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *i)
{
    static_cast<Notes *>(i->ClientData)->ui_events.push_back(i->UiEventId);
}

// The local player, signed in, in the fixture's world.
class Lobby : public Sim {
protected:
    void SetUp() override
    {
        Sim::SetUp();
        eos_sim::sign_in("me");
    }

    // Creates a lobby owned by the local user and returns its id.
    std::string my_lobby()
    {
        Got got;
        create_lobby(&got);
        tick();
        EXPECT_THAT(got.codes, ElementsAre(R::EOS_Success));
        return got.texts.empty() ? "" : got.texts[0];
    }
    void join(EOS_HLobbyDetails details, Got *got)
    {
        EOS_Lobby_JoinLobbyOptions o{};
        o.ApiVersion = EOS_LOBBY_JOINLOBBY_API_LATEST;
        o.LobbyDetailsHandle = details;
        o.LocalUserId = puid("me");
        o.bPresenceEnabled = EOS_TRUE;
        EOS_Lobby_JoinLobby(lobby, &o, got, on_lobby<EOS_Lobby_JoinLobbyCallbackInfo>);
    }
    EOS_HLobbyDetails details_of(const std::string &lobby_id)
    {
        EOS_Lobby_CopyLobbyDetailsHandleOptions o{EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, lobby_id.c_str(),
                                                  puid("me")};
        EOS_HLobbyDetails h = nullptr;
        EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(lobby, &o, &h), R::EOS_Success);
        return h;
    }
    // The string attribute `key` read through a details handle, or the failing code's name.
    std::string read_attribute(EOS_HLobbyDetails h, const char *key)
    {
        EOS_LobbyDetails_CopyAttributeByKeyOptions o{EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST, key};
        EOS_Lobby_Attribute *a = nullptr;
        const R r = EOS_LobbyDetails_CopyAttributeByKey(h, &o, &a);
        if (r != R::EOS_Success)
            return EOS_EResult_ToString(r);
        std::string value = a->Data->Value.AsUtf8;
        EOS_Lobby_Attribute_Release(a);
        return value;
    }
    EOS_NotificationId notify_invites(void *notes, EOS_Lobby_OnLobbyInviteReceivedCallback cb = on_invite_received)
    {
        EOS_Lobby_AddNotifyLobbyInviteReceivedOptions o{EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST};
        return EOS_Lobby_AddNotifyLobbyInviteReceived(lobby, &o, notes, cb);
    }
};

TEST_F(Lobby, CreateChecksMemberCountAndTheLobbyLimit)
{
    Got bad;
    create_lobby(&bad, 0);
    create_lobby(&bad, EOS_LOBBY_MAX_LOBBY_MEMBERS + 1);
    std::vector<Got> made(EOS_LOBBY_MAX_LOBBIES + 1);
    for (auto &g : made)
        create_lobby(&g, EOS_LOBBY_MAX_LOBBY_MEMBERS);
    tick();
    EXPECT_THAT(bad.codes, ElementsAre(R::EOS_InvalidParameters, R::EOS_InvalidParameters));
    for (int i = 0; i < EOS_LOBBY_MAX_LOBBIES; ++i)
        ASSERT_THAT(made[i].codes, ElementsAre(R::EOS_Success));
    EXPECT_THAT(made.back().codes, ElementsAre(R::EOS_LimitExceeded));
    EXPECT_THAT(made.back().texts, ElementsAre("<null>"));
    EXPECT_NE(made[0].texts[0], made[1].texts[0]);
    const auto l = eos_sim::find_lobby(made[0].texts[0]);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->owner, "me");
    EXPECT_THAT(l->members, ElementsAre("me"));
    EXPECT_EQ(l->max_members, uint32_t{EOS_LOBBY_MAX_LOBBY_MEMBERS});
}

TEST_F(Lobby, AttributeValuesAreCopiedAndAppliedWhenTheUpdateCompletes)
{
    const std::string id = my_lobby();
    EOS_Lobby_UpdateLobbyModificationOptions mo{EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, puid("me"), id.c_str()};
    EOS_HLobbyModification mod = nullptr;
    ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(lobby, &mo, &mod), R::EOS_Success);
    EXPECT_EQ(eos_sim::outstanding_copies("EOS_HLobbyModification"), 1);

    std::string value(300, 'k');
    EOS_Lobby_AttributeData data{
        EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, "connection_key", {}, EOS_EAttributeType::EOS_AT_STRING};
    data.Value.AsUtf8 = value.c_str();
    EOS_LobbyModification_AddAttributeOptions ao{EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &data,
                                                 EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC};
    ASSERT_EQ(EOS_LobbyModification_AddAttribute(mod, &ao), R::EOS_Success);
    value.assign(300, 'X');  // the caller's buffer changes right after the call

    const std::string long_key(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH + 1, 'a');
    EOS_Lobby_AttributeData bad = data;
    bad.Key = long_key.c_str();
    EOS_LobbyModification_AddAttributeOptions bo = ao;
    bo.Attribute = &bad;
    EXPECT_EQ(EOS_LobbyModification_AddAttribute(mod, &bo), R::EOS_InvalidParameters);

    Got update;
    EOS_Lobby_UpdateLobbyOptions uo{EOS_LOBBY_UPDATELOBBY_API_LATEST, mod};
    EOS_Lobby_UpdateLobby(lobby, &uo, &update, on_lobby<EOS_Lobby_UpdateLobbyCallbackInfo>);
    EOS_LobbyModification_Release(mod);  // released before the update completes
    EXPECT_TRUE(eos_sim::find_lobby(id)->attributes.empty());
    tick();
    EXPECT_THAT(update.codes, ElementsAre(R::EOS_Success));
    EXPECT_THAT(update.texts, ElementsAre(id));
    const auto l = eos_sim::find_lobby(id);
    ASSERT_EQ(l->attributes.size(), 1u);
    EXPECT_EQ(l->attributes[0].as_utf8, std::string(300, 'k'));
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
}

TEST_F(Lobby, OnlyMembersLeaveAndOnlyExistingLobbiesAreDestroyed)
{
    Got unknown, not_member;
    EOS_Lobby_DestroyLobbyOptions d{EOS_LOBBY_DESTROYLOBBY_API_LATEST, puid("me"), "no-such-lobby"};
    EOS_Lobby_DestroyLobby(lobby, &d, &unknown, on_lobby<EOS_Lobby_DestroyLobbyCallbackInfo>);
    const std::string bobs = eos_sim::remote_create_lobby("bob", {});
    EOS_Lobby_LeaveLobbyOptions l{EOS_LOBBY_LEAVELOBBY_API_LATEST, puid("me"), bobs.c_str()};
    EOS_Lobby_LeaveLobby(lobby, &l, &not_member, on_lobby<EOS_Lobby_LeaveLobbyCallbackInfo>);
    tick();
    EXPECT_THAT(unknown.codes, ElementsAre(R::EOS_NotFound));
    EXPECT_THAT(unknown.texts, ElementsAre("no-such-lobby"));
    EXPECT_THAT(not_member.codes, ElementsAre(R::EOS_NotFound));
}

TEST_F(Lobby, JoinWorksWithADetailsHandleReleasedRightAfterTheCall)
{
    const std::string id = eos_sim::remote_create_lobby(
        "alice", {eos_sim::Attribute::string("connection_key", "10.0.0.1:7777"), eos_sim::Attribute::int64("mode", 3)});
    const std::string invite = eos_sim::remote_invite("alice", id);
    ASSERT_FALSE(invite.empty());
    EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions io{EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST,
                                                         invite.c_str()};
    EOS_HLobbyDetails h = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByInviteId(lobby, &io, &h), R::EOS_Success);
    EXPECT_EQ(read_attribute(h, "connection_key"), "10.0.0.1:7777");
    EXPECT_EQ(read_attribute(h, "missing"), "EOS_NotFound");

    Got joined;
    join(h, &joined);
    EOS_LobbyDetails_Release(h);
    tick();
    EXPECT_THAT(joined.codes, ElementsAre(R::EOS_Success));
    EXPECT_THAT(joined.texts, ElementsAre(id));
    EXPECT_THAT(eos_sim::find_lobby(id)->members, ElementsAre("alice", "me"));
    EXPECT_THAT(eos_sim::get_world().invitations, IsEmpty()) << "joining uses up the invitation";

    EXPECT_EQ(eos_sim::outstanding_total(), 0);
}

TEST_F(Lobby, ADetailsHandleUsedAfterItsReleaseIsAFault)
{
    expect_faults = true;
    EOS_HLobbyDetails h = details_of(my_lobby());
    EOS_LobbyDetails_Release(h);
    Got joined;
    join(h, &joined);
    EXPECT_EQ(read_attribute(h, "connection_key"), "EOS_InvalidParameters");
    tick();
    EXPECT_THAT(joined.codes, ElementsAre(R::EOS_InvalidParameters));
    EXPECT_EQ(eos_sim::faults().size(), 2u);
}

// ---- notifications --------------------------------------------------------------------------

TEST_F(Lobby, NotificationsArriveOnlyInsideTickToLiveSubscriptions)
{
    Notes first, second;
    const EOS_NotificationId a = notify_invites(&first);
    const EOS_NotificationId b = notify_invites(&second);
    ASSERT_NE(a, EOS_INVALID_NOTIFICATIONID);
    ASSERT_NE(b, a);
    const auto subs = eos_sim::subscriptions("LobbyInviteReceived");
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[1].client_data, &second);

    const std::string invite = eos_sim::remote_invite("alice", eos_sim::remote_create_lobby("alice", {}));
    EXPECT_THAT(first.invite_ids, IsEmpty());
    tick();
    EXPECT_THAT(first.invite_ids, ElementsAre(invite));
    EXPECT_THAT(second.invite_ids, ElementsAre(invite));
    EXPECT_EQ(first.locals[0], puid("me"));
    EXPECT_EQ(first.senders[0], puid("alice"));

    EOS_Lobby_RemoveNotifyLobbyInviteReceived(lobby, a);
    EOS_Lobby_RemoveNotifyLobbyInviteReceived(lobby, 9999);  // unknown id: harmless
    eos_sim::raise_invite_received(invite);
    tick();
    EXPECT_EQ(first.invite_ids.size(), 1u);
    EXPECT_EQ(second.invite_ids.size(), 2u);
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_RemoveNotifyLobbyInviteReceived")[1].result, R::EOS_NotFound);
}

// A handler that replaces its own subscription with `next`'s on its first call, as a game
// subscribing again from inside a notification does.
struct Resubscriber {
    EOS_HLobby lobby = nullptr;
    EOS_NotificationId id = 0;
    Notes *next = nullptr;
    Notes notes;
};
void EOS_CALL on_invite_resubscribe(const EOS_Lobby_LobbyInviteReceivedCallbackInfo *i)
{
    auto *r = static_cast<Resubscriber *>(i->ClientData);
    r->notes.invite_ids.push_back(i->InviteId);
    if (r->notes.invite_ids.size() > 1)
        return;
    EOS_Lobby_RemoveNotifyLobbyInviteReceived(r->lobby, r->id);
    EOS_Lobby_AddNotifyLobbyInviteReceivedOptions o{EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST};
    EOS_Lobby_AddNotifyLobbyInviteReceived(r->lobby, &o, r->next, on_invite_received);
}

TEST_F(Lobby, LateNotificationsStillReachASubscriptionRemovedInTheSameTick)
{
    const std::string id = eos_sim::remote_create_lobby("alice", {});
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "by default");
        eos_sim::set_late_notifications(late);
        Notes replacement;
        Resubscriber first;
        first.lobby = lobby;
        first.next = &replacement;
        first.id = notify_invites(&first, on_invite_resubscribe);
        const std::string one = eos_sim::remote_invite("alice", id);
        const std::string two = eos_sim::remote_invite("alice", id);
        tick();
        using V = std::vector<std::string>;
        EXPECT_EQ(first.notes.invite_ids, late ? (V{one, two}) : V{one});
        EXPECT_EQ(replacement.invite_ids, late ? V{} : V{two});
        // Once the tick is over, the removal holds.
        const std::string three = eos_sim::remote_invite("alice", id);
        tick();
        EXPECT_EQ(first.notes.invite_ids.size(), late ? 2u : 1u);
        EXPECT_EQ(replacement.invite_ids.back(), three);
        for (const auto &sub : eos_sim::subscriptions("LobbyInviteReceived"))
            EOS_Lobby_RemoveNotifyLobbyInviteReceived(lobby, sub.id);
    }
}

TEST_F(Lobby, AJoinAcceptedInTheOverlayCarriesAUiEventThatReadsTheLobby)
{
    Notes join_accepted;
    EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions jo{EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST};
    ASSERT_NE(EOS_Lobby_AddNotifyJoinLobbyAccepted(lobby, &jo, &join_accepted, on_join_accepted),
              EOS_INVALID_NOTIFICATIONID);
    const std::string id = eos_sim::remote_create_lobby("bob", {eos_sim::Attribute::string("connection_key", "k")});
    const uint64_t event = eos_sim::raise_join_lobby_accepted(id);
    EXPECT_THAT(join_accepted.ui_events, IsEmpty());
    tick();
    ASSERT_THAT(join_accepted.ui_events, ElementsAre(event));

    EOS_Lobby_CopyLobbyDetailsHandleByUiEventIdOptions uo{EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYUIEVENTID_API_LATEST,
                                                          event};
    EOS_HLobbyDetails h = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(lobby, &uo, &h), R::EOS_Success);
    EXPECT_EQ(read_attribute(h, "connection_key"), "k");
    EOS_LobbyDetails_Release(h);
    uo.UiEventId = event + 100;
    EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(lobby, &uo, &h), R::EOS_NotFound);
}

}  // namespace
