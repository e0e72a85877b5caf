// Lobby lifecycle: creation and the published connection key, leaving and
// destroying, and two players meeting in one lobby.
#include "lobby_flows.h"

using namespace tw;
using nlohmann::json;

// Each test creates lobbies through `p` and reads the outcome back from the simulator;
// `created_closure` and `create_and_publish` both work by comparing call sequence numbers or
// counts taken before a request.
class Lobby : public LobbyFlowTest {
protected:
    // The steps of publishing the key, in the order they must come.
    const std::vector<std::string> kPublishing = {"EOS_Lobby_UpdateLobbyModification",
                                                  "EOS_LobbyModification_AddAttribute", "EOS_Lobby_UpdateLobby",
                                                  "EOS_LobbyModification_Release"};

    // A closure that records, when called, the publishing steps taken since it was made.
    host::ClosureRef created_closure(std::vector<std::string> *seen)
    {
        host::ClosureBehaviour b;
        // `from` is taken when the closure is made, so only steps after that count; `seen` is
        // overwritten at the moment the game is told, so any step that comes later is missing from
        // it.
        b.on_call = [this, seen, from = next_seq()](const host::Call &) { *seen = call_order(kPublishing, from); };
        return host::make_closure("PB_v", b);
    }

    // Creates a lobby with `key` and waits until its attribute update has
    // completed; returns the id the game received.
    std::string create_and_publish(const std::optional<std::string> &key)
    {
        host::ClosureRef onCreated = host::make_closure("PB_v");
        p.create_lobby(host::bytes_or_null(key), onCreated->vm);
        // Counting updates made so far means the wait needs this lobby's own update; a lobby
        // created earlier in the same test can't satisfy it.
        size_t updates = eos_sim::calls("EOS_Lobby_UpdateLobby").size();
        EXPECT_TRUE(settle([&] { return onCreated->count() > 0 && delivered("EOS_Lobby_UpdateLobby", updates + 1); }));
        EXPECT_EQ(onCreated->count(), 1u);
        // An empty id tells the caller that creation never reported, and the callers assert on
        // that.
        if (onCreated->count() == 0)
            return {};
        // A null bytes argument becomes "" here.
        return arg_bytes(onCreated->last(), 0).value_or("");
    }

    // The connection_key the lobby holds, as the service keeps it.
    static std::optional<std::string> published_key(const std::string &lobby_id)
    {
        // Returns nullopt both for a lobby the simulator doesn't hold and for one without the
        // attribute, so a failed publish reads as no key.
        std::optional<eos_sim::Lobby> lobby = eos_sim::find_lobby(lobby_id);
        if (!lobby)
            return std::nullopt;
        const eos_sim::Attribute *a = find_attribute(*lobby, "connection_key");
        if (!a)
            return std::nullopt;
        // Type and visibility are checked as a side effect of every lookup; they don't change the
        // returned value.
        EXPECT_EQ(a->type, EOS_EAttributeType::EOS_AT_STRING);
        EXPECT_EQ(a->visibility, EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC);
        return a->as_utf8;
    }
};

TEST_F(Lobby, CreationPublishesTheKeyBeforeTellingTheGameEvenWhenTheAttributeFails)
{
    size_t from = mark();
    std::vector<std::string> seen;
    host::ClosureRef onCreated = created_closure(&seen);
    p.create_lobby(host::bytes("host:7777"), onCreated->vm);
    // Right after the request, one root is held before any tick has run.
    EXPECT_EQ(hlrt::root_count(), 1u);

    // Members may invite: the lobby is invite-only (PermissionLevel 2).
    json create = json::parse(R"({"MaxLobbyMembers": 10, "PermissionLevel": 2, "bPresenceEnabled": 1,
        "bAllowInvites": 1, "BucketId": null, "bDisableHostMigration": 0, "bEnableRTCRoom": 0, "LocalRTCOptions": false,
        "LobbyId": null, "bEnableJoinById": 0, "bRejoinAfterKickRequiresInvite": 0, "AllowedPlatformIds": null,
        "AllowedPlatformIdsCount": 0, "bCrossplayOptOut": 0})");
    // The user id is set after parsing because it comes from the account named "me".
    create["LocalUserId"] = puid_of("me");
    // A one-element array also proves CreateLobby was called only once.
    EXPECT_EQ(fields_of("EOS_Lobby_CreateLobby"), json::array({create}));

    ASSERT_TRUE(settle([&] { return onCreated->count() > 0; }));
    ASSERT_EQ(onCreated->count(), 1u);
    const host::Call &call = onCreated->last();
    ASSERT_EQ(call.args.size(), 1u);
    std::optional<std::string> id = arg_bytes(call, 0);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, eos_sim::calls("EOS_Lobby_CreateLobby")[0].output.value("LobbyId", std::string()));
    // The size counts one byte more than the id's characters, for example 8 for a 7-character id.
    EXPECT_EQ(call.args[0].bytes_size, static_cast<long>(id->size() + 1));
    // The update carrying the key was requested, and its modification
    // released, before the game heard of the lobby.
    EXPECT_EQ(seen, kPublishing);
    EXPECT_EQ(fields(eos_sim::calls("EOS_Lobby_UpdateLobbyModification")[0]),
              (json{{"LocalUserId", puid_of("me")}, {"LobbyId", *id}}));
    EXPECT_EQ(fields(eos_sim::calls("EOS_LobbyModification_AddAttribute")[0]),
              (json{{"Visibility", 0},
                    {"Attribute", {{"Key", "connection_key"}, {"ValueType", 3}, {"Value", "host:7777"}}}}));
    eos_sim::Call update = eos_sim::calls("EOS_Lobby_UpdateLobby")[0];
    EXPECT_EQ(update.options["LobbyModificationHandle"]["LobbyId"], *id);
    // The update is sent with no client data.
    EXPECT_EQ(update.client_data, nullptr);

    // The simulator's lobby shows the key only once the update's completion has been delivered.
    ASSERT_TRUE(settle([] { return delivered("EOS_Lobby_UpdateLobby"); }));
    std::optional<eos_sim::Lobby> lobby = eos_sim::find_lobby(*id);
    ASSERT_TRUE(lobby.has_value());
    EXPECT_EQ(lobby->owner, "me");
    EXPECT_EQ(lobby->max_members, 10u);
    EXPECT_EQ(lobby->permission, EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY);
    EXPECT_TRUE(lobby->presence_enabled);
    EXPECT_EQ(published_key(*id), std::optional<std::string>("host:7777"));
    // A successful creation writes no log line.
    EXPECT_EQ(lines_since(from), std::vector<std::string>{});
    EXPECT_EQ(onCreated->count(), 1u);
    // Without a start point, the order is checked over every call made so far.
    EXPECT_EQ(call_order(kPublishing), kPublishing);
    expect_clean();

    // A failed attribute still sends the update, then releases, before the game hears of the lobby.
    from = mark();
    // Only the next AddAttribute fails; later calls succeed again.
    eos_sim::inject("EOS_LobbyModification_AddAttribute", eos_sim::Failure::once(EOS_EResult::EOS_LimitExceeded));
    host::ClosureRef onFailed = created_closure(&seen);
    p.create_lobby(host::bytes("key"), onFailed->vm);
    // This lobby's update is the second one delivered in this test, after the first lobby's.
    ASSERT_TRUE(settle([&] { return onFailed->count() > 0 && delivered("EOS_Lobby_UpdateLobby", 2); }));
    ASSERT_EQ(onFailed->count(), 1u);
    std::string failed = arg_bytes(onFailed->last(), 0).value_or("");
    EXPECT_EQ(seen, kPublishing);
    EXPECT_EQ(lines_since(from), std::vector<std::string>{with_code("[EGS] Failed to add attribute to the lobby: ",
                                                                    EOS_EResult::EOS_LimitExceeded)});
    // The lobby still exists and reaches the game, only without a key.
    EXPECT_TRUE(eos_sim::find_lobby(failed).has_value());
    EXPECT_EQ(published_key(failed), std::nullopt);
    expect_clean();
}

TEST_F(Lobby, TheKeyIsPublishedAsItsFirst255BytesAndANullOneAsEmpty)
{
    // The mark limits the log check to lines from this test's creations.
    size_t from = mark();
    // The cut counts bytes: a two-byte character across the limit loses its second byte.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {patterned(300), patterned(255)},
        {patterned(255), patterned(255)},
        {patterned(256), patterned(255)},
        {"", ""},
        {std::nullopt, ""},
        {patterned(254) + "\xc3\xa9xyz", patterned(254) + "\xc3"}};
    // For example, 256 bytes are published as their first 255 and 300 as 255. The last case keeps
    // 254 bytes plus the first byte of the two-byte character, so the published key ends in a lone
    // lead byte.
    for (const auto &[given, published] : cases) {
        SCOPED_TRACE(given ? std::to_string(given->size()) + " bytes" : "null");
        // Each create waits for its own update, so lookups don't see an earlier lobby.
        std::string id = create_and_publish(given);
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(published_key(id), std::optional<std::string>(published));
    }
    // Only the null key logs, and it logs once; an empty string is published silently.
    EXPECT_EQ(lines_since(from),
              std::vector<std::string>{"[EGS] No connection key given, the lobby publishes an empty one"});
    expect_clean();
}

TEST_F(Lobby, LeavingAndDestroyingGiveTheGameTheSdksCodeAndLogOnlyFailures)
{
    std::string left = create_and_publish("a");
    std::string destroyed = create_and_publish("b");
    std::string others = remote_lobby("alice", "theirs");
    // A second member keeps the left lobby alive.
    ASSERT_TRUE(eos_sim::remote_join("alice", left));
    // The local player joins alice's lobby as a plain member, so destroying it must fail while the
    // membership stays.
    ASSERT_TRUE(eos_sim::remote_join("me", others));
    size_t from = mark();
    std::vector<host::ClosureRef> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(host::make_closure("Pi_v"));
    p.leave_lobby(host::bytes(left), answers[0]->vm);
    p.destroy_lobby(host::bytes(destroyed), answers[1]->vm);
    p.leave_lobby(host::bytes("no-such-lobby"), answers[2]->vm);
    // Only the owner may destroy a lobby.
    p.destroy_lobby(host::bytes(others), answers[3]->vm);
    // One root is held for each of the four pending answers until they complete.
    EXPECT_EQ(hlrt::root_count(), 4u);
    auto answered = [&] {
        return std::all_of(answers.begin(), answers.end(), [](const host::ClosureRef &a) { return a->count() > 0; });
    };
    ASSERT_TRUE(settle(answered));
    std::vector<int> codes;
    for (const host::ClosureRef &a : answers) {
        EXPECT_EQ(a->count(), 1u);
        EXPECT_EQ(a->last().args.size(), 1u);
        codes.push_back(arg_i32(a->last(), 0));
    }
    // A code of 0 means success; a failure passes the SDK's own result code to the game.
    const int not_found = code(EOS_EResult::EOS_NotFound), not_owner = code(EOS_EResult::EOS_Lobby_NotOwner);
    EXPECT_EQ(codes, (std::vector<int>{0, 0, not_found, not_owner}));
    const std::string me = puid_of("me");
    EXPECT_EQ(fields_of("EOS_Lobby_LeaveLobby"), json::array({{{"LocalUserId", me}, {"LobbyId", left}},
                                                              {{"LocalUserId", me}, {"LobbyId", "no-such-lobby"}}}));
    EXPECT_EQ(fields_of("EOS_Lobby_DestroyLobby"),
              json::array({{{"LocalUserId", me}, {"LobbyId", destroyed}}, {{"LocalUserId", me}, {"LobbyId", others}}}));
    // The leave line names the lobby id the SDK returned with its result.
    std::string reported = eos_sim::calls("EOS_Lobby_LeaveLobby")[1].output.value("LobbyId", std::string("?"));
    EXPECT_EQ(reported, "no-such-lobby");
    // Only the two failures log. The destroy line names no lobby.
    EXPECT_EQ(lines_since(from),
              (std::vector<std::string>{"[EGS] Can't leave lobby " + reported + " : " + std::to_string(not_found),
                                        "[EGS] Can't destroy lobby : " + std::to_string(not_owner)}));
    // After a successful leave the player is no longer a member, while alice keeps the lobby
    // alive.
    EXPECT_EQ(local_member(left), false);
    EXPECT_FALSE(eos_sim::find_lobby(destroyed).has_value());
    EXPECT_EQ(local_member(others), true);
    expect_clean();
}
