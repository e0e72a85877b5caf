// The sign-in chain: Auth login, display name (queried first when the SDK has
// not cached it) and token, Connect login, creation of the Connect user on
// first use, and one report to the game.
#include "state.h"

#include <cstdlib>
#include <cstring>

// The interfaces of the sign-in, which the session, the friend list and the
// invitations use too.
EOS_HAuth g_auth = nullptr;
EOS_HConnect g_connect = nullptr;
EOS_HUserInfo g_user_info = nullptr;

static void fetch_sign_in_interfaces()
{
    g_auth = EOS_Platform_GetAuthInterface(g_platform);
    g_connect = EOS_Platform_GetConnectInterface(g_platform);
    g_user_info = EOS_Platform_GetUserInfoInterface(g_platform);
}

static void forget_sign_in_interfaces()
{
    g_auth = nullptr;
    g_connect = nullptr;
    g_user_info = nullptr;
}

static subsystem_hooks g_login_hooks = {
    "login", 10,     fetch_sign_in_interfaces, nullptr, nullptr, forget_sign_in_interfaces, nullptr, nullptr,
    nullptr, nullptr};
static const bool g_login_registered = register_subsystem(&g_login_hooks);

// The sign-in chain's one request, from the Auth login to its single report.
struct SignInRequest {
    request_head head;
};

static void EOS_CALL on_auth_login(const EOS_Auth_LoginCallbackInfo *info);
static void EOS_CALL on_local_user_info(const EOS_UserInfo_QueryUserInfoCallbackInfo *info);
static void sign_in_to_connect(void *client_data);
static void EOS_CALL on_connect_login(const EOS_Connect_LoginCallbackInfo *info);
static void EOS_CALL on_create_user(const EOS_Connect_CreateUserCallbackInfo *info);

// The player's display name and Epic access token, as the game receives them
// with the sign-in's answer and with EOS_NoChange answers. The token is
// forgotten once the game is told the session is lost.
static char g_display_name[DISPLAY_NAME_SIZE] = {0};
static char *g_access_token = nullptr;

// From start_sign_in until the chain's report: a second sign-in would race it.
static bool g_sign_in_running = false;

bool sign_in_running() { return g_sign_in_running; }

void forget_access_token()
{
    std::free(g_access_token);
    g_access_token = nullptr;
}

// A sign-in starts from no player: its answer carries only what it gets
// itself, and no request acts for the previous accounts while it runs.
static void forget_player()
{
    g_epic_account_id = nullptr;
    g_product_user_id = nullptr;
    g_display_name[0] = 0;
    forget_access_token();
    run_subsystem_hooks(&subsystem_hooks::sign_in_starting);
}

void start_sign_in(int loginType, const char *loginId, const char *loginToken, int externalType, vclosure *onLogin)
{
    EOS_Auth_Credentials credentials = {};
    credentials.ApiVersion = EOS_AUTH_CREDENTIALS_API_LATEST;
    credentials.Id = loginId;
    credentials.Token = loginToken;
    credentials.Type = static_cast<EOS_ELoginCredentialType>(loginType);
    credentials.SystemAuthCredentialsOptions = nullptr;
    credentials.ExternalType = static_cast<EOS_EExternalCredentialType>(externalType);

    EOS_Auth_LoginOptions login_options = {};
    login_options.ApiVersion = EOS_AUTH_LOGIN_API_LATEST;
    login_options.Credentials = &credentials;
    login_options.ScopeFlags = EOS_EAuthScopeFlags::EOS_AS_BasicProfile | EOS_EAuthScopeFlags::EOS_AS_FriendsList |
                               EOS_EAuthScopeFlags::EOS_AS_Presence;
    login_options.LoginFlags = 0;

    void *request = nullptr;
    if (!request_for(sizeof(SignInRequest), onLogin, "login", &request))
        return;
    forget_player();
    g_sign_in_running = true;
    EOS_Auth_Login(g_auth, &login_options, request, on_auth_login);
}

void deliver_sign_in(vclosure *closure, int result)
{
    if (!closure)
        return;
    char account[33];
    vbyte *account_bytes = nullptr;
    if (g_epic_account_id && epic_id_text(g_epic_account_id, account))
        account_bytes = to_vm_bytes(account);
    vbyte *name = to_vm_bytes(g_display_name);
    vbyte *token = to_vm_bytes(g_access_token);
    deliver_login(closure, result, account_bytes, name, token);
}

// Delivers (result, account id, display name, token) to the sign-in closure
// and finishes the request: the chain's single delivery.
static void report_login(void *client_data, int result)
{
    g_sign_in_running = false;
    SignInRequest *request = static_cast<SignInRequest *>(client_data);
    deliver_sign_in(request_take_closure(head_of(request)), result);
    request_finish(head_of(request));
}

// The chain goes on without a name.
static void local_user_unread(EOS_EResult result)
{
    egs_log("[EGS] Failed to retreive name : %d\n", result_code(result));
    g_display_name[0] = 0;
}

static void EOS_CALL on_auth_login(const EOS_Auth_LoginCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to auth to EGS : %d\n", result_code(info->ResultCode));
        report_login(info->ClientData, result_code(info->ResultCode));
        return;
    }
    egs_log("[EGS] EGS Auth Login success\n");
    g_epic_account_id = info->LocalUserId;
    run_subsystem_hooks(&subsystem_hooks::auth_logged_in);
    EOS_EResult result = copy_user_display_name(info->LocalUserId, g_display_name, nullptr);
    if (result == EOS_EResult::EOS_NotFound) {
        // The SDK keeps only the user info it was asked for, the player's own
        // included: ask for it, and go on once it is known.
        EOS_UserInfo_QueryUserInfoOptions options = {};
        options.ApiVersion = EOS_USERINFO_QUERYUSERINFO_API_LATEST;
        options.LocalUserId = info->LocalUserId;
        options.TargetUserId = info->LocalUserId;
        EOS_UserInfo_QueryUserInfo(g_user_info, &options, info->ClientData, on_local_user_info);
        return;
    }
    if (result != EOS_EResult::EOS_Success)
        local_user_unread(result);
    sign_in_to_connect(info->ClientData);
}

static void EOS_CALL on_local_user_info(const EOS_UserInfo_QueryUserInfoCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    EOS_EResult result = info->ResultCode;
    if (result == EOS_EResult::EOS_Success)
        result = copy_user_display_name(g_epic_account_id, g_display_name, nullptr);
    if (result != EOS_EResult::EOS_Success)
        local_user_unread(result);
    sign_in_to_connect(info->ClientData);
}

// Copies the signed-in Epic account's token, keeps its text in g_access_token
// and starts the Connect login with it. A token that cannot be had is logged
// and its result returned, and nothing is started.
EOS_EResult connect_with_epic_token(void *client_data, EOS_Connect_OnLoginCallback on_login)
{
    EOS_Auth_CopyUserAuthTokenOptions token_options = {};
    token_options.ApiVersion = EOS_AUTH_COPYUSERAUTHTOKEN_API_LATEST;
    EOS_Auth_Token *token = nullptr;
    EOS_EResult result = EOS_Auth_CopyUserAuthToken(g_auth, &token_options, g_epic_account_id, &token);
    if (result == EOS_EResult::EOS_Success && !token)
        result = EOS_EResult::EOS_UnexpectedError;
    char *copy = nullptr;
    if (result == EOS_EResult::EOS_Success) {
        const char *access = token->AccessToken ? token->AccessToken : "";
        size_t length = std::strlen(access);
        copy = static_cast<char *>(std::malloc(length + 1));
        if (copy)
            std::memcpy(copy, access, length + 1);
        else
            result = EOS_EResult::EOS_UnexpectedError;
        EOS_Auth_Token_Release(token);
    }
    if (result != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to retreive an EGS auth token : %d\n", result_code(result));
        return result;
    }
    std::free(g_access_token);
    g_access_token = copy;

    EOS_Connect_Credentials credentials = {};
    credentials.ApiVersion = EOS_CONNECT_CREDENTIALS_API_LATEST;
    credentials.Token = g_access_token;
    credentials.Type = EOS_EExternalCredentialType::EOS_ECT_EPIC;
    EOS_Connect_LoginOptions login_options = {};
    login_options.ApiVersion = EOS_CONNECT_LOGIN_API_LATEST;
    login_options.Credentials = &credentials;
    login_options.UserLoginInfo = nullptr;
    EOS_Connect_Login(g_connect, &login_options, client_data, on_login);
    return EOS_EResult::EOS_Success;
}

// With the Epic account's token, the Connect login.
static void sign_in_to_connect(void *client_data)
{
    EOS_EResult result = connect_with_epic_token(client_data, on_connect_login);
    if (result != EOS_EResult::EOS_Success)
        report_login(client_data, result_code(result));
}

static void EOS_CALL on_connect_login(const EOS_Connect_LoginCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    if (info->ResultCode == EOS_EResult::EOS_Success) {
        egs_log("[EGS] EGS Connect Login success\n");
        g_product_user_id = info->LocalUserId;
        report_login(info->ClientData, 0);
        run_subsystem_hooks(&subsystem_hooks::connect_logged_in);
        return;
    }
    if (info->ResultCode == EOS_EResult::EOS_InvalidUser) {
        egs_log("[EGS] Invalid User, Create it\n");
        EOS_Connect_CreateUserOptions options = {};
        options.ApiVersion = EOS_CONNECT_CREATEUSER_API_LATEST;
        options.ContinuanceToken = info->ContinuanceToken;
        EOS_Connect_CreateUser(g_connect, &options, info->ClientData, on_create_user);
        return;
    }
    egs_log("[EGS] Failed to auth to EGS : %d\n", result_code(info->ResultCode));
    report_login(info->ClientData, result_code(info->ResultCode));
}

static void EOS_CALL on_create_user(const EOS_Connect_CreateUserCallbackInfo *info)
{
    if (!request_completes(info->ResultCode))
        return;
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to create user : %d\n", result_code(info->ResultCode));
        report_login(info->ClientData, result_code(info->ResultCode));
        return;
    }
    egs_log("[EGS] EGS Connect Create user success\n");
    g_product_user_id = info->LocalUserId;
    report_login(info->ClientData, 0);
    run_subsystem_hooks(&subsystem_hooks::connect_logged_in);
}
