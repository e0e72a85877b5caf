// The invite-received chain: from the notification through the sender's id
// mapping and user info to the game's (invite id, sender's name) call.
#include "lobby_flows.h"

using namespace tw;
using nlohmann::json;

class InviteReceived : public LobbyFlowTest {
protected:
    // `from` invites the local player to a lobby of its own.
    static std::string invite_from(const std::string &from)
    {
        std::string lobby = remote_lobby(from, "key");
        std::string invite = eos_sim::remote_invite(from, lobby);
        EXPECT_FALSE(invite.empty()) << from;
        return invite;
    }

    // A lobby and an invitation with ids of the given lengths, put straight
    // into the world, then notified.
    static std::string raise_with_ids(size_t invite_length, size_t lobby_length)
    {
        std::string invite(invite_length, 'i');
        std::string lobby(lobby_length, 'l');
        eos_sim::update_world([&](eos_sim::World &w) {
            eos_sim::Lobby l;
            l.id = lobby;
            l.owner = "alice";
            l.members = {"alice"};
            l.attributes = {eos_sim::Attribute::string("connection_key", "k")};
            w.lobbies.push_back(l);
            w.invitations.push_back(eos_sim::Invitation{invite, lobby, "alice", "me"});
        });
        eos_sim::raise_invite_received(invite);
        return invite;
    }

    // Settles until `closure` has been called, then checks it was called once, with this invitation.
    void expect_one(const host::ClosureRef &closure, const std::string &invite, const std::string &name)
    {
        ASSERT_TRUE(settle([&] { return closure->count() > 0; }));
        ASSERT_EQ(closure->count(), 1u);
        expect_two_bytes(closure->last(), invite, name);
    }
};

TEST_F(InviteReceived, TheGameGetsTheInviteIdAndTheSendersDisplayName)
{
    host::ClosureRef onInvite = host::make_closure("PBB_v");
    p.notify_invite_received(onInvite->vm);
    ASSERT_EQ(eos_sim::calls("EOS_Lobby_AddNotifyLobbyInviteReceived").size(), 1u);
    EXPECT_TRUE(eos_sim::calls("EOS_Lobby_RemoveNotifyLobbyInviteReceived").empty());
    EXPECT_EQ(hlrt::root_count(), 1u);
    size_t from = mark();

    // The sender's name, never the local player's own.
    expect_one(onInvite, invite_from("bob"), "Bob");
    EXPECT_EQ(lines_since(from), std::vector<std::string>{});

    EXPECT_EQ(fields(eos_sim::calls("EOS_Connect_QueryProductUserIdMappings")[0]),
              (json{{"LocalUserId", puid_of("me")},
                    {"AccountIdType_DEPRECATED", 0},
                    {"ProductUserIds", json::array({puid_of("bob")})},
                    {"ProductUserIdCount", 1}}));
    EXPECT_EQ(fields(eos_sim::calls("EOS_Connect_GetProductUserIdMapping")[0]),
              (json{{"LocalUserId", puid_of("me")},
                    {"AccountIdType", 0},
                    {"TargetProductUserId", puid_of("bob")},
                    {"InOutBufferLength", EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1}}));
    for (const char *f : {"EOS_UserInfo_QueryUserInfo", "EOS_UserInfo_CopyUserInfo"})
        EXPECT_EQ(fields(eos_sim::calls(f).at(0)),
                  (json{{"LocalUserId", epic_of("me")}, {"TargetUserId", epic_of("bob")}}));

    // A sender without a display name gives an empty one.
    eos_sim::update_world([](eos_sim::World &w) { w.accounts[3].display_name = std::nullopt; });
    std::string invite = invite_from("carol");
    ASSERT_TRUE(settle([&] { return onInvite->count() > 1; }));
    EXPECT_EQ(onInvite->count(), 2u);
    expect_two_bytes(onInvite->last(), invite, "");
    expect_clean(1);
}

TEST_F(InviteReceived, IdsOf64CharactersPassAndLongerOnesAreIgnored)
{
    host::ClosureRef onInvite = host::make_closure("PBB_v");
    p.notify_invite_received(onInvite->vm);

    expect_one(onInvite, raise_with_ids(64, 64), "Alice");
    size_t queries = eos_sim::calls("EOS_Connect_QueryProductUserIdMappings").size();

    // A lobby id one character too long for the chain's record.
    size_t from = mark();
    std::string long_lobby = raise_with_ids(63, 65);
    settle([] { return false; }, 4);
    EXPECT_EQ(lines_since(from),
              std::vector<std::string>{"[EGS] Invitation ignored, its ids do not fit : " + long_lobby});

    // The SDK itself refuses invite ids longer than 64 characters when the
    // lobby details are copied, so such an invitation stops there.
    from = mark();
    raise_with_ids(65, 62);
    settle([] { return false; }, 4);
    std::vector<std::string> lines = lines_since(from);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].rfind("[EGS] Failed to receive lobby details : ", 0) == 0 ||
                lines[0].rfind("[EGS] Invitation ignored, its ids do not fit : ", 0) == 0)
        << lines[0];

    EXPECT_EQ(onInvite->count(), 1u);
    EXPECT_EQ(eos_sim::calls("EOS_Connect_QueryProductUserIdMappings").size(), queries);
    expect_clean(1);
}

TEST_F(InviteReceived, SubscribingAgainSendsLaterInvitationsToTheNewClosureOnly)
{
    // A subscription the SDK refused is not removed later: only the first one is.
    eos_sim::inject("EOS_Lobby_AddNotifyLobbyInviteReceived", eos_sim::Failure::once(EOS_EResult::EOS_TimedOut));
    host::ClosureRef refused = host::make_closure("PBB_v");
    p.notify_invite_received(refused->vm);
    EXPECT_TRUE(eos_sim::subscriptions("LobbyInviteReceived").empty());
    host::ClosureRef first = host::make_closure("PBB_v"), second = host::make_closure("PBB_v");
    expect_replaced([&](vclosure *c) { p.notify_invite_received(c); }, {"LobbyInviteReceived"}, first, second);
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_RemoveNotifyLobbyInviteReceived").size(), 1u);
    expect_one(second, invite_from("alice"), "Alice");
    EXPECT_EQ(first->count() + refused->count(), 0u);
    expect_clean(1);
}

TEST_F(InviteReceived, AnInvitationQueuedForTheOldSubscriptionInTheTickItIsReplacedIsDropped)
{
    host::ClosureRef second = host::make_closure("PBB_v");
    host::Held keep(second->vm);
    host::ClosureRef first = resubscribing([&](vclosure *c) { p.notify_invite_received(c); }, second);

    std::string early = invite_from("alice");
    // Once the chain's last request is on its way, the next invitation is
    // queued behind its completion: both run in the tick of the replacement.
    ASSERT_TRUE(tick_until([] { return !eos_sim::calls("EOS_UserInfo_QueryUserInfo").empty(); }));
    invite_from("bob");
    ASSERT_EQ(tick(), nullptr);
    ASSERT_EQ(first->count(), 1u);
    expect_two_bytes(first->calls[0], early, "Alice");
    settle([] { return false; }, 5);
    EXPECT_EQ(first->count(), 1u);
    EXPECT_EQ(second->count(), 0u);
    // Dropped as it arrived: no chain was started for it.
    EXPECT_EQ(eos_sim::calls("EOS_Connect_QueryProductUserIdMappings").size(), 1u);
    EXPECT_EQ(hlrt::root_count(), 1u);
    hlrt::collect();
    EXPECT_TRUE(first->collected);

    // Later invitations reach the closure subscribed from inside the old one.
    expect_one(second, invite_from("carol"), "Carol");
    EXPECT_EQ(first->count(), 1u);
    expect_clean(1);
}

// The closure is replaced between ticks, by another or by none, while the
// chain of an invitation waits on the SDK: that chain tells nobody.
class InviteReceivedReplaced : public InviteReceived, public ::testing::WithParamInterface<bool> {};

TEST_P(InviteReceivedReplaced, AChainInFlightTellsNeitherTheOldClosureNorTheNew)
{
    const bool by_another = GetParam();
    host::ClosureRef first = host::make_closure("PBB_v");
    p.notify_invite_received(first->vm);
    eos_sim::hold(true);
    invite_from("alice");
    // The notification is handled; the chain waits on its held mapping query.
    ASSERT_TRUE(settle([] { return !eos_sim::calls("EOS_Connect_QueryProductUserIdMappings").empty(); }));
    ASSERT_EQ(eos_sim::pending().size(), 1u);

    host::ClosureRef second = host::make_closure("PBB_v");
    p.notify_invite_received(by_another ? second->vm : nullptr);
    // The old closure is let go at once.
    EXPECT_EQ(hlrt::root_count(), by_another ? 1u : 0u);
    hlrt::collect();
    EXPECT_TRUE(first->collected);
    std::string late = invite_from("bob");

    for (int i = 0; i < 20 && eos_sim::calls("EOS_UserInfo_QueryUserInfo").size() < 2; ++i) {
        eos_sim::release_all();
        tick_collecting(1);
    }
    eos_sim::hold(false);
    settle([] { return false; }, 5);
    EXPECT_EQ(first->count(), 0u);
    ASSERT_EQ(second->count(), by_another ? 1u : 0u);
    if (by_another)
        expect_two_bytes(second->last(), late, "Bob");
    EXPECT_EQ(eos_sim::calls("EOS_UserInfo_QueryUserInfo").size(), 2u);  // both chains ran to their end
    expect_clean(by_another ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(InviteReceived, InviteReceivedReplaced, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "ByAnotherClosure" : "ByNone"; });
