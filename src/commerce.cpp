// Ownership of catalogue items and the store checkout.
#include "state.h"

#include <eos_ecom.h>

#include <cstdlib>

// The Ecom interface handle, filled by fetch_ecom_interface and reset to null by
// forget_ecom_interface.
static EOS_HEcom g_ecom = nullptr;

static void fetch_ecom_interface() { g_ecom = EOS_Platform_GetEcomInterface(g_platform); }
static void forget_ecom_interface() { g_ecom = nullptr; }

static subsystem_hooks g_commerce_hooks = {
    "commerce", 50, fetch_ecom_interface, nullptr, nullptr, forget_ecom_interface, nullptr, nullptr, nullptr, nullptr};
// Registration happens in the static initializer; the bool only forces that call to run.
static const bool g_commerce_registered = register_subsystem(&g_commerce_hooks);

// Carries an ownership query to its completion.
struct OwnershipQuery {
    request_head head;
};

static void EOS_CALL on_query_ownership(const EOS_Ecom_QueryOwnershipCallbackInfo *info);

HL_PRIM void HL_NAME(query_ownership)(varray *itemIds, vclosure *onOwned)
{
    if (!platform_ready("query_ownership"))
        return;
    // The ids go to the SDK in place; a missing array, one that does not hold
    // bytes, or null entries are never handed over as they are.
    EOS_Ecom_CatalogItemId *ids = nullptr;
    EOS_Ecom_CatalogItemId *copy = nullptr;
    uint32_t count = 0;
    // An empty array sends an ownership query for zero ids with a null list; only a missing array
    // is logged.
    if (!itemIds || itemIds->size <= 0) {
        if (!itemIds)
            egs_log("[EGS] No catalogue item ids, ownership asked for none\n");
    } else if (!itemIds->at || itemIds->at->kind != HBYTES) {
        egs_log("[EGS] Catalogue item ids are not bytes, ownership asked for none\n");
    } else {
        ids = hl_aptr(itemIds, EOS_Ecom_CatalogItemId);
        count = static_cast<uint32_t>(itemIds->size);
        // The scan stops at the first null entry and compacts from there. For example, [a, null,
        // b] gives a copy [a, b] with kept 2 and logs 1 skipped.
        for (uint32_t i = 0; i < count; ++i) {
            if (ids[i])
                continue;
            // If malloc fails, copy is null, count becomes 0 and the log reports every id as
            // skipped.
            copy = static_cast<EOS_Ecom_CatalogItemId *>(std::malloc(count * sizeof(EOS_Ecom_CatalogItemId)));
            uint32_t kept = 0;
            for (uint32_t j = 0; copy && j < count; ++j)
                if (ids[j])
                    copy[kept++] = ids[j];
            egs_log("[EGS] Null catalogue item ids skipped : %d\n", static_cast<int>(count - kept));
            ids = copy;
            count = copy ? kept : 0;
            break;
        }
    }
    EOS_Ecom_QueryOwnershipOptions options = {};
    options.ApiVersion = EOS_ECOM_QUERYOWNERSHIP_API_LATEST;
    options.LocalUserId = g_epic_account_id;
    options.CatalogItemIds = ids;
    options.CatalogItemIdCount = count;
    options.CatalogNamespace = nullptr;
    void *query = nullptr;
    // The query is issued only when request_for succeeds, and copy is freed once the call has
    // returned either way.
    if (request_for(sizeof(OwnershipQuery), onOwned, "query_ownership", &query))
        EOS_Ecom_QueryOwnership(g_ecom, &options, query, on_query_ownership);
    std::free(copy);
}
// Exposes query_ownership to the VM as taking an array and a callback that receives an array.
TARNWICK_PRIM(_VOID, query_ownership, _ARR _FUN(_VOID, _ARR));

static void EOS_CALL on_query_ownership(const EOS_Ecom_QueryOwnershipCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    OwnershipQuery *query = static_cast<OwnershipQuery *>(info->ClientData);
    // Without a closure nothing is read.
    if (!query)
        return;
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        deliver_array(request_take_closure(head_of(query)), nullptr);
        request_finish(head_of(query));
        return;
    }
    const EOS_Ecom_ItemOwnership *items = info->ItemOwnership;
    // A null ownership list is treated as zero entries.
    uint32_t entries = items ? info->ItemOwnershipCount : 0;
    int owned = 0;
    // The first pass sizes the result by counting owned items, capped at INT32_MAX so the count
    // fits the array length.
    for (uint32_t i = 0; i < entries; ++i)
        if (items[i].OwnershipStatus == EOS_EOwnershipStatus::EOS_OS_Owned && owned < INT32_MAX)
            ++owned;
    varray *list = hl_alloc_array(&hlt_bytes, owned);
    int next = 0;
    // The second pass copies owned ids in order. For example, statuses Owned, NotOwned, Owned give
    // owned 2 and the list [id0, id2].
    for (uint32_t i = 0; i < entries && next < owned; ++i)
        if (items[i].OwnershipStatus == EOS_EOwnershipStatus::EOS_OS_Owned)
            hl_aptr(list, vbyte *)[next++] = to_vm_bytes(items[i].Id);
    deliver_array(request_take_closure(head_of(query)), list);
    request_finish(head_of(query));
}

// Starts a checkout of one offer for the Epic account, with no catalogue namespace override.
HL_PRIM void HL_NAME(store_checkout)(vbyte *offerId)
{
    if (!platform_ready("store_checkout"))
        return;
    EOS_Ecom_CheckoutEntry entry = {};
    entry.ApiVersion = EOS_ECOM_CHECKOUTENTRY_API_LATEST;
    // The offer id bytes are passed as a C string and must end in a NUL.
    entry.OfferId = reinterpret_cast<const char *>(offerId);
    EOS_Ecom_CheckoutOptions options = {};
    options.ApiVersion = EOS_ECOM_CHECKOUT_API_LATEST;
    options.LocalUserId = g_epic_account_id;
    options.OverrideCatalogNamespace = nullptr;
    options.EntryCount = 1;
    options.Entries = &entry;
    // The game is told nothing of the outcome; a completion that ignores it
    // keeps SDK releases that insist on one content.
    EOS_Ecom_Checkout(g_ecom, &options, nullptr, on_complete_ignore<EOS_Ecom_CheckoutCallbackInfo>);
}
// Without a descriptor a Haxe game could not reach the checkout at all.
TARNWICK_PRIM(_VOID, store_checkout, _BYTES);
