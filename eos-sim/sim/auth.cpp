// Auth: login and logout, login status and its notifications, user auth tokens.
#include <cstring>

#include "shared_client.h"
#include "world_section.h"

using namespace eos_sim::sim;
using eos_sim::Account;

namespace {

// Log category under which every message in this file is reported.
const auto kAuth = EOS_ELogCategory::EOS_LC_Auth;

// A string counts as present only when it is non-null and has at least one character, so an empty
// string is treated the same as null.
bool present(const char *s) { return s != nullptr && s[0] != '\0'; }

// Which of Id and Token a credential type needs; an unused one must be absent (null or empty),
// or null where the header says so.
enum class Need { Required, Optional, Absent, Null };

// Requirements for the Id and Token fields of one credential type, checked in that order by the
// login validation.
struct CredentialRule {
    Need id;
    Need token;
};

CredentialRule rule_for(EOS_ELoginCredentialType type)
{
    // Types not listed fall through to the final return, which accepts anything; DeviceCode is
    // listed but is rejected separately before these rules are applied.
    switch (type) {
        case EOS_ELoginCredentialType::EOS_LCT_Password: return {Need::Required, Need::Required};
        case EOS_ELoginCredentialType::EOS_LCT_ExchangeCode: return {Need::Absent, Need::Required};
        case EOS_ELoginCredentialType::EOS_LCT_PersistentAuth: return {Need::Absent, Need::Optional};
        case EOS_ELoginCredentialType::EOS_LCT_DeviceCode: return {Need::Optional, Need::Optional};
        case EOS_ELoginCredentialType::EOS_LCT_Developer: return {Need::Required, Need::Required};
        case EOS_ELoginCredentialType::EOS_LCT_RefreshToken: return {Need::Absent, Need::Required};
        case EOS_ELoginCredentialType::EOS_LCT_AccountPortal: return {Need::Null, Need::Null};
        case EOS_ELoginCredentialType::EOS_LCT_ExternalAuth: return {Need::Optional, Need::Required};
    }
    return {Need::Optional, Need::Optional};
}

// Optional accepts any value. Absent accepts null or empty, while Null accepts only a null
// pointer, so an empty string fails the Null rule.
bool meets(Need need, const char *s)
{
    switch (need) {
        case Need::Required: return present(s);
        case Need::Absent: return !present(s);
        case Need::Null: return s == nullptr;
        default: return true;
    }
}

// Range check over the underlying integer: a value cast in from outside the enum, such as a
// negative one or one past ExternalAuth, is rejected before rule_for sees it.
bool valid_login_type(EOS_ELoginCredentialType t)
{
    const int v = static_cast<int>(t);
    return v >= 0 && v <= static_cast<int>(EOS_ELoginCredentialType::EOS_LCT_ExternalAuth);
}

// "host:port" of the developer authentication tool.
bool host_port(const char *s)
{
    // The last colon splits host from port. For example, "localhost:6547" passes, while ":80"
    // (empty host), "host:" (empty port) and "host:8a" (non-digit) fail. The caller must pass a
    // non-null string; the Required Id rule is checked before this runs.
    const char *colon = std::strrchr(s, ':');
    if (colon == nullptr || colon == s || colon[1] == '\0')
        return false;
    for (const char *p = colon + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Owns the strings that the char pointers inside token refer to, so those pointers stay valid
// until the copy is released.
struct TokenCopy {
    EOS_Auth_Token token{};
    std::string app, client_id, access, expires_at, refresh, refresh_expires_at;
};

// The account a login of `type` signs in: a Developer login names it by credential, an exchange
// code is one the account lists and nobody used yet, a persistent login needs the stored login of
// the chosen account; the other types sign in the chosen account.
EOS_EResult login_account_for(EOS_ELoginCredentialType type, const std::string &token, const std::string &chosen,
                              Account **out)
{
    *out = nullptr;
    // In the Developer case, when several accounts share a credential, the loop keeps the last
    // match.
    auto &s = sessions();
    switch (type) {
        case EOS_ELoginCredentialType::EOS_LCT_Developer:
            for (auto &acc : world().accounts)
                if (acc.credential == token)
                    *out = &acc;
            break;
        case EOS_ELoginCredentialType::EOS_LCT_ExchangeCode:
            for (auto &acc : world().accounts)
                for (const std::string &code : acc.exchange_codes)
                    if (code == token)
                        *out = &acc;
            // An exchange code is consumed for the whole session set: once it is inserted into
            // used_codes, a second login with it fails, even after sign-out. Because of the
            // short-circuit, an unknown code is never recorded as used.
            if (*out == nullptr || !s.used_codes.insert(token).second) {
                *out = nullptr;
                log(kAuth, EOS_ELogLevel::EOS_LOG_Warning, "Login failed: exchange code unknown or already used");
                return EOS_EResult::EOS_Auth_ExchangeCodeNotFound;
            }
            return EOS_EResult::EOS_Success;
        // The chosen account must both exist and have a stored login; otherwise the login fails
        // with NotFound rather than InvalidCredentials.
        case EOS_ELoginCredentialType::EOS_LCT_PersistentAuth:
            *out = account_by_name(chosen);
            if (*out == nullptr || !(*out)->stored_login) {
                *out = nullptr;
                log(kAuth, EOS_ELogLevel::EOS_LOG_Warning, "Login failed: no stored login on this machine");
                return EOS_EResult::EOS_NotFound;
            }
            return EOS_EResult::EOS_Success;
        default: *out = account_by_name(chosen); break;
    }
    if (*out != nullptr)
        return EOS_EResult::EOS_Success;
    log(kAuth, EOS_ELogLevel::EOS_LOG_Warning, "Login failed: no account for these credentials");
    return EOS_EResult::EOS_InvalidCredentials;
}

// The ids and statuses are captured by value because the lambda runs once for each subscriber to
// AuthLoginStatusChanged, possibly after this call has returned.
void notify_auth_status(const std::string &epic_id, EOS_ELoginStatus previous, EOS_ELoginStatus current)
{
    notify("AuthLoginStatusChanged", [epic_id, previous, current](const Sub &sub) {
        EOS_Auth_LoginStatusChangedCallbackInfo info{};
        info.ClientData = sub.client_data;
        // The id handle is interned from the account's text, so every subscriber receives the same
        // handle for the same account.
        info.LocalUserId = intern_epic(epic_id);
        info.PrevStatus = previous;
        info.CurrentStatus = current;
        ClientCall client;
        reinterpret_cast<EOS_Auth_OnLoginStatusChangedCallback>(sub.fn)(&info);
    });
}

}  // namespace

namespace eos_sim::sim {

// The notification fires only when the account was not already signed in; a second login of the
// same account changes nothing and sends nothing.
void auth_session_start(Account &a)
{
    if (sessions().auth.insert(a.name).second)
        notify_auth_status(a.epic_id, EOS_ELoginStatus::EOS_LS_NotLoggedIn, EOS_ELoginStatus::EOS_LS_LoggedIn);
}

// Ends the account's Auth session: its access token and every token_owner entry naming the account
// are removed, the account is released to other copies of a shared world, and subscribers see
// LoggedIn change to NotLoggedIn.
void auth_session_end(Account &a)
{
    auto &s = sessions();
    // Returning early when the account was not signed in prevents a duplicate notification and log
    // line.
    if (!s.auth.erase(a.name))
        return;
    // Its tokens die with the login: a Connect login with one of them fails.
    s.auth_token.erase(a.name);
    for (auto it = s.token_owner.begin(); it != s.token_owner.end();)
        it = it->second == a.name ? s.token_owner.erase(it) : std::next(it);
    shared_release(a.name);  // free for other copies of a shared world
    log(kAuth, EOS_ELogLevel::EOS_LOG_Warning, "Signed out elsewhere: account " + a.epic_id);
    notify_auth_status(a.epic_id, EOS_ELoginStatus::EOS_LS_LoggedIn, EOS_ELoginStatus::EOS_LS_NotLoggedIn);
}

}  // namespace eos_sim::sim

// Unknown account names are ignored.
void eos_sim::sign_out(const std::string &account)
{
    if (Account *a = account_by_name(account))
        auth_session_end(*a);
}

SIM_INTERFACE_GETTER(Auth, EOS_HAuth)

EOS_DECLARE_FUNC(EOS_NotificationId)
EOS_Auth_AddNotifyLoginStatusChanged(EOS_HAuth Handle, const EOS_Auth_AddNotifyLoginStatusChangedOptions *Options,
                                     void *ClientData, const EOS_Auth_OnLoginStatusChangedCallback Notification)
{
    Op op("EOS_Auth_AddNotifyLoginStatusChanged", Handle, "Auth", ClientData);
    return add_notify(op, kAuth, Options, EOS_AUTH_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST, "AuthLoginStatusChanged",
                      reinterpret_cast<void *>(Notification));
}

EOS_DECLARE_FUNC(void) EOS_Auth_RemoveNotifyLoginStatusChanged(EOS_HAuth Handle, EOS_NotificationId InId)
{
    Op op("EOS_Auth_RemoveNotifyLoginStatusChanged", Handle, "Auth");
    remove_subscription(op, "AuthLoginStatusChanged", InId);
}

// A null or unknown-but-valid handle reports NotLoggedIn, while a pointer that was never issued as
// an id handle is a fault. LoggedIn requires a live entry in sessions().auth.
EOS_DECLARE_FUNC(EOS_ELoginStatus) EOS_Auth_GetLoginStatus(EOS_HAuth Handle, EOS_EpicAccountId LocalUserId)
{
    Op op("EOS_Auth_GetLoginStatus", Handle, "Auth");
    op.options({{"LocalUserId", id_json(LocalUserId)}});
    if (!op.ok())
        return EOS_ELoginStatus::EOS_LS_NotLoggedIn;
    std::string text;
    const IdState state = epic_text(LocalUserId, &text);
    if (state == IdState::Garbage)
        fault("EOS_Auth_GetLoginStatus: LocalUserId is not an id handle");
    Account *a = state == IdState::Ok ? account_by_epic(text) : nullptr;
    const bool in = a != nullptr && sessions().auth.count(a->name) > 0;
    op.output({{"Status", in ? 2 : 0}});
    return in ? EOS_ELoginStatus::EOS_LS_LoggedIn : EOS_ELoginStatus::EOS_LS_NotLoggedIn;
}

// Validates the options synchronously and then completes the login through start_async. The
// credential checks stop at the first failure, and that result is stored in pre. The account
// lookup, session start and token issue run only in the success callback.
EOS_DECLARE_FUNC(void)
EOS_Auth_Login(EOS_HAuth Handle, const EOS_Auth_LoginOptions *Options, void *ClientData,
               const EOS_Auth_OnLoginCallback CompletionDelegate)
{
    Op op("EOS_Auth_Login", Handle, "Auth", ClientData);
    // Besides the latest options version, version 2 is also accepted.
    EOS_EResult pre = op.check_options(kAuth, Options, EOS_AUTH_LOGIN_API_LATEST, {2});
    std::string token;
    auto type = EOS_ELoginCredentialType::EOS_LCT_Password;
    if (Options != nullptr) {
        json o = {{"ApiVersion", Options->ApiVersion}, {"ScopeFlags", static_cast<int32_t>(Options->ScopeFlags)}};
        // LoginFlags exists only from options version 3 on, so older callers record it as null.
        o["LoginFlags"] = Options->ApiVersion >= 3 ? json(Options->LoginFlags) : json(nullptr);
        const EOS_Auth_Credentials *c = Options->Credentials;
        if (c) {
            o["Credentials"] = {{"ApiVersion", c->ApiVersion},
                                {"Id", str_json(c->Id)},
                                {"Token", str_json(c->Token)},
                                {"Type", static_cast<int32_t>(c->Type)},
                                {"SystemAuthCredentialsOptions", c->SystemAuthCredentialsOptions != nullptr},
                                {"ExternalType", static_cast<int32_t>(c->ExternalType)}};
        } else {
            o["Credentials"] = nullptr;
        }
        op.options(o);
        // When the options version check already failed, the options are still recorded, but the
        // credential checks are skipped so that the first error is the one reported.
        if (pre != EOS_EResult::EOS_Success) {
        } else if (c == nullptr) {
            pre = op.invalid(kAuth, "EOS_Auth_LoginOptions.Credentials: null");
        } else if (!version_ok(c->ApiVersion, EOS_AUTH_CREDENTIALS_API_LATEST, {3})) {
            pre = op.invalid(kAuth, "EOS_Auth_Credentials.ApiVersion", EOS_EResult::EOS_IncompatibleVersion);
        } else if (!valid_login_type(c->Type)) {
            pre = op.invalid(kAuth, "EOS_Auth_Credentials.Type");
        } else if (c->Type == EOS_ELoginCredentialType::EOS_LCT_DeviceCode) {
            pre = op.invalid(kAuth, "EOS_Auth_Credentials.Type: EOS_LCT_DeviceCode is not supported");
        } else if (!meets(rule_for(c->Type).id, c->Id)) {
            pre = op.invalid(kAuth, "EOS_Auth_Credentials.Id");
        } else if (!meets(rule_for(c->Type).token, c->Token)) {
            pre = op.invalid(kAuth, "EOS_Auth_Credentials.Token");
        } else if (c->Type == EOS_ELoginCredentialType::EOS_LCT_Developer && !host_port(c->Id)) {
            pre = op.invalid(kAuth, "EOS_Auth_Credentials.Id: expected host:port of the developer tool");
        } else {
            // type and token leave their defaults only when every check has passed.
            type = c->Type;
            token = c->Token ? c->Token : "";
        }
    }
    // The account a non-Developer login signs in is the one chosen when the login starts.
    const std::string chosen = sessions().login_account.empty() ? world().local_account : sessions().login_account;
    // The first lambda produces the callback result. On a lookup failure it fills LocalUserId with
    // a null id. On success it starts the session, optionally seeds the user's own cached user
    // info, issues a token and reports the same id as both local and selected account.
    start_async<EOS_Auth_LoginCallbackInfo>(
        op, CompletionDelegate, pre,
        [type, token, chosen](EOS_Auth_LoginCallbackInfo &info, Keep &k) -> EOS_EResult {
            Account *a = nullptr;
            const EOS_EResult found = login_account_for(type, token, chosen, &a);
            if (found != EOS_EResult::EOS_Success) {
                info.LocalUserId = k.id("LocalUserId", EOS_EpicAccountId{});
                return found;
            }
            auto &s = sessions();
            auth_session_start(*a);
            if (world().login_caches_own_user_info)
                s.user_info[a->name].insert(a->name);
            issue_token(*a);
            EOS_EpicAccountId uid = intern_epic(a->epic_id);
            info.LocalUserId = k.id("LocalUserId", uid);
            info.SelectedAccountId = k.id("SelectedAccountId", uid);
            log(kAuth, EOS_ELogLevel::EOS_LOG_Info, "Login succeeded: account " + a->epic_id);
            return EOS_EResult::EOS_Success;
        },
        [](EOS_Auth_LoginCallbackInfo &info, Keep &k) {
            info.LocalUserId = k.id("LocalUserId", EOS_EpicAccountId{});
            log(kAuth, EOS_ELogLevel::EOS_LOG_Warning, "Login failed");
        });
}

// A copy succeeds only for an account with a live Auth session and an issued token. The returned
// EOS_Auth_Token must be freed with EOS_Auth_Token_Release.
EOS_DECLARE_FUNC(EOS_EResult)
EOS_Auth_CopyUserAuthToken(EOS_HAuth Handle, const EOS_Auth_CopyUserAuthTokenOptions *Options,
                           EOS_EpicAccountId LocalUserId, EOS_Auth_Token **OutUserAuthToken)
{
    Op op("EOS_Auth_CopyUserAuthToken", Handle, "Auth");
    op.options(
        {{"ApiVersion", Options ? json(Options->ApiVersion) : json(nullptr)}, {"LocalUserId", id_json(LocalUserId)}});
    // The output is cleared before any check, so every failure path leaves the caller holding
    // null.
    if (OutUserAuthToken)
        *OutUserAuthToken = nullptr;
    if (!op.ok())
        return EOS_EResult::EOS_InvalidParameters;
    if (OutUserAuthToken == nullptr)
        return op.ret(op.invalid(kAuth, "OutUserAuthToken: null"));
    if (const EOS_EResult bad = op.check_options(kAuth, Options, EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST);
        bad != EOS_EResult::EOS_Success)
        return op.ret(bad);
    Account *a = nullptr;
    EOS_EResult r = auth_user(op, LocalUserId, &a, kAuth, "LocalUserId");
    // A user without a live session simply has no token.
    if (r == EOS_EResult::EOS_InvalidUser)
        return op.ret(EOS_EResult::EOS_NotFound);
    if (r != EOS_EResult::EOS_Success)
        return op.ret(r);
    if (auto inj = op.injected())
        return op.ret(inj->code);
    auto it = sessions().auth_token.find(a->name);
    if (it == sessions().auth_token.end())
        return op.ret(EOS_EResult::EOS_NotFound);

    // The TokenCopy holds every string that the token points to. track_copy stores its deleter, so
    // the memory lives until the matching release.
    auto *c = new TokenCopy;
    c->app = "tarnwick-sim";
    c->client_id = op.platform()->client_id;
    c->access = it->second;
    c->expires_at = "2099-01-01T00:00:00.000Z";
    // The refresh token is derived from the access token, so it changes whenever a new access
    // token is issued.
    c->refresh = "refresh-" + it->second;
    c->refresh_expires_at = "2099-01-01T00:00:00.000Z";
    EOS_Auth_Token &t = c->token;
    t.ApiVersion = EOS_AUTH_TOKEN_API_LATEST;
    t.App = c->app.c_str();
    t.ClientId = c->client_id.c_str();
    t.AccountId = intern_epic(a->epic_id);
    t.AccessToken = c->access.c_str();
    // Both lifetimes are given in seconds: two hours for the access token and eight hours for the
    // refresh token.
    t.ExpiresIn = 7200.0;
    t.ExpiresAt = c->expires_at.c_str();
    t.AuthType = EOS_EAuthTokenType::EOS_ATT_User;
    t.RefreshToken = c->refresh.c_str();
    t.RefreshExpiresIn = 28800.0;
    t.RefreshExpiresAt = c->refresh_expires_at.c_str();
    track_copy("EOS_Auth_Token", op.platform(), &c->token, c, [c]() { delete c; });
    *OutUserAuthToken = &c->token;
    op.output({{"AccessToken", c->access}, {"AccountId", a->epic_id}});
    return op.ret(EOS_EResult::EOS_Success);
}

EOS_DECLARE_FUNC(void) EOS_Auth_Token_Release(EOS_Auth_Token *AuthToken)
{
    Op op("EOS_Auth_Token_Release");
    release_copy("EOS_Auth_Token_Release", "EOS_Auth_Token", AuthToken);
}

// ---- world file: how accounts sign in, and signing out elsewhere ---------------------------

namespace eos_sim::sim {

namespace {

// Registers the world file's "auth" section at static initialisation. It covers the per-account
// keys exchange_codes and stored_login, the sign_out script event, and a whole-world check that
// exchange codes are unique.
const bool g_auth_section = register_world_section([] {
    WorldSection s;
    s.name = "auth";
    s.order = 60;
    s.account_keys = {{"exchange_codes", "exchange codes that sign the account in, each once"},
                      {"stored_login", "a stored login of the account exists for a persistent-auth login"}};
    s.events = {{{"sign_out", "an account's Epic login ends elsewhere"},
                 ScriptEvent::Action::SignOut,
                 {"account"},
                 [](const Reader &r, const json &v, const std::string &where, const WorldRefs &refs, ScriptEvent &e) {
                     // The event's account key may be left out, in which case e.account stays
                     // empty and the writer below omits it.
                     if (v.contains("account"))
                         e.account = r.account(v["account"], Reader::at(where, "account"), refs.accounts);
                 },
                 [](const ScriptEvent &e, json &j) {
                     if (!e.account.empty())
                         j["account"] = e.account;
                 }}};
    s.read_account = [](const Reader &r, const json &v, const std::string &where, Account &a) {
        if (v.contains("exchange_codes")) {
            const std::string here = Reader::at(where, "exchange_codes");
            // Each exchange code must be a string; a failure is reported at the path of the list
            // element.
            const json &list = r.array(v["exchange_codes"], here);
            for (size_t i = 0; i < list.size(); ++i)
                a.exchange_codes.push_back(r.string(list[i], Reader::at(here, i)));
        }
        if (v.contains("stored_login"))
            a.stored_login = r.boolean(v["stored_login"], Reader::at(where, "stored_login"));
    };
    // No two accounts list the same exchange code.
    s.read = [](const Reader &r, const json &, const json &, WorldRefs &, World &w) {
        // A single map covers all accounts, so a code repeated within one account fails in the
        // same way as a code shared by two accounts.
        std::map<std::string, std::string> codes;  // exchange code -> account listing it
        for (size_t i = 0; i < w.accounts.size(); ++i)
            for (size_t k = 0; k < w.accounts[i].exchange_codes.size(); ++k) {
                const std::string &code = w.accounts[i].exchange_codes[k];
                if (!codes.emplace(code, w.accounts[i].name).second)
                    r.fail(Reader::at(Reader::at(Reader::at("/accounts", i), "exchange_codes"), k),
                           "exchange code " + in_quotes(code) + " is already listed by " + in_quotes(codes[code]));
            }
    };
    // Default values are not written: an empty code list or a false stored_login leaves the key
    // absent, which reads back as the same state.
    s.write_account = [](const Account &a, json &j) {
        if (!a.exchange_codes.empty())
            j["exchange_codes"] = a.exchange_codes;
        if (a.stored_login)
            j["stored_login"] = true;
    };
    return s;
}());

}  // namespace

}  // namespace eos_sim::sim
