// The friend list: one list query fanning out into a user-info and a presence
// query per friend and mappings queries for all of them, delivered once, by
// whichever completion arrives last; and the friends overlay.
#include "lobby_flows.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>

using namespace tw;
using eos_sim::Failure;

namespace {

// One slot of a delivered list as the test reads it back. Each field is optional so that a field
// missing from the VM object is told apart from one holding a value; `online` stays empty when the
// friend's presence query failed.
struct Friend {
    std::optional<std::string> epicId, name, productId;
    std::optional<bool> online;
    // Compares presence as well as value for every field, so EXPECT_EQ on Slots fails when a field
    // is present where it should be absent, or the reverse.
    bool operator==(const Friend &o) const
    {
        return epicId == o.epicId && name == o.name && productId == o.productId && online == o.online;
    }
};

// Lets gtest print Slots on a mismatch: an empty slot prints "null" and a missing field "-", so
// the two differ in the failure message.
std::ostream &operator<<(std::ostream &out, const std::optional<Friend> &f)
{
    if (!f)
        return out << "null";
    auto s = [](const std::optional<std::string> &v) { return v ? *v : std::string("-"); };
    return out << "{epicId " << s(f->epicId) << ", name " << s(f->name) << ", online "
               << (f->online ? (*f->online ? "true" : "false") : "-") << ", productId " << s(f->productId) << "}";
}

using Slots = std::vector<std::optional<Friend>>;

// A snapshot of one call of the game's closure, taken inside the call, because afterwards the list
// is reachable only through the collector.
struct Delivery {
    bool null_list = false;
    Slots slots;
    // Sampled when the closure runs, so 0 shows the delivery came after the last fan-out
    // completion of its request.
    int outstanding = 0;  // friend queries issued since the request and not yet completed
};

// The calls outstanding_since counts. The list query and the copy calls are left out: only these
// complete asynchronously after the list query's own completion.
const char *const kFanOut[] = {"EOS_UserInfo_QueryUserInfo", "EOS_Presence_QueryPresence",
                               "EOS_Connect_QueryExternalAccountMappings"};

// Per-friend queries from sequence number `from` on that have not completed.
int outstanding_since(uint64_t from)
{
    // A call with no result yet has not completed; each one matching a fan-out function adds one
    // through the bool comparison.
    int n = 0;
    for (const eos_sim::Call &c : eos_sim::calls())
        if (c.seq >= from && !c.result)
            for (const char *f : kFanOut)
                n += c.function == f;
    return n;
}

// Reads a delivered list completely, while the closure runs: afterwards only
// the collector knows of it.
Delivery read_delivery(const host::Call &call, uint64_t since)
{
    Delivery d;
    // Read before anything else, while the closure is still running, so it reflects the exact
    // moment of delivery.
    d.outstanding = outstanding_since(since);
    varray *list = arg_array(call, 0);
    // A null list is what a failed list query delivers; the tests check for it rather than for an
    // empty array.
    d.null_list = list == nullptr;
    if (!list)
        return d;
    // Every element must be a dynamic object.
    EXPECT_EQ(list->at, &hlt_dynobj);
    for (void *slot : host::array_slots(list)) {
        // An empty slot stands for a friend entry whose id was invalid; it keeps its place so
        // indices still line up with the SDK's list.
        if (!slot) {
            d.slots.push_back(std::nullopt);
            continue;
        }
        auto *o = static_cast<const vdynobj *>(slot);
        Friend f;
        f.epicId = host::field_bytes(o, "epicId");
        f.name = host::field_bytes(o, "name");
        f.productId = host::field_bytes(o, "productId");
        f.online = host::field_bool(o, "online");
        // The VM names every field back, and a field is either absent or holds
        // a value: never a null string.
        std::set<std::string> named = {"epicId"};
        for (const char *field : {"name", "online", "productId"})
            if (host::has_field(o, field))
                named.insert(field);
        EXPECT_EQ(field_names(o), named);
        EXPECT_EQ(host::has_field(o, "name"), f.name.has_value());
        EXPECT_EQ(host::has_field(o, "productId"), f.productId.has_value());
        // Reads the raw bytes by field hash, independently of field_bytes, so the length check
        // sees exactly what the VM object holds.
        for (const char *field : {"epicId", "productId"}) {
            auto *text = static_cast<vbyte *>(
                hl_dyn_getp(reinterpret_cast<vdynamic *>(const_cast<vdynobj *>(o)), hl_hash_utf8(field), &hlt_bytes));
            if (text) {
                EXPECT_EQ(host::bytes_size(text), 33) << field;
            }
        }
        d.slots.push_back(f);
    }
    return d;
}

// An account that lists "me" as a friend and whose display name is "Name of <name>". A nullopt
// product gives a presence with no product, which the library reads as offline.
eos_sim::Account player(const std::string &name, std::optional<std::string> product,
                        EOS_Presence_EStatus status = EOS_Presence_EStatus::EOS_PS_Online)
{
    eos_sim::Account a;
    a.name = name;
    a.display_name = "Name of " + name;
    a.friends = {{"me"}};
    a.presence = eos_sim::Presence{status, std::move(product)};
    return a;
}

// Replaces the local player's friends with these accounts, added to the world.
void befriend(const std::vector<eos_sim::Account> &accounts)
{
    // Account 0 is the one whose friends are replaced; every other account keeps its place unless
    // it is given again.
    eos_sim::update_world([&](eos_sim::World &w) {
        w.accounts[0].friends.clear();
        for (const eos_sim::Account &a : accounts) {
            w.accounts[0].friends.push_back({a.name});
            auto same = [&](const eos_sim::Account &x) { return x.name == a.name; };
            // An account of the same name is removed before the new one is appended, so
            // befriending the same names twice leaves one copy each. The search starts past index
            // 0, so the local player is never removed.
            w.accounts.erase(std::remove_if(w.accounts.begin() + 1, w.accounts.end(), same), w.accounts.end());
            w.accounts.push_back(a);
        }
    });
}

// A friend with every step succeeded: ids from the test world, name and online status as given.
Friend full(const std::string &account, const std::string &name, bool online)
{
    return Friend{epic_of(account), name, puid_of(account), online};
}

}  // namespace

// Every test starts signed in.
class Friends : public TarnwickTest {
protected:
    void SetUp() override
    {
        TarnwickTest::SetUp();
        // Signing in is skipped after a fatal failure in the base SetUp, so that failure is the
        // one reported.
        if (!HasFatalFailure())
            sign_in();
    }

    // The closure and the deliveries it has received. The vector is shared because the on_call
    // lambda stored in the closure outlives query() and keeps appending to it.
    struct Request {
        host::ClosureRef closure;
        std::shared_ptr<std::vector<Delivery>> got;
        size_t count() const { return got->size(); }
        const Delivery &last() const { return got->back(); }
    };

    Request query()
    {
        auto got = std::make_shared<std::vector<Delivery>>();
        host::ClosureBehaviour behaviour;
        // Taken before query_friends, so outstanding_since counts only queries from this request
        // onward.
        uint64_t since = next_seq();
        behaviour.on_call = [got, since](const host::Call &c) { got->push_back(read_delivery(c, since)); };
        Request r{host::make_closure("PA_v", behaviour), got};
        p.query_friends(r.closure->vm);
        return r;
    }

    // Queries and ticks, collecting before every tick, until delivered.
    Delivery query_and_wait()
    {
        // Up to 20 ticks for the first delivery, then three more so that a second, duplicate
        // delivery would be seen by the count check.
        Request r = query();
        for (int i = 0; i < 20 && r.count() == 0; ++i)
            tick_collecting(1);
        tick_collecting(3);
        EXPECT_EQ(r.count(), 1u);
        // With no delivery, a null-list Delivery with -1 outstanding is returned, so callers
        // reading slots see an empty list rather than reading past the end.
        return r.count() ? r.last() : Delivery{true, {}, -1};
    }

    // With completions held: runs the list query's own completion (the fan-out).
    void release_list_query()
    {
        // Only the list query is released. The tick runs its completion, which issues the fan-out,
        // and those queries stay held as long as hold is on.
        for (const eos_sim::Pending &pending : eos_sim::pending())
            if (pending.function == "EOS_Friends_QueryFriends")
                eos_sim::release(pending.id);
        tick_collecting(1);
    }
};

TEST_F(Friends, AFailedListQueryDeliversNullAndAsksNothingMoreAndAnEmptyListStillAsksForMappings)
{
    eos_sim::clear_calls();  // the sign-in's own user info query
    eos_sim::inject("EOS_Friends_QueryFriends", Failure::once(EOS_EResult::EOS_NoConnection));
    // A failed list query delivers a null list rather than an empty one.
    EXPECT_TRUE(query_and_wait().null_list);
    EXPECT_TRUE(logged(with_code("[EGS] Failed to query friends : ", EOS_EResult::EOS_NoConnection)));
    // After a failed list query the count is never read and no per-friend query is made.
    EXPECT_TRUE(eos_sim::calls("EOS_Friends_GetFriendsCount").empty());
    for (const char *f : kFanOut)
        EXPECT_TRUE(eos_sim::calls(f).empty()) << f;

    befriend({});
    // An empty list still makes a mappings query with a count of 0. It runs once as it is and once
    // with that query failing; either way the game receives an empty, non-null list.
    for (bool fail : {false, true}) {
        if (fail)
            eos_sim::inject("EOS_Connect_QueryExternalAccountMappings", Failure::once(EOS_EResult::EOS_NoConnection));
        uint64_t since = next_seq();
        Delivery d = query_and_wait();
        EXPECT_FALSE(d.null_list);
        EXPECT_TRUE(d.slots.empty());
        auto mappings = eos_sim::calls("EOS_Connect_QueryExternalAccountMappings");
        ASSERT_FALSE(mappings.empty());
        // The last mappings query must belong to this request, not to an earlier one.
        EXPECT_GE(mappings.back().seq, since);
        EXPECT_EQ(mappings.back().options["ExternalAccountIdCount"], 0);
        expect_clean();
    }
    EXPECT_TRUE(logged(with_code("[EGS] Failed to retreive external products id : ", EOS_EResult::EOS_NoConnection)));
}

TEST_F(Friends, TheTestWorldsFriendsArriveWithWhatEachOfThemHas)
{
    eos_sim::clear_calls();  // the sign-in's own user info query
    const std::string me = epic_of("me"), me_puid = puid_of("me");
    Delivery d = query_and_wait();
    ASSERT_FALSE(d.null_list);
    // carol has no presence: her copy fails and she is not playing.
    EXPECT_EQ(d.slots, (Slots{full("alice", "Alice", true), full("bob", "Bob", false), full("carol", "Carol", false)}));
    // The list arrives only once all the fan-out queries have completed.
    EXPECT_EQ(d.outstanding, 0);
    EXPECT_TRUE(logged(with_code("[EGS] Can't copy presence info : ", EOS_EResult::EOS_NotFound)));

    using json = nlohmann::json;
    const int epic = static_cast<int>(EOS_EExternalAccountType::EOS_EAT_EPIC);
    json at = json::array(), per_friend = json::array(), mapping = json::array();
    for (const char *who : {"alice", "bob", "carol"}) {
        // Index is the array's size before the push: 0, 1, 2.
        at.push_back({{"LocalUserId", me}, {"Index", at.size()}});
        per_friend.push_back({{"LocalUserId", me}, {"TargetUserId", epic_of(who)}});
        mapping.push_back({{"LocalUserId", me_puid}, {"AccountIdType", epic}, {"TargetExternalUserId", epic_of(who)}});
    }
    EXPECT_EQ(fields_of("EOS_Friends_QueryFriends"), json::array({{{"LocalUserId", me}}}));
    EXPECT_EQ(fields_of("EOS_Friends_GetFriendsCount"), json::array({{{"LocalUserId", me}}}));
    EXPECT_EQ(fields_of("EOS_Friends_GetFriendAtIndex"), at);
    for (const char *f : {"EOS_UserInfo_QueryUserInfo", "EOS_Presence_QueryPresence", "EOS_Presence_CopyPresence"})
        EXPECT_EQ(fields_of(f), per_friend) << f;
    // Every per-friend query carries the one record of the request.
    for (const char *f : {"EOS_UserInfo_QueryUserInfo", "EOS_Presence_QueryPresence"})
        EXPECT_EQ(eos_sim::calls(f).at(0).client_data, eos_sim::calls(f).at(2).client_data);
    // A single mappings query carries all three ids at once.
    EXPECT_EQ(fields_of("EOS_Connect_QueryExternalAccountMappings"),
              json::array({{{"LocalUserId", me_puid},
                            {"AccountIdType", epic},
                            {"ExternalAccountIds", {epic_of("alice"), epic_of("bob"), epic_of("carol")}},
                            {"ExternalAccountIdCount", 3}}}));
    EXPECT_EQ(fields_of("EOS_Connect_GetExternalAccountMapping"), mapping);
    expect_clean();
}

TEST_F(Friends, MiscountedListsGiveEmptyOrNullSlotsAndLargeOnesAskForMappingsInBatchesOf128)
{
    // A negative count, INT32_MIN, one just above 1 << 20, and INT32_MAX are each rejected. The
    // game gets an empty, non-null list, the count is logged, and the mappings query asks for 0
    // ids.
    for (int32_t count : {-1, INT32_MIN, (1 << 20) + 1, INT32_MAX}) {
        eos_sim::force_friends_count(count);
        Delivery d = query_and_wait();
        EXPECT_FALSE(d.null_list);
        EXPECT_TRUE(d.slots.empty());
        EXPECT_TRUE(logged("[EGS] Invalid friends count : " + std::to_string(count)));
        EXPECT_EQ(eos_sim::calls("EOS_Connect_QueryExternalAccountMappings").back().options["ExternalAccountIdCount"],
                  0);
    }
    // None of the rejected counts reads any friend index.
    EXPECT_TRUE(eos_sim::calls("EOS_Friends_GetFriendAtIndex").empty());
    // More than the SDK lists: the indices past its end are invalid ids.
    eos_sim::force_friends_count(5);
    Delivery d = query_and_wait();
    EXPECT_EQ(d.slots, (Slots{full("alice", "Alice", true), full("bob", "Bob", false), full("carol", "Carol", false),
                              std::nullopt, std::nullopt}));
    EXPECT_TRUE(logged("[EGS] Invalid friend id (index 4)"));
    expect_clean();
    // Back to the SDK's real count for the batch part below.
    eos_sim::force_friends_count(std::nullopt);

    std::vector<eos_sim::Account> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(player("f" + std::to_string(i), std::string(i % 2 ? "elsewhere" : eos_sim::kThisProduct)));
    // 129 ids give batches of 128 and 1; 300 ids give 128, 128 and 44.
    for (int total : {129, 300}) {
        befriend(std::vector<eos_sim::Account>(many.begin(), many.begin() + total));
        size_t before = eos_sim::calls("EOS_Connect_QueryExternalAccountMappings").size();
        if (total == 300)
            eos_sim::inject("EOS_Connect_QueryExternalAccountMappings",
                            Failure::once(EOS_EResult::EOS_TooManyRequests).on_call(static_cast<int>(before) + 2));
        Delivery d = query_and_wait();
        ASSERT_EQ(d.slots.size(), static_cast<size_t>(total));
        auto batches = eos_sim::calls("EOS_Connect_QueryExternalAccountMappings");
        // Drops the batches of earlier requests so that only this request's batches are checked.
        batches.erase(batches.begin(), batches.begin() + static_cast<long>(before));
        std::vector<int> sizes;
        nlohmann::json asked = nlohmann::json::array();
        for (const auto &b : batches) {
            sizes.push_back(b.options["ExternalAccountIdCount"]);
            for (const auto &id : b.options["ExternalAccountIds"])
                asked.push_back(id);
        }
        EXPECT_EQ(sizes, (total == 129 ? std::vector<int>{128, 1} : std::vector<int>{128, 128, 44}));
        ASSERT_EQ(asked.size(), static_cast<size_t>(total));
        for (int i = 0; i < total; ++i) {
            std::string who = "f" + std::to_string(i);
            EXPECT_EQ(asked[i], epic_of(who));
            bool mapped = total == 129 || i < 128 || i >= 256;
            EXPECT_EQ(d.slots[i],
                      (Friend{epic_of(who), "Name of " + who,
                              mapped ? std::optional<std::string>(puid_of(who)) : std::nullopt, i % 2 == 0}))
                << i;
        }
        expect_clean();
    }
}

TEST_F(Friends, TwoRequestsInFlightAreDeliveredIndependentlyAndOneWithoutAClosureLeavesNothing)
{
    // The first mappings query fails: only the first request lacks product ids.
    eos_sim::inject("EOS_Connect_QueryExternalAccountMappings", Failure::once(EOS_EResult::EOS_NoConnection));
    eos_sim::hold(true);
    Request first = query();
    Request second = query();
    // Releases the two list queries only. The tick runs both completions, and the fan-out they
    // issue stays held.
    eos_sim::release_all();
    tick_collecting(1);
    EXPECT_EQ(hlrt::root_count(), 4u);  // a cell and a list each
    // Releases every remaining completion in an order shuffled by seed 7, and the tick runs them
    // in that order.
    eos_sim::release_shuffled(7);
    tick_collecting(1);
    ASSERT_EQ(first.count(), 1u);
    ASSERT_EQ(second.count(), 1u);
    // The one injected failure hits the first mappings query made, which is the first request's,
    // so only that list lacks product ids.
    EXPECT_EQ(first.last().slots, (Slots{Friend{epic_of("alice"), "Alice", std::nullopt, true},
                                         Friend{epic_of("bob"), "Bob", std::nullopt, false},
                                         Friend{epic_of("carol"), "Carol", std::nullopt, false}}));
    EXPECT_EQ(second.last().slots,
              (Slots{full("alice", "Alice", true), full("bob", "Bob", false), full("carol", "Carol", false)}));
    // Each request gets its own array.
    EXPECT_NE(arg_array(first.closure->last(), 0), arg_array(second.closure->last(), 0));
    // More ticks must not deliver either list again.
    tick_collecting(2);
    EXPECT_EQ(first.count() + second.count(), 2u);
    expect_clean();

    // Without a closure everything runs and nothing is left.
    eos_sim::clear_calls();
    size_t lines = egs_lines().size();
    p.query_friends(nullptr);
    // With no closure the request carries no client data.
    EXPECT_EQ(eos_sim::calls("EOS_Friends_QueryFriends")[0].client_data, nullptr);
    // No root is held until the list query completes.
    EXPECT_EQ(hlrt::root_count(), 0u);
    release_list_query();
    EXPECT_EQ(hlrt::root_count(), 1u);  // the list alone
    // Three user-info queries, three presence queries and one mappings query are held.
    EXPECT_EQ(eos_sim::pending().size(), 7u);
    eos_sim::hold(false);
    tick_collecting(3);
    for (const char *f : kFanOut)
        for (const auto &c : eos_sim::calls(f))
            EXPECT_EQ(c.result, std::optional<EOS_EResult>(EOS_EResult::EOS_Success)) << f;
    EXPECT_EQ(eos_sim::calls("EOS_Connect_GetExternalAccountMapping").size(), 3u);
    EXPECT_EQ(egs_lines().size(), lines + 1);  // carol's presence copy
    expect_clean();
}

TEST_F(Friends, AFriendListedTwiceIsAskedForOnceAndFilledInEverySlotWhateverTheOrder)
{
    // alice is online in this product; bob's presence has no product, so he is offline.
    befriend({player("alice", std::string(eos_sim::kThisProduct)), player("bob", std::nullopt)});
    // The friend list becomes alice, bob, alice, bob, alice.
    eos_sim::update_world([](eos_sim::World &w) {
        w.accounts[0].friends.push_back({"alice"});
        w.accounts[0].friends.push_back({"bob"});
        w.accounts[0].friends.push_back({"alice"});
    });
    eos_sim::hold(true);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "completions reversed" : "completions in order");
        eos_sim::clear_calls();
        Request r = query();
        release_list_query();
        // One user info and one presence query per account, and one mappings query.
        std::vector<uint64_t> ids;
        for (const eos_sim::Pending &pending : eos_sim::pending())
            ids.push_back(pending.id);
        // Five held queries: user info and presence for each of the two distinct accounts, plus
        // one mappings query.
        ASSERT_EQ(ids.size(), 5u);
        for (const char *f : {"EOS_UserInfo_QueryUserInfo", "EOS_Presence_QueryPresence"})
            EXPECT_EQ(fields_of(f),
                      nlohmann::json::array({{{"LocalUserId", epic_of("me")}, {"TargetUserId", epic_of("alice")}},
                                             {{"LocalUserId", epic_of("me")}, {"TargetUserId", epic_of("bob")}}}))
                << f;
        if (reversed)
            std::reverse(ids.begin(), ids.end());
        // release_in_order runs the completions in the order given, so the reversed pass finishes
        // the mappings query first.
        eos_sim::release_in_order(ids);
        tick_collecting(1);
        ASSERT_EQ(r.count(), 1u);
        const Friend alice = full("alice", "Name of alice", true), bob = full("bob", "Name of bob", false);
        // Each account's results fill every slot where it is listed, whichever of its completions
        // comes last.
        EXPECT_EQ(r.last().slots, (Slots{alice, bob, alice, bob, alice}));
        expect_clean();
    }
}

// Random friend lists, random failures, every completion order: the list is
// delivered once, after its last completion, with what each friend's own
// successful steps gave it. Several failures within one request meet here only.
TEST_F(Friends, AnyOrderOfCompletionsDeliversOnceAfterTheLastWithTheExpectedFields)
{
    eos_sim::hold(true);
    const std::string product = "tarnwick-product";
    // Running totals of these calls over all earlier seeds. Injection call numbers count from the
    // start, while clear_calls empties the records every seed.
    std::map<std::string, int> issued = {{"EOS_UserInfo_QueryUserInfo", 0},
                                         {"EOS_Presence_QueryPresence", 0},
                                         {"EOS_UserInfo_CopyUserInfo", 0},
                                         {"EOS_Presence_CopyPresence", 0}};
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
        // Between 0 and 12 friends per seed.
        int n = static_cast<int>(rng() % 13);

        struct Plan {
            std::string account;
            bool invalid, known, named, connect, has_presence, info_fails, presence_fails;
            std::optional<std::string> product;
            EOS_Presence_EStatus status;
        };
        // Online means this very product id, whatever the status.
        const std::optional<std::string> products[] = {
            product, product + "x", "tarnwick-produc", "Tarnwick-Product", "elsewhere", "", std::nullopt};
        const EOS_Presence_EStatus statuses[] = {EOS_Presence_EStatus::EOS_PS_Online, EOS_Presence_EStatus::EOS_PS_Away,
                                                 EOS_Presence_EStatus::EOS_PS_Offline};
        std::vector<Plan> plan;
        std::vector<eos_sim::Account> accounts;
        std::vector<eos_sim::FriendEntry> entries;
        for (int i = 0; i < n; ++i) {
            // Braced initialisers run in order: the draws are the same on every compiler.
            Plan f{"p",        chance(10), !chance(8), chance(85),          chance(80),
                   chance(80), chance(15), chance(15), products[rng() % 7], statuses[rng() % 3]};
            f.account += std::to_string(i);
            // An unknown account is in the friend list but absent from the world, so its queries
            // find nothing.
            if (!f.known)
                f.account = "ghost" + std::to_string(i);
            plan.push_back(f);
            entries.push_back({f.account, f.invalid});
            eos_sim::Account a = player(f.account, f.product, f.status);
            if (!f.named)
                a.display_name.reset();
            if (!f.has_presence)
                a.presence.reset();
            a.has_connect_user = f.connect;
            if (f.known)
                accounts.push_back(a);
        }
        eos_sim::update_world([&](eos_sim::World &w) {
            // The world is reset to the local player plus this seed's known accounts.
            w.accounts.resize(1);
            w.accounts.insert(w.accounts.end(), accounts.begin(), accounts.end());
            w.accounts[0].friends = entries;
        });
        // Injections that an earlier seed aimed but never reached must not fire in this one.
        eos_sim::clear_injections();
        // Failures are aimed by call number, counted since the start; the
        // records themselves are cleared for every seed to keep this fast.
        for (auto &[f, count] : issued)
            count += static_cast<int>(eos_sim::calls(f).size());
        eos_sim::clear_calls();
        // Aims a failure at the k-th call of the function in this seed by adding the earlier
        // seeds' count.
        auto fail_call = [&](const char *function, int k) {
            eos_sim::inject(function, Failure::once(EOS_EResult::EOS_NoConnection).on_call(issued[function] + k));
        };
        // Queries are numbered over valid entries only, in list order. With entries invalid,
        // valid, valid, the third entry's user-info query is call issued + 2.
        int valid = 0;
        for (const Plan &f : plan) {
            valid += !f.invalid;
            if (!f.invalid && f.info_fails)
                fail_call("EOS_UserInfo_QueryUserInfo", valid);
            if (!f.invalid && f.presence_fails)
                fail_call("EOS_Presence_QueryPresence", valid);
        }
        bool mappings_fail = chance(15);
        if (mappings_fail)
            eos_sim::inject("EOS_Connect_QueryExternalAccountMappings", Failure::once(EOS_EResult::EOS_NoConnection));
        // Fails the first, second or third copy call, or none; the friend it hits is recovered
        // afterwards from the records.
        int failing_info_copy = chance(30) ? 1 + static_cast<int>(rng() % 3) : 0;
        int failing_presence_copy = chance(30) ? 1 + static_cast<int>(rng() % 3) : 0;
        if (failing_info_copy)
            fail_call("EOS_UserInfo_CopyUserInfo", failing_info_copy);
        if (failing_presence_copy)
            fail_call("EOS_Presence_CopyPresence", failing_presence_copy);
        // A not-final result from a presence query; the expected slots ignore it, so it must
        // change nothing.
        if (chance(20))
            eos_sim::inject("EOS_Presence_QueryPresence", Failure::retry());
        Request r = query();
        release_list_query();
        // Invalid entries are asked nothing: two queries per valid friend, and the mappings of these alone.
        ASSERT_EQ(eos_sim::pending().size(), static_cast<size_t>(2 * valid + 1));
        EXPECT_EQ(fields_of("EOS_Connect_QueryExternalAccountMappings").at(0).at("ExternalAccountIdCount"), valid);
        // Odd seeds release everything still held each tick in shuffled order. Even seeds release
        // one random completion per tick and check that nothing is delivered before the last.
        if (seed % 2) {
            // Every completion in one tick, in a shuffled order.
            while (!eos_sim::pending().empty()) {
                eos_sim::release_shuffled(seed);
                tick_collecting(1);
            }
        } else {
            // One completion per tick, collecting in between: nothing before the last.
            std::vector<eos_sim::Pending> held;
            while (!(held = eos_sim::pending()).empty()) {
                EXPECT_EQ(r.count(), 0u);
                eos_sim::release(held[rng() % held.size()].id);
                tick_collecting(1);
            }
        }
        ASSERT_EQ(r.count(), 1u);
        const Delivery &d = r.last();
        EXPECT_EQ(d.outstanding, 0);
        ASSERT_FALSE(d.null_list);

        // Which friends the failing copies hit, as the SDK recorded them.
        auto copied_target = [](const char *f, int k) {
            auto calls = eos_sim::calls(f);
            return k && k <= static_cast<int>(calls.size())
                       ? calls[static_cast<size_t>(k - 1)].options["TargetUserId"].get<std::string>()
                       : std::string();
        };
        std::string info_copy_failed = copied_target("EOS_UserInfo_CopyUserInfo", failing_info_copy);
        std::string presence_copy_failed = copied_target("EOS_Presence_CopyPresence", failing_presence_copy);
        Slots expected;
        for (const Plan &f : plan) {
            if (f.invalid) {
                expected.push_back(std::nullopt);
                continue;
            }
            std::string id = epic_of(f.account);
            // An invalid entry becomes an empty slot; any other entry always has its epicId, even
            // when every step for it failed.
            Friend e{id, std::nullopt, std::nullopt, std::nullopt};
            // A name needs a known account, a successful user-info query, a display name, and a
            // copy that was not the failed one.
            if (f.known && !f.info_fails && f.named && id != info_copy_failed)
                e.name = "Name of " + f.account;
            if (f.known && !f.presence_fails)
                e.online = f.has_presence && id != presence_copy_failed && f.product == product;
            // A productId needs a Connect user and a successful mappings query.
            if (f.known && f.connect && !mappings_fail)
                e.productId = puid_of(f.account);
            expected.push_back(e);
        }
        EXPECT_EQ(d.slots, expected);
        // Further ticks must not deliver the list again.
        tick_collecting(2);
        EXPECT_EQ(r.count(), 1u);
        expect_clean();
        // Stops at the first failing seed so its messages are not buried under the seeds after it.
        if (HasFailure())
            break;
    }
}
