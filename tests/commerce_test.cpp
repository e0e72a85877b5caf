// Ownership of catalogue items and the store checkout.
#include "tarnwick_test.h"

using namespace tw;

namespace {

using Ids = std::vector<std::optional<std::string>>;

Ids numbered(int count)
{
    Ids ids;
    for (int i = 0; i < count; ++i)
        ids.push_back("item_" + std::to_string(i));
    return ids;
}

}  // namespace

class Commerce : public TarnwickTest {
protected:
    // Asks for these ids (an array built from them, or the array given) and
    // ticks until the closure ran: nullopt for a null list.
    std::optional<Ids> owned(varray *itemIds)
    {
        host::ClosureRef onOwned = host::make_closure("PA_v");
        p.query_ownership(itemIds, onOwned->vm);
        EXPECT_EQ(hlrt::root_count(), 1u);
        for (int i = 0; i < 10 && onOwned->count() == 0; ++i)
            tick();
        // The list is the game's now: hold it through the collections.
        varray *list = onOwned->count() ? arg_array(onOwned->last(), 0) : nullptr;
        host::Held keep(list);
        tick_collecting(2);
        EXPECT_EQ(onOwned->count(), 1u);
        if (!list)
            return std::nullopt;
        EXPECT_EQ(list->at, &hlt_bytes);
        // Each id is a VM copy that keeps its terminating zero.
        for (void *slot : host::array_slots(list)) {
            auto *id = static_cast<vbyte *>(slot);
            EXPECT_EQ(host::bytes_size(id), static_cast<long>(host::read_bytes(id).value_or("").size() + 1));
        }
        return host::array_bytes(list);
    }
    std::optional<Ids> owned(const Ids &ids) { return owned(host::bytes_array(ids)); }

    nlohmann::json last_query() const { return fields(eos_sim::calls("EOS_Ecom_QueryOwnership").back()); }
};

TEST_F(Commerce, OnlyOwnedItemsComeBackInTheSdksOrderAndTooManyIdsGiveNull)
{
    sign_in();
    eos_sim::update_world([](eos_sim::World &w) {
        w.accounts[0].ownership["item_bow"] = EOS_EOwnershipStatus::EOS_OS_Owned;
        w.accounts[0].ownership["item_odd"] = static_cast<EOS_EOwnershipStatus>(2);
    });
    std::optional<Ids> got = owned(Ids{"item_bow", "item_shield", "item_odd", "item_unknown", "item_sword"});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (Ids{"item_bow", "item_sword"}));
    EXPECT_EQ(last_query(),
              (nlohmann::json{{"LocalUserId", epic_of("me")},
                              {"CatalogItemIds", {"item_bow", "item_shield", "item_odd", "item_unknown", "item_sword"}},
                              {"CatalogItemIdCount", 5},
                              {"CatalogNamespace", nullptr}}));
    // Nothing owned is an empty list, and more than the SDK's limit of 400 ids null.
    EXPECT_EQ(owned(Ids{"item_shield"}), std::optional<Ids>(Ids{}));
    EXPECT_EQ(owned(numbered(400)), std::optional<Ids>(Ids{}));
    EXPECT_EQ(last_query()["CatalogItemIdCount"], 400);
    EXPECT_EQ(owned(numbered(401)), std::nullopt);
    EXPECT_EQ(last_query()["CatalogItemIdCount"], 401);
    expect_clean();
}

// Descriptors checks that the hleos_ symbol is the descriptor's function.
TEST_F(Commerce, CheckoutAsksForTheOneOfferAndTheFriendsOverlayForTheLocalUser)
{
    sign_in();
    EXPECT_EQ(host::describe("store_checkout").signature, std::optional<std::string>("PB_v"));
    size_t lines = egs_lines().size();
    p.store_checkout(host::bytes("offer_one"));
    p.store_checkout(host::bytes("offer_two"));
    p.show_friends();
    nlohmann::json expected = nlohmann::json::array();
    for (const char *offer : {"offer_one", "offer_two"})
        expected.push_back({{"LocalUserId", epic_of("me")},
                            {"OverrideCatalogNamespace", nullptr},
                            {"EntryCount", 1},
                            {"Entries", nlohmann::json::array({nlohmann::json{{"OfferId", offer}}})}});
    EXPECT_EQ(fields_of("EOS_Ecom_Checkout"), expected);
    EXPECT_EQ(fields_of("EOS_UI_ShowFriends"), nlohmann::json::array({{{"LocalUserId", epic_of("me")}}}));
    tick_collecting(2);
    // Neither asks to hear of its completion, which succeeds; nothing is logged.
    for (const eos_sim::Call &c : eos_sim::calls()) {
        if (c.function == "EOS_Ecom_Checkout" || c.function == "EOS_UI_ShowFriends") {
            EXPECT_EQ(c.client_data, nullptr) << c.function;
            EXPECT_EQ(c.result, std::optional<EOS_EResult>(EOS_EResult::EOS_Success)) << c.function;
        }
    }
    EXPECT_EQ(egs_lines().size(), lines);
    expect_clean();
}

// Without the overlay the SDK refuses the checkout and the friends overlay.
TEST_F(Commerce, ACheckoutOrFriendsOverlayTheSdkRefusesChangesNothingForTheGame)
{
    host::InitConfigValues values = config();
    values.enableOverlay = false;
    sign_in(values);
    size_t lines = egs_lines().size();
    p.store_checkout(host::bytes("offer_one"));
    p.show_friends();
    tick_collecting(2);
    const std::optional<EOS_EResult> refused = EOS_EResult::EOS_NotConfigured;
    EXPECT_EQ(eos_sim::calls("EOS_Ecom_Checkout")[0].result, refused);
    EXPECT_EQ(eos_sim::calls("EOS_UI_ShowFriends")[0].result, refused);
    EXPECT_EQ(egs_lines().size(), lines);
    // Everything else goes on as before.
    EXPECT_EQ(owned(Ids{"item_sword"}), std::optional<Ids>(Ids{"item_sword"}));
    expect_clean();
}
