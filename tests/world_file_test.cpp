// World files: reading (and refusing) them, loading one at EOS_Initialize, and the script's
// events firing on the ticks the file gives them. Drives the simulator directly.
#include <tarnwick_test.h>

#include "sim_test_util.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using eos_sim::ScriptEvent;
using json = nlohmann::json;
using namespace nlohmann::literals;
using namespace simtest;
using testing::StartsWith;

// Root of the source tree, from which the shipped examples and the documentation are read.
const fs::path kRepo = TW_SOURCE_DIR;

// Every test starts from a reset simulator. TearDown releases a platform and shuts the SDK down
// only when the test got that far, so a test that stops early leaves nothing running for the next
// one.
class WorldFile : public testing::Test {
protected:
    void SetUp() override { eos_sim::reset(); }
    void TearDown() override
    {
        // The platform is released before EOS_Shutdown; the guard skips tests that never created
        // one or whose initialize was refused.
        if (platform_)
            EOS_Platform_Release(platform_);
        if (eos_sim::initialized())
            EOS_Shutdown();
    }

    // Names and the path returned are UTF-8.
    std::string write(const std::string &name, const std::string &text)
    {
        // u8path reads the name as UTF-8 on every platform. The file is written in binary so the
        // text's bytes land unchanged, and the temporary stream is closed, and so flushed, before
        // the path is returned.
        const fs::path p = dir_ / fs::u8path(name);
        std::ofstream(p, std::ios::binary) << text;
        return p.u8string();
    }
    // Dumped with an indent of two, so parse errors point at lines and columns of a readable file.
    std::string write(const std::string &name, const json &doc) { return write(name, doc.dump(2)); }

    // The message load_world_file throws for this document, or "" when it loads.
    std::string refusal(const json &doc)
    {
        // Only std::runtime_error counts as a refusal; any other exception leaves the helper and
        // fails the test.
        try {
            eos_sim::load_world_file(write("bad.json", doc));
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return "";
    }

    void start_platform()
    {
        auto o = platform_options();
        platform_ = EOS_Platform_Create(&o);
        // An ASSERT in a helper returns only from the helper, so callers go on with platform_
        // still null; TearDown checks for null before releasing.
        ASSERT_NE(platform_, nullptr);
    }
    void tick() { tick_platform(platform_); }
    // Ticks until the simulator's counter reaches n. When it is already at or past n nothing
    // happens, so calling it twice with the same n is harmless and it never goes back.
    void tick_to(uint64_t n)
    {
        while (eos_sim::ticks() < n)
            tick();
    }

    // dir_ is declared after temp_ because members are initialized in declaration order and dir_
    // is built from temp_.path.
    tw::TempDir temp_{"tarnwick-world-"};
    const fs::path dir_{temp_.path};
    EOS_HPlatform platform_ = nullptr;
};

// n characters U+1F600, U+1F601, ... : four bytes of UTF-8 each.
std::string four_byte_characters(int n)
{
    std::string s;
    // The last byte cycles through the 64 continuation bytes 0x80 to 0xBF, so every character
    // stays four bytes: 16 characters make 64 bytes and 17 make 68.
    for (int i = 0; i < n; ++i)
        s += std::string("\xF0\x9F\x98") + static_cast<char>(0x80 + i % 64);
    return s;
}

// n characters U+65E5, U+65E6, ... : three bytes of UTF-8 each.
std::string three_byte_characters(int n)
{
    std::string s;
    // The last byte stays between 0xA5 and 0xB4, so each character is three bytes: 20 characters
    // make 60 bytes and 21 make 63, the two sides of the lobby id limit.
    for (int i = 0; i < n; ++i)
        s += std::string("\xE6\x97") + static_cast<char>(0xA5 + i % 16);
    return s;
}

// A small valid world that the refusal cases below break one thing at a time.
json base_world()
{
    // The refusal cases point into this shape: accounts/0 is the local "me", accounts/1 is alice,
    // who owns alice-room, and script/0 is alice's invite at tick 3. Appending at /script/1 or
    // /lobbies/1 adds a second entry.
    return json::parse(R"({
      "local_account": "me",
      "accounts": [
        {"name": "me", "display_name": "Me", "friends": ["alice"]},
        {"name": "alice", "display_name": "Alice", "friends": ["me"]}
      ],
      "lobbies": [{"id": "alice-room", "owner": "alice", "attributes": [{"key": "connection_key", "value": "k"}]}],
      "script": [{"name": "first", "at": 3, "do": "invite", "from": "alice", "lobby": "alice-room"}]
    })");
}

TEST_F(WorldFile, ShippedWorldsLoadAndTheDefaultIsTheBuiltInWorld)
{
    // Both worlds are compared through world_to_json, so only their normal form counts, not how
    // the file orders or spells its keys.
    const eos_sim::World loaded = eos_sim::load_world_file((kRepo / "examples" / "default-world.json").string());
    EXPECT_EQ(eos_sim::world_to_json(loaded), eos_sim::world_to_json(eos_sim::default_world()));

    // The complete example of the documentation.
    const std::string doc = tw::read_file((kRepo / "docs" / "worlds.md").string());
    std::smatch m;
    // The non-greedy group stops at the first closing fence, so only the first json block of the
    // page is taken; the counts 5 and 8 hold that example to its current content.
    ASSERT_TRUE(std::regex_search(doc, m, std::regex("```json\\n([\\s\\S]*?)```")));
    // The second argument is the name the parser puts in front of any message.
    const eos_sim::World w = eos_sim::parse_world(json::parse(m[1].str()), "docs/worlds.md");
    ASSERT_EQ(w.accounts.size(), 5u);
    EXPECT_EQ(w.script.size(), 8u);
}

TEST_F(WorldFile, EveryKindOfFieldIsRead)
{
    // Every optional field is set at least once, among them a friend given both as a name and as
    // an object, and achievements whose unlock time is missing, zero and null.
    json doc = base_world();
    doc["accounts"][0] = json::parse(R"({
      "name": "me", "display_name": null, "epic_id": "0123456789abcdef0123456789abcdef",
      "product_user_id": null, "credential": "me-token",
      "friends": ["alice", {"account": "alice", "invalid": true}],
      "presence": {"status": "extended_away", "product": "@product"},
      "achievements": [{"id": "a"}, {"id": "b", "unlock_time": 0}, {"id": "c", "unlock_time": null}],
      "ownership": {"x": true, "y": false},
      "accepts_invites_after": 4, "exchange_codes": ["c1", "c2"], "stored_login": true
    })");
    // The longest name the SDK hands out: 16 characters, 64 bytes.
    doc["accounts"][1]["display_name"] = four_byte_characters(16);
    // Top-level settings that only appear when given; the loop further down checks that each is
    // written back unchanged.
    doc["login_caches_own_user_info"] = true;
    doc["connect_session_ticks"] = 90;
    doc["expiration_notice_ticks"] = 15;
    doc["lobbies"][0]["attributes"] = json::parse(R"([
      {"key": "s", "value": "text"}, {"key": "i", "value": -7}, {"key": "d", "value": 2.5},
      {"key": "d2", "value": 3, "type": "double"}, {"key": "b", "value": true, "visibility": "private"}
    ])");
    // Covers every way to time an event (at, after, after with ticks, after_sign_in) and every
    // failure form: a code by name and by number, times as a count and as "always".
    doc["script"] = json::parse(R"([
      {"name": "inv", "after_sign_in": 2, "do": "invite", "from": "alice", "connection_key": "new-room"},
      {"after": "inv", "do": "overlay_accept_invite", "invite": "inv"},
      {"at": 9, "do": "overlay_accept_join", "lobby": "alice-room"},
      {"at": 0, "do": "fail", "function": "EOS_Auth_Login", "code": "EOS_NoConnection", "times": "always"},
      {"after": "inv", "ticks": 6, "do": "fail", "function": "EOS_Lobby_JoinLobby", "code": 18, "times": 2},
      {"at": 4, "do": "accept_invitation", "account": "alice"},
      {"at": 7, "do": "sign_out"}
    ])");
    const eos_sim::World w = eos_sim::parse_world(doc, "all.json");
    // The account is expected to have no Connect user yet because its product user id is null.
    EXPECT_FALSE(w.accounts[0].has_connect_user) << "a null product user id means no Connect user yet";
    EXPECT_EQ(w.accounts[0].achievements[2].unlock_time, EOS_ACHIEVEMENTS_ACHIEVEMENT_UNLOCKTIME_UNDEFINED);
    // A world without the key parses to false.
    EXPECT_FALSE(eos_sim::parse_world(base_world(), "base").login_caches_own_user_info) << "strict by default";
    // Written back, each part reads as given, in its normal form: nulls and defaults left out,
    // result codes by name, attribute types spelled out.
    const json out = eos_sim::world_to_json(w);
    // The expected account is the input without its nulls: a null display_name and a null
    // unlock_time are left out when written, while an unlock_time of 0 stays.
    json me = doc["accounts"][0];
    me.erase("display_name");
    me["achievements"][2].erase("unlock_time");
    EXPECT_EQ(out["accounts"][0], me);
    EXPECT_EQ(out["accounts"][1]["display_name"], four_byte_characters(16));
    EXPECT_EQ(out["lobbies"][0]["attributes"], R"([
      {"key": "s", "type": "string", "value": "text"}, {"key": "i", "type": "int64", "value": -7},
      {"key": "d", "type": "double", "value": 2.5}, {"key": "d2", "type": "double", "value": 3.0},
      {"key": "b", "type": "bool", "value": true, "visibility": "private"}
    ])"_json);
    json script = doc["script"];
    // Normal form makes a missing delay explicit as 0 ticks and writes the numeric code 18 by its
    // name, EOS_NotFound.
    script[1]["ticks"] = 0;
    script[4]["code"] = "EOS_NotFound";
    EXPECT_EQ(out["script"], script);
    for (const char *key : {"login_caches_own_user_info", "connect_session_ticks", "expiration_notice_ticks"})
        EXPECT_EQ(out[key], doc[key]) << key;
    // Everything survives writing and reading again.
    EXPECT_EQ(eos_sim::world_to_json(eos_sim::parse_world(eos_sim::world_to_json(w), "again")),
              eos_sim::world_to_json(w));
}

TEST_F(WorldFile, EachMistakeIsNamedWithTheFileThePlaceAndTheReason)
{
    // refusal always writes to bad.json in dir_, so this path starts every expected message.
    const std::string file = (dir_ / "bad.json").string();
    // Each case sets the values at some JSON pointers of the base world; the message names the
    // place (the only pointer unless given) and the reason.
    struct Case {
        // Keys are JSON pointers into the base world and values are what gets written there.
        json edits;
        const char *reason, *where = nullptr;
    };
    // Each reason is matched as a prefix of what follows the place, so text after it, such as a
    // list of expected values, is not checked.
    const Case cases[] = {
        {R"({"/accounts/0/frends": []})"_json, "unknown key \"frends\""},
        {R"({"/extra": 1})"_json, "unknown key \"extra\""},
        {R"({"/accounts/1/display_name": 5})"_json, "expected a string, got number"},
        {R"({"/accounts/1/display_name": "Seventeen letters"})"_json, "longer than 16 characters or 64 bytes"},
        {{{"/accounts/1/display_name", four_byte_characters(17)}}, "longer than 16 characters or 64 bytes"},
        {R"({"/accounts/0/friends": "alice"})"_json, "expected an array, got string"},
        {R"({"/accounts/1/friends/0": "zed"})"_json, "\"zed\" is not an account"},
        {R"({"/lobbies/0/members": ["me", "zed"]})"_json, "\"zed\" is not an account", "/lobbies/0/members/1"},
        {R"({"/lobbies/0/owner": "zed"})"_json, "\"zed\" is not an account"},
        {R"({"/script/1": {"after": "nope", "do": "overlay_accept_invite", "invite": "first"}})"_json,
         "\"nope\" is not an event name", "/script/1/after"},
        {R"({"/script/1": {"at": 5, "do": "overlay_accept_invite", "invite": "nope"}})"_json,
         "\"nope\" is not an event name", "/script/1/invite"},
        {R"({"/script/0/from": "zed"})"_json, "\"zed\" is not an account"},
        {R"({"/script/0/lobby": "no-such-room"})"_json, "\"no-such-room\" is not a lobby of this world"},
        {R"({"/lobbies/0/owner": "me"})"_json, "\"alice\" is not a member of lobby", "/script/0/from"},
        {R"({"/script/1": {"at": 5, "do": "overlay_accept_invite", "invite": "x", "name": "x"}})"_json,
         "\"x\" is not an invite event", "/script/1/invite"},
        {R"({"/script/0": {"name": "first", "after": "second", "do": "invite", "from": "alice", "lobby": "alice-room"},
             "/script/1": {"name": "second", "after": "first", "do": "accept_invitation", "account": "alice"}})"_json,
         "the events wait for each other in a circle", "/script/0/after"},
        {R"({"/script/0/connection_key": "k"})"_json, "an invite needs either", "/script/0"},
        {R"({"/script/0/after_sign_in": 2})"_json, "needs exactly one of", "/script/0"},
        {R"({"/script/0/at": 0})"_json, "only a \"fail\" event can happen at tick 0"},
        {R"({"/script/1": {"at": 1, "do": "fail", "function": "EOS_Lobby_JoinLobby", "code": "EOS_Nope"}})"_json,
         "unknown result \"EOS_Nope\"", "/script/1/code"},
        {R"({"/script/1": {"at": 1, "do": "explode"}})"_json, "unknown value \"explode\"", "/script/1/do"},
        {R"({"/accounts/1/name": "me"})"_json, "account \"me\" is defined twice"},
        {R"({"/accounts/0/epic_id": "XYZ"})"_json, "expected 32 lowercase hexadecimal"},
        {R"({"/local_account": "nobody"})"_json, "\"nobody\" is not an account"},
        {R"({"/lobbies/0/attributes/0/type": "int64"})"_json, "expected an integer, got string",
         "/lobbies/0/attributes/0/value"},
        {R"({"/lobbies/0/max_members": 1, "/lobbies/0/members": ["me"]})"_json, "2 members, more than max_members (1)",
         "/lobbies/0/members"},
        {R"({"/connect_session_ticks": 0})"_json, "must be at least 1"},
        {R"({"/connect_session_ticks": 10, "/expiration_notice_ticks": 10})"_json,
         "the expiry notice (10 ticks before the end) must come after the session starts", "/expiration_notice_ticks"},
        {R"({"/accounts/0/exchange_codes": ["a", ""]})"_json, "must not be empty", "/accounts/0/exchange_codes/1"},
        {R"({"/accounts/0/exchange_codes": ["a"], "/accounts/1/exchange_codes": ["a"]})"_json,
         "exchange code \"a\" is already listed by \"me\"", "/accounts/1/exchange_codes/0"},
        {R"({"/accounts/0/stored_login": "yes"})"_json, "expected true or false"},
        {R"({"/script/1": {"at": 3, "do": "sign_out", "account": "zed"}})"_json, "\"zed\" is not an account",
         "/script/1/account"},
        // What loaded before as a world other than the file says.
        {R"({"/script/1": {"at": 1, "do": "fail", "function": "EOS_Lobby_JoinLobbby", "code": 18}})"_json,
         "unknown function \"EOS_Lobby_JoinLobbby\" (not an EOS SDK function", "/script/1/function"},
        {R"({"/script/1": {"at": 1, "do": "fail", "function": "EOS_lobby_JoinLobby", "code": 18}})"_json,
         "unknown function \"EOS_lobby_JoinLobby\" (did you mean \"EOS_Lobby_JoinLobby\"?)", "/script/1/function"},
        {{{"/accounts/1/display_name", std::string("Al\0ice", 6)}}, "holds a NUL character (U+0000) at character 3"},
        {{{"/accounts/0/credential", std::string("token\0", 6)}}, "holds a NUL character (U+0000) at character 6"},
        {{{"/lobbies/0/id", std::string("alice\0room", 10)}, {"/script/0/lobby", std::string("alice\0room", 10)}},
         "holds a NUL character (U+0000) at character 6"},
        {{{"/lobbies/0/attributes/0/key", std::string("connection\0key", 14)}},
         "holds a NUL character (U+0000) at character 11"},
        {{{"/script/1", {{"at", 2}, {"do", "invite"}, {"from", "alice"}, {"connection_key", std::string("k\0", 2)}}}},
         "holds a NUL character (U+0000) at character 2",
         "/script/1/connection_key"},
        {R"({"/accounts/1/display_name": "Al\nice"})"_json, "holds a line break (U+000A) at character 3"},
        {R"({"/accounts/1/display_name": "Alice\u0085"})"_json, "holds a line break (U+0085) at character 6"},
        {R"({"/lobbies/0/id": "alice\troom", "/script/0/lobby": "alice\troom"})"_json,
         "holds a control character (U+0009) at character 6"},
        {R"({"/accounts/0/achievements": [{"id": "win\u007f"}]})"_json,
         "holds a control character (U+007F) at character 4", "/accounts/0/achievements/0/id"},
        {R"({"/accounts/0/ownership": {"sword\r": true}})"_json, "holds a line break (U+000D) at character 6",
         "/accounts/0/ownership/sword\\u000d"},
        {R"({"/accounts/0/friends": ["alice", "alice"]})"_json, "friend \"alice\" is listed twice",
         "/accounts/0/friends/1"},
        {R"({"/accounts/0/friends": ["alice", {"account": "alice", "invalid": false}]})"_json,
         "friend \"alice\" is listed twice", "/accounts/0/friends/1/account"},
        {R"({"/accounts/0/friends": ["me"]})"_json, "an account cannot be its own friend", "/accounts/0/friends/0"},
        {R"({"/script/1": {"at": 2, "do": "invite", "from": "me", "connection_key": "k"}})"_json,
         "the local player cannot invite itself", "/script/1/from"},
        // Lobby ids count bytes, as the SDK does: 21 characters of three bytes are too many, one
        // character of three bytes too few.
        {{{"/lobbies/0/id", three_byte_characters(21)}, {"/script/0/lobby", three_byte_characters(21)}},
         "a lobby id has 4 to 60 bytes of UTF-8, this one 63"},
        {{{"/lobbies/0/id", three_byte_characters(1)}, {"/script/0/lobby", three_byte_characters(1)}},
         "a lobby id has 4 to 60 bytes of UTF-8, this one 3"},
        // Counted before anything in them is read.
        {{{"/lobbies/0/members", std::vector<std::string>(100000, "me")}},
         "100000 members listed, more than max_members (10)"},
        {{{"/lobbies/0/attributes", std::vector<json>(65, json{{"key", "k"}, {"value", 1}})}},
         "65 attributes, more than 64"},
        // A circle further down a chain is named at its own first event.
        {R"({"/script/0": {"name": "a", "after": "b", "do": "accept_invitation", "account": "alice"},
             "/script/1": {"name": "b", "after": "c", "do": "accept_invitation", "account": "alice"},
             "/script/2": {"name": "c", "after": "b", "do": "accept_invitation", "account": "alice"}})"_json,
         "the events wait for each other in a circle", "/script/1/after"},
    };
    for (const Case &c : cases) {
        json doc = base_world();
        // Writing through a pointer creates what is missing: "/extra" adds a key, and "/script/1"
        // appends an event after the base world's only one.
        for (const auto &[pointer, value] : c.edits.items())
            doc[json::json_pointer(pointer)] = value;
        // nlohmann::json keeps an object's keys sorted, so the default place is the alphabetically
        // first pointer: for "/lobbies/0/id" and "/script/0/lobby" it is "/lobbies/0/id".
        const std::string where = c.where ? c.where : c.edits.begin().key();
        EXPECT_THAT(refusal(doc), StartsWith(file + ": " + where + ": " + c.reason)) << c.edits;
    }
    EXPECT_EQ(refusal(base_world()), "") << "the unspoilt world loads";
    // Next to the refusals above, what still loads.
    const json loads[] = {
        {{"/lobbies/0/id", three_byte_characters(20)}, {"/script/0/lobby", three_byte_characters(20)}},  // 60 bytes
        {{"/lobbies/0/id", four_byte_characters(1)}, {"/script/0/lobby", four_byte_characters(1)}},      // 4 bytes
        {{"/lobbies/0/attributes/0/value", "two\nlines\ttabbed"}},  // free text: only NUL is refused
        {{"/script/1", {{"at", 2}, {"do", "invite"}, {"from", "alice"}, {"connection_key", "k\r\n"}}}},
        {{"/accounts/0/friends",
          {"alice", {{"account", "alice"}, {"invalid", true}}, {{"account", "me"}, {"invalid", true}}}}},
    };
    // Each edit sits on the allowed side of a limit refused above: 60 and 4 bytes for an id, free
    // text keeping tabs and line breaks, and one friend given three times with "invalid".
    for (const json &edits : loads) {
        json doc = base_world();
        for (const auto &[pointer, value] : edits.items())
            doc[json::json_pointer(pointer)] = value;
        EXPECT_EQ(refusal(doc), "") << edits;
    }

    write("broken.json", std::string("{\n  \"accounts\": [\n}"));
    try {
        eos_sim::load_world_file((dir_ / "broken.json").string());
        ADD_FAILURE() << "malformed JSON loaded";
    } catch (const std::runtime_error &e) {
        EXPECT_THAT(e.what(), StartsWith((dir_ / "broken.json").string() + ": not valid JSON: parse error at line 3"));
    }
    // A file that does not exist is refused with the same exception type.
    EXPECT_THROW(eos_sim::load_world_file((dir_ / "missing.json").string()), std::runtime_error);
}

TEST_F(WorldFile, FilesThatAreNoWorldOrHoldAKeyTwiceAreRefusedWithAShortMessage)
{
    // Two accounts with an ownership object, spliced into several of the files below so that only
    // the flaw under test is wrong.
    const std::string accounts = R"("accounts": [{"name": "me"}, {"name": "alice", "ownership": {"sword": true}}])";
    const std::string big = (dir_ / "big.json").u8string(), limit = (dir_ / "limit.json").u8string();
    write("big.json", std::string());
    // The size is checked before anything is read: 67108865 bytes, one more than
    // kMaxWorldFileBytes, gives the message below.
    fs::resize_file(fs::u8path(big), eos_sim::kMaxWorldFileBytes + 1);  // sparse: nothing is written
    write("limit.json", std::string());
    // Exactly at the limit the file is read, and its zero bytes then fail as JSON.
    fs::resize_file(fs::u8path(limit), eos_sim::kMaxWorldFileBytes);
    // 1 << 20 = 1048576 bytes, the length the messages below report for the cut-down name.
    const std::string long_key(1 << 20, 'k');
    struct Case {
        std::string path, message;  // the message after "<path>: "
    };
    // Duplicate keys are found before unknown keys: dup4 is refused only for the repeated "at" in
    // its fourth event, although "comment" keys appear and an "at" sits in a nested object.
    // open.json ends inside a string: 19 characters of `{"local_account": "` plus 1048576 k's put
    // the error at column 1048596, and the last read text, a quote and 1048576 k's (1048577
    // bytes), is cut to 64 characters.
    const Case cases[] = {
        {write("dup1.json", R"({"local_account": "me", "local_account": "alice", )" + accounts + "}"),
         "/local_account: the key \"local_account\" is given twice in this object"},
        {write("dup2.json",
               std::string(R"({"local_account": "me", "accounts": [{"name": "me", "friends": [], "friends": ["alice"]},
            {"name": "alice"}]})")),
         "/accounts/0/friends: the key \"friends\" is given twice"},
        {write("dup3.json", std::string(R"({"local_account": "me", "accounts": [{"name": "me"},
            {"name": "alice", "ownership": {"sword": true, "shield": true, "sword": false}}]})")),
         "/accounts/1/ownership/sword: the key \"sword\" is given twice"},
        {write("dup4.json", R"({"local_account": "me", )" + accounts + R"(, "script": [
            {"at": 1, "do": "sign_out", "comment": ["a", "b"]}, {"at": 2, "do": "sign_out", "account": "alice"},
            {"at": 3, "do": "sign_out", "comment": [1, [2, {"x": {"at": 1}}], {}]}, {"at": 3, "at": 4, "do": "sign_out"}]})"),
         "/script/3/at: the key \"at\" is given twice"},
        {dir_.u8string(), "is a directory, not a world file"},
        {(dir_ / "missing.json").u8string(), "no such file"},
        {big, "67108865 bytes, more than the 64 MB a world file may have"},
        {limit, "not valid JSON"},  // read: the limit itself is allowed
#ifndef _WIN32
        {"/dev/zero", "more than the 64 MB a world file may have"},
#endif
        // Long names are cut, their length given.
        {write("long.json", R"({"local_account": "me", )" + accounts + R"(, ")" + long_key + R"(": 1})"),
         "/" + std::string(64, 'k') + "... (1048576 bytes): unknown key \"" + std::string(64, 'k') +
             "...\" (1048576 bytes) (expected one of: "},
        {write("open.json", R"({"local_account": ")" + long_key),
         "not valid JSON: parse error at line 1, column 1048596: syntax error while parsing value - invalid string: "
         "missing closing quote; last read: '\"" +
             std::string(63, 'k') + "...' (1048577 bytes)"},
    };
    for (const Case &c : cases) {
        std::string message;
        try {
            // A message stays empty only if the load succeeds, which fails the StartsWith check
            // below.
            eos_sim::load_world_file(c.path);
        } catch (const std::runtime_error &e) {
            message = e.what();
        }
        EXPECT_THAT(message, StartsWith(c.path + ": " + c.message)) << c.path.substr(0, 100);
        // Allowing the path plus 400 bytes shows that a megabyte-long name is cut short in the
        // message.
        EXPECT_LT(message.size(), c.path.size() + 400);
    }
}

TEST_F(WorldFile, ARefusedFileFailsInitializeAndLeavesTheWorldAlone)
{
    eos_sim::World before = eos_sim::default_world();
    before.accounts[0].display_name = "Before";
    // A world set by hand before the file is named; the refused file must leave it exactly as it
    // was.
    eos_sim::set_world(before);
    const json expected = eos_sim::world_to_json(eos_sim::get_world());
    json doc = base_world();
    doc["lobbies"][0]["members"] = {"ghost"};
    eos_sim::set_world_file(write("bad.json", doc));

    // initialize reports the refusal on stderr and returns EOS_InvalidParameters instead of
    // throwing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(initialize(), R::EOS_InvalidParameters);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("bad.json: /lobbies/0/members/0: \"ghost\" is not an account"));
    EXPECT_FALSE(eos_sim::initialized());
    EXPECT_EQ(eos_sim::world_to_json(eos_sim::get_world()), expected) << "nothing of the refused file is loaded";

    // After a refusal a valid file loads in the same process, with its lobby and local account.
    eos_sim::set_world_file(write("good.json", base_world()));
    ASSERT_EQ(initialize(), R::EOS_Success);
    EXPECT_EQ(eos_sim::get_world().local_account, "me");
    EXPECT_EQ(eos_sim::find_lobby("alice-room")->owner, "alice");
}

// Without the variable the world set by the caller stays, as every suite that sets one relies on.
TEST_F(WorldFile, InitializeReadsTheFileTheEnvironmentVariableNames)
{
    // A name outside ASCII arrives whole (on Windows: not through the ANSI code page).
    for (const char *name : {"env.json", u8"w\u00f6rld-\u65e5\u672c.json"}) {
        // Each name is tried on a reset simulator.
        eos_sim::reset();
        tw::set_env("EOS_SIM_WORLD", write(name, base_world()).c_str());
        EXPECT_EQ(initialize(), R::EOS_Success) << name;
        // Cleared right after initialize, where the file is read, so the variable does not reach
        // later tests.
        tw::set_env("EOS_SIM_WORLD", nullptr);
        EXPECT_EQ(eos_sim::get_world().local_account, "me");
        EXPECT_TRUE(eos_sim::find_lobby("alice-room").has_value());
        EOS_Shutdown();
    }
}

// Ticks at which each of the three lobby notifications arrived, in order of arrival.
struct Seen {
    std::vector<uint64_t> received, accepted, join_accepted;
};
// Records the tick a notification arrived in, in the list its ClientData points at.
template <class Info> void EOS_CALL on_note(const Info *info)
{
    // Each registration passes a different vector as ClientData, so one template serves all three
    // notification types.
    static_cast<std::vector<uint64_t> *>(info->ClientData)->push_back(eos_sim::ticks());
}

class Script : public WorldFile {
protected:
    // The notifications are registered right after the platform is created and before any tick, so
    // events of the first ticks are not missed.
    void load(const json &doc)
    {
        eos_sim::set_world_file(write("script.json", doc));
        ASSERT_EQ(initialize(), R::EOS_Success);
        start_platform();
        EOS_HLobby lobby = EOS_Platform_GetLobbyInterface(platform_);
        EOS_Lobby_AddNotifyLobbyInviteReceivedOptions r{EOS_LOBBY_ADDNOTIFYLOBBYINVITERECEIVED_API_LATEST};
        EOS_Lobby_AddNotifyLobbyInviteAcceptedOptions a{EOS_LOBBY_ADDNOTIFYLOBBYINVITEACCEPTED_API_LATEST};
        EOS_Lobby_AddNotifyJoinLobbyAcceptedOptions j{EOS_LOBBY_ADDNOTIFYJOINLOBBYACCEPTED_API_LATEST};
        EOS_Lobby_AddNotifyLobbyInviteReceived(lobby, &r, &seen_.received,
                                               on_note<EOS_Lobby_LobbyInviteReceivedCallbackInfo>);
        EOS_Lobby_AddNotifyLobbyInviteAccepted(lobby, &a, &seen_.accepted,
                                               on_note<EOS_Lobby_LobbyInviteAcceptedCallbackInfo>);
        EOS_Lobby_AddNotifyJoinLobbyAccepted(lobby, &j, &seen_.join_accepted,
                                             on_note<EOS_Lobby_JoinLobbyAcceptedCallbackInfo>);
    }
    void send_invite(const std::string &lobby_id, const std::string &to)
    {
        // Sent from the local account "me"; the empty callback ignores the result, which the tests
        // read from the world instead.
        EOS_Lobby_SendInviteOptions o{EOS_LOBBY_SENDINVITE_API_LATEST, lobby_id.c_str(), eos_sim::product_user_id("me"),
                                      eos_sim::product_user_id(to)};
        EOS_Lobby_SendInvite(EOS_Platform_GetLobbyInterface(platform_), &o, nullptr,
                             [](const EOS_Lobby_SendInviteCallbackInfo *) {});
    }
    Seen seen_;
};

TEST_F(Script, TimedEventsFireOnTheirTicksAndReachTheGameInThatTick)
{
    json doc = base_world();
    // "earlier" waits for an event listed after it, and still fires in the same tick, after it.
    doc["script"] = json::parse(R"([
      {"name": "earlier", "after": "same-tick", "do": "invite", "from": "alice", "connection_key": "third"},
      {"name": "first", "at": 3, "do": "invite", "from": "alice", "lobby": "alice-room"},
      {"name": "same-tick", "after": "first", "do": "invite", "from": "alice", "connection_key": "fresh"},
      {"name": "overlay", "after": "first", "ticks": 2, "do": "overlay_accept_invite", "invite": "first"},
      {"name": "signed", "after_sign_in": 3, "do": "overlay_accept_join", "lobby": "alice-room"}
    ])");
    // "earlier" waits for "same-tick", which waits for "first" at 3, so all three invites fire in
    // tick 3 even though "earlier" is listed first.
    load(doc);
    tick_to(4);
    // The sign-in is counted as tick 4, so "signed" (after_sign_in 3) fires in tick 7.
    eos_sim::sign_in("me");  // between ticks 4 and 5: the script counts it as tick 4
    tick_to(9);

    EXPECT_THAT(seen_.received, ElementsAre(3u, 3u, 3u));
    EXPECT_EQ(eos_sim::script_fired("earlier"), std::optional<uint64_t>(3));
    // "overlay" fires 2 ticks after "first": 3 + 2 = 5.
    EXPECT_THAT(seen_.accepted, ElementsAre(5u));
    EXPECT_THAT(seen_.join_accepted, ElementsAre(7u));
    EXPECT_EQ(eos_sim::script_fired("first"), std::optional<uint64_t>(3));
    EXPECT_EQ(eos_sim::script_fired("same-tick"), std::optional<uint64_t>(3));
    EXPECT_EQ(eos_sim::script_fired("signed"), std::optional<uint64_t>(7));
    // The second invitation came with a new lobby of alice's publishing its key.
    const auto world = eos_sim::get_world();
    // Invitations come in firing order: first, same-tick, earlier. So index 1 is the "fresh"
    // invite and index 2 the "third" one, each in a new lobby.
    ASSERT_EQ(world.invitations.size(), 3u);
    const auto fresh = eos_sim::find_lobby(world.invitations[1].lobby_id);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->owner, "alice");
    EXPECT_EQ(fresh->attributes[0].key, "connection_key");
    EXPECT_EQ(fresh->attributes[0].as_utf8, "fresh");
    EXPECT_EQ(eos_sim::find_lobby(world.invitations[2].lobby_id)->attributes[0].as_utf8, "third");
    EXPECT_TRUE(eos_sim::faults().empty());

    // An event added to the running world is planned with the others; those fired stay fired.
    eos_sim::update_world([](eos_sim::World &w) {
        ScriptEvent late;
        late.name = "late";
        late.when = ScriptEvent::When::AfterEvent;
        late.after = "signed";
        late.ticks = 4;
        late.action = ScriptEvent::Action::OverlayAcceptJoin;
        late.lobby_id = "alice-room";
        w.script.push_back(late);
    });
    tick_to(12);
    EXPECT_THAT(seen_.join_accepted, ElementsAre(7u, 11u));
    EXPECT_THAT(seen_.received, ElementsAre(3u, 3u, 3u));
}

TEST_F(Script, AccountsAcceptTheLocalPlayersInvitationsByRuleOrByEvent)
{
    json doc = base_world();
    // Alice accepts any invitation from the local player 2 ticks after it arrives; bob has no such
    // rule and only joins by the script event at tick 7.
    doc["accounts"][1]["accepts_invites_after"] = 2;
    doc["accounts"].push_back({{"name", "bob"}});
    doc["lobbies"].push_back({{"id", "my-room"}, {"owner", "me"}});
    doc["script"] = json::parse(R"([{"at": 7, "do": "accept_invitation", "account": "bob"}])");
    load(doc);
    eos_sim::sign_in("me");
    tick_to(2);
    // Sent after tick 2 and completed in tick 3, so alice's standing rule makes her a member at 3
    // + 2 = 5.
    send_invite("my-room", "alice");  // completes in tick 3
    send_invite("my-room", "bob");
    // Ticks forward, then reads my-room's members; the ticks passed in rise, so each call only
    // moves forward.
    const auto members_at = [this](uint64_t tick) {
        tick_to(tick);
        return eos_sim::find_lobby("my-room")->members;
    };
    EXPECT_THAT(members_at(4), ElementsAre("me"));
    EXPECT_THAT(members_at(5), ElementsAre("me", "alice")) << "two ticks after the tick that sent the invitation";
    EXPECT_THAT(members_at(6), ElementsAre("me", "alice")) << "bob has no standing rule";
    EXPECT_THAT(members_at(7), ElementsAre("me", "alice", "bob"));
    // Both invitations are used up once they have been accepted.
    EXPECT_TRUE(eos_sim::get_world().invitations.empty());
}

TEST_F(Script, FailuresAreInjectedWhenTheyFireAndAtLoadForTickZero)
{
    json doc = base_world();
    // A tick-0 failure is put in place at load, so it already applies to a call made before the
    // first tick; code 22 shows up in the results as EOS_LimitExceeded.
    doc["script"] = json::parse(R"([
      {"at": 0, "do": "fail", "function": "EOS_Lobby_CreateLobby", "code": "EOS_TimedOut"},
      {"at": 3, "do": "fail", "function": "EOS_Lobby_CreateLobby", "code": 22, "times": 1}
    ])");
    load(doc);
    eos_sim::sign_in("me");
    Got results;
    EOS_Lobby_CreateLobbyOptions o{};
    o.ApiVersion = EOS_LOBBY_CREATELOBBY_API_LATEST;
    o.LocalUserId = eos_sim::product_user_id("me");
    o.MaxLobbyMembers = 4;
    EOS_HLobby lobby = EOS_Platform_GetLobbyInterface(platform_);
    const auto on_created = on_lobby<EOS_Lobby_CreateLobbyCallbackInfo>;
    // Issued before any tick, so only the failure put in place at load can answer it.
    EOS_Lobby_CreateLobby(lobby, &o, &results, on_created);  // before the first tick
    tick_to(3);
    EOS_Lobby_CreateLobby(lobby, &o, &results, on_created);
    EOS_Lobby_CreateLobby(lobby, &o, &results, on_created);
    tick_to(4);
    // The first call gets the tick-0 failure, the first call after tick 3 gets the one-time
    // failure, and the next call succeeds.
    EXPECT_THAT(results.codes, ElementsAre(R::EOS_TimedOut, R::EOS_LimitExceeded, R::EOS_Success));
}

// ---- lobbies played by other members -----------------------------------------------------------

TEST_F(WorldFile, LobbyKeysForMembersAndJoiningByIdAreReadAndWrittenBack)
{
    // The lobby sets every lobby key at once, and the script below uses every lobby action, so
    // that reading and writing back cover them all.
    json doc = base_world();
    doc["lobbies"][0] = json::parse(R"({"id": "alice-room", "owner": "alice", "members": ["me"],
      "permission": "public_advertised", "allow_join_by_id": true, "rejoin_after_kick_requires_invite": true,
      "attributes": [{"key": "connection_key", "value": "k"}],
      "member_attributes": {"me": [{"key": "team", "value": "red"}, {"key": "hp", "value": 3, "visibility": "private"}]}})");
    doc["script"] = json::parse(R"([
      {"at": 1, "do": "set_attribute", "account": "alice", "lobby": "alice-room", "attribute": {"key": "n", "value": 1.5}},
      {"at": 1, "do": "set_attribute", "account": "alice", "lobby": "alice-room", "member": true,
       "attribute": {"key": "team", "value": "blue"}},
      {"at": 2, "do": "kick", "account": "alice", "lobby": "alice-room", "target": "me"},
      {"at": 2, "do": "promote", "account": "alice", "lobby": "alice-room", "target": "me"},
      {"at": 3, "do": "join", "account": "alice", "lobby": "alice-room"},
      {"at": 3, "do": "leave", "account": "alice", "lobby": "alice-room"},
      {"at": 3, "do": "disconnect", "account": "alice", "lobby": "alice-room"},
      {"at": 4, "do": "close", "account": "alice", "lobby": "alice-room"},
      {"at": 4, "do": "overlay_leave", "lobby": "alice-room"}
    ])");
    // What a saved or shared world holds beyond a hand-written one: the owner where it joined,
    // the kicked, the platforms and the pending invitations.
    doc["accounts"].push_back({{"name", "bob"}});
    // Index 1 appends a second lobby, since the base world has only one.
    doc["lobbies"][1] = json::parse(R"({"id": "migrated", "owner": "alice", "members": ["me", "alice"],
      "kicked": ["bob"], "allowed_platform_ids": [100, 4294967295]})");
    doc["invitations"] = json::parse(R"([{"id": "inv-1", "lobby": "migrated", "from": "me", "to": "bob"}])");
    const eos_sim::World w = eos_sim::load_world_file(write("lobbies.json", doc));
    // A reference into the loaded world, which lives to the end of the test.
    const eos_sim::Lobby &l = w.lobbies.at(0);
    EXPECT_EQ(w.lobbies.at(1).members, (std::vector<std::string>{"me", "alice"})) << "the join order is kept";
    EXPECT_EQ(w.lobbies.at(1).kicked, std::vector<std::string>{"bob"});
    EXPECT_EQ(w.lobbies.at(1).allowed_platform_ids, (std::vector<uint32_t>{100, 4294967295u}));
    ASSERT_EQ(w.invitations.size(), 1u);
    EXPECT_EQ(w.invitations[0].to, "bob");
    EXPECT_TRUE(l.allow_join_by_id);
    EXPECT_TRUE(l.rejoin_after_kick_requires_invite);
    ASSERT_EQ(l.member_attributes.at("me").size(), 2u);
    EXPECT_EQ(l.member_attributes.at("me")[1].visibility, EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE);
    EXPECT_EQ(w.script[1].attribute.as_utf8, "blue");
    EXPECT_TRUE(w.script[1].member);
    EXPECT_EQ(w.script[2].target, "me");
    // Index 8 is the ninth and last event, overlay_leave.
    EXPECT_EQ(w.script[8].action, ScriptEvent::Action::OverlayLeave);
    EXPECT_EQ(eos_sim::world_to_json(eos_sim::parse_world(eos_sim::world_to_json(w), "again")),
              eos_sim::world_to_json(w));

    // The documentation's lobby example.
    const std::string text = tw::read_file((kRepo / "docs" / "worlds.md").string());
    // Every json block of the page is collected; the second one is the lobby example.
    const std::regex block("```json\\n([\\s\\S]*?)```");
    std::vector<std::string> blocks;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), block); it != std::sregex_iterator(); ++it)
        blocks.push_back((*it)[1].str());
    ASSERT_GE(blocks.size(), 2u);
    const eos_sim::World example = eos_sim::parse_world(json::parse(blocks[1]), "docs/worlds.md");
    EXPECT_EQ(example.lobbies.size(), 2u);
    EXPECT_EQ(example.script.size(), 8u);
}

TEST_F(WorldFile, LobbyMistakesAreNamedWithThePlaceAndTheReason)
{
    struct Case {
        json edits;
        const char *reason, *where;
    };
    // An empty reason checks only the place, as with the negative platform id.
    const Case cases[] = {
        {R"({"/lobbies/0/member_attributes": {"me": []}})"_json, "\"me\" is not a member of lobby \"alice-room\"",
         "/lobbies/0/member_attributes/me"},
        {R"({"/lobbies/0/member_attributes": []})"_json, "expected an object", "/lobbies/0/member_attributes"},
        {R"({"/lobbies/0/member_attributes": {"alice": [{"key": "a", "value": 1}, {"key": "a", "value": 2}]}})"_json,
         "attribute \"a\" is listed twice", "/lobbies/0/member_attributes/alice/1/key"},
        {R"({"/lobbies/0/allow_join_by_id": 1})"_json, "expected true or false", "/lobbies/0/allow_join_by_id"},
        {R"({"/lobbies/0/kicked": ["alice"]})"_json, "\"alice\" is a member, not kicked", "/lobbies/0/kicked/0"},
        {R"({"/lobbies/0/members": ["me", "me"]})"_json, "\"me\" is listed twice", "/lobbies/0/members/1"},
        {R"({"/lobbies/0/allowed_platform_ids": [-1]})"_json, "", "/lobbies/0/allowed_platform_ids/0"},
        {R"({"/invitations": [{"id": "i", "lobby": "nowhere", "from": "alice", "to": "me"}]})"_json,
         "no lobby \"nowhere\" in the file", "/invitations/0/lobby"},
        {R"({"/invitations": [{"id": "i", "lobby": "alice-room", "from": "alice", "to": "me"},
                             {"id": "i", "lobby": "alice-room", "from": "alice", "to": "me"}]})"_json,
         "invitation \"i\" is defined twice", "/invitations/1/id"},
        {R"({"/invitations": [{"id": "i", "lobby": "alice-room", "from": "alice"}]})"_json, "missing key \"to\"",
         "/invitations/0"},
        {R"({"/script/1": {"at": 2, "do": "leave", "account": "me", "lobby": "alice-room"}})"_json,
         "the local player acts through the game, not the script", "/script/1/account"},
        {R"({"/script/1": {"at": 2, "do": "kick", "account": "alice", "lobby": "alice-room", "target": "alice"}})"_json,
         "the owner cannot act on itself", "/script/1/target"},
        {R"({"/script/1": {"at": 2, "do": "kick", "account": "alice", "lobby": "alice-room"}})"_json,
         "missing key \"target\"", "/script/1"},
        {R"({"/script/1": {"at": 2, "do": "set_attribute", "account": "alice", "lobby": "alice-room"}})"_json,
         "missing key \"attribute\"", "/script/1"},
        {{{"/script/1",
           {{"at", 2},
            {"do", "set_attribute"},
            {"account", "alice"},
            {"lobby", "alice-room"},
            {"attribute", {{"key", std::string(65, 'k')}, {"value", 1}}}}}},
         "an attribute key has 1 to 64 bytes",
         "/script/1/attribute/key"},
        {R"({"/script/1": {"at": 2, "do": "join", "account": "alice", "lobby": "elsewhere"}})"_json,
         "\"elsewhere\" is not a lobby of this world", "/script/1/lobby"},
        {R"({"/script/1": {"at": 2, "do": "overlay_leave", "lobby": "alice-room", "account": "alice"}})"_json,
         "unknown key \"account\"", "/script/1/account"},
    };
    for (const Case &c : cases) {
        json doc = base_world();
        for (auto &[pointer, value] : c.edits.items())
            doc[json::json_pointer(pointer)] = value;
        const std::string message = refusal(doc);
        // HasSubstr, unlike StartsWith above, does not check the file name in front of the place.
        EXPECT_THAT(message, HasSubstr(std::string(c.where) + ": " + c.reason)) << c.edits.dump();
    }
}

// Returns "<gone>" when no such lobby exists, so a closed lobby can be checked with ElementsAre
// like any member list.
std::vector<std::string> members_of(const std::string &lobby)
{
    const auto l = eos_sim::find_lobby(lobby);
    return l ? l->members : std::vector<std::string>{"<gone>"};
}

// Each lobby event changes the lobby on its tick; one that cannot happen then changes nothing.
TEST_F(Script, OtherMembersJoinLeaveChangeKickPromoteAndCloseOnTheirTicks)
{
    json doc = base_world();
    doc["accounts"].push_back(json::parse(R"({"name": "bob"})"));
    // Alice owns the lobby and is listed first, then the members as given, then bob when he joins
    // at tick 2.
    doc["lobbies"][0]["members"] = {"me"};
    doc["script"] = json::parse(R"([
      {"at": 2, "do": "join", "account": "bob", "lobby": "alice-room"},
      {"at": 3, "do": "set_attribute", "account": "bob", "lobby": "alice-room", "member": true,
       "attribute": {"key": "team", "value": "red"}},
      {"at": 3, "do": "set_attribute", "account": "bob", "lobby": "alice-room", "attribute": {"key": "x", "value": 1}},
      {"at": 4, "do": "promote", "account": "alice", "lobby": "alice-room", "target": "bob"},
      {"at": 5, "do": "kick", "account": "bob", "lobby": "alice-room", "target": "me"},
      {"at": 6, "do": "leave", "account": "bob", "lobby": "alice-room"},
      {"at": 7, "do": "close", "account": "alice", "lobby": "alice-room"}
    ])");
    load(doc);
    tick_to(2);
    EXPECT_THAT(members_of("alice-room"), ElementsAre("alice", "me", "bob"));
    tick_to(3);
    EXPECT_EQ(eos_sim::find_lobby("alice-room")->member_attributes.at("bob").at(0).as_utf8, "red");
    // Bob is not the owner at tick 3, so his lobby attribute is not added and only connection_key
    // remains.
    EXPECT_EQ(eos_sim::find_lobby("alice-room")->attributes.size(), 1u) << "bob does not own the lobby";
    tick_to(5);
    // Bob was promoted at tick 4, and his kick at tick 5 removed the local player.
    EXPECT_EQ(eos_sim::find_lobby("alice-room")->owner, "bob");
    EXPECT_THAT(members_of("alice-room"), ElementsAre("alice", "bob"));
    tick_to(6);
    // When bob, the owner, leaves at tick 6, ownership passes back to alice, the only member left.
    EXPECT_EQ(eos_sim::find_lobby("alice-room")->owner, "alice") << "the lobby migrates back to alice";
    tick_to(7);
    // Alice closes the lobby at tick 7, so it no longer exists.
    EXPECT_THAT(members_of("alice-room"), ElementsAre("<gone>"));
    std::vector<std::string> kinds;
    for (auto &n : eos_sim::lobby_notices())
        kinds.push_back(n.kind + (n.status ? " " + std::to_string(static_cast<int>(*n.status)) : ""));
    // One notice per change, in tick order: bob joins, his member attribute, his promotion, the
    // kick, his leaving, alice's promotion. The list ends without a notice for the close.
    EXPECT_THAT(kinds, ElementsAre("LobbyMemberStatusReceived 0", "LobbyMemberUpdateReceived",
                                   "LobbyMemberStatusReceived 4", "LobbyMemberStatusReceived 3",
                                   "LobbyMemberStatusReceived 1", "LobbyMemberStatusReceived 4"));
}

// ---- P2P keys -------------------------------------------------------------------------------

TEST_F(WorldFile, P2PKeysAreReadWrittenBackAndRefusedWithThePlaceAndTheReason)
{
    // The shipped P2P example sets every P2P key; the fields read below pin its values.
    const eos_sim::World w = eos_sim::load_world_file((kRepo / "examples" / "p2p.json").string());
    EXPECT_EQ(w.p2p.seed, 27u);
    EXPECT_EQ(w.p2p.accounts.at("friend").nat_type, EOS_ENATType::EOS_NAT_Strict);
    EXPECT_EQ(w.p2p.accounts.at("leaver").relay_control, EOS_ERelayControl::EOS_RC_AllowRelays);
    const eos_sim::P2PPeer &ticker = *w.p2p.accounts.at("ticker").peer;
    EXPECT_EQ(ticker.send_every, 30u);
    EXPECT_EQ(ticker.send_count, 10);
    EXPECT_EQ(ticker.reliability, EOS_EPacketReliability::EOS_PR_UnreliableUnordered);
    EXPECT_EQ(ticker.connect_after, 5u);
    EXPECT_TRUE(w.p2p.accounts.at("echo").peer->echo);
    ASSERT_EQ(w.p2p.links.size(), 1u);
    EXPECT_EQ(w.p2p.links[0].settings.loss, 0.2);
    EXPECT_EQ(w.p2p.links[0].settings.reorder_ticks, 4u);
    EXPECT_EQ(w.p2p.default_link.latency, 2u);
    ASSERT_EQ(w.script.size(), 3u);
    EXPECT_EQ(w.script[1].action, ScriptEvent::Action::P2PRestore);
    EXPECT_TRUE(w.script[1].relayed);
    const json written = eos_sim::world_to_json(w);
    EXPECT_EQ(eos_sim::world_to_json(eos_sim::parse_world(written, "written")), written);
    // A link is written with the two account names under "between".
    EXPECT_EQ(written["p2p"]["links"][0]["between"], json({"player", "friend"}));
    // The documentation's P2P example is that file in short: the same P2P settings.
    const std::string doc = tw::read_file((kRepo / "docs" / "worlds.md").string());
    // The P2P example is the first json block after this heading, not the first on the page.
    const size_t example = doc.find("## A P2P example");
    ASSERT_NE(example, std::string::npos);
    std::smatch m;
    const std::string tail = doc.substr(example);
    ASSERT_TRUE(std::regex_search(tail, m, std::regex("```json\\n([\\s\\S]*?)```")));
    const json shown = eos_sim::world_to_json(eos_sim::parse_world(json::parse(m[1].str()), "docs/worlds.md"));
    // Only the P2P settings and the seed are compared, so the short example may differ elsewhere.
    EXPECT_EQ(shown["p2p"], written["p2p"]);
    EXPECT_EQ(shown["seed"], written["seed"]);

    const std::string file = (dir_ / "bad.json").string();
    // One character over the 32 allowed. The string is a local because the case below keeps only
    // its c_str pointer, which must live as long as the cases array.
    const std::string long_socket = "\"" + std::string(33, 's') + "\" is not a socket name (1 to 32";
    struct Case {
        json edits;
        const char *reason, *where = nullptr;
    };
    const Case cases[] = {
        {R"({"/accounts/1/nat_type": "cone"})"_json,
         "unknown value \"cone\" (expected one of: unknown, open, moderate"},
        {R"({"/accounts/1/relay_control": true})"_json, "expected a string, got boolean"},
        {R"({"/accounts/1/peer": {"echoes": true}})"_json, "unknown key \"echoes\"", "/accounts/1/peer/echoes"},
        {R"({"/accounts/0/peer": {"echo": true}})"_json, "the local player is played by the game", "/accounts/0/peer"},
        {R"({"/accounts/1/peer": {"send_every": 0}})"_json, "must be at least 1", "/accounts/1/peer/send_every"},
        {R"({"/accounts/1/peer": {"send_count": 2}})"_json, "only goes with \"send_every\"",
         "/accounts/1/peer/send_count"},
        {R"({"/accounts/1/peer": {"channel": 256}})"_json, "must be at most 255", "/accounts/1/peer/channel"},
        {R"({"/accounts/1/peer": {"socket": "a/b"}})"_json, "\"a/b\" is not a socket name", "/accounts/1/peer/socket"},
        {{{"/accounts/1/peer", {{"socket", std::string(33, 's')}}}}, long_socket.c_str(), "/accounts/1/peer/socket"},
        {R"({"/accounts/1/peer": {"reliability": "sometimes"}})"_json, "unknown value \"sometimes\"",
         "/accounts/1/peer/reliability"},
        {R"({"/seed": -1})"_json, "must be at least 0"},
        {R"({"/p2p": {"links": [{"between": ["me", "zed"]}]}})"_json, "\"zed\" is not an account",
         "/p2p/links/0/between/1"},
        {R"({"/p2p": {"links": [{"between": ["me"]}]}})"_json, "expected two account names", "/p2p/links/0/between"},
        {R"({"/p2p": {"links": [{"between": ["me", "me"]}]}})"_json, "a link joins two different accounts",
         "/p2p/links/0/between/1"},
        {R"({"/p2p": {"links": [{"between": ["me", "alice"]}, {"between": ["alice", "me"]}]}})"_json,
         "the link between \"alice\" and \"me\" is given twice", "/p2p/links/1/between"},
        {R"({"/p2p": {"links": [{"latency": 2}]}})"_json, "missing key \"between\"", "/p2p/links/0"},
        {R"({"/p2p": {"default_link": {"loss": 1.5}}})"_json, "must be from 0 to 1", "/p2p/default_link/loss"},
        {R"({"/p2p": {"default_link": {"latency": 0}}})"_json, "must be at least 1", "/p2p/default_link/latency"},
        {R"({"/p2p": {"default_link": {"lag": 3}}})"_json, "unknown key \"lag\"", "/p2p/default_link/lag"},
        {R"({"/p2p": {"connect_timeout_ticks": 0}})"_json, "must be at least 1", "/p2p/connect_timeout_ticks"},
        {R"({"/script/1": {"at": 4, "do": "p2p_interrupt"}})"_json, "missing key \"account\"", "/script/1"},
        {R"({"/script/1": {"at": 4, "do": "p2p_connect", "account": "me"}})"_json,
         "an account does not connect to itself", "/script/1/account"},
        {R"({"/script/1": {"at": 4, "do": "p2p_restore", "account": "alice", "relayed": "yes"}})"_json,
         "expected true or false", "/script/1/relayed"},
        {R"({"/script/1": {"at": 4, "do": "p2p_drop_out", "account": "alice", "to": "me"}})"_json, "unknown key \"to\"",
         "/script/1/to"},
    };
    for (const Case &c : cases) {
        json doc = base_world();
        for (const auto &[pointer, value] : c.edits.items())
            doc[json::json_pointer(pointer)] = value;
        // As in the first refusal table, the default place is the alphabetically first pointer.
        const std::string where = c.where ? c.where : c.edits.begin().key();
        EXPECT_THAT(refusal(doc), StartsWith(file + ": " + where + ": " + c.reason)) << c.edits;
    }
}

// A game's player and a scripted echo peer: the script breaks their link and brings it back
// through a relay; a reliable packet sent meanwhile still arrives once.
void EOS_CALL on_p2p_event(const EOS_P2P_OnPeerConnectionEstablishedInfo *i)
{
    // Records the tick and whether the connection is direct or relayed, as strings such as "2
    // direct".
    static_cast<std::vector<std::string> *>(i->ClientData)
        ->push_back(std::to_string(eos_sim::ticks()) +
                    (i->NetworkType == EOS_ENetworkConnectionType::EOS_NCT_RelayedConnection ? " relayed" : " direct"));
}

TEST_F(Script, P2PEventsBreakAndRestoreALinkAndDropAPeer)
{
    json doc = base_world();
    doc["accounts"].push_back(R"({"name": "echo", "peer": {"echo": true}})"_json);
    // cut at 5, mend 3 ticks later at 8 through a relay, and the echo peer drops out 20 ticks
    // after that, at 28.
    doc["script"] = R"([
      {"name": "cut", "at": 5, "do": "p2p_interrupt", "account": "echo"},
      {"name": "mend", "after": "cut", "ticks": 3, "do": "p2p_restore", "account": "echo", "relayed": true},
      {"after": "mend", "ticks": 20, "do": "p2p_drop_out", "account": "echo"}
    ])"_json;
    load(doc);
    eos_sim::sign_in("me");
    EOS_HP2P p2p = EOS_Platform_GetP2PInterface(platform_);
    std::vector<std::string> established;
    EOS_P2P_AddNotifyPeerConnectionEstablishedOptions e{EOS_P2P_ADDNOTIFYPEERCONNECTIONESTABLISHED_API_LATEST,
                                                        eos_sim::product_user_id("me"), nullptr};
    // A notification id of 0 would mean the registration failed.
    ASSERT_NE(EOS_P2P_AddNotifyPeerConnectionEstablished(p2p, &e, &established, on_p2p_event), 0u);
    EOS_P2P_SocketId socket{EOS_P2P_SOCKETID_API_LATEST, "game"};
    auto send = [&](const char *text) {
        EOS_P2P_SendPacketOptions o{};
        o.ApiVersion = EOS_P2P_SENDPACKET_API_LATEST;
        o.LocalUserId = eos_sim::product_user_id("me");
        o.RemoteUserId = eos_sim::product_user_id("echo");
        o.SocketId = &socket;
        o.DataLengthBytes = static_cast<uint32_t>(std::strlen(text));
        o.Data = text;
        // Delayed delivery lets the packet sent while the link is down wait until it comes back.
        o.bAllowDelayedDelivery = EOS_TRUE;
        o.Reliability = EOS_EPacketReliability::EOS_PR_ReliableOrdered;
        return EOS_P2P_SendPacket(p2p, &o);
    };
    // Sent before any tick: the connection is made in tick 2 and the echo peer sends the packet
    // back.
    ASSERT_EQ(send("one"), R::EOS_Success);
    tick_to(6);
    ASSERT_EQ(send("two"), R::EOS_Success);  // while the link is down
    tick_to(40);
    // Two connections: the first, direct, at tick 2 and the restored one, relayed, at 8 (5 + 3).
    EXPECT_THAT(established, ElementsAre("2 direct", "8 relayed"));
    EXPECT_EQ(eos_sim::script_fired("mend"), 8u);
    // One delivery for each of the two packets: "two", held while the link was down, is not
    // delivered twice after the link comes back.
    EXPECT_EQ(eos_sim::link_counters("echo", "me").delivered, 2u) << "each packet came back once";
    // By tick 40 the drop at 28 has removed the echo peer, so no network type is left between the
    // two.
    EXPECT_EQ(eos_sim::p2p_network("me", "echo"), std::nullopt) << "the echo peer dropped out";
}

}  // namespace
