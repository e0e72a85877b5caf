// The simulator's lobby rules that the library's suites never trip: creation limits, attribute
// keys and when an update applies, leave and destroy of lobbies one is not in, the invitation a
// join uses up, released details handles, and unknown UI events. Publishing keys, invitations
// and late notifications are played by lobby_test, invitations_test and invite_received_test.
#include "sim_test_util.h"

namespace {

using namespace simtest;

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
    EXPECT_EQ(eos_sim::find_lobby(made[0].texts[0])->max_members, uint32_t{EOS_LOBBY_MAX_LOBBY_MEMBERS});
}

TEST_F(Lobby, AttributeKeysAreLimitedAndAnUpdateAppliesWhenItCompletes)
{
    const std::string id = my_lobby();
    EOS_Lobby_UpdateLobbyModificationOptions mo{EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, puid("me"), id.c_str()};
    EOS_HLobbyModification mod = nullptr;
    ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(lobby, &mo, &mod), R::EOS_Success);
    for (auto [length, want] : {std::pair{EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH, R::EOS_Success},
                                {EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH + 1, R::EOS_InvalidParameters}}) {
        const std::string key(length, 'a');
        EOS_Lobby_AttributeData data{
            EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, key.c_str(), {}, EOS_EAttributeType::EOS_AT_BOOLEAN};
        EOS_LobbyModification_AddAttributeOptions ao{EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &data,
                                                     EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC};
        EXPECT_EQ(EOS_LobbyModification_AddAttribute(mod, &ao), want) << length;
    }
    Got update;
    EOS_Lobby_UpdateLobbyOptions uo{EOS_LOBBY_UPDATELOBBY_API_LATEST, mod};
    EOS_Lobby_UpdateLobby(lobby, &uo, &update, on_lobby<EOS_Lobby_UpdateLobbyCallbackInfo>);
    EOS_LobbyModification_Release(mod);
    EXPECT_THAT(eos_sim::find_lobby(id)->attributes, IsEmpty()) << "applied when the update completes";
    tick();
    EXPECT_THAT(update.codes, ElementsAre(R::EOS_Success));
    EXPECT_EQ(eos_sim::find_lobby(id)->attributes.size(), 1u);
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
    EXPECT_THAT(eos_sim::find_lobby(bobs)->members, ElementsAre("bob"));
}

void join(EOS_HLobby lobby, EOS_HLobbyDetails details, Got *got)
{
    EOS_Lobby_JoinLobbyOptions o{};
    o.ApiVersion = EOS_LOBBY_JOINLOBBY_API_LATEST;
    o.LobbyDetailsHandle = details;
    o.LocalUserId = puid("me");
    EOS_Lobby_JoinLobby(lobby, &o, got, on_lobby<EOS_Lobby_JoinLobbyCallbackInfo>);
}

TEST_F(Lobby, AJoinUsesUpTheInvitationAndTakesADetailsHandleReleasedRightAfterTheCall)
{
    const std::string id = eos_sim::remote_create_lobby("alice", {});
    const std::string invite = eos_sim::remote_invite("alice", id);
    EOS_Lobby_CopyLobbyDetailsHandleByInviteIdOptions io{EOS_LOBBY_COPYLOBBYDETAILSHANDLEBYINVITEID_API_LATEST,
                                                         invite.c_str()};
    EOS_HLobbyDetails h = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByInviteId(lobby, &io, &h), R::EOS_Success);
    Got joined;
    join(lobby, h, &joined);
    EOS_LobbyDetails_Release(h);
    tick();
    EXPECT_THAT(joined.codes, ElementsAre(R::EOS_Success));
    EXPECT_THAT(eos_sim::find_lobby(id)->members, ElementsAre("alice", "me"));
    EXPECT_THAT(eos_sim::get_world().invitations, IsEmpty());
}

TEST_F(Lobby, ADetailsHandleUsedAfterItsReleaseIsAFault)
{
    expect_faults = true;
    const std::string id = my_lobby();
    EOS_Lobby_CopyLobbyDetailsHandleOptions o{EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, id.c_str(), puid("me")};
    EOS_HLobbyDetails h = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(lobby, &o, &h), R::EOS_Success);
    EOS_LobbyDetails_Release(h);
    Got joined;
    join(lobby, h, &joined);
    EXPECT_EQ(read_attribute(h, "connection_key"), "EOS_InvalidParameters");
    tick();
    EXPECT_THAT(joined.codes, ElementsAre(R::EOS_InvalidParameters));
    EXPECT_EQ(eos_sim::faults().size(), 2u);
}

void EOS_CALL on_join_accepted(const EOS_Lobby_JoinLobbyAcceptedCallbackInfo *i)
{
    EXPECT_TRUE(g_in_tick);
    static_cast<std::vector<uint64_t> *>(i->ClientData)->push_back(i->UiEventId);
}

// The overlay's join carries a UI event that reads its lobby; no other event does.
TEST_F(Lobby, AJoinAcceptedInTheOverlayCarriesAUiEventThatReadsTheLobby)
{
    std::vector<uint64_t> events;
    EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions jo{EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST};
    ASSERT_NE(EOS_Lobby_AddNotifyJoinLobbyAccepted(lobby, &jo, &events, on_join_accepted), EOS_INVALID_NOTIFICATIONID);
    const std::string bobs = eos_sim::remote_create_lobby("bob", {eos_sim::Attribute::string("connection_key", "k")});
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
    uo.UiEventId = event + 100;
    EXPECT_EQ(EOS_Lobby_CopyLobbyDetailsHandleByUiEventId(lobby, &uo, &h), R::EOS_NotFound);
}

}  // namespace
