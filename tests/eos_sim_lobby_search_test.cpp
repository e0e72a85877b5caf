// Lobby search in the simulator: what each comparison keeps, the special keys, the three
// exclusive ways of searching, which lobbies a search may see, result counts and what a result
// handle shows of a lobby the searcher is not in.
#include "sim_test_util.h"

namespace {

using namespace simtest;
using eos_sim::Attribute;

// The local player signed in; alice, bob and newbie own lobbies made by each test.
class Search : public Sim {
protected:
    void SetUp() override
    {
        Sim::SetUp();
        // Signs in "me", the user every find in this fixture searches as.
        eos_sim::sign_in("me");
    }

    // A lobby of `owner` with the given permission and attributes.
    std::string lobby_of(const std::string &owner, std::vector<Attribute> attrs,
                         EOS_ELobbyPermissionLevel permission = EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED,
                         const std::string &bucket = "mode:1")
    {
        // Creates the lobby as its remote owner, then edits it in the world to set the permission
        // and bucket.
        const std::string id = eos_sim::remote_create_lobby(owner, attrs);
        eos_sim::update_world([&](eos_sim::World &w) {
            for (auto &l : w.lobbies)
                if (l.id == id) {
                    l.permission = permission;
                    l.bucket_id = bucket;
                }
        });
        return id;
    }

    EOS_HLobbySearch new_search(uint32_t max = EOS_LOBBY_MAX_SEARCH_RESULTS)
    {
        // max defaults to the largest allowed count; a failed creation is reported through EXPECT
        // and returns null.
        EOS_Lobby_CreateLobbySearchOptions o{EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, max};
        EOS_HLobbySearch s = nullptr;
        EXPECT_EQ(EOS_Lobby_CreateLobbySearch(lobby, &o, &s), R::EOS_Success);
        return s;
    }

    R set(EOS_HLobbySearch s, const Attribute &a, EOS_EComparisonOp op)
    {
        // Only the union member matching the type is filled. The string case points into
        // a.as_utf8, so a must outlive the SetParameter call.
        EOS_Lobby_AttributeData d{EOS_LOBBY_ATTRIBUTEDATA_API_LATEST, a.key.c_str(), {}, a.type};
        switch (a.type) {
            case EOS_EAttributeType::EOS_AT_BOOLEAN: d.Value.AsBool = a.as_bool; break;
            case EOS_EAttributeType::EOS_AT_INT64: d.Value.AsInt64 = a.as_int64; break;
            case EOS_EAttributeType::EOS_AT_DOUBLE: d.Value.AsDouble = a.as_double; break;
            case EOS_EAttributeType::EOS_AT_STRING: d.Value.AsUtf8 = a.as_utf8.c_str(); break;
        }
        EOS_LobbySearch_SetParameterOptions o{EOS_LOBBYSEARCH_SETPARAMETER_API_LATEST, &d, op};
        return EOS_LobbySearch_SetParameter(s, &o);
    }

    // Runs the search; the code it completed with and the ids found, in result order.
    std::pair<R, std::vector<std::string>> find(EOS_HLobbySearch s)
    {
        // Runs as "me". It checks that the count is zero before the tick, then ticks once and
        // copies each result to read its id. It releases the info and details copies so that
        // TearDown finds none outstanding.
        Got got;
        EOS_LobbySearch_FindOptions o{EOS_LOBBYSEARCH_FIND_API_LATEST, puid("me")};
        EOS_LobbySearch_Find(s, &o, &got, on_code<EOS_LobbySearch_FindCallbackInfo>);
        EOS_LobbySearch_GetSearchResultCountOptions co{EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST};
        EXPECT_EQ(EOS_LobbySearch_GetSearchResultCount(s, &co), 0u) << "no results before the search completes";
        tick();
        EXPECT_EQ(got.codes.size(), 1u);
        std::vector<std::string> ids;
        const uint32_t n = EOS_LobbySearch_GetSearchResultCount(s, &co);
        for (uint32_t i = 0; i < n; ++i) {
            EOS_LobbySearch_CopySearchResultByIndexOptions io{EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST, i};
            EOS_HLobbyDetails d = nullptr;
            EXPECT_EQ(EOS_LobbySearch_CopySearchResultByIndex(s, &io, &d), R::EOS_Success);
            EOS_LobbyDetails_CopyInfoOptions info_o{EOS_LOBBYDETAILS_COPYINFO_API_LATEST};
            EOS_LobbyDetails_Info *info = nullptr;
            EXPECT_EQ(EOS_LobbyDetails_CopyInfo(d, &info_o, &info), R::EOS_Success);
            ids.push_back(info->LobbyId);
            EOS_LobbyDetails_Info_Release(info);
            EOS_LobbyDetails_Release(d);
        }
        // EOS_UnexpectedError marks a search that never completed.
        return {got.codes.empty() ? R::EOS_UnexpectedError : got.codes[0], ids};
    }

    void TearDown() override
    {
        EXPECT_EQ(eos_sim::outstanding_total(), 0) << "every search, details handle and copy released";
        Sim::TearDown();
    }
};

using CO = EOS_EComparisonOp;

// Each comparison against three lobbies whose "level" is 1, 5 and 9 (and "map" "north",
// "north-east", "south"): the lobby's value is compared with the searched one.
TEST_F(Search, EachComparisonKeepsTheLobbiesItsReadingOfTheValuesSays)
{
    const std::string l1 = lobby_of("alice", {Attribute::int64("level", 1), Attribute::string("map", "north")});
    const std::string l5 = lobby_of("bob", {Attribute::int64("level", 5), Attribute::string("map", "north-east")});
    const std::string l9 = lobby_of("newbie", {Attribute::int64("level", 9), Attribute::string("map", "south")});
    struct Row {
        Attribute value;
        CO op;
        std::vector<std::string> want;
    };
    // Worked cases: 4.5 against levels 1, 5 and 9 keeps 5 and 9. DISTANCE to 8 gives 7, 3 and 1
    // for l1, l5 and l9, so nearest first is l9, l5, l1. The string "1;9" used with ANYOF keeps
    // levels 1 and 9. CONTAINS "north" matches "north" and "north-east". Byte order puts "north"
    // and "north-east" before "south". Other results keep creation order.
    const std::vector<Row> rows = {
        {Attribute::int64("level", 5), CO::EOS_CO_EQUAL, {l5}},
        {Attribute::int64("level", 5), CO::EOS_CO_NOTEQUAL, {l1, l9}},
        {Attribute::int64("level", 5), CO::EOS_CO_GREATERTHAN, {l9}},
        {Attribute::int64("level", 5), CO::EOS_CO_GREATERTHANOREQUAL, {l5, l9}},
        {Attribute::int64("level", 5), CO::EOS_CO_LESSTHAN, {l1}},
        {Attribute::int64("level", 5), CO::EOS_CO_LESSTHANOREQUAL, {l1, l5}},
        {Attribute::number("level", 4.5), CO::EOS_CO_GREATERTHAN, {l5, l9}},  // int64 and double compare
        {Attribute::int64("level", 8), CO::EOS_CO_DISTANCE, {l9, l5, l1}},    // nearest first, filters nothing
        {Attribute::string("level", "1;9"), CO::EOS_CO_ANYOF, {l1, l9}},
        {Attribute::string("level", "1;9"), CO::EOS_CO_NOTANYOF, {l5}},
        {Attribute::string("map", "north"), CO::EOS_CO_CONTAINS, {l1, l5}},
        {Attribute::string("map", "north"), CO::EOS_CO_EQUAL, {l1}},
        {Attribute::string("map", "south"), CO::EOS_CO_GREATERTHANOREQUAL, {l9}},  // strings by bytes
        {Attribute::string("size", "big"), CO::EOS_CO_NOTEQUAL, {}},  // a lobby without the key never matches
    };
    for (const Row &row : rows) {
        // A fresh search for each row, so criteria from earlier rows do not carry over.
        EOS_HLobbySearch s = new_search();
        ASSERT_EQ(set(s, row.value, row.op), R::EOS_Success) << static_cast<int>(row.op);
        const auto [code, ids] = find(s);
        EXPECT_EQ(code, R::EOS_Success);
        EXPECT_EQ(ids, row.want) << "key " << row.value.key << ", comparison " << static_cast<int>(row.op);
        EOS_LobbySearch_Release(s);
    }
}

// ONEOF and NOTONEOF: the lobby holds a collection ("a;b;c"), the search one value.
TEST_F(Search, CollectionsAreListsInTheLobbysValue)
{
    // ONEOF "duel" keeps the lobby whose list "duel;team" holds it; NOTONEOF keeps "team", which
    // does not hold it.
    const std::string both = lobby_of("alice", {Attribute::string("modes", "duel;team")});
    const std::string team = lobby_of("bob", {Attribute::string("modes", "team")});
    for (auto [op, want] : {std::pair{CO::EOS_CO_ONEOF, std::vector<std::string>{both}},
                            std::pair{CO::EOS_CO_NOTONEOF, std::vector<std::string>{team}}}) {
        EOS_HLobbySearch s = new_search();
        ASSERT_EQ(set(s, Attribute::string("modes", "duel"), op), R::EOS_Success);
        EXPECT_EQ(find(s).second, want) << static_cast<int>(op);
        EOS_LobbySearch_Release(s);
    }
}

TEST_F(Search, SpecialKeysCountMembersAndFreeSlotsAndNameTheBucket)
{
    const std::string two = lobby_of("alice", {}, EOS_ELobbyPermissionLevel::EOS_LPL_PUBLICADVERTISED, "mode:2");
    // After bob joins, `two` has two members and `one` has one.
    ASSERT_TRUE(eos_sim::remote_join("bob", two));
    const std::string one = lobby_of("newbie", {});
    struct Row {
        Attribute value;
        std::vector<std::string> want;
    };
    // Both lobbies keep the same maximum, so `one`, with one member fewer, has one more free slot:
    // a minimum of 9 free slots keeps `one` but not `two`. EQUAL is passed, yet the member and
    // slot keys act as minimums.
    for (const Row &row : std::vector<Row>{{Attribute::int64(EOS_LOBBY_SEARCH_MINCURRENTMEMBERS, 2), {two}},
                                           {Attribute::int64(EOS_LOBBY_SEARCH_MINCURRENTMEMBERS, 1), {two, one}},
                                           {Attribute::int64(EOS_LOBBY_SEARCH_MINSLOTSAVAILABLE, 9), {one}},
                                           {Attribute::string(EOS_LOBBY_SEARCH_BUCKET_ID, "mode:2"), {two}}}) {
        EOS_HLobbySearch s = new_search();
        ASSERT_EQ(set(s, row.value, CO::EOS_CO_EQUAL), R::EOS_Success);
        EXPECT_EQ(find(s).second, row.want) << row.value.key;
        EOS_LobbySearch_Release(s);
    }
}

// Attribute searches see public lobbies that are not full, and only their public attributes;
// by id a lobby is found by whoever may join it.
TEST_F(Search, AttributeSearchesSeeOnlyPublicLobbiesWithRoomAndPublicAttributes)
{
    using P = EOS_ELobbyPermissionLevel;
    auto tagged = [](const char *v) { return std::vector<Attribute>{Attribute::string("tag", v)}; };
    const std::string open = lobby_of("alice", tagged("x"));
    const std::string presence = lobby_of("bob", tagged("x"), P::EOS_LPL_JOINVIAPRESENCE);
    const std::string invite_only = lobby_of("newbie", tagged("x"), P::EOS_LPL_INVITEONLY);
    const std::string full = lobby_of("alice", tagged("x"));
    // The fourth tagged lobby gets room for one member, and alice already fills it.
    eos_sim::update_world([&](eos_sim::World &w) {
        for (auto &l : w.lobbies)
            if (l.id == full)
                l.max_members = 1;
    });
    Attribute hidden = Attribute::string("secret", "x");
    hidden.visibility = EOS_ELobbyAttributeVisibility::EOS_LAT_PRIVATE;
    lobby_of("bob", {hidden});

    EOS_HLobbySearch s = new_search();
    ASSERT_EQ(set(s, Attribute::string("tag", "x"), CO::EOS_CO_EQUAL), R::EOS_Success);
    // Of the four lobbies tagged "x", only `open` is advertised publicly and has room.
    EXPECT_THAT(find(s).second, ElementsAre(open));
    EOS_LobbySearch_Release(s);
    s = new_search();
    ASSERT_EQ(set(s, Attribute::string("secret", "x"), CO::EOS_CO_EQUAL), R::EOS_Success);
    // A private attribute is invisible to searches, so its lobby is not found through it.
    EXPECT_THAT(find(s).second, IsEmpty());
    EOS_LobbySearch_Release(s);

    struct Row {
        std::string id;
        R want;
    };
    // newbie's invite is what lets the invite-only lobby be found by id below.
    eos_sim::remote_invite("newbie", invite_only);
    for (const Row &row : std::vector<Row>{{full, R::EOS_Success},
                                           {presence, R::EOS_NotFound},    // not a friend of bob
                                           {invite_only, R::EOS_Success},  // invited
                                           {"no-such-lobby", R::EOS_NotFound}}) {
        s = new_search();
        EOS_LobbySearch_SetLobbyIdOptions o{EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST, row.id.c_str()};
        ASSERT_EQ(EOS_LobbySearch_SetLobbyId(s, &o), R::EOS_Success);
        const auto [code, ids] = find(s);
        EXPECT_EQ(code, row.want) << row.id;
        // A found lobby gives exactly one result; a refused id gives none.
        EXPECT_EQ(ids.size(), row.want == R::EOS_Success ? 1u : 0u) << row.id;
        EOS_LobbySearch_Release(s);
    }
}

TEST_F(Search, ByMemberFindsThePublicLobbiesThatMemberIsIn)
{
    const std::string a = lobby_of("alice", {});
    // alice's invite-only lobby is left out of member searches.
    lobby_of("alice", {}, EOS_ELobbyPermissionLevel::EOS_LPL_INVITEONLY);
    // bob is in no lobby, so the search gives EOS_NotFound and no ids.
    for (auto [who, code, want] : {std::tuple{"alice", R::EOS_Success, std::vector<std::string>{a}},
                                   std::tuple{"bob", R::EOS_NotFound, std::vector<std::string>{}}}) {
        EOS_HLobbySearch s = new_search();
        EOS_LobbySearch_SetTargetUserIdOptions o{EOS_LOBBYSEARCH_SETTARGETUSERID_API_LATEST, puid(who)};
        ASSERT_EQ(EOS_LobbySearch_SetTargetUserId(s, &o), R::EOS_Success);
        const auto found = find(s);
        EXPECT_EQ(found.first, code) << who;
        EXPECT_EQ(found.second, want) << who;
        EOS_LobbySearch_Release(s);
    }
}

// Two ways of searching at once, or none, fail the search; bad criteria fail their setter.
TEST_F(Search, ModesAreExclusiveAndBadCriteriaAreRefused)
{
    EOS_HLobbySearch s = new_search();
    // With nothing set, the Find itself completes with EOS_InvalidParameters.
    EXPECT_EQ(find(s).first, R::EOS_InvalidParameters) << "nothing to search for";
    ASSERT_EQ(set(s, Attribute::int64("level", 1), CO::EOS_CO_EQUAL), R::EOS_Success);
    EOS_LobbySearch_SetLobbyIdOptions id{EOS_LOBBYSEARCH_SETLOBBYID_API_LATEST, "some-lobby"};
    ASSERT_EQ(EOS_LobbySearch_SetLobbyId(s, &id), R::EOS_Success);
    // Each setter succeeded; the clash of an attribute and an id fails only at Find.
    EXPECT_EQ(find(s).first, R::EOS_InvalidParameters);
    EOS_LobbySearch_Release(s);

    s = new_search();
    const std::string long_key(EOS_LOBBYMODIFICATION_MAX_ATTRIBUTE_LENGTH + 1, 'k');
    struct Row {
        Attribute value;
        CO op;
        R want;
    };
    // Each bad pairing fails in its setter: ordering on a bool, DISTANCE on a string, CONTAINS on
    // an int, a special key of the wrong type, an overlong key and a comparison cast from a plain
    // integer. NOTEQUAL on a bool is accepted and stays on the search.
    for (const Row &row : std::vector<Row>{
             {Attribute::boolean("ranked", true), CO::EOS_CO_GREATERTHAN, R::EOS_InvalidParameters},
             {Attribute::string("map", "x"), CO::EOS_CO_DISTANCE, R::EOS_InvalidParameters},
             {Attribute::int64("level", 1), CO::EOS_CO_CONTAINS, R::EOS_InvalidParameters},
             {Attribute::string(EOS_LOBBY_SEARCH_MINCURRENTMEMBERS, "2"), CO::EOS_CO_EQUAL, R::EOS_InvalidParameters},
             {Attribute::int64(EOS_LOBBY_SEARCH_BUCKET_ID, 2), CO::EOS_CO_EQUAL, R::EOS_InvalidParameters},
             {Attribute::int64(long_key, 1), CO::EOS_CO_EQUAL, R::EOS_InvalidParameters},
             {Attribute::int64("level", 1), static_cast<CO>(12), R::EOS_InvalidParameters},
             {Attribute::boolean("ranked", true), CO::EOS_CO_NOTEQUAL, R::EOS_Success}})
        EXPECT_EQ(set(s, row.value, row.op), row.want) << row.value.key << " " << static_cast<int>(row.op);
    EOS_LobbySearch_RemoveParameterOptions ro{EOS_LOBBYSEARCH_REMOVEPARAMETER_API_LATEST, "ranked", CO::EOS_CO_EQUAL};
    // The criterion set above is "ranked" with NOTEQUAL, so removing "ranked" with EQUAL finds
    // nothing.
    EXPECT_EQ(EOS_LobbySearch_RemoveParameter(s, &ro), R::EOS_NotFound) << "a criterion is its key and comparison";
    ro.ComparisonOp = CO::EOS_CO_NOTEQUAL;
    EXPECT_EQ(EOS_LobbySearch_RemoveParameter(s, &ro), R::EOS_Success);
    // 0 and one past the maximum are refused both by SetMaxResults and at creation.
    for (uint32_t max : {0u, EOS_LOBBY_MAX_SEARCH_RESULTS + 1u}) {
        EOS_LobbySearch_SetMaxResultsOptions mo{EOS_LOBBYSEARCH_SETMAXRESULTS_API_LATEST, max};
        EXPECT_EQ(EOS_LobbySearch_SetMaxResults(s, &mo), R::EOS_InvalidParameters) << max;
        EOS_Lobby_CreateLobbySearchOptions co{EOS_LOBBY_CREATELOBBYSEARCH_API_LATEST, max};
        // Preset to non-null to show that a refused creation writes null.
        EOS_HLobbySearch none = reinterpret_cast<EOS_HLobbySearch>(1);
        EXPECT_EQ(EOS_Lobby_CreateLobbySearch(lobby, &co, &none), R::EOS_InvalidParameters) << max;
        EXPECT_EQ(none, nullptr);
    }
    EOS_LobbySearch_Release(s);
}

TEST_F(Search, ResultsStopAtTheMaximumAndShowNoMembersToAStranger)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(lobby_of(i % 2 ? "alice" : "bob", {Attribute::int64("n", i)}));
    // alice gets a member attribute in ids[1], giving the hidden attribute count below something
    // to hide.
    ASSERT_TRUE(eos_sim::remote_set_member_attribute("alice", ids[1], Attribute::string("team", "red")));
    EOS_HLobbySearch s = new_search(3);
    ASSERT_EQ(set(s, Attribute::int64("n", 0), CO::EOS_CO_GREATERTHANOREQUAL), R::EOS_Success);
    // All five lobbies match n >= 0, but with max 3 only the first three in creation order are
    // returned.
    EXPECT_EQ(find(s).second, std::vector<std::string>(ids.begin(), ids.begin() + 3));

    EOS_LobbySearch_CopySearchResultByIndexOptions io{EOS_LOBBYSEARCH_COPYSEARCHRESULTBYINDEX_API_LATEST, 1};
    EOS_HLobbyDetails d = nullptr;
    ASSERT_EQ(EOS_LobbySearch_CopySearchResultByIndex(s, &io, &d), R::EOS_Success);
    EOS_LobbyDetails_GetMemberCountOptions mc{EOS_LOBBYDETAILS_GETMEMBERCOUNT_API_LATEST};
    // The count still shows alice, but a stranger gets no member by index and none of alice's
    // attributes; the owner stays visible.
    EXPECT_EQ(EOS_LobbyDetails_GetMemberCount(d, &mc), 1u);
    EOS_LobbyDetails_GetMemberByIndexOptions mi{EOS_LOBBYDETAILS_GETMEMBERBYINDEX_API_LATEST, 0};
    EXPECT_EQ(EOS_LobbyDetails_GetMemberByIndex(d, &mi), nullptr);
    EOS_LobbyDetails_GetMemberAttributeCountOptions ma{EOS_LOBBYDETAILS_GETMEMBERATTRIBUTECOUNT_API_LATEST,
                                                       puid("alice")};
    EXPECT_EQ(EOS_LobbyDetails_GetMemberAttributeCount(d, &ma), 0u);
    EOS_LobbyDetails_GetLobbyOwnerOptions oo{EOS_LOBBYDETAILS_GETLOBBYOWNER_API_LATEST};
    EXPECT_EQ(EOS_LobbyDetails_GetLobbyOwner(d, &oo), puid("alice"));
    EOS_LobbyDetails_Release(d);
    io.LobbyIndex = 3;
    // Only indices 0 to 2 exist, so index 3 is refused.
    EXPECT_EQ(EOS_LobbySearch_CopySearchResultByIndex(s, &io, &d), R::EOS_InvalidParameters);
    EOS_LobbySearch_Release(s);
}

// A search in flight reads the lobbies when it completes, and survives its handle's release.
TEST_F(Search, AFindReadsTheWorldWhenItCompletes)
{
    const std::string a = lobby_of("alice", {Attribute::int64("n", 1)});
    EOS_HLobbySearch s = new_search();
    ASSERT_EQ(set(s, Attribute::int64("n", 1), CO::EOS_CO_EQUAL), R::EOS_Success);
    Got got, released;
    EOS_LobbySearch_FindOptions o{EOS_LOBBYSEARCH_FIND_API_LATEST, puid("me")};
    EOS_LobbySearch_Find(s, &o, &got, on_code<EOS_LobbySearch_FindCallbackInfo>);
    EOS_HLobbySearch gone = new_search();
    ASSERT_EQ(set(gone, Attribute::int64("n", 1), CO::EOS_CO_EQUAL), R::EOS_Success);
    EOS_LobbySearch_Find(gone, &o, &released, on_code<EOS_LobbySearch_FindCallbackInfo>);
    // This handle is released right after its Find, yet its completion still arrives.
    EOS_LobbySearch_Release(gone);
    // alice was the only member, so the lobby is gone before either find completes.
    ASSERT_TRUE(eos_sim::remote_leave("alice", a));  // the lobby empties and is gone
    tick();
    EXPECT_THAT(got.codes, ElementsAre(R::EOS_Success));
    EXPECT_THAT(released.codes, ElementsAre(R::EOS_Success));
    EOS_LobbySearch_GetSearchResultCountOptions co{EOS_LOBBYSEARCH_GETSEARCHRESULTCOUNT_API_LATEST};
    // The find succeeded but read the world at completion time, when the lobby no longer existed,
    // so it has no results.
    EXPECT_EQ(EOS_LobbySearch_GetSearchResultCount(s, &co), 0u);
    EOS_LobbySearch_Release(s);
}

}  // namespace
