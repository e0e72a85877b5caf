// Ownership and the store checkout (src/commerce.cpp): neither logs a failure.
#include "sweep_table.h"

namespace {

using namespace sweep;

// Registers the commerce table. Failures in both phases are quiet, and only a failing ownership
// query changes what a closure is told: onOwned gets null.
const bool g_table = sweep::add_table([] {
    sweep::Table t("commerce");
    t.facts = {
        Fact("EOS_Ecom_QueryOwnership"), Fact("ownership/EOS_Ecom_QueryOwnership").tells("onOwned", "(null)"),
        Fact("ownership/*").quiet(),     Fact("EOS_Ecom_Checkout"),
        Fact("checkout/*").quiet(),
    };
    t.phases = {
        {"ownership", 160,
         [](sweep::Game &g) {
             // Two items are asked about, and the clean session reports only item_sword as owned.
             g.lib().query_ownership(host::bytes_array(std::vector<std::string>{"item_sword", "item_shield"}),
                                     g.closure("onOwned", "PA_v"));
         },
         nullptr},
        {"checkout", 170, [](sweep::Game &g) { g.lib().store_checkout(host::bytes("offer_gold")); }, nullptr},
    };
    // Entries[] stands for the checkout entry struct nested in EOS_Ecom_Checkout's options, which
    // carries a version of its own.
    t.versions = {
        {"EOS_Ecom_QueryOwnership", {EOS_ECOM_QUERYOWNERSHIP_API_LATEST}},
        {"EOS_Ecom_Checkout", {EOS_ECOM_CHECKOUT_API_LATEST}},
        {"EOS_Ecom_Checkout.Entries[]", {EOS_ECOM_CHECKOUTENTRY_API_LATEST}},
    };
    t.clean = {{"onOwned", {"(['item_sword' ])"}}};
    t.answered_once = {"onOwned"};
    // Without a platform the primitives get null arguments; query_ownership also gets a bare
    // closure.
    t.without_platform = {
        {"query_ownership",
         {[](tarnwick::Primitives &p, sweep::Bare &b) { p.query_ownership(nullptr, b.closure("PA_v")); }}},
        {"store_checkout", {[](tarnwick::Primitives &p, sweep::Bare &) { p.store_checkout(nullptr); }}},
    };
    return t;
}());

}  // namespace
