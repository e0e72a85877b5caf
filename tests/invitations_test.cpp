// Invitations and joining: sending and rejecting, accepting by joining,
// acceptance in the overlay, join requests, and replacing the subscriptions.
#include "lobby_flows.h"

using namespace tw;
using nlohmann::json;

// Fixture for invitation tests. `lobby_` always holds the lobby made by the latest `invitation()`
// call, and one test sets it directly. Deliveries are checked against it.
class Invitations : public LobbyFlowTest {
protected:
    // `owner` hosts a lobby with `key` and invites the local player.
    std::string invitation(const std::string &owner, const char *key, uint32_t max_members = 10)
    {
        lobby_ = remote_lobby(owner, key, max_members);
        std::string invite = eos_sim::remote_invite(owner, lobby_);
        // EXPECT rather than ASSERT: gtest's ASSERT macros only compile in functions returning
        // void, and this helper returns the invite id.
        EXPECT_FALSE(invite.empty());
        return invite;
    }

    // Requires exactly one call, then checks that the call's two byte arguments are `lobby` then
    // `key`. Being a void helper, a failed ASSERT returns only from here, not from the test.
    static void expect_delivery(const host::ClosureRef &closure, const std::string &lobby, const std::string &key)
    {
        ASSERT_EQ(closure->count(), 1u);
        expect_two_bytes(closure->last(), lobby, key);
    }

    // Scans a copy of the simulated world's pending invitations. Tests use it to tell a rejected
    // invitation, which is removed, from one left alone.
    static bool invitation_exists(const std::string &id)
    {
        std::vector<eos_sim::Invitation> all = eos_sim::get_world().invitations;
        return std::any_of(all.begin(), all.end(), [&](const eos_sim::Invitation &i) { return i.id == id; });
    }

    std::string lobby_;
};

TEST_F(Invitations, SendingNamesTheTargetPlayerFirstAndTheLobbySecondAndFailuresShowOnlyInTheLog)
{
    host::ClosureRef onCreated = host::make_closure("PB_v");
    p.create_lobby(host::bytes("k"), onCreated->vm);
    ASSERT_TRUE(settle([&] { return onCreated->count() > 0; }));
    // An absent id becomes "" rather than throwing, so the checks below fail visibly instead.
    std::string lobby = arg_bytes(onCreated->last(), 0).value_or("");
    // Log position; `lines_since(from)` then sees only lines written after this point.
    size_t from = mark();

    p.send_invite(host::bytes(puid_of("bob")), host::bytes(lobby));
    EXPECT_EQ(fields_of("EOS_Lobby_SendInvite"),
              json::array({{{"LobbyId", lobby}, {"LocalUserId", puid_of("me")}, {"TargetUserId", puid_of("bob")}}}));
    // Sending passes no client data, and the next check shows no closure is rooted for it.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_SendInvite").at(0).client_data, nullptr);
    EXPECT_EQ(hlrt::root_count(), 0u);
    // Waits for the simulator to deliver the send's completion before reading the world.
    ASSERT_TRUE(settle([] { return delivered("EOS_Lobby_SendInvite"); }));
    std::vector<eos_sim::Invitation> sent = eos_sim::get_world().invitations;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].from + " to " + sent[0].to + " in " + sent[0].lobby_id, "me to bob in " + lobby);
    // A successful send writes nothing to the log.
    EXPECT_EQ(lines_since(from), std::vector<std::string>{});
    expect_clean();

    // Failed sends and rejections show only in the log.
    std::string kept = invitation("alice", "k");
    std::string rejected = invitation("bob", "k");
    from = mark();
    // An unknown lobby makes this second send fail with NotFound, and the library only logs it.
    p.send_invite(host::bytes(puid_of("alice")), host::bytes("no-such-lobby"));
    p.reject_invite(host::bytes(rejected));
    // The first reject succeeds silently; this one, for an id nobody issued, fails with NotFound.
    p.reject_invite(host::bytes("no-such-invite"));
    EXPECT_EQ(fields_of("EOS_Lobby_RejectInvite").at(0),
              (json{{"InviteId", rejected}, {"LocalUserId", puid_of("me")}}));
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_RejectInvite").at(0).client_data, nullptr);
    // Two of each: the earlier successful send plus the failed one, and both rejects.
    ASSERT_TRUE(settle([] { return delivered("EOS_Lobby_SendInvite", 2) && delivered("EOS_Lobby_RejectInvite", 2); }));
    const std::string nf = std::to_string(code(EOS_EResult::EOS_NotFound));
    // The rejection line names the invite id the SDK returned with its result.
    std::string reported = eos_sim::calls("EOS_Lobby_RejectInvite")[1].output.value("InviteId", std::string("?"));
    EXPECT_EQ(reported, "no-such-invite");
    // The successful reject of `rejected` logs nothing, so only the two failures appear, in call
    // order.
    EXPECT_EQ(lines_since(from), (std::vector<std::string>{"[EGS] Failed to send invite : " + nf,
                                                           "[EGS] Failed to reject invite " + reported + " : " + nf}));
    EXPECT_FALSE(invitation_exists(rejected));
    EXPECT_TRUE(invitation_exists(kept));
    expect_clean();
}

TEST_F(Invitations, AcceptingJoinsTheLobbyAndHandsOverItsIdAndKeyEvenWhenTheJoinFailed)
{
    std::string invite = invitation("alice", "alice.example:9000");
    size_t from = mark();
    host::ClosureRef onJoined = host::make_closure("PBB_v");
    // Accepting copies the lobby details by invite id and joins with that handle. The simulator
    // records the handle by its lobby id, which is why `lobby_` appears as LobbyDetailsHandle.
    p.accept_invite(host::bytes(invite), onJoined->vm);

    EXPECT_EQ(fields_of("EOS_Lobby_JoinLobby"), json::array({{{"LobbyDetailsHandle", lobby_},
                                                              {"LocalUserId", puid_of("me")},
                                                              {"bPresenceEnabled", 1},
                                                              {"LocalRTCOptions", false},
                                                              {"bCrossplayOptOut", 0}}}));
    EXPECT_EQ(fields(eos_sim::calls("EOS_Lobby_CopyLobbyDetailsHandleByInviteId")[0]), (json{{"InviteId", invite}}));
    // The handle copied for the join is given back as soon as the join has
    // been requested.
    EXPECT_EQ(eos_sim::outstanding_total(), 0);
    // The one root is `onJoined`, kept alive until the join completes.
    EXPECT_EQ(hlrt::root_count(), 1u);

    ASSERT_TRUE(settle([&] { return onJoined->count() > 0; }));
    expect_delivery(onJoined, lobby_, "alice.example:9000");
    EXPECT_EQ(lines_since(from),
              (std::vector<std::string>{"[EGS] on lobby joined : " + lobby_, "[EGS] call lobby joined callback"}));
    // After the join, the library copies the details by lobby id and reads `connection_key`. That
    // string is what the closure receives as the key.
    EXPECT_EQ(local_member(lobby_), true);
    EXPECT_EQ(fields_of("EOS_Lobby_CopyLobbyDetailsHandle"),
              json::array({{{"LobbyId", lobby_}, {"LocalUserId", puid_of("me")}}}));
    EXPECT_EQ(fields(eos_sim::calls("EOS_LobbyDetails_CopyAttributeByKey")[0]), (json{{"AttrKey", "connection_key"}}));
    expect_clean();

    // A failed join still delivers when the lobby can be read: the player got in by another road meanwhile.
    invite = invitation("bob", "k1");
    from = mark();
    // Fails only the next JoinLobby; later calls succeed again.
    eos_sim::inject("EOS_Lobby_JoinLobby", eos_sim::Failure::once(EOS_EResult::EOS_TimedOut));
    host::ClosureRef onFailedJoin = host::make_closure("PBB_v");
    p.accept_invite(host::bytes(invite), onFailedJoin->vm);
    // Makes the player a member by another route, so the lobby can still be read after the failed
    // join.
    ASSERT_TRUE(eos_sim::remote_join("me", lobby_));
    ASSERT_TRUE(settle([&] { return onFailedJoin->count() > 0; }));
    expect_delivery(onFailedJoin, lobby_, "k1");
    // The joined handler logs first, then the failure code, then still calls the game, because
    // reading the lobby succeeded.
    EXPECT_EQ(lines_since(from),
              (std::vector<std::string>{"[EGS] on lobby joined : " + lobby_,
                                        with_code("[EGS] Failed to join lobby : ", EOS_EResult::EOS_TimedOut),
                                        "[EGS] call lobby joined callback"}));
    expect_clean();
}

TEST_F(Invitations, AJoinedLobbyWithoutAStringKeyCallsNothing)
{
    // A null key creates the lobby with no `connection_key` attribute, so reading it gives
    // NotFound.
    std::string missing = invitation("alice", nullptr);
    std::string missing_lobby = lobby_;
    // `lobby_` is reassigned inside the argument so that it names bob's lobby. That lobby's
    // `connection_key` is an int64, not a string.
    std::string number = eos_sim::remote_invite(
        "bob", lobby_ = eos_sim::remote_create_lobby("bob", {eos_sim::Attribute::int64("connection_key", 42)}));
    size_t from = mark();
    host::ClosureRef onJoined = host::make_closure("PBB_v");
    host::Held keep(onJoined->vm);
    // The same closure is handed to both accepts; neither join can produce a string key, so it is
    // never called.
    p.accept_invite(host::bytes(missing), onJoined->vm);
    p.accept_invite(host::bytes(number), onJoined->vm);
    EXPECT_EQ(hlrt::root_count(), 2u);
    ASSERT_TRUE(settle([] { return delivered("EOS_Lobby_JoinLobby", 2); }));
    EXPECT_EQ(onJoined->count(), 0u);
    EXPECT_EQ(lines_since(from), (std::vector<std::string>{
                                     "[EGS] on lobby joined : " + missing_lobby, "[EGS] call lobby joined callback",
                                     with_code("[EGS] Failed to receive lobby attribute : ", EOS_EResult::EOS_NotFound),
                                     "[EGS] on lobby joined : " + lobby_, "[EGS] call lobby joined callback",
                                     "[EGS] Lobby attribute connection_key is not a string : " +
                                         std::to_string(static_cast<int>(EOS_EAttributeType::EOS_AT_INT64))}));
    // The joins themselves stand even though the game heard nothing.
    EXPECT_EQ(local_member(missing_lobby), true);
    EXPECT_EQ(local_member(lobby_), true);
    expect_clean();
}

TEST_F(Invitations, AnOverlayAcceptanceRejectsTheInvitationAndDeliversWithoutJoining)
{
    // Sentinel: if the closure were never called, the later check against 1 would fail.
    size_t rejects_at_call = 99;
    host::ClosureBehaviour b;
    // Records how many rejects had been issued when the game was called, proving the reject
    // precedes delivery.
    b.on_call = [&](const host::Call &) { rejects_at_call = eos_sim::calls("EOS_Lobby_RejectInvite").size(); };
    host::ClosureRef onAccepted = host::make_closure("PBB_v", b);
    p.notify_invite_accepted(onAccepted->vm);
    // `call_order` keeps only these four functions: both adds happen in this order and neither
    // subscription is removed.
    EXPECT_EQ(
        call_order({"EOS_Lobby_AddNotifyLobbyInviteAccepted", "EOS_Lobby_AddNotifyJoinLobbyAccepted",
                    "EOS_Lobby_RemoveNotifyLobbyInviteAccepted", "EOS_Lobby_RemoveNotifyJoinLobbyAccepted"}),
        (std::vector<std::string>{"EOS_Lobby_AddNotifyLobbyInviteAccepted", "EOS_Lobby_AddNotifyJoinLobbyAccepted"}));
    // Only the invite-accepted subscription carries client data; the join-accepted one registers
    // with null.
    EXPECT_NE(eos_sim::calls("EOS_Lobby_AddNotifyLobbyInviteAccepted").at(0).client_data, nullptr);
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_AddNotifyJoinLobbyAccepted").at(0).client_data, nullptr);

    std::string invite = invitation("alice", "alice.example:9000");
    size_t from = mark();
    eos_sim::raise_invite_accepted(invite);
    ASSERT_TRUE(settle([&] { return onAccepted->count() > 0 && delivered("EOS_Lobby_RejectInvite"); }));
    expect_delivery(onAccepted, lobby_, "alice.example:9000");
    EXPECT_EQ(rejects_at_call, 1u);
    EXPECT_EQ(fields_of("EOS_Lobby_RejectInvite"),
              json::array({{{"InviteId", invite}, {"LocalUserId", puid_of("me")}}}));
    // Acceptance from the overlay delivers lobby and key without joining, so the player is not a
    // member.
    EXPECT_TRUE(eos_sim::calls("EOS_Lobby_JoinLobby").empty());
    EXPECT_EQ(local_member(lobby_), false);
    EXPECT_FALSE(invitation_exists(invite));
    EXPECT_EQ(lines_since(from), std::vector<std::string>{"[EGS] Accept to join the lobby " + lobby_});
    expect_clean(1);
}

TEST_F(Invitations, AnOverlayAcceptanceOfAnUnreadableLobbyOrAJoinRequestIsOnlyLogged)
{
    host::ClosureRef onAccepted = host::make_closure("PBB_v");
    p.notify_invite_accepted(onAccepted->vm);
    std::string invite = invitation("alice", "k");
    // The two stages whose failure should stop the chain: copying the details by invite id, then
    // copying the lobby info.
    for (auto [function, line] :
         {std::pair{"EOS_Lobby_CopyLobbyDetailsHandleByInviteId",
                    "[EGS] Failed to receive lobby details (invite accepted): "},
          std::pair{"EOS_LobbyDetails_CopyInfo", "[EGS] Failed to copy lobby details (invite accepted): "}}) {
        size_t from = mark();
        eos_sim::inject(function, eos_sim::Failure::once(EOS_EResult::EOS_TimedOut));
        eos_sim::raise_invite_accepted(invite);
        // The predicate is always false, so this simply runs three ticks and ignores the result.
        settle([] { return false; }, 3);
        EXPECT_EQ(lines_since(from), std::vector<std::string>{with_code(line, EOS_EResult::EOS_TimedOut)});
    }
    std::string requested = remote_lobby("bob", "k2");
    size_t from = mark();
    // A join-lobby-accepted event reaching this subscription is logged and nothing more: no join,
    // no call, no reject.
    eos_sim::raise_join_lobby_accepted(requested);
    settle([] { return false; }, 3);
    EXPECT_EQ(lines_since(from), std::vector<std::string>{"[EGS] On join lobby accepted"});
    EXPECT_TRUE(eos_sim::calls("EOS_Lobby_JoinLobby").empty());
    EXPECT_EQ(local_member(requested), false);
    EXPECT_EQ(onAccepted->count(), 0u);
    EXPECT_TRUE(eos_sim::calls("EOS_Lobby_RejectInvite").empty());
    // Nothing was rejected, so the invitation is still pending and can be accepted below.
    EXPECT_TRUE(invitation_exists(invite));
    expect_clean(1);

    // The subscription itself is unharmed.
    eos_sim::raise_invite_accepted(invite);
    ASSERT_TRUE(settle([&] { return onAccepted->count() > 0; }));
    expect_delivery(onAccepted, lobby_, "k");
    expect_clean(1);
}

TEST_F(Invitations, SubscribingAgainReplacesBothSubscriptionsAndFreesTheOldClosure)
{
    host::ClosureRef first = host::make_closure("PBB_v"), second = host::make_closure("PBB_v");
    // Subscribes `first`, then `second` through the same entry point, for both notification names.
    expect_replaced([&](vclosure *c) { p.notify_invite_accepted(c); }, {"LobbyInviteAccepted", "JoinLobbyAccepted"},
                    first, second);
    std::string invite = invitation("alice", "k");
    eos_sim::raise_invite_accepted(invite);
    ASSERT_TRUE(settle([&] { return second->count() > 0; }));
    expect_delivery(second, lobby_, "k");
    EXPECT_EQ(first->count(), 0u);
    // The single reject comes from the delivery to `second`.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_RejectInvite").size(), 1u);
    expect_clean(1);
}

TEST_F(Invitations, AnAcceptanceQueuedForTheOldSubscriptionInTheTickItIsReplacedIsDropped)
{
    host::ClosureRef second = host::make_closure("PBB_v");
    host::Held keep(second->vm);
    // `first`, when called, subscribes `second` from inside its own call, replacing the
    // subscription mid-tick.
    host::ClosureRef first = resubscribing([&](vclosure *c) { p.notify_invite_accepted(c); }, second);

    std::string one = invitation("alice", "one");
    std::string one_lobby = lobby_;
    std::string two = invitation("bob", "two");
    // Both acceptances are queued before the tick. `first` handles "one" and replaces itself, so
    // "two" was queued for the old subscription.
    eos_sim::raise_invite_accepted(one);
    eos_sim::raise_invite_accepted(two);
    ASSERT_EQ(tick(), nullptr);
    ASSERT_EQ(first->count(), 1u);
    expect_two_bytes(first->calls[0], one_lobby, "one");
    settle([] { return false; }, 3);
    EXPECT_EQ(first->count(), 1u);
    EXPECT_EQ(second->count(), 0u);
    // Dropped whole: the second invitation is neither rejected nor read.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_RejectInvite").size(), 1u);
    EXPECT_TRUE(invitation_exists(two));
    // Only "one" had its details read; "two" was dropped before the chain began.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_CopyLobbyDetailsHandleByInviteId").size(), 1u);
    // The old cell was released once the tick was over.
    EXPECT_EQ(hlrt::root_count(), 1u);
    hlrt::collect();
    EXPECT_TRUE(first->collected);

    // A fresh invitation after the replacement goes to `second` alone.
    eos_sim::raise_invite_accepted(invitation("carol", "three"));
    ASSERT_TRUE(settle([&] { return second->count() > 0; }));
    expect_delivery(second, lobby_, "three");
    EXPECT_EQ(first->count(), 1u);
    expect_clean(1);
}
