// Lobbies a game runs on: a lobby created with the game's options and
// attributes (published before the game hears of it), changes answered with
// the update's code, and answers the library gives itself in the next update.
#include "lobby_flows.h"
#include "reliability.h"
#include "sim_test_util.h"

#include <set>
#include <tuple>

using namespace tw;
using nlohmann::json;

namespace {

varray *int_array(const std::vector<int> &items)
{
    varray *a = hl_alloc_array(&hlt_i32, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        hl_aptr(a, int)[i] = items[i];
    return a;
}

const int kBool = 0, kInt64 = 1, kDouble = 2, kString = 3, kPrivate = 4;

template <class Info> void EOS_CALL answered(const Info *info)
{
    static_cast<std::vector<EOS_EResult> *>(info->ClientData)->push_back(info->ResultCode);
}

// Whether `who` was told a notice of `kind` about lobby `id` (and `target`, with `status`).
bool told(const std::string &who, const std::string &kind, const std::string &id, const std::string &target = {},
          std::optional<EOS_ELobbyMemberStatus> status = std::nullopt)
{
    for (const eos_sim::LobbyNotice &n : eos_sim::lobby_notices())
        if (n.kind == kind && n.lobby_id == id && n.target == target && n.status == status &&
            std::find(n.told.begin(), n.told.end(), who) != n.told.end())
            return true;
    return false;
}

class LobbyMembers : public LobbyFlowTest {
protected:
    Recorder game;

    // Creates a lobby with these attributes; returns what onCreated was told.
    std::string create(const std::vector<std::string> &keys, const std::vector<std::string> &values,
                       const std::vector<int> &kinds, host::ClosureBehaviour b = {})
    {
        host::ClosureRef onCreated = host::make_closure("PiB_v", b);
        p.create_lobby_with(0, 4, host::bytes("ctf"), 1 | 2 | 4, host::bytes_array(keys), host::bytes_array(values),
                            int_array(kinds), onCreated->vm);
        EXPECT_TRUE(settle([&] { return onCreated->count() > 0; }));
        EXPECT_EQ(onCreated->count(), 1u);
        if (onCreated->count() == 0)
            return "<nothing>";
        return std::to_string(arg_i32(onCreated->last(), 0)) + " " + arg_bytes(onCreated->last(), 1).value_or("null");
    }

    static std::string lobby_of(const std::string &told) { return told.substr(told.find(' ') + 1); }

    // A lobby owned by a remote account, holding a string connection_key (none when `key` is null).
    static std::string remote_lobby(const std::string &owner, const char *key)
    {
        return LobbyFlowTest::remote_lobby(owner, key);
    }

    // A lobby the player hosts in `bucket`, publishing `key` and `attributes`; its id.
    std::string host_lobby(const std::string &bucket, const std::string &key,
                           const std::vector<std::tuple<std::string, int, std::string>> &attributes = {})
    {
        std::vector<std::string> keys{"connection_key"}, values{key};
        std::vector<int> kinds{kString};
        for (const auto &[k, kind, v] : attributes) {
            keys.push_back(k);
            kinds.push_back(kind);
            values.push_back(v);
        }
        host::ClosureRef onCreated = host::make_closure("PiB_v");
        p.create_lobby_with(0, 4, host::bytes(bucket), 7, host::bytes_array(keys), host::bytes_array(values),
                            int_array(kinds), onCreated->vm);
        EXPECT_TRUE(settle([&] { return onCreated->count() > 0; }));
        if (onCreated->count() != 1 || arg_i32(onCreated->last(), 0) != 0)
            return {};
        return arg_bytes(onCreated->last(), 1).value_or("");
    }

    // What the closure of `name` was told last.
    std::string last(const std::string &name) const
    {
        auto it = game.told.find(name);
        return it == game.told.end() || it->second.empty() ? "<nothing>" : it->second.back();
    }
};

TEST_F(LobbyMembers, ALobbyIsCreatedWithTheGamesOptionsAndItsAttributesArePublishedBeforeTheGameHears)
{
    // What the lobby holds when the game is told of it.
    std::optional<eos_sim::Lobby> seen;
    host::ClosureBehaviour b;
    b.on_call = [&](const host::Call &call) {
        if (std::optional<std::string> id = arg_bytes(call, 1))
            seen = eos_sim::find_lobby(*id);
    };
    std::string told = create({"connection_key", "level", "ratio", "ranked", "note"},
                              {"host:7777", "-9007199254740993", "0.1", "true", "mine"},
                              {kString, kInt64, kDouble, kBool, kString | kPrivate}, b);
    ASSERT_EQ(told.substr(0, 2), "0 ");
    const std::string id = lobby_of(told);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->id, id);
    EXPECT_EQ(seen->owner, "me");
    ASSERT_EQ(seen->attributes.size(), 5u);
    EXPECT_EQ(find_attribute(*seen, "connection_key")->as_utf8, "host:7777");
    // Every kind exactly: an int64 beyond a double's precision, a double that is no short decimal.
    EXPECT_EQ(find_attribute(*seen, "level")->type, EOS_EAttributeType::EOS_AT_INT64);
    EXPECT_EQ(find_attribute(*seen, "level")->as_int64, -9007199254740993LL);
    EXPECT_EQ(find_attribute(*seen, "ratio")->as_double, 0.1);
    EXPECT_TRUE(find_attribute(*seen, "ranked")->as_bool);
    EXPECT_EQ(find_attribute(*seen, "note")->visibility, EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE);
    EXPECT_EQ(find_attribute(*seen, "level")->visibility, EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC);

    // The options as given: public, 4 members, the bucket, presence, invitations, join by id.
    json create = fields_of("EOS_Lobby_CreateLobby").at(0);
    EXPECT_EQ(create["PermissionLevel"], 0);
    EXPECT_EQ(create["MaxLobbyMembers"], 4);
    EXPECT_EQ(create["BucketId"], "ctf");
    EXPECT_EQ(create["bPresenceEnabled"], 1);
    EXPECT_EQ(create["bAllowInvites"], 1);
    EXPECT_EQ(create["bEnableJoinById"], 1);
    EXPECT_EQ(create["bDisableHostMigration"], 0);
    // One update carries them all, its modification released before the game hears.
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_UpdateLobby").size(), 1u);
    EXPECT_EQ(eos_sim::calls("EOS_LobbyModification_AddAttribute").size(), 5u);
    expect_clean();
}

TEST_F(LobbyMembers, ACreationThatFailsAnswersItsCodeWithTheLobbyWhenOneExists)
{
    const std::string limit = std::to_string(code(EOS_EResult::EOS_LimitExceeded));
    const std::string not_owner = std::to_string(code(EOS_EResult::EOS_Lobby_NotOwner));
    struct FailureCase {
        const char *what;
        const char *function;
        EOS_EResult result;
        bool lobby_exists;  // the id comes with the code
        std::string line;
    };
    const std::vector<FailureCase> cases = {
        {"creation", "EOS_Lobby_CreateLobby", EOS_EResult::EOS_LimitExceeded, false,
         "[EGS] Failed to create lobby : " + limit},
        {"attribute", "EOS_LobbyModification_AddAttribute", EOS_EResult::EOS_LimitExceeded, true,
         "[EGS] Failed to publish the lobby's attributes : " + limit},
        {"update", "EOS_Lobby_UpdateLobby", EOS_EResult::EOS_Lobby_NotOwner, true,
         "[EGS] Failed to publish the lobby's attributes : " + not_owner},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.what);
        eos_sim::inject(c.function, eos_sim::Failure::once(c.result));
        size_t from = mark();
        std::string told = create({"connection_key"}, {"k"}, {kString});
        ASSERT_EQ(told.substr(0, told.find(' ')), std::to_string(code(c.result)));
        EXPECT_EQ(lines_since(from), std::vector<std::string>{c.line});
        if (c.lobby_exists) {
            std::optional<eos_sim::Lobby> lobby = eos_sim::find_lobby(lobby_of(told));
            ASSERT_TRUE(lobby.has_value());
            EXPECT_EQ(find_attribute(*lobby, "connection_key"), nullptr);
        } else {
            EXPECT_EQ(lobby_of(told), "null");
        }
    }
    // A lobby without attributes is answered at its creation.
    size_t updates = eos_sim::calls("EOS_Lobby_UpdateLobby").size();
    std::string told = create({}, {}, {});
    EXPECT_EQ(told.substr(0, 2), "0 ");
    EXPECT_EQ(eos_sim::calls("EOS_Lobby_UpdateLobby").size(), updates);
    expect_clean();
}

TEST_F(LobbyMembers, ChangesAnswerTheUpdatesCodeOnceAndRefusalsComeInTheNextUpdate)
{
    const std::string id = lobby_of(create({"connection_key"}, {"host:1"}, {kString}));
    const int not_owner = code(EOS_EResult::EOS_Lobby_NotOwner);
    // Setting an attribute publishes it; one the SDK refuses in the update answers its code.
    host::ClosureRef onSet = host::make_closure("Pi_v");
    p.set_lobby_attribute(host::bytes(id), host::bytes("map"), kString, host::bytes("dune"), onSet->vm);
    ASSERT_TRUE(settle([&] { return onSet->count() > 0; }));
    EXPECT_EQ(arg_i32(onSet->last(), 0), 0);
    EXPECT_EQ(find_attribute(*eos_sim::find_lobby(id), "map")->as_utf8, "dune");
    eos_sim::inject("EOS_Lobby_UpdateLobby", eos_sim::Failure::once(EOS_EResult::EOS_Lobby_NotOwner));
    size_t from = mark();
    host::ClosureRef onRefused = host::make_closure("Pi_v");
    p.set_lobby_attribute(host::bytes(id), host::bytes("map"), kString, host::bytes("x"), onRefused->vm);
    ASSERT_TRUE(settle([&] { return onRefused->count() > 0; }));
    EXPECT_EQ(onRefused->count(), 1u);
    EXPECT_EQ(arg_i32(onRefused->last(), 0), not_owner);
    EXPECT_EQ(lines_since(from),
              std::vector<std::string>{"[EGS] Failed to update lobby " + id + " : " + std::to_string(not_owner)});
    EXPECT_EQ(find_attribute(*eos_sim::find_lobby(id), "map")->as_utf8, "dune");

    // A change refused before any update (here the modification) is never
    // answered inside the call: in the next update, once.
    eos_sim::inject("EOS_Lobby_UpdateLobbyModification", eos_sim::Failure::once(EOS_EResult::EOS_NotFound));
    host::ClosureRef onLater = host::make_closure("Pi_v");
    p.set_member_attribute(host::bytes(id), host::bytes("team"), kInt64, host::bytes("2"), onLater->vm);
    EXPECT_EQ(onLater->count(), 0u);
    EXPECT_EQ(hlrt::root_count(), 1u);
    tick_collecting(1);
    ASSERT_EQ(onLater->count(), 1u);
    EXPECT_EQ(arg_i32(onLater->last(), 0), code(EOS_EResult::EOS_NotFound));
    tick_collecting(3);
    EXPECT_EQ(onLater->count(), 1u);

    // Answers asked for from inside an answer wait for the update after.
    host::ClosureRef inner = host::make_closure("Pi_v");
    host::Held keep(inner->vm);  // the game's own until it hands it over
    host::ClosureBehaviour again;
    again.on_call = [&](const host::Call &) { p.set_lobby_attribute(nullptr, nullptr, 0, nullptr, inner->vm); };
    host::ClosureRef outer = host::make_closure("Pi_v", again);
    p.set_lobby_attribute(nullptr, nullptr, 0, nullptr, outer->vm);
    tick(1);
    EXPECT_EQ(outer->count(), 1u);
    EXPECT_EQ(inner->count(), 0u);
    tick(1);
    EXPECT_EQ(inner->count(), 1u);
    EXPECT_EQ(arg_i32(inner->last(), 0), code(EOS_EResult::EOS_InvalidParameters));
    expect_clean();
}

TEST_F(LobbyMembers, AnswersStillQueuedAtExitAreReleasedUncalled)
{
    host::ClosureRef onMembers = host::make_closure("PiA_v");
    host::ClosureRef onOwner = host::make_closure("PiB_v");
    p.get_lobby_members(nullptr, onMembers->vm);
    p.get_lobby_owner(host::bytes("no-such-lobby"), onOwner->vm);
    EXPECT_EQ(hlrt::root_count(), 2u);
    p.exit();
    EXPECT_EQ(onMembers->count(), 0u);
    EXPECT_EQ(onOwner->count(), 0u);
    expect_clean(0);
}

TEST_F(LobbyMembers, AHostIsFoundJoinedAndLeftAndAMemberSeesChangesBecomesOwnerAndJoinsFromTheOverlay)
{
    host::ClosureRef onStatus = game.closure("status", "PBBi_v");
    host::ClosureRef onUpdated = game.closure("updated", "PBB_v");
    host::ClosureRef onMember = game.closure("member", "PBB_v");
    p.notify_member_status(onStatus->vm);
    p.notify_lobby_updated(onUpdated->vm);
    p.notify_member_updated(onMember->vm);
    const std::string me = puid_of("me"), alice = puid_of("alice"), bob = puid_of("bob");

    // The host: a public lobby with attributes, which a search by attribute finds.
    const std::string id = lobby_of(create({"connection_key", "mode"}, {"host:1", "ctf"}, {kString, kString}));
    Recorder found;
    p.search_lobbies(host::bytes("ctf"), host::bytes_array(std::vector<std::string>{"mode"}),
                     host::bytes_array(std::vector<std::string>{"ctf"}), int_array({kString}), nullptr, nullptr, 10,
                     found.closure("found", "PiA_v")->vm);
    ASSERT_TRUE(settle([&] { return found.told.count("found") > 0; }));
    EXPECT_NE(found.told["found"].at(0).find("id='" + id + "'"), std::string::npos) << found.told["found"].at(0);

    // alice and bob join: the host hears each, and lists them by name.
    ASSERT_TRUE(eos_sim::remote_join("alice", id));
    ASSERT_TRUE(eos_sim::remote_join("bob", id));
    ASSERT_TRUE(settle([&] { return game.told["status"].size() >= 2; }));
    EXPECT_EQ(game.told["status"],
              (std::vector<std::string>{"('" + id + "', '" + alice + "', 0)", "('" + id + "', '" + bob + "', 0)"}));
    p.get_lobby_members(host::bytes(id), game.closure("members", "PiA_v")->vm);
    ASSERT_TRUE(settle([&] { return game.told.count("members") > 0; }));
    EXPECT_EQ(last("members"), "(0, [{name='Local Player' productId='" + me + "' isOwner=true attributes=[] } " +
                                   "{name='Alice' productId='" + alice + "' isOwner=false attributes=[] } " +
                                   "{name='Bob' productId='" + bob + "' isOwner=false attributes=[] } ])");

    // A member's own attribute reaches the host; the host kicks bob, who is gone.
    ASSERT_TRUE(eos_sim::remote_set_member_attribute("alice", id, eos_sim::Attribute::int64("team", 2)));
    ASSERT_TRUE(settle([&] { return game.told.count("member") > 0; }));
    EXPECT_EQ(last("member"), "('" + id + "', '" + alice + "')");
    host::ClosureRef onKicked = host::make_closure("Pi_v");
    p.kick_member(host::bytes(id), host::bytes(bob), onKicked->vm);
    ASSERT_TRUE(settle([&] { return onKicked->count() > 0; }));
    EXPECT_EQ(arg_i32(onKicked->last(), 0), 0);
    EXPECT_EQ(eos_sim::find_lobby(id)->members, (std::vector<std::string>{"me", "alice"}));

    // The player leaves as host: the lobby migrates to alice.
    host::ClosureRef onLeft = host::make_closure("Pi_v");
    p.leave_lobby(host::bytes(id), onLeft->vm);
    ASSERT_TRUE(settle([&] { return onLeft->count() > 0; }));
    EXPECT_EQ(eos_sim::find_lobby(id)->owner, "alice");

    // As a member of alice's lobby, the player sees her changes, then becomes
    // the owner when she leaves, and publishes its own key from there.
    const std::string theirs = remote_lobby("alice", "alice:1");
    ASSERT_TRUE(eos_sim::remote_join("me", theirs));
    ASSERT_TRUE(eos_sim::remote_set_attribute("alice", theirs, eos_sim::Attribute::string("map", "dune")));
    ASSERT_TRUE(settle([&] { return last("updated").find(theirs) != std::string::npos; }));
    EXPECT_EQ(last("updated"), "('" + theirs + "', '" + alice + "')");
    p.get_lobby_attributes(host::bytes(theirs), game.closure("attributes", "PiA_v")->vm);
    ASSERT_TRUE(settle([&] { return game.told.count("attributes") > 0; }));
    EXPECT_NE(last("attributes").find("{key='map' value='dune' kind=3 isPublic=true }"), std::string::npos);
    ASSERT_TRUE(eos_sim::remote_leave("alice", theirs));
    ASSERT_TRUE(settle([&] { return last("status") == "('" + theirs + "', '" + me + "', 4)"; })) << show(game.told);
    host::ClosureRef onRepublished = host::make_closure("Pi_v");
    p.set_lobby_attribute(host::bytes(theirs), host::bytes("connection_key"), kString, host::bytes("me:2"),
                          onRepublished->vm);
    ASSERT_TRUE(settle([&] { return onRepublished->count() > 0; }));
    EXPECT_EQ(arg_i32(onRepublished->last(), 0), 0);
    EXPECT_EQ(find_attribute(*eos_sim::find_lobby(theirs), "connection_key")->as_utf8, "me:2");

    // A friend's lobby joined from the overlay's "join game": answered, and acknowledged with the result.
    const std::string friends = remote_lobby("carol", "carol:9");
    host::ClosureRef onJoined = game.closure("joined", "PiBB_v");
    p.notify_join_lobby_accepted(onJoined->vm);
    uint64_t event = eos_sim::raise_join_lobby_accepted(friends);
    ASSERT_TRUE(settle([&] { return onJoined->count() > 0; }));
    EXPECT_EQ(last("joined"), "(0, '" + friends + "', 'carol:9')");
    EXPECT_EQ(local_member(friends), true);
    EXPECT_EQ(eos_sim::acknowledged_event(event), std::optional<EOS_EResult>(EOS_EResult::EOS_Success));
    // The overlay's "leave" reaches the game, which leaves itself.
    host::ClosureRef onLeave = game.closure("leave", "PB_v");
    p.notify_leave_lobby_requested(onLeave->vm);
    ASSERT_TRUE(eos_sim::raise_leave_lobby_requested(friends));
    ASSERT_TRUE(settle([&] { return onLeave->count() > 0; }));
    EXPECT_EQ(last("leave"), "('" + friends + "')");
    EXPECT_EQ(local_member(friends), true);
    expect_clean(5);
}

// The whole of a game's lobby session: hosting a public lobby that a second
// player (on a platform of its own, through the bare calls) finds by attribute
// and joins, hearing the join and the joiner's name, changing an attribute the
// joiner reads, kicking a third player, leaving as host while the lobby
// migrates to the joiner, who republishes the key, and joining that friend's
// lobby again from the overlay's "join game", with the republished key.
TEST_F(LobbyMembers, AHostedLobbyIsFoundJoinedChangedMigratedAndJoinedAgainFromTheOverlay)
{
    host::ClosureRef onStatus = game.closure("status", "PBBi_v");
    host::ClosureRef onJoined = game.closure("joined", "PiBB_v");
    p.notify_member_status(onStatus->vm);
    p.notify_join_lobby_accepted(onJoined->vm);
    const std::string alice = puid_of("alice"), bob = puid_of("bob");
    const std::string id = host_lobby("ctf", "me:1", {{"mode", kString, "duel"}, {"level", kInt64, "3"}});
    ASSERT_FALSE(id.empty());

    EOS_Platform_Options options = simtest::platform_options();
    EOS_HPlatform second = EOS_Platform_Create(&options);
    ASSERT_NE(second, nullptr);
    eos_sim::sign_in("alice");
    EOS_HLobby lobbies = EOS_Platform_GetLobbyInterface(second);
    EOS_ProductUserId alice_id = eos_sim::product_user_id("alice");
    auto both = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 40 && !done(); ++i) {
            tick_collecting(1);
            EOS_Platform_Tick(second);
        }
        return done();
    };

    // alice searches by attribute and joins what she finds.
    EOS_Lobby_CreateLobbySearchOptions so{EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, 10};
    EOS_HLobbySearch search = nullptr;
    ASSERT_EQ(EOS_Lobby_CreateLobbySearch(lobbies, &so, &search), EOS_EResult::EOS_Success);
    EOS_Lobby_AttributeData mode{EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, "mode", {}, EOS_EAttributeType::EOS_AT_STRING};
    mode.Value.AsUtf8 = "duel";
    EOS_LobbySearch_SetParameterOptions po{EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, &mode,
                                           EOS_EComparisonOp::EOS_CO_EQUAL};
    ASSERT_EQ(EOS_LobbySearch_SetParameter(search, &po), EOS_EResult::EOS_Success);
    std::vector<EOS_EResult> found, joined, updated;
    EOS_LobbySearch_FindOptions fo{EOS_LOBBYSEARCH_FIND_API_LATEST, alice_id};
    EOS_LobbySearch_Find(search, &fo, &found, answered<EOS_LobbySearch_FindCallbackInfo>);
    ASSERT_TRUE(both([&] { return !found.empty(); }));
    ASSERT_EQ(found[0], EOS_EResult::EOS_Success);
    EOS_LobbySearch_GetSearchResultCountOptions co{EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST};
    ASSERT_EQ(EOS_LobbySearch_GetSearchResultCount(search, &co), 1u);
    EOS_LobbySearch_CopySearchResultByIndexOptions io{EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST, 0};
    EOS_HLobbyDetails result = nullptr;
    ASSERT_EQ(EOS_LobbySearch_CopySearchResultByIndex(search, &io, &result), EOS_EResult::EOS_Success);
    EOS_Lobby_JoinLobbyOptions jo{};
    jo.ApiVersion = EOS_LOBBY_JOINLOBBY_API_LATEST;
    jo.LobbyDetailsHandle = result;
    jo.LocalUserId = alice_id;
    EOS_Lobby_JoinLobby(lobbies, &jo, &joined, answered<EOS_Lobby_JoinLobbyCallbackInfo>);
    EOS_LobbyDetails_Release(result);
    EOS_LobbySearch_Release(search);
    ASSERT_TRUE(both([&] { return !joined.empty(); }));
    ASSERT_EQ(joined[0], EOS_EResult::EOS_Success);

    // The host hears her join, and the member list names her.
    ASSERT_TRUE(settle([&] { return !game.told["status"].empty(); }));
    EXPECT_EQ(game.told["status"], (std::vector<std::string>{"('" + id + "', '" + alice + "', 0)"}));
    p.get_lobby_members(host::bytes(id), game.closure("members", "PiA_v")->vm);
    ASSERT_TRUE(settle([&] { return game.told.count("members") > 0; }));
    EXPECT_NE(last("members").find("{name='Alice' productId='" + alice + "' isOwner=false"), std::string::npos)
        << last("members");

    // The host changes an attribute; alice is told and reads it.
    host::ClosureRef onSet = host::make_closure("Pi_v");
    p.set_lobby_attribute(host::bytes(id), host::bytes("level"), kInt64, host::bytes("4"), onSet->vm);
    ASSERT_TRUE(settle([&] { return onSet->count() > 0; }));
    EXPECT_EQ(arg_i32(onSet->last(), 0), 0);
    EXPECT_TRUE(told("alice", "LobbyUpdateReceived", id));
    EOS_Lobby_CopyLobbyDetailsHandleOptions dho{EOS_LOBBY_COPYLOBBYDETAILSHANDLE_API_LATEST, id.c_str(), alice_id};
    EOS_HLobbyDetails hers = nullptr;
    ASSERT_EQ(EOS_Lobby_CopyLobbyDetailsHandle(lobbies, &dho, &hers), EOS_EResult::EOS_Success);
    EOS_LobbyDetails_CopyAttributeByKeyOptions ko{EOS_LOBBYDETAILS_COPYATTRIBUTEBYKEY_API_LATEST, "level"};
    EOS_Lobby_Attribute *level = nullptr;
    ASSERT_EQ(EOS_LobbyDetails_CopyAttributeByKey(hers, &ko, &level), EOS_EResult::EOS_Success);
    EXPECT_EQ(level->Data->Value.AsInt64, 4);
    EOS_Lobby_Attribute_Release(level);
    EOS_LobbyDetails_Release(hers);

    // bob joins and the host kicks him: he is told of his own kick.
    ASSERT_TRUE(eos_sim::remote_join("bob", id));
    host::ClosureRef onKicked = host::make_closure("Pi_v");
    p.kick_member(host::bytes(id), host::bytes(bob), onKicked->vm);
    ASSERT_TRUE(settle([&] { return onKicked->count() > 0; }));
    EXPECT_EQ(arg_i32(onKicked->last(), 0), 0);
    EXPECT_TRUE(told("bob", "LobbyMemberStatusReceived", id, "bob", EOS_ELobbyMemberStatus::EOS_LMS_KICKED));

    // The host leaves: the lobby migrates to alice, who republishes the key.
    host::ClosureRef onLeft = host::make_closure("Pi_v");
    p.leave_lobby(host::bytes(id), onLeft->vm);
    ASSERT_TRUE(settle([&] { return onLeft->count() > 0; }));
    EXPECT_EQ(arg_i32(onLeft->last(), 0), 0);
    EXPECT_EQ(eos_sim::find_lobby(id)->owner, "alice");
    EXPECT_TRUE(told("alice", "LobbyMemberStatusReceived", id, "alice", EOS_ELobbyMemberStatus::EOS_LMS_PROMOTED));
    EOS_Lobby_UpdateLobbyModificationOptions mo{EOS_LOBBY_UPDATELOBBYMODIFICATION_API_LATEST, alice_id, id.c_str()};
    EOS_HLobbyModification mod = nullptr;
    ASSERT_EQ(EOS_Lobby_UpdateLobbyModification(lobbies, &mo, &mod), EOS_EResult::EOS_Success);
    EOS_Lobby_AttributeData key{
        EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, "connection_key", {}, EOS_EAttributeType::EOS_AT_STRING};
    key.Value.AsUtf8 = "alice:2";
    EOS_LobbyModification_AddAttributeOptions ao{EOS_LOBBYMODIFICATION_ADDATTRIBUTE_API_LATEST, &key,
                                                 EOS_ELobbyAttributeVisibility::EOS_LAT_PUBLIC};
    ASSERT_EQ(EOS_LobbyModification_AddAttribute(mod, &ao), EOS_EResult::EOS_Success);
    EOS_Lobby_UpdateLobbyOptions uo{EOS_LOBBY_UPDATELOBBY_API_LATEST, mod};
    EOS_Lobby_UpdateLobby(lobbies, &uo, &updated, answered<EOS_Lobby_UpdateLobbyCallbackInfo>);
    EOS_LobbyModification_Release(mod);
    ASSERT_TRUE(both([&] { return !updated.empty(); }));
    ASSERT_EQ(updated[0], EOS_EResult::EOS_Success);

    // The player joins alice's lobby again from the overlay's "join game": the key is hers.
    const uint64_t event = eos_sim::raise_join_lobby_accepted(id);
    ASSERT_TRUE(settle([&] { return onJoined->count() > 0; }));
    EXPECT_EQ(last("joined"), "(0, '" + id + "', 'alice:2')");
    EXPECT_EQ(local_member(id), true);
    EXPECT_EQ(eos_sim::acknowledged_event(event), std::optional<EOS_EResult>(EOS_EResult::EOS_Success));
    expect_clean(2);
}

TEST_F(LobbyMembers, SearchesFindByBucketAttributeIdAndMemberInTypedRecords)
{
    std::string ctf = host_lobby("ctf", "a:1", {{"level", kInt64, "3"}, {"map", kString, "dune"}});
    ASSERT_FALSE(ctf.empty());
    // A second, remote public lobby, and an invite-only one no search finds.
    std::string other = remote_lobby("alice", "b:2");
    eos_sim::update_world([&](eos_sim::World &w) {
        for (eos_sim::Lobby &l : w.lobbies)
            if (l.id == other) {
                l.permission = EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED;
                l.bucket_id = "ctf";
                l.attributes.push_back(eos_sim::Attribute::int64("level", 7));
            }
    });
    std::string hidden = remote_lobby("bob", "c:3");

    struct SearchCase {
        const char *what;
        std::function<void(vclosure *)> search;
        std::vector<std::string> found;
    };
    auto by = [&](const char *key, int kind, const char *value, int op) {
        return [=, this](vclosure *c) {
            p.search_lobbies(host::bytes("ctf"), host::bytes_array(std::vector<std::string>{key}),
                             host::bytes_array(std::vector<std::string>{value}), int_array({kind + 16 * op}), nullptr,
                             nullptr, 10, c);
        };
    };
    const std::vector<SearchCase> cases = {
        {"the bucket",
         [&](vclosure *c) { p.search_lobbies(host::bytes("ctf"), nullptr, nullptr, nullptr, nullptr, nullptr, 10, c); },
         {ctf, other}},
        {"level equal to 7", by("level", kInt64, "7", 0), {other}},
        {"a map that contains 'un'", by("map", kString, "un", 11), {ctf}},
        {"by id",
         [&](vclosure *c) { p.search_lobbies(nullptr, nullptr, nullptr, nullptr, host::bytes(other), nullptr, 10, c); },
         {other}},
        {"by member",
         [&](vclosure *c) {
             p.search_lobbies(nullptr, nullptr, nullptr, nullptr, nullptr, host::bytes(puid_of("me")), 10, c);
         },
         {ctf}},
        {"at most one",
         [&](vclosure *c) { p.search_lobbies(host::bytes("ctf"), nullptr, nullptr, nullptr, nullptr, nullptr, 1, c); },
         {ctf}},
    };
    for (const SearchCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The list is read during the call, and is exactly as long as the results.
        std::set<std::string> ids;
        int size = -1;
        host::ClosureBehaviour read;
        read.on_call = [&](const host::Call &call) {
            size = host::array_size(call.args[1].array());
            for (void *slot : host::array_slots(call.args[1].array()))
                ids.insert(slot ? host::field_bytes(static_cast<vdynobj *>(slot), "id").value_or("?") : "null");
        };
        host::ClosureRef onFound = host::make_closure("PiA_v", read);
        c.search(onFound->vm);
        ASSERT_TRUE(settle([&] { return onFound->count() > 0; }));
        ASSERT_EQ(onFound->count(), 1u);
        EXPECT_EQ(arg_i32(onFound->last(), 0), 0);
        EXPECT_EQ(size, static_cast<int>(c.found.size()));
        EXPECT_EQ(ids, std::set<std::string>(c.found.begin(), c.found.end()));
        EXPECT_EQ(ids.count(hidden), 0u);
    }

    // A record says who owns the lobby, how full it is and what it publishes.
    host::ClosureRef onFound = game.closure("found", "PiA_v");
    p.search_lobbies(nullptr, nullptr, nullptr, nullptr, host::bytes(ctf), nullptr, 1, onFound->vm);
    settle([&] { return onFound->count() > 0; });
    EXPECT_EQ(last("found"), "(0, [{id='" + ctf + "' owner='" + puid_of("me") +
                                 "' members=1 maxMembers=4 permission=0 attributes=[{key='connection_key' "
                                 "value='a:1' kind=3 isPublic=true } {key='level' value='3' kind=1 isPublic=true } "
                                 "{key='map' value='dune' kind=3 isPublic=true } ] } ])");
    // A lobby id nobody has answers the SDK's code and null.
    p.search_lobbies(nullptr, nullptr, nullptr, nullptr, host::bytes("no-such-lobby"), nullptr, 1,
                     game.closure("found", "PiA_v")->vm);
    settle([&] { return game.told["found"].size() == 2; });
    EXPECT_EQ(last("found"), "(" + std::to_string(code(EOS_EResult::EOS_NotFound)) + ", null)");
    expect_clean();
}

TEST_F(LobbyMembers, ALobbyClosedWhileTheGameHoldsItsIdAnswersNotFoundToEveryRequest)
{
    // One the player hosted and destroyed, and one the player is in whose owner closes it.
    std::string hosted = host_lobby("ctf", "host:1");
    ASSERT_FALSE(hosted.empty());
    host::ClosureRef onDestroyed = host::make_closure("Pi_v");
    p.destroy_lobby(host::bytes(hosted), onDestroyed->vm);
    ASSERT_TRUE(settle([&] { return onDestroyed->count() > 0; }));
    const std::string joined = remote_lobby("alice", "alice:1");
    ASSERT_TRUE(eos_sim::remote_join("me", joined));
    ASSERT_TRUE(eos_sim::remote_join("bob", joined));
    ASSERT_TRUE(eos_sim::remote_close("alice", joined));
    settle([] { return false; }, 3);
    ASSERT_EQ(eos_sim::find_lobby(joined), std::nullopt);
    const int not_found = code(EOS_EResult::EOS_NotFound);
    std::string id;
    struct After {
        const char *what;
        const char *signature;
        std::function<void(vclosure *)> call;
    };
    const std::vector<After> requests = {
        {"members", "PiA_v", [&](vclosure *c) { p.get_lobby_members(host::bytes(id), c); }},
        {"attributes", "PiA_v", [&](vclosure *c) { p.get_lobby_attributes(host::bytes(id), c); }},
        {"owner", "PiB_v", [&](vclosure *c) { p.get_lobby_owner(host::bytes(id), c); }},
        {"set attribute", "Pi_v",
         [&](vclosure *c) { p.set_lobby_attribute(host::bytes(id), host::bytes("k"), kString, host::bytes("v"), c); }},
        {"remove attribute", "Pi_v",
         [&](vclosure *c) { p.remove_lobby_attribute(host::bytes(id), host::bytes("k"), c); }},
        {"member attribute", "Pi_v",
         [&](vclosure *c) { p.set_member_attribute(host::bytes(id), host::bytes("k"), kString, host::bytes("v"), c); }},
        {"remove member attribute", "Pi_v",
         [&](vclosure *c) { p.remove_member_attribute(host::bytes(id), host::bytes("k"), c); }},
        {"leave", "Pi_v", [&](vclosure *c) { p.leave_lobby(host::bytes(id), c); }},
        {"settings", "Pi_v", [&](vclosure *c) { p.update_lobby_settings(host::bytes(id), 0, -1, -1, c); }},
        {"kick", "Pi_v", [&](vclosure *c) { p.kick_member(host::bytes(id), host::bytes(puid_of("alice")), c); }},
        {"promote", "Pi_v", [&](vclosure *c) { p.promote_member(host::bytes(id), host::bytes(puid_of("alice")), c); }},
        {"join by id", "PiBB_v", [&](vclosure *c) { p.join_lobby_by_id(host::bytes(id), c); }},
        {"search by id", "PiA_v",
         [&](vclosure *c) { p.search_lobbies(nullptr, nullptr, nullptr, nullptr, host::bytes(id), nullptr, 1, c); }},
    };
    for (const std::string &gone : {hosted, joined})
        for (const After &r : requests) {
            SCOPED_TRACE(gone + ": " + r.what);
            id = gone;
            host::ClosureRef answer = host::make_closure(r.signature);
            r.call(answer->vm);
            ASSERT_TRUE(settle([&] { return answer->count() > 0; }));
            ASSERT_EQ(answer->count(), 1u);
            EXPECT_EQ(arg_i32(answer->last(), 0), not_found);
            for (size_t i = 1; i < answer->last().args.size(); ++i)
                EXPECT_EQ(answer->last().args[i].ptr, nullptr);
        }
    expect_clean();
}

// The overlay's "join game" as a world's script plays it: offered only for a
// lobby in a friend's presence, joined by the library and acknowledged with
// the join's result; the overlay's "leave lobby" only asks the game.
class PresenceJoin : public LobbyFlowTest {
protected:
    void SetUp() override { TarnwickTest::SetUp(); }
};

TEST_F(PresenceJoin, AFriendsPresenceLobbyIsJoinedFromTheOverlayAcknowledgedAndItsLeaveAsked)
{
    json doc = eos_sim::world_to_json(test_world());
    doc["lobbies"] = json::parse(R"([
      {"id": "alices-place", "owner": "alice", "members": ["bob"], "permission": "join_via_presence",
       "attributes": [{"key": "connection_key", "value": "alice:1"}]},
      {"id": "quiet-room", "owner": "bob", "presence_enabled": false,
       "attributes": [{"key": "connection_key", "value": "bob:1"}]}
    ])");
    doc["script"] = json::parse(R"([
      {"after_sign_in": 1, "do": "overlay_accept_join", "lobby": "quiet-room"},
      {"name": "join", "after_sign_in": 2, "do": "overlay_accept_join", "lobby": "alices-place"},
      {"after": "join", "ticks": 6, "do": "overlay_leave", "lobby": "alices-place"}
    ])");
    eos_sim::set_world(eos_sim::parse_world(doc, "presence.json"));
    Recorder game;
    host::ClosureRef onJoined = game.closure("joined", "PiBB_v");
    host::ClosureRef onLeave = game.closure("leave", "PB_v");
    p.notify_join_lobby_accepted(onJoined->vm);
    p.notify_leave_lobby_requested(onLeave->vm);
    sign_in();

    ASSERT_TRUE(settle([&] { return onLeave->count() > 0; }, 60)) << show(game.told);
    // The lobby without presence was never offered; the friend's was joined once, with its key.
    EXPECT_EQ(game.told["joined"], (std::vector<std::string>{"(0, 'alices-place', 'alice:1')"}));
    EXPECT_EQ(local_member("quiet-room"), false);
    const json read = fields_of("EOS_Lobby_CopyLobbyDetailsHandleByUiEventId");
    ASSERT_EQ(read.size(), 1u);
    const json acknowledged = fields_of("EOS_UI_AcknowledgeEventId");
    EXPECT_EQ(acknowledged, json::array({{{"UiEventId", read[0]["UiEventId"]}, {"Result", 0}}}));
    // "leave lobby" reaches the game, which is still a member until it leaves.
    EXPECT_EQ(game.told["leave"], (std::vector<std::string>{"('alices-place')"}));
    EXPECT_EQ(local_member("alices-place"), true);
    host::ClosureRef onLeft = host::make_closure("Pi_v");
    p.leave_lobby(host::bytes("alices-place"), onLeft->vm);
    ASSERT_TRUE(settle([&] { return onLeft->count() > 0; }));
    EXPECT_EQ(arg_i32(onLeft->last(), 0), 0);
    EXPECT_EQ(local_member("alices-place"), false);
    expect_clean(2);
}

}  // namespace
