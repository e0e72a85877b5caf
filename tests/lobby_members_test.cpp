// Lobbies a game runs on: a lobby created with the game's options and
// attributes (published before the game hears of it), changes answered with
// the update's code, and answers the library gives itself in the next update.
#include "lobby_flows.h"
#include "reliability.h"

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

}  // namespace
