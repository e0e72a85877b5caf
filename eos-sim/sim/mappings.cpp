// Connect: external account mappings (Epic account id -> product user id).
// Cached per local account in Sessions::mappings, by the target account's name.
#include "sim_internal.h"

using namespace eos_sim::sim;
using eos_sim::Account;

namespace {

// Log category for every error this file reports through op.invalid.
const auto kConnect = EOS_ELogCategory::EOS_LC_Connect;

// Compares the enum as an int, so any value from EOS_EAT_EPIC through EOS_EAT_AMAZON inclusive
// passes. A value outside that span, such as one cast from an out-of-range integer, is rejected as
// unknown.
bool known_account_type(EOS_EExternalAccountType t)
{
    const int v = static_cast<int>(t);
    return v >= static_cast<int>(EOS_EExternalAccountType::EOS_EAT_EPIC) &&
           v <= static_cast<int>(EOS_EExternalAccountType::EOS_EAT_AMAZON);
}

}  // namespace

// Validates on the calling thread, then defers the lookup to start_async. The lambda captures
// everything it needs by value (local id, account name, copied id strings, whether the type is
// Epic) and never touches Options.
EOS_DECLARE_FUNC(void)
EOS_Connect_QueryExternalAccountMappings(EOS_HConnect Handle,
                                         const EOS_Connect_QueryExternalAccountMappingsOptions *Options,
                                         void *ClientData,
                                         const EOS_Connect_OnQueryExternalAccountMappingsCallback CompletionDelegate)
{
    Op op("EOS_Connect_QueryExternalAccountMappings", Handle, Iface::Connect, ClientData);
    EOS_EResult pre = EOS_EResult::EOS_Success;
    EOS_ProductUserId local = nullptr;
    std::string local_name;
    std::vector<std::string> ids;
    bool epic = false;
    // A null Options is reported before anything is read from it, and no options are logged.
    if (Options == nullptr) {
        pre = op.invalid(kConnect, "EOS_Connect_QueryExternalAccountMappingsOptions: null");
    } else {
        local = Options->LocalUserId;
        const uint32_t count = Options->ExternalAccountIdCount;
        // The caller's array is read only when it is non-null and within the maximum, so an
        // oversized count never walks past it. In that case the options log shows
        // ExternalAccountIds as null.
        const bool readable =
            Options->ExternalAccountIds != nullptr && count <= EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS;
        json list = nullptr;
        bool null_entry = false;
        if (readable) {
            // The SDK reads the list during the call; the caller may free it right after.
            list = json::array();
            for (uint32_t i = 0; i < count; ++i) {
                const char *s = Options->ExternalAccountIds[i];
                list.push_back(str_json(s));
                // An empty or null entry is still logged, but it is kept out of ids and later
                // fails the whole call. For example, ["a", "", "b"] logs three entries, ids holds
                // two, and the result is invalid.
                if (s == nullptr || s[0] == '\0')
                    null_entry = true;
                else
                    ids.emplace_back(s);
            }
        }
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(local)},
                    {"AccountIdType", static_cast<int32_t>(Options->AccountIdType)},
                    {"ExternalAccountIds", list},
                    {"ExternalAccountIdCount", count}});
        Account *a = nullptr;
        // The checks run in a fixed order, and only the first failing one decides pre: version,
        // local Connect user, account type, count, null list, bad entry.
        if (!version_ok(Options->ApiVersion, EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST)) {
            pre = op.invalid(kConnect, "EOS_Connect_QueryExternalAccountMappingsOptions.ApiVersion",
                             EOS_EResult::EOS_IncompatibleVersion);
        } else if ((pre = connect_user(op, local, &a, kConnect, "LocalUserId")) != EOS_EResult::EOS_Success) {
        } else if (!known_account_type(Options->AccountIdType)) {
            pre = op.invalid(kConnect, "AccountIdType: unknown");
        } else if (count > EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS) {
            pre = op.invalid(kConnect, "ExternalAccountIdCount: more than " +
                                           std::to_string(EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS));
        } else if (count > 0 && Options->ExternalAccountIds == nullptr) {
            pre = op.invalid(kConnect, "ExternalAccountIds: null with a non-zero count");
        } else if (null_entry) {
            pre = op.invalid(kConnect, "ExternalAccountIds: null or empty entry");
        } else {
            // An empty list is a valid query that finds nothing.
            local_name = a->name;
            // The type decides only whether ids are looked up. Every known type still completes
            // the query.
            epic = Options->AccountIdType == EOS_EExternalAccountType::EOS_EAT_EPIC;
        }
    }
    // pre decides the outcome before any lookup happens. The second lambda sets only LocalUserId
    // and leaves the mappings cache untouched.
    start_async<EOS_Connect_QueryExternalAccountMappingsCallbackInfo>(
        op, CompletionDelegate, pre,
        [local, local_name, ids, epic](EOS_Connect_QueryExternalAccountMappingsCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", local);
            // The local user may have left Connect between the call and its completion. Then the
            // query ends with EOS_InvalidUser and nothing is cached.
            if (!sessions().connect.count(local_name))
                return EOS_EResult::EOS_InvalidUser;
            // Only Epic accounts exist in the simulated world: other types find nothing, which
            // is still a successful query. Accounts without a Connect user have no mapping.
            json found = json::object();
            // operator[] creates this local account's cache set even when no id is found.
            auto &cached = sessions().mappings[local_name];
            for (const auto &text : ids) {
                Account *t = epic ? account_by_epic(text) : nullptr;
                if (t == nullptr || !t->has_connect_user)
                    continue;
                // Caching the target's name is what lets EOS_Connect_GetExternalAccountMapping
                // answer for it later. found is keyed by the caller's text, so a duplicate id
                // writes the same key twice.
                cached.insert(t->name);
                found[text] = t->product_user_id;
            }
            k.out["Mappings"] = found;
            return EOS_EResult::EOS_Success;
        },
        [local](EOS_Connect_QueryExternalAccountMappingsCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", local);
        });
}

EOS_DECLARE_FUNC(EOS_ProductUserId)
EOS_Connect_GetExternalAccountMapping(EOS_HConnect Handle, const EOS_Connect_GetExternalAccountMappingsOptions *Options)
{
    // Synchronous: it answers only from the cache filled by earlier completed queries of the same
    // local user and never starts a lookup.
    Op op("EOS_Connect_GetExternalAccountMapping", Handle, Iface::Connect);
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"AccountIdType", static_cast<int32_t>(Options->AccountIdType)},
                    {"TargetExternalUserId", str_json(Options->TargetExternalUserId)}});
    // Every failure after the options check goes through here, so the log records a null
    // ProductUserId before nullptr is returned.
    auto none = [&op]() -> EOS_ProductUserId {
        op.output({{"ProductUserId", nullptr}});
        return nullptr;
    };
    // When op.ok() is false, nullptr is returned without recording any output.
    if (!op.ok())
        return nullptr;
    if (op.check_options(kConnect, Options, EOS_CONNECT_GETEXTERNALACCOUNTMAPPING_API_LATEST, {},
                         "EOS_Connect_GetExternalAccountMappingsOptions") != EOS_EResult::EOS_Success)
        return none();
    Account *local = nullptr;
    if (connect_user(op, Options->LocalUserId, &local, kConnect, "LocalUserId") != EOS_EResult::EOS_Success)
        return none();
    if (Options->TargetExternalUserId == nullptr) {
        op.invalid(kConnect, "TargetExternalUserId: null");
        return none();
    }
    // A non-Epic type is a valid request that never maps, so it returns null without an
    // invalid-parameter error.
    if (Options->AccountIdType != EOS_EExternalAccountType::EOS_EAT_EPIC)
        return none();
    Account *target = account_by_epic(Options->TargetExternalUserId);
    // operator[] adds an empty set for a local account that never queried, so the count check
    // below fails for it.
    const auto &cached = sessions().mappings[local->name];
    // All three must hold: the Epic id names an account, a query by this local user found it, and
    // it still has a Connect user now. Losing the Connect user after the query hides the mapping
    // again.
    if (target == nullptr || !cached.count(target->name) || !target->has_connect_user)
        return none();
    // An injected fault turns a found mapping into a null result.
    if (op.injected())
        return none();
    op.output({{"ProductUserId", target->product_user_id}});
    // The handle comes from intern_product on the stored text, the same text the query reported.
    return intern_product(target->product_user_id);
}
