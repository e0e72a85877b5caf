// Connect: product-user login with an Epic access token, user creation, sessions and their
// expiry, and both directions of account mappings (product user id -> Epic account id, and
// external account id -> product user id).
#include <cstring>

#include "shared_client.h"
#include "world_section.h"

using namespace eos_sim::sim;
using eos_sim::Account;

namespace {

// Log category passed to every log, check and invalid call in this file.
const auto kConnect = EOS_ELogCategory::EOS_LC_Connect;

// Accepts both Epic credential kinds; any other type is rejected by EOS_Connect_Login with
// EOS_Connect_UnsupportedTokenType.
bool epic_token_type(EOS_EExternalCredentialType t)
{
    return t == EOS_EExternalCredentialType::EOS_ECT_EPIC || t == EOS_EExternalCredentialType::EOS_ECT_EPIC_ID_TOKEN;
}

// Marks the continuance token of `account`'s pending creation; tokens stay allocated until reset.
EOS_ContinuanceToken new_continuance(const std::string &account)
{
    // Each token is the address of its own heap int. The vector holds unique_ptrs, so growing it
    // moves only the pointers and an address handed out earlier stays valid. Entries are never
    // removed here, even after the map entry is erased.
    auto &s = sessions();
    s.continuance_objs.push_back(std::make_unique<int>(0));
    // The int's value is never read here; only its address matters, as the key in `continuance`
    // and as the opaque token given to the caller.
    const void *p = s.continuance_objs.back().get();
    s.continuance[p] = account;
    return reinterpret_cast<EOS_ContinuanceToken>(const_cast<void *>(p));
}

// Linear scan over every token ever issued. A token already consumed by EOS_Connect_CreateUser
// still passes this check; it is then turned away by the missing `continuance` entry, which yields
// EOS_InvalidAuth.
bool known_continuance(const void *p)
{
    for (auto &obj : sessions().continuance_objs)
        if (obj.get() == p)
            return true;
    return false;
}

// Range check on the numeric value, so every enumerator declared between EOS_EAT_EPIC and
// EOS_EAT_AMAZON counts as known. A value outside that span makes the query fail with invalid
// parameters.
bool known_account_type(EOS_EExternalAccountType t)
{
    const int v = static_cast<int>(t);
    return v >= static_cast<int>(EOS_EExternalAccountType::EOS_EAT_EPIC) &&
           v <= static_cast<int>(EOS_EExternalAccountType::EOS_EAT_AMAZON);
}

// Signs `name` in through the hub, for a login or a user creation: claimed for this copy (refused
// with EOS_DuplicateNotAllowed while another copy holds it), then signed in through the log, which
// makes the account online, and its Connect user exist, in every copy.
template <class Info, class Callback>
void sign_in_through_hub(Op &op, Callback callback, EOS_EResult pre, const std::string &name, const char *refused,
                         EOS_EResult gone, const char *succeeded)
{
    // The claim lambda runs first, and the result lambda gets its outcome `r`. The account is
    // looked up by name again at that point rather than captured, so an account that no longer
    // exists yields `gone` instead of a dangling pointer.
    start_shared<Info>(
        op, callback, pre, [name](auto done) { shared_claim(name, std::move(done)); },
        [=](Info &info, Keep &k, EOS_EResult r, const json &) {
            // Records a null LocalUserId first, so every refusal path reports a null id.
            info.LocalUserId = k.id("LocalUserId", EOS_ProductUserId{});
            Account *a = account_by_name(name);
            if (r != EOS_EResult::EOS_Success || a == nullptr) {
                log(kConnect, EOS_ELogLevel::EOS_LOG_Warning, refused + std::to_string(static_cast<int>(r)));
                // A missing account takes precedence over the hub's own result code.
                return a == nullptr ? gone : r;
            }
            // Marks the Connect user as existing. This is what turns a user-creation sign-in into
            // a created user; for a login it is already true.
            a->has_connect_user = true;
            connect_session_start(*a);
            info.LocalUserId = k.id("LocalUserId", intern_product(a->product_user_id));
            log(kConnect, EOS_ELogLevel::EOS_LOG_Info, succeeded + a->product_user_id);
            return EOS_EResult::EOS_Success;
        },
        [](Info &info, Keep &k) { info.LocalUserId = k.id("LocalUserId", EOS_ProductUserId{}); });
}

}  // namespace

// Handle getter for the Connect interface.
SIM_INTERFACE_GETTER(Connect, EOS_HConnect)

EOS_DECLARE_FUNC(void)
EOS_Connect_Login(EOS_HConnect Handle, const EOS_Connect_LoginOptions *Options, void *ClientData,
                  const EOS_Connect_OnLoginCallback CompletionDelegate)
{
    // Every EOS entry point builds an Op first, then records its options and validates them
    // through it.
    Op op("EOS_Connect_Login", Handle, "Connect", ClientData);
    // `pre` carries the first failure found. Each later check in the chain below runs only while
    // it is still EOS_Success.
    EOS_EResult pre = op.check_options(kConnect, Options, EOS_CONNECT_LOGIN_API_LATEST);
    std::string token;
    if (Options != nullptr) {
        const EOS_Connect_Credentials *c = Options->Credentials;
        // Records the caller's options, null sub-structs included, before any validation, so a
        // rejected call still shows what was passed.
        json o = {{"ApiVersion", Options->ApiVersion}};
        o["Credentials"] = c ? json({{"ApiVersion", c->ApiVersion},
                                     {"Token", str_json(c->Token)},
                                     {"Type", static_cast<int32_t>(c->Type)}})
                             : json(nullptr);
        o["UserLoginInfo"] = Options->UserLoginInfo
                                 ? json({{"ApiVersion", Options->UserLoginInfo->ApiVersion},
                                         {"DisplayName", str_json(Options->UserLoginInfo->DisplayName)}})
                                 : json(nullptr);
        op.options(o);
        // Empty branch: an earlier failure from check_options is kept, and none of the checks
        // below runs.
        if (pre != EOS_EResult::EOS_Success) {
        } else if (c == nullptr) {
            pre = op.invalid(kConnect, "EOS_Connect_LoginOptions.Credentials: null");
        } else if (!version_ok(c->ApiVersion, EOS_CONNECT_CREDENTIALS_API_LATEST)) {
            pre = op.invalid(kConnect, "EOS_Connect_Credentials.ApiVersion", EOS_EResult::EOS_IncompatibleVersion);
        } else if (c->Token == nullptr || c->Token[0] == '\0') {
            pre = op.invalid(kConnect, "EOS_Connect_Credentials.Token: empty");
        } else if (!epic_token_type(c->Type)) {
            log(kConnect, EOS_ELogLevel::EOS_LOG_Error, "EOS_Connect_Login: only Epic tokens are simulated");
            pre = EOS_EResult::EOS_Connect_UnsupportedTokenType;
        } else if (Options->UserLoginInfo != nullptr) {
            pre = op.invalid(kConnect, "EOS_Connect_LoginOptions.UserLoginInfo reason: cannot be set");
        } else {
            // Copied into a std::string so the deferred lambdas do not depend on the caller's
            // buffer after this call returns.
            token = c->Token;
        }
    }
    // `holder` is set only in a shared world when the options passed. `token_owner` maps an access
    // token to the owning account's name.
    const Account *holder = nullptr;
    if (shared_world_on() && pre == EOS_EResult::EOS_Success) {
        const auto owner = sessions().token_owner.find(token);
        holder = owner == sessions().token_owner.end() ? nullptr : account_by_name(owner->second);
    }
    // A holder without a Connect user falls through to the local path, which issues a continuance
    // token. Only the hub path needs the claim step.
    if (holder != nullptr && holder->has_connect_user) {
        // A shared world signs the account in at the hub: claimed for this copy (refused with
        // EOS_DuplicateNotAllowed while another copy holds it), then online in every copy.
        sign_in_through_hub<EOS_Connect_LoginCallbackInfo>(
            op, CompletionDelegate, pre, holder->name,
            "Login refused by the shared world: ", EOS_EResult::EOS_InvalidUser, "Login succeeded: product user ");
        return;
    }
    // The body looks the token up again when it runs, not at call time, so it sees the account
    // state at completion.
    start_async<EOS_Connect_LoginCallbackInfo>(
        op, CompletionDelegate, pre,
        [token](EOS_Connect_LoginCallbackInfo &info, Keep &k) -> EOS_EResult {
            // Defaults to a null id, so both failure returns below report no user.
            info.LocalUserId = k.id("LocalUserId", EOS_ProductUserId{});
            auto &s = sessions();
            auto owner = s.token_owner.find(token);
            Account *a = owner == s.token_owner.end() ? nullptr : account_by_name(owner->second);
            // An unknown token, or one whose owning account has gone, fails with EOS_InvalidAuth.
            if (a == nullptr) {
                log(kConnect, EOS_ELogLevel::EOS_LOG_Warning, "Login failed: access token not recognised");
                return EOS_EResult::EOS_InvalidAuth;
            }
            // The Epic account exists but has no product user yet. The caller gets EOS_InvalidUser
            // with a continuance token to pass to EOS_Connect_CreateUser.
            if (!a->has_connect_user) {
                info.ContinuanceToken = new_continuance(a->name);
                // Only the token's presence is recorded, since its value is an address.
                k.out["ContinuanceToken"] = true;
                log(kConnect, EOS_ELogLevel::EOS_LOG_Info, "No product user for this account yet");
                return EOS_EResult::EOS_InvalidUser;
            }
            // Starts or refreshes the session; this notifies listeners only if the user was not
            // already logged in.
            connect_session_start(*a);
            info.LocalUserId = k.id("LocalUserId", intern_product(a->product_user_id));
            log(kConnect, EOS_ELogLevel::EOS_LOG_Info, "Login succeeded: product user " + a->product_user_id);
            return EOS_EResult::EOS_Success;
        },
        [](EOS_Connect_LoginCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", EOS_ProductUserId{});
        });
}

EOS_DECLARE_FUNC(void)
EOS_Connect_CreateUser(EOS_HConnect Handle, const EOS_Connect_CreateUserOptions *Options, void *ClientData,
                       const EOS_Connect_OnCreateUserCallback CompletionDelegate)
{
    Op op("EOS_Connect_CreateUser", Handle, "Connect", ClientData);
    EOS_EResult pre = op.check_options(kConnect, Options, EOS_CONNECT_CREATEUSER_API_LATEST);
    // Stays null unless every check passes. A null token then finds no `continuance` entry, and
    // the body returns EOS_InvalidAuth.
    const void *token = nullptr;
    if (Options != nullptr) {
        op.options({{"ApiVersion", Options->ApiVersion}, {"ContinuanceToken", Options->ContinuanceToken != nullptr}});
        if (pre != EOS_EResult::EOS_Success) {
        } else if (Options->ContinuanceToken == nullptr) {
            pre = op.invalid(kConnect, "EOS_Connect_CreateUserOptions.ContinuanceToken: null");
        } else if (!known_continuance(Options->ContinuanceToken)) {
            // A non-null pointer that this simulation never issued is reported through fault() as
            // well as rejected.
            fault("EOS_Connect_CreateUser: ContinuanceToken was not issued by EOS_Connect_Login");
            pre = op.invalid(kConnect, "EOS_Connect_CreateUserOptions.ContinuanceToken: invalid");
        } else {
            token = Options->ContinuanceToken;
        }
    }
    auto &s = sessions();
    // The pending creation is looked up only in a shared world with valid options. Otherwise
    // `pending` is end() and the local path below runs.
    const auto pending =
        shared_world_on() && pre == EOS_EResult::EOS_Success ? s.continuance.find(token) : s.continuance.end();
    const Account *creating = pending == s.continuance.end() ? nullptr : account_by_name(pending->second);
    // If the account already has a Connect user, it falls through to the local path, which answers
    // EOS_Connect_UserAlreadyExists.
    if (creating != nullptr && !creating->has_connect_user) {
        // A shared world creates the user as it signs in: claimed for this copy, then signed in
        // through the log, which makes the Connect user exist in every copy.
        const std::string name = creating->name;
        // The token is consumed before the hub answers, so it cannot be reused even if the shared
        // world refuses the sign-in.
        s.continuance.erase(pending);
        sign_in_through_hub<EOS_Connect_CreateUserCallbackInfo>(
            op, CompletionDelegate, pre, name,
            "User creation refused by the shared world: ", EOS_EResult::EOS_InvalidAuth, "Product user created: ");
        return;
    }
    start_async<EOS_Connect_CreateUserCallbackInfo>(
        op, CompletionDelegate, pre,
        [token](EOS_Connect_CreateUserCallbackInfo &info, Keep &k) -> EOS_EResult {
            info.LocalUserId = k.id("LocalUserId", EOS_ProductUserId{});
            auto &s = sessions();
            // A token already consumed, by this path or the hub path, is gone from the map, so a
            // second CreateUser with it gets EOS_InvalidAuth.
            auto it = s.continuance.find(token);
            if (it == s.continuance.end())
                return EOS_EResult::EOS_InvalidAuth;  // already used
            Account *a = account_by_name(it->second);
            // Erased before the account checks, so the token is spent on every outcome, including
            // EOS_Connect_UserAlreadyExists.
            s.continuance.erase(it);
            if (a == nullptr)
                return EOS_EResult::EOS_InvalidAuth;
            if (a->has_connect_user)
                return EOS_EResult::EOS_Connect_UserAlreadyExists;
            // Creation consists of setting this flag and opening a session. The product user id
            // already belongs to the account.
            a->has_connect_user = true;
            connect_session_start(*a);
            info.LocalUserId = k.id("LocalUserId", intern_product(a->product_user_id));
            log(kConnect, EOS_ELogLevel::EOS_LOG_Info, "Product user created: " + a->product_user_id);
            return EOS_EResult::EOS_Success;
        },
        [](EOS_Connect_CreateUserCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", EOS_ProductUserId{});
        });
}

EOS_DECLARE_FUNC(void)
EOS_Connect_QueryProductUserIdMappings(EOS_HConnect Handle,
                                       const EOS_Connect_QueryProductUserIdMappingsOptions *Options, void *ClientData,
                                       const EOS_Connect_OnQueryProductUserIdMappingsCallback CompletionDelegate)
{
    Op op("EOS_Connect_QueryProductUserIdMappings", Handle, "Connect", ClientData);
    EOS_EResult pre = op.check_options(kConnect, Options, EOS_CONNECT_QUERYPRODUCTUSERIDMAPPINGS_API_LATEST);
    // These are captured by value into the deferred lambdas below. `local_name` stays empty unless
    // every check passes.
    EOS_ProductUserId local = nullptr;
    std::string local_name;
    std::vector<std::string> targets;
    if (Options != nullptr) {
        local = Options->LocalUserId;
        json ids = nullptr;
        bool bad_id = false;
        if (Options->ProductUserIds) {
            ids = json::array();
            // Reads at most 1025 entries however large the count is. Later, any count above the
            // maximum is rejected anyway.
            for (uint32_t i = 0; i < Options->ProductUserIdCount && i <= 1024; ++i) {
                std::string text;
                // product_text classifies the handle and yields its text form. Null and garbage
                // handles both set `bad_id`, but only garbage is also reported through fault().
                const IdState st = product_text(Options->ProductUserIds[i], &text);
                ids.push_back(id_json(Options->ProductUserIds[i]));
                if (st == IdState::Garbage)
                    fault("EOS_Connect_QueryProductUserIdMappings: ProductUserIds holds a non-id");
                if (st != IdState::Ok)
                    bad_id = true;
                // Text is kept even for bad entries; a bad entry fails the call before the body
                // can use it.
                targets.push_back(text);
            }
        }
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(local)},
                    {"AccountIdType_DEPRECATED", static_cast<int32_t>(Options->AccountIdType_DEPRECATED)},
                    {"ProductUserIds", ids},
                    {"ProductUserIdCount", Options->ProductUserIdCount}});
        Account *a = nullptr;
        // Validation order: options, then a logged-in local user, then the list shape, then
        // individual entries. `connect_user` also fills `a` on success.
        if (pre != EOS_EResult::EOS_Success) {
        } else if ((pre = connect_user(op, local, &a, kConnect, "LocalUserId")) != EOS_EResult::EOS_Success) {
        } else if (Options->ProductUserIds == nullptr || Options->ProductUserIdCount == 0 ||
                   Options->ProductUserIdCount > EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS) {
            pre = op.invalid(kConnect, "ProductUserIds / ProductUserIdCount");
        } else if (bad_id) {
            pre = op.invalid(kConnect, "ProductUserIds: null or invalid entry");
        } else {
            local_name = a->name;
        }
    }
    start_async<EOS_Connect_QueryProductUserIdMappingsCallbackInfo>(
        op, CompletionDelegate, pre,
        [local, local_name, targets](EOS_Connect_QueryProductUserIdMappingsCallbackInfo &info, Keep &k) {
            // The body reports the caller's own handle, not one re-interned from text.
            info.LocalUserId = k.id("LocalUserId", local);
            // Unknown ids are not an error: they simply get no mapping.
            for (const auto &t : targets)
                if (Account *a = account_by_product(t))
                    sessions().product_user_mappings[local_name].insert(a->name);
            return EOS_EResult::EOS_Success;
        },
        [local](EOS_Connect_QueryProductUserIdMappingsCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", local);
        });
}

EOS_DECLARE_FUNC(EOS_EResult)
EOS_Connect_GetProductUserIdMapping(EOS_HConnect Handle, const EOS_Connect_GetProductUserIdMappingOptions *Options,
                                    char *OutBuffer, int32_t *InOutBufferLength)
{
    // Synchronous call, so the Op takes no ClientData.
    Op op("EOS_Connect_GetProductUserIdMapping", Handle, "Connect");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"AccountIdType", static_cast<int32_t>(Options->AccountIdType)},
                    {"TargetProductUserId", id_json(Options->TargetProductUserId)},
                    {"InOutBufferLength", InOutBufferLength ? json(*InOutBufferLength) : json(nullptr)}});
    // When the Op is not ok, the call returns here without calling op.ret.
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (const EOS_EResult bad = op.check_options(kConnect, Options, EOS_CONNECT_GETPRODUCTUSERIDMAPPING_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    // Checked before the user lookup, so a null buffer fails even for a logged-out user.
    if (OutBuffer == nullptr || InOutBufferLength == nullptr)
        return op.ret(op.invalid(kConnect, "OutBuffer / InOutBufferLength: null"));
    Account *local = nullptr;
    EOS_EResult r = connect_user(op, Options->LocalUserId, &local, kConnect, "LocalUserId");
    if (r != EOS_EResult::EOS_Success)
        return op.ret(r);
    std::string target_text;
    const IdState ts = product_text(Options->TargetProductUserId, &target_text);
    // A null target is an invalid parameter, but an unknown valid handle is only EOS_NotFound
    // further down.
    if (ts == IdState::Null)
        return op.ret(op.invalid(kConnect, "TargetProductUserId: null"));
    if (ts == IdState::Garbage) {
        fault("EOS_Connect_GetProductUserIdMapping: TargetProductUserId is not an id handle");
        return op.ret(op.invalid(kConnect, "TargetProductUserId: invalid handle"));
    }
    Account *target = account_by_product(target_text);
    // Only Epic accounts exist in the simulated world.
    if (Options->AccountIdType != EOS_EExternalAccountType::EOS_EAT_EPIC || target == nullptr ||
        !sessions().product_user_mappings[local->name].count(target->name))
        return op.ret(EOS_EResult::EOS_NotFound);
    // An injected result replaces success only after the mapping is known to exist.
    if (auto inj = op.injected())
        return op.ret(inj->code);
    // The documented buffer holds any external account id, whatever this one's length.
    const int32_t need = EOS_CONNECT_EXTERNAL_ACCOUNT_ID_MAX_LENGTH + 1;
    // Too small a buffer gets EOS_LimitExceeded, with the required size written back, so a retry
    // with that length succeeds.
    if (*InOutBufferLength < need) {
        *InOutBufferLength = need;
        op.output({{"InOutBufferLength", need}});
        return op.ret(EOS_EResult::EOS_LimitExceeded);
    }
    const std::string &text = target->epic_id;
    // Includes the terminating NUL. For example, an epic_id of "abc" copies 4 bytes and reports 4.
    const int32_t length = static_cast<int32_t>(text.size()) + 1;
    std::memcpy(OutBuffer, text.c_str(), static_cast<size_t>(length));
    *InOutBufferLength = length;
    op.output({{"InOutBufferLength", length}, {"OutBuffer", text}});
    return op.ret(EOS_EResult::EOS_Success);
}

// ---- Connect sessions: expiry notices, ends, login status -----------------------------------

namespace {

void notify_connect_status(const std::string &puid, EOS_ELoginStatus previous, EOS_ELoginStatus current)
{
    // Queued to every ConnectLoginStatusChanged subscriber. Each gets its own ClientData and a
    // product id interned from the captured text.
    notify("ConnectLoginStatusChanged", [puid, previous, current](const Sub &s) {
        EOS_Connect_LoginStatusChangedCallbackInfo info{};
        info.ClientData = s.client_data;
        info.LocalUserId = intern_product(puid);
        info.PreviousStatus = previous;
        info.CurrentStatus = current;
        // Kept in scope for the duration of the client callback.
        ClientCall client;
        reinterpret_cast<EOS_Connect_OnLoginStatusChangedCallback>(s.fn)(&info);
    });
}

void end_connect_session(const std::string &name)
{
    auto &s = sessions();
    // Expiry and notice state are cleared even for a name with no live session, so ending it twice
    // is harmless.
    s.connect_expires.erase(name);
    s.connect_noticed.erase(name);
    // No live session means no expired mark and no status notice.
    if (!s.connect.erase(name))
        return;
    // Records that this session ended by expiry rather than never existing.
    s.connect_expired.insert(name);
    Account *a = account_by_name(name);
    // Without the account its product user id is unknown, so nothing is logged or notified.
    if (a == nullptr)
        return;
    log(kConnect, EOS_ELogLevel::EOS_LOG_Warning, "Connect session expired: product user " + a->product_user_id);
    // LoggedIn to NotLoggedIn, the reverse of the notice sent by connect_session_start.
    notify_connect_status(a->product_user_id, EOS_ELoginStatus::EOS_LS_LoggedIn, EOS_ELoginStatus::EOS_LS_NotLoggedIn);
}

}  // namespace

namespace eos_sim::sim {

void connect_session_start(Account &a)
{
    auto &s = sessions();
    // Only a transition into the logged-in state notifies; a repeat login just refreshes the
    // timers.
    const bool was_in = s.connect.count(a.name) > 0;
    s.connect.insert(a.name);
    s.connect_expired.erase(a.name);
    // Clearing the notice mark lets a fresh expiry notice fire for the new end time.
    s.connect_noticed.erase(a.name);
    // Example: with connect_session_ticks 100, a login at tick 500 expires at tick 600.
    s.connect_expires[a.name] = eos_sim::ticks() + world().connect_session_ticks;
    if (!was_in)
        notify_connect_status(a.product_user_id, EOS_ELoginStatus::EOS_LS_NotLoggedIn,
                              EOS_ELoginStatus::EOS_LS_LoggedIn);
}

namespace {

// Expiry notices and ends of Connect sessions.
void connect_sessions_on_tick(uint64_t now)
{
    auto &s = sessions();
    // Number of ticks before the end at which the single expiry notice fires.
    const uint64_t notice = world().expiration_notice_ticks;
    // Names are collected and ended after the loop, because end_connect_session erases from
    // connect_expires while it is being iterated.
    std::vector<std::string> ended;
    for (const auto &[name, expires] : s.connect_expires) {
        // Reaching the expiry tick ends the session, with no notice if none was sent earlier.
        if (now >= expires) {
            ended.push_back(name);
            continue;
        }
        // Example: expires 600, notice 10. At now 589, 599 < 600 skips; at now 590 the notice
        // fires. The insert into connect_noticed makes it fire only once per session.
        if (now + notice < expires || !s.connect_noticed.insert(name).second)
            continue;
        // The name is already marked noticed, so a missing account is skipped for good, not
        // retried each tick.
        Account *a = account_by_name(name);
        if (a == nullptr)
            continue;
        log(kConnect, EOS_ELogLevel::EOS_LOG_Info, "Connect session expires soon: product user " + a->product_user_id);
        const std::string puid = a->product_user_id;
        // Sent to every ConnectAuthExpiration subscriber with the product user's id.
        notify("ConnectAuthExpiration", [puid](const Sub &sub) {
            EOS_Connect_AuthExpirationCallbackInfo info{};
            info.ClientData = sub.client_data;
            info.LocalUserId = intern_product(puid);
            ClientCall client;
            reinterpret_cast<EOS_Connect_OnAuthExpirationCallback>(sub.fn)(&info);
        });
    }
    for (const std::string &name : ended)
        end_connect_session(name);
}

// Static initialisation registers the hook; the flag itself is never read.
const bool g_connect_tick = register_tick_hook(30, [](Platform *, uint64_t now) { connect_sessions_on_tick(now); });

}  // namespace

}  // namespace eos_sim::sim

// Ends a session at once, with the same log and LoggedIn to NotLoggedIn notice as a natural
// expiry.
void eos_sim::expire_connect(const std::string &account) { end_connect_session(account); }

// Reschedules only a live session's end, counting from the current tick.
void eos_sim::end_connect_in(const std::string &account, uint64_t ticks)
{
    auto &s = sessions();
    if (!s.connect.count(account))
        return;
    s.connect_expires[account] = eos_sim::ticks() + ticks;
    // Allows a new expiry notice for the new end time. If `ticks` is within the notice window, it
    // fires on the next tick.
    s.connect_noticed.erase(account);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Connect_AddNotifyAuthExpiration(EOS_HConnect Handle, const EOS_Connect_AddNotifyAuthExpirationOptions *Options,
                                    void *ClientData, const EOS_Connect_OnAuthExpirationCallback Notification)
{
    Op op("EOS_Connect_AddNotifyAuthExpiration", Handle, "Connect", ClientData);
    // Subscribes the callback under ConnectAuthExpiration, the name that connect_sessions_on_tick
    // notifies.
    return add_notify(op, kConnect, Options, EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST, "ConnectAuthExpiration",
                      reinterpret_cast<void *>(Notification));
}

EOS_DECLARE_FUNC(void) EOS_Connect_RemoveNotifyAuthExpiration(EOS_HConnect Handle, EOS_NotificationId InId)
{
    Op op("EOS_Connect_RemoveNotifyAuthExpiration", Handle, "Connect");
    // Removes by the id that EOS_Connect_AddNotifyAuthExpiration returned.
    remove_subscription(op, "ConnectAuthExpiration", InId);
}

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Connect_AddNotifyLoginStatusChanged(EOS_HConnect Handle,
                                        const EOS_Connect_AddNotifyLoginStatusChangedOptions *Options, void *ClientData,
                                        const EOS_Connect_OnLoginStatusChangedCallback Notification)
{
    Op op("EOS_Connect_AddNotifyLoginStatusChanged", Handle, "Connect", ClientData);
    // Subscribes under ConnectLoginStatusChanged, the name that notify_connect_status uses.
    return add_notify(op, kConnect, Options, EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST,
                      "ConnectLoginStatusChanged", reinterpret_cast<void *>(Notification));
}

EOS_DECLARE_FUNC(void) EOS_Connect_RemoveNotifyLoginStatusChanged(EOS_HConnect Handle, EOS_NotificationId InId)
{
    Op op("EOS_Connect_RemoveNotifyLoginStatusChanged", Handle, "Connect");
    // Removes by the id that EOS_Connect_AddNotifyLoginStatusChanged returned.
    remove_subscription(op, "ConnectLoginStatusChanged", InId);
}

EOS_DECLARE_FUNC(EOS_ELoginStatus) EOS_Connect_GetLoginStatus(EOS_HConnect Handle, EOS_ProductUserId LocalUserId)
{
    Op op("EOS_Connect_GetLoginStatus", Handle, "Connect");
    op.options({{"LocalUserId", id_json(LocalUserId)}});
    // Without a usable Op, the answer is NotLoggedIn and nothing is recorded.
    if (!op.ok())
        return EOS_ELoginStatus::EOS_LS_NotLoggedIn;
    std::string text;
    const IdState state = product_text(LocalUserId, &text);
    // A garbage handle is reported through fault() but not rejected. It simply yields NotLoggedIn,
    // like a null or unknown id.
    if (state == IdState::Garbage)
        fault("EOS_Connect_GetLoginStatus: LocalUserId is not an id handle");
    Account *a = state == IdState::Ok ? account_by_product(text) : nullptr;
    // Logged in means a live entry in `connect`. An expired session counts as not logged in.
    const bool in = a != nullptr && sessions().connect.count(a->name) > 0;
    op.output({{"Status", in ? 2 : 0}});
    return in ? EOS_ELoginStatus::EOS_LS_LoggedIn : EOS_ELoginStatus::EOS_LS_NotLoggedIn;
}

// ---- external account mappings (Epic account id -> product user id) -------------------------
// Cached per local account in Sessions::mappings, by the target account's name.

EOS_DECLARE_FUNC(void)
EOS_Connect_QueryExternalAccountMappings(EOS_HConnect Handle,
                                         const EOS_Connect_QueryExternalAccountMappingsOptions *Options,
                                         void *ClientData,
                                         const EOS_Connect_OnQueryExternalAccountMappingsCallback CompletionDelegate)
{
    Op op("EOS_Connect_QueryExternalAccountMappings", Handle, "Connect", ClientData);
    EOS_EResult pre = op.check_options(kConnect, Options, EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_API_LATEST);
    // Captured by value into the deferred lambdas. `epic` stays false unless every check passes.
    EOS_ProductUserId local = nullptr;
    std::string local_name;
    std::vector<std::string> ids;
    bool epic = false;
    if (Options != nullptr) {
        local = Options->LocalUserId;
        const uint32_t count = Options->ExternalAccountIdCount;
        // The list is read only when it is non-null and within the maximum; otherwise nothing is
        // recorded and no id is collected.
        const bool readable =
            Options->ExternalAccountIds != nullptr && count <= EOS_CONNECT_QUERYEXTERNALACCOUNTMAPPINGS_MAX_ACCOUNT_IDS;
        json list = nullptr;
        bool null_entry = false;
        if (readable) {
            // The SDK reads the list during the call; the caller may free it right after.
            list = json::array();
            // Each string is copied now, since the caller may free the list once this call
            // returns.
            for (uint32_t i = 0; i < count; ++i) {
                const char *s = Options->ExternalAccountIds[i];
                list.push_back(str_json(s));
                // Null and empty entries are not collected; they fail the call below.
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
        // Validation order: options, logged-in local user, account type, count, then list pointer
        // and entries. `connect_user` fills `a` on success.
        if (pre != EOS_EResult::EOS_Success) {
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
            // Only an Epic type can find accounts. Other known types pass validation and succeed
            // with no mappings.
            epic = Options->AccountIdType == EOS_EExternalAccountType::EOS_EAT_EPIC;
        }
    }
    start_async<EOS_Connect_QueryExternalAccountMappingsCallbackInfo>(
        op, CompletionDelegate, pre,
        [local, local_name, ids, epic](EOS_Connect_QueryExternalAccountMappingsCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", local);
            // Checked again when the body runs, because the session can end between the call and
            // its completion.
            if (!sessions().connect.count(local_name))
                return EOS_EResult::EOS_InvalidUser;
            // Only Epic accounts exist in the simulated world: other types find nothing, which
            // is still a successful query. Accounts without a Connect user have no mapping.
            json found = json::object();
            // Creates the local user's cache on first use. Results accumulate across queries and
            // are never cleared here.
            auto &cached = sessions().mappings[local_name];
            for (const auto &text : ids) {
                Account *t = epic ? account_by_epic(text) : nullptr;
                // Ids with no matching Epic account, and accounts without a Connect user, are left
                // out and not cached.
                if (t == nullptr || !t->has_connect_user)
                    continue;
                cached.insert(t->name);
                // Keyed by the caller's external id text, mapping to the product user id.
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
    Op op("EOS_Connect_GetExternalAccountMapping", Handle, "Connect");
    if (Options)
        op.options({{"ApiVersion", Options->ApiVersion},
                    {"LocalUserId", id_json(Options->LocalUserId)},
                    {"AccountIdType", static_cast<int32_t>(Options->AccountIdType)},
                    {"TargetExternalUserId", str_json(Options->TargetExternalUserId)}});
    // Every failure returns null and records a null ProductUserId output.
    auto none = [&op]() -> EOS_ProductUserId {
        op.output({{"ProductUserId", nullptr}});
        return nullptr;
    };
    // Returns null without recording any output.
    if (!op.ok())
        return nullptr;
    // The extra arguments let the check report this options struct under its own name.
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
    // A non-Epic type is not an error; it simply has no mapping.
    if (Options->AccountIdType != EOS_EExternalAccountType::EOS_EAT_EPIC)
        return none();
    Account *target = account_by_epic(Options->TargetExternalUserId);
    const auto &cached = sessions().mappings[local->name];
    // Requires both an earlier EOS_Connect_QueryExternalAccountMappings that cached the target,
    // and a Connect user that still exists. operator[] leaves an empty cache entry for `local` if
    // none existed.
    if (target == nullptr || !cached.count(target->name) || !target->has_connect_user)
        return none();
    // An injected result turns a found mapping into a null return.
    if (op.injected())
        return none();
    op.output({{"ProductUserId", target->product_user_id}});
    return intern_product(target->product_user_id);
}

// ---- world file: how long Connect sessions last --------------------------------------------

namespace eos_sim::sim {

namespace {

// Registers the connect section of the world file during static initialisation; the flag is never
// read.
const bool g_connect_section = register_world_section([] {
    WorldSection s;
    s.name = "connect";
    s.order = 90;
    s.keys = {{"connect_session_ticks", "how many ticks a Connect login lasts"},
              {"expiration_notice_ticks", "how many ticks before its end the SDK says a Connect session expires"}};
    s.read = [](const Reader &r, const json &doc, const json &, WorldRefs &, World &w) {
        // Upper bound for both tick values, 2^40.
        constexpr int64_t kMaxTicks = int64_t(1) << 40;
        // Keys are optional, and an absent key keeps the value already in `w`. A session must last
        // at least 1 tick; the notice may be 0.
        if (doc.contains("connect_session_ticks"))
            w.connect_session_ticks =
                static_cast<uint64_t>(r.integer(doc["connect_session_ticks"], "/connect_session_ticks", 1, kMaxTicks));
        if (doc.contains("expiration_notice_ticks"))
            w.expiration_notice_ticks = static_cast<uint64_t>(
                r.integer(doc["expiration_notice_ticks"], "/expiration_notice_ticks", 0, kMaxTicks));
        // Checked on the merged values, defaults included. Session 100 with notice 100 fails;
        // notice 99 passes. The error points at the notice key if given, otherwise at the session
        // key.
        if (w.expiration_notice_ticks >= w.connect_session_ticks)
            r.fail(doc.contains("expiration_notice_ticks") ? "/expiration_notice_ticks" : "/connect_session_ticks",
                   "the expiry notice (" + std::to_string(w.expiration_notice_ticks) +
                       " ticks before the end) must come after the session starts (" +
                       std::to_string(w.connect_session_ticks) + " ticks long)");
    };
    s.write = [](const World &w, json &doc) {
        // Only values that differ from a default World are written, so a world with default
        // timings writes neither key.
        const World defaults;
        if (w.connect_session_ticks != defaults.connect_session_ticks)
            doc["connect_session_ticks"] = w.connect_session_ticks;
        if (w.expiration_notice_ticks != defaults.expiration_notice_ticks)
            doc["expiration_notice_ticks"] = w.expiration_notice_ticks;
    };
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
