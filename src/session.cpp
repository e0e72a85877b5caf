// The session after the first sign-in: signing in again through hleos_login,
// refreshing the Connect login before it expires, and the login status the
// game hears of (hleos_notify_login_status).
#include "state.h"

#include <cstdint>
#include <cstdlib>

// A refresh that fails is tried again at once, this many attempts in all: the
// expiry notice comes well before the session ends.
static const int REFRESH_ATTEMPTS = 3;

static EOS_NotificationId g_auth_status_id = EOS_INVALID_NOTIFICATIONID;
static EOS_NotificationId g_connect_status_id = EOS_INVALID_NOTIFICATIONID;
static EOS_NotificationId g_connect_expiration_id = EOS_INVALID_NOTIFICATIONID;

// The game's login status closure; it needs no subscription of its own.
static closure_cell *g_login_status_cell = nullptr;

// The statuses as the SDK last reported them, and the one the game last heard
// (both services logged in: 2; either one not logged in: 0).
static EOS_ELoginStatus g_auth_status = EOS_ELoginStatus::EOS_LS_NotLoggedIn;
static EOS_ELoginStatus g_connect_status = EOS_ELoginStatus::EOS_LS_NotLoggedIn;
static int g_told_status = 0;

static bool g_refresh_running = false;
static int g_refresh_attempts = 0;
// Counts the sign-ins started; a refresh carries the count of its own as its
// ClientData, so that one still in flight when a new sign-in starts is ignored.
static uintptr_t g_sign_in_count = 0;

// An answer hleos_login gives without a request; delivered after the tick.
// Only EOS_NoChange answers carry the player: a refused login signed no one in.
struct LoginAnswer {
    closure_cell *cell;
    int result;
    bool with_player;
    LoginAnswer *next;
};

static LoginAnswer *g_login_answers = nullptr;

static void EOS_CALL on_auth_status_changed(const EOS_Auth_LoginStatusChangedCallbackInfo *info);
static void EOS_CALL on_connect_status_changed(const EOS_Connect_LoginStatusChangedCallbackInfo *info);
static void EOS_CALL on_connect_expiration(const EOS_Connect_AuthExpirationCallbackInfo *info);
static void EOS_CALL on_connect_refreshed(const EOS_Connect_LoginCallbackInfo *info);

static void begin_session()
{
    EOS_Auth_AddNotifyLoginStatusChangedOptions auth_options = {};
    auth_options.ApiVersion = EOS_AUTH_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST;
    g_auth_status_id = EOS_Auth_AddNotifyLoginStatusChanged(g_auth, &auth_options, nullptr, on_auth_status_changed);
    // Without a subscription a service's status is never heard of: the game's
    // status then follows the other service alone.
    if (g_auth_status_id == EOS_INVALID_NOTIFICATIONID) {
        egs_log("[EGS] Failed to subscribe to the Epic login status : %d\n",
                result_code(EOS_EResult::EOS_UnexpectedError));
        g_auth_status = EOS_ELoginStatus::EOS_LS_LoggedIn;
    }

    EOS_HConnect connect = g_connect;
    EOS_Connect_AddNotifyLoginStatusChangedOptions status_options = {};
    status_options.ApiVersion = EOS_CONNECT_ADDNOTIFYLOGINSTATUSCHANGED_API_LATEST;
    g_connect_status_id =
        EOS_Connect_AddNotifyLoginStatusChanged(connect, &status_options, nullptr, on_connect_status_changed);
    if (g_connect_status_id == EOS_INVALID_NOTIFICATIONID) {
        egs_log("[EGS] Failed to subscribe to the Connect login status : %d\n",
                result_code(EOS_EResult::EOS_UnexpectedError));
        g_connect_status = EOS_ELoginStatus::EOS_LS_LoggedIn;
    }

    EOS_Connect_AddNotifyAuthExpirationOptions expiration_options = {};
    expiration_options.ApiVersion = EOS_CONNECT_ADDNOTIFYAUTHEXPIRATION_API_LATEST;
    g_connect_expiration_id =
        EOS_Connect_AddNotifyAuthExpiration(connect, &expiration_options, nullptr, on_connect_expiration);
    if (g_connect_expiration_id == EOS_INVALID_NOTIFICATIONID)
        egs_log("[EGS] Failed to subscribe to the Connect expiry : %d\n",
                result_code(EOS_EResult::EOS_UnexpectedError));
}

static void drop_login_answers()
{
    while (g_login_answers) {
        LoginAnswer *answer = g_login_answers;
        g_login_answers = answer->next;
        closure_cell_free(answer->cell);
        std::free(answer);
    }
}

static void end_session()
{
    EOS_HConnect connect = g_connect;
    if (g_auth_status_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Auth_RemoveNotifyLoginStatusChanged(g_auth, g_auth_status_id);
    if (g_connect_status_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Connect_RemoveNotifyLoginStatusChanged(connect, g_connect_status_id);
    if (g_connect_expiration_id != EOS_INVALID_NOTIFICATIONID)
        EOS_Connect_RemoveNotifyAuthExpiration(connect, g_connect_expiration_id);
    g_auth_status_id = EOS_INVALID_NOTIFICATIONID;
    g_connect_status_id = EOS_INVALID_NOTIFICATIONID;
    g_connect_expiration_id = EOS_INVALID_NOTIFICATIONID;
    // A refresh in flight is abandoned with the platform; it holds no closure.
    g_refresh_running = false;
    g_refresh_attempts = 0;
    g_auth_status = EOS_ELoginStatus::EOS_LS_NotLoggedIn;
    g_connect_status = EOS_ELoginStatus::EOS_LS_NotLoggedIn;
    g_told_status = 0;
    closure_cell_free(g_login_status_cell);
    g_login_status_cell = nullptr;
    drop_login_answers();
}

// ---------------------------------------------------------------------------
// Signing in again.

static void answer_login(vclosure *onLogin, int result, bool with_player)
{
    if (!onLogin)
        return;
    LoginAnswer *answer = static_cast<LoginAnswer *>(std::calloc(1, sizeof(LoginAnswer)));
    if (!answer)
        return;
    answer->cell = closure_cell_new(onLogin);
    answer->result = result;
    answer->with_player = with_player;
    LoginAnswer **end = &g_login_answers;
    while (*end)
        end = &(*end)->next;
    *end = answer;
}

static void deliver_login_answers()
{
    // Only the answers queued before this update: one a closure asks for now
    // waits for the next, so a closure that asks again from its answer cannot
    // hold the game in this update for ever.
    LoginAnswer *answers = g_login_answers;
    g_login_answers = nullptr;
    while (answers) {
        LoginAnswer *answer = answers;
        answers = answer->next;
        if (answer->with_player)
            deliver_sign_in(cell_closure(answer->cell), answer->result);
        else
            deliver_login(cell_closure(answer->cell), answer->result, nullptr, to_vm_bytes(""), nullptr);
        closure_cell_free(answer->cell);
        std::free(answer);
    }
}

// Signed in to both services, as the SDK sees it now.
static bool signed_in()
{
    if (!g_epic_account_id || !g_product_user_id)
        return false;
    return EOS_Auth_GetLoginStatus(g_auth, g_epic_account_id) == EOS_ELoginStatus::EOS_LS_LoggedIn &&
           EOS_Connect_GetLoginStatus(g_connect, g_product_user_id) == EOS_ELoginStatus::EOS_LS_LoggedIn;
}

HL_PRIM void HL_NAME(login)(int loginType, vbyte *loginId, vbyte *loginToken, int externalType, vclosure *onLogin)
{
    if (!platform_ready("login"))
        return;
    if (sign_in_running()) {
        egs_log("[EGS] A sign-in is already running, login ignored : %d\n",
                result_code(EOS_EResult::EOS_AlreadyPending));
        answer_login(onLogin, result_code(EOS_EResult::EOS_AlreadyPending), false);
        return;
    }
    if (signed_in()) {
        egs_log("[EGS] Already signed in, login ignored : %d\n", result_code(EOS_EResult::EOS_NoChange));
        answer_login(onLogin, result_code(EOS_EResult::EOS_NoChange), true);
        return;
    }
    start_sign_in(loginType, reinterpret_cast<const char *>(loginId), reinterpret_cast<const char *>(loginToken),
                  externalType, onLogin);
}
TARNWICK_PRIM(_VOID, login, _I32 _BYTES _BYTES _I32 _FUN(_VOID, _I32 _BYTES _BYTES _BYTES));

// The player's product user id as the Connect login gave it: null before that
// login succeeds, while a sign-in runs, after a failed one and without a
// platform. Logs nothing, so a game may ask every frame.
HL_PRIM vbyte *HL_NAME(get_product_user_id)()
{
    char text[33];
    if (!g_platform || !g_product_user_id || !product_id_text(g_product_user_id, text))
        return nullptr;
    return to_vm_bytes(text);
}
TARNWICK_PRIM(_BYTES, get_product_user_id, _NO_ARG);

// ---------------------------------------------------------------------------
// Login status.

TARNWICK_PRIM_DECLARE(notify_login_status);
static kept_handler g_kept_login_status = {"notify_login_status", HL_NAME(notify_login_status), false, nullptr,
                                           nullptr};

HL_PRIM void HL_NAME(notify_login_status)(vclosure *onStatus)
{
    if (keep_handler_until_init(&g_kept_login_status, onStatus))
        return;
    closure_cell *cell = closure_cell_new(onStatus);
    // A closure running right now holds itself, not the cell.
    closure_cell_free(g_login_status_cell);
    g_login_status_cell = cell;
}
TARNWICK_PRIM(_VOID, notify_login_status, _FUN(_VOID, _I32));

static void tell_status()
{
    int status = 1;
    if (g_auth_status == EOS_ELoginStatus::EOS_LS_LoggedIn && g_connect_status == EOS_ELoginStatus::EOS_LS_LoggedIn)
        status = 2;
    else if (g_auth_status == EOS_ELoginStatus::EOS_LS_NotLoggedIn ||
             g_connect_status == EOS_ELoginStatus::EOS_LS_NotLoggedIn)
        status = 0;
    if (status == g_told_status)
        return;
    g_told_status = status;
    if (status != 2)
        egs_log("[EGS] Signed out, login status : %d\n", status);
    // A lost session's token is never handed to the game again; a sign-in
    // running now has a token of its own.
    if (status == 0 && !sign_in_running())
        forget_access_token();
    deliver_i32(cell_closure(g_login_status_cell), status);
}

// The SDK speaks of every user it knows, a previous player's leftover session
// included: only the player's own ids count. The SDK hands out one handle per
// id, so the handles are compared.
static void EOS_CALL on_auth_status_changed(const EOS_Auth_LoginStatusChangedCallbackInfo *info)
{
    if (!g_epic_account_id || info->LocalUserId != g_epic_account_id)
        return;
    g_auth_status = info->CurrentStatus;
    tell_status();
}

static void EOS_CALL on_connect_status_changed(const EOS_Connect_LoginStatusChangedCallbackInfo *info)
{
    if (!g_product_user_id || info->LocalUserId != g_product_user_id)
        return;
    g_connect_status = info->CurrentStatus;
    tell_status();
}

// A service's status as it stands with no player: not logged in, or logged in
// when it is never heard of (its subscription failed).
static EOS_ELoginStatus status_without_player(EOS_NotificationId subscription)
{
    return subscription == EOS_INVALID_NOTIFICATIONID ? EOS_ELoginStatus::EOS_LS_LoggedIn
                                                      : EOS_ELoginStatus::EOS_LS_NotLoggedIn;
}

static void forget_session_statuses()
{
    g_auth_status = status_without_player(g_auth_status_id);
    g_connect_status = status_without_player(g_connect_status_id);
    g_refresh_running = false;
    g_refresh_attempts = 0;
    g_sign_in_count += 1;
}

// The SDK's own notice of a login may come before the completion that gives
// the library the player's id, and is then passed over: the completion counts.
static void auth_logged_in()
{
    g_auth_status = EOS_ELoginStatus::EOS_LS_LoggedIn;
    tell_status();
}

static void connect_logged_in()
{
    g_connect_status = EOS_ELoginStatus::EOS_LS_LoggedIn;
    tell_status();
}

// ---------------------------------------------------------------------------
// Connect refresh: a fresh Epic token, then the Connect login again, silently.

static void refresh_failed(EOS_EResult result);

static void start_refresh()
{
    ++g_refresh_attempts;
    g_refresh_running = true;
    EOS_EResult result = connect_with_epic_token(reinterpret_cast<void *>(g_sign_in_count), on_connect_refreshed);
    if (result != EOS_EResult::EOS_Success)
        refresh_failed(result);
}

static void refresh_failed(EOS_EResult result)
{
    g_refresh_running = false;
    if (g_refresh_attempts < REFRESH_ATTEMPTS) {
        start_refresh();
        return;
    }
    egs_log("[EGS] Connect session not refreshed after %d attempts : %d\n", g_refresh_attempts, result_code(result));
}

static void EOS_CALL on_connect_expiration(const EOS_Connect_AuthExpirationCallbackInfo *info)
{
    // Another user's session is not the player's to refresh; a sign-in in
    // flight ends with a Connect login of its own.
    if (!g_product_user_id || info->LocalUserId != g_product_user_id || sign_in_running() || g_refresh_running)
        return;
    egs_log("[EGS] EGS Connect Login expires soon, refreshing\n");
    g_refresh_attempts = 0;
    start_refresh();
}

static void EOS_CALL on_connect_refreshed(const EOS_Connect_LoginCallbackInfo *info)
{
    // Abandoned by a sign-in started since: its outcome is not the player's.
    if (reinterpret_cast<uintptr_t>(info->ClientData) != g_sign_in_count || !request_completes(info->ResultCode))
        return;
    if (info->ResultCode != EOS_EResult::EOS_Success) {
        egs_log("[EGS] Failed to refresh EGS Connect Login : %d\n", result_code(info->ResultCode));
        refresh_failed(info->ResultCode);
        return;
    }
    g_refresh_running = false;
    g_product_user_id = info->LocalUserId;
    egs_log("[EGS] EGS Connect Login refreshed\n");
    connect_logged_in();
}

static subsystem_hooks g_session_hooks = {"session",         100,     begin_session,           deliver_login_answers,
                                          end_session,       nullptr, forget_session_statuses, auth_logged_in,
                                          connect_logged_in, nullptr};
static const bool g_session_registered = register_subsystem(&g_session_hooks);
