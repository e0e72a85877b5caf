// Shared declarations of the tarnwick library: the platform state and the
// SDK's interface handles, the subsystems' hooks and the handlers kept before
// init, the game's closures while requests are in flight, the log, and the
// helpers every subsystem uses to talk to the VM and the EOS SDK.
//
// The platform's moments: platform.cpp creates the platform, runs every
// subsystem's platform_created hook (each owner of interface handles fetches
// them there), subscribes the kept handlers and starts the sign-in; each
// update ticks the SDK and runs the tick_ended hooks; exit runs the
// platform_releasing hooks, releases the platform, then runs the
// platform_released hooks. The sign-in (login.cpp) tells its moments the same
// way. Neither names a subsystem: a subsystem registers its hooks record from
// its own file, and includes the SDK headers of its own interfaces there;
// this file includes those several subsystems share.
//
// How a call travels:
//   game -> hleos_<name>, a primitive: checks the platform, makes its request record with
//           request_new (the closure rooted, the request on the list in flight)
//     -> the record goes to an EOS_* call, made on the interface handle (g_lobby, ...), as its ClientData
//     -> the SDK queues the completion: nothing runs inside the call itself
//     -> hleos_update ticks the SDK (EOS_Platform_Tick), which runs the completion on_<event> with the record
//     -> request_completes guards it; deliver_* boxes the result and calls request_take_closure's
//        closure; request_finish unlinks the request and frees the record and its cell
//     -> at exit, after EOS_Platform_Release, every request still listed is released uncalled
#pragma once

#define HL_NAME(n) hleos_##n
#include <hl.h>
#include <tarnwick.h>

#include <eos_sdk.h>
#include <eos_logging.h>
#include <eos_auth.h>
#include <eos_connect.h>
#include <eos_userinfo.h>
#include <eos_lobby.h>
#include <eos_ui.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// libhl exports its console printer without declaring it in hl.h.
extern "C" {
HL_API void hl_sys_print(vbyte *msg);
}

// ---------------------------------------------------------------------------
// Platform state (src/platform_state.cpp). All zero until hleos_init; written only on
// the game's thread, by platform.cpp.

extern EOS_HPlatform g_platform;
// The signed-in player, once the sign-in chain (or a refresh) has them.
extern EOS_EpicAccountId g_epic_account_id;
extern EOS_ProductUserId g_product_user_id;
// The product id given to init, which friends' presences are compared with.
extern char g_product_id[1024];
// True while EOS_Platform_Tick runs inside hleos_update.
extern bool g_in_tick;
// True once hleos_exit has released a platform: the SDK starts once per
// process, so handlers given after that are not kept for a later init.
extern bool g_platform_released;
// True while EOS_Platform_Release runs.
extern bool g_platform_releasing;

inline const char *platform_product_id() { return g_product_id; }
inline bool in_tick() { return g_in_tick; }
inline bool platform_released() { return g_platform_released; }

// The interface handles several subsystems share; each is fetched by the
// subsystem that owns it (in its platform_created hook, from
// EOS_Platform_Get<name>Interface) and null without a platform. A handle one
// file alone uses is a static of that file.
extern EOS_HAuth g_auth;           // login.cpp
extern EOS_HConnect g_connect;     // login.cpp
extern EOS_HUserInfo g_user_info;  // login.cpp
extern EOS_HLobby g_lobby;         // lobby.cpp
extern EOS_HUI g_ui;               // friends.cpp

// ---------------------------------------------------------------------------
// Subsystems: what the platform calls at its moments. A subsystem with
// something to do then has one `static subsystem_hooks g_<name>_hooks` record
// in its own file, registered from there at start-up:
//     static const bool g_<name>_registered = register_subsystem(&g_<name>_hooks);
// At each moment the hooks run by `order`, lowest first; platform.cpp names
// no subsystem. Any hook may be null.
struct subsystem_hooks {
    const char *name;
    // Where the subsystem runs among the others: the owners of interface
    // handles come first (below 100), so that every hook finds them fetched.
    int order;
    // The platform exists (before the kept handlers subscribe and the sign-in
    // starts): interface handles are fetched here.
    void (*platform_created)();
    // EOS_Platform_Tick has returned inside hleos_update, still inside the tick.
    void (*tick_ended)();
    // The platform is about to be released: the subsystem's subscriptions go.
    void (*platform_releasing)();
    // EOS_Platform_Release has returned: interface handles are forgotten.
    void (*platform_released)();
    // The sign-in's moments: one is starting (the previous player's ids no
    // longer count), and the player has logged in to Auth, or to Connect (a
    // refresh's Connect login too).
    void (*sign_in_starting)();
    void (*auth_logged_in)();
    void (*connect_logged_in)();
    // The next record in the list (set by register_subsystem).
    subsystem_hooks *next;
};

// Adds a subsystem's record to the list, by order (a record of the same order
// after those already there); returns true.
bool register_subsystem(subsystem_hooks *hooks);
// Runs one hook of every subsystem, by order.
void run_subsystem_hooks(void (*subsystem_hooks::*hook)());

// The game's configuration object: an HOBJ whose fields follow its type pointer
// at their natural alignment ("OBBBBBBBBBBiib_"), as tarnwick.h lays it out.
typedef tarnwick_InitConfig InitConfig;

// Hands the first Haxe exception trapped during a tick back to the game.
void rethrow_pending_exception();

// ---------------------------------------------------------------------------
// Closures in flight.

// Holds a game closure while only the library and the SDK know of it; the
// block's address is a collector root.
struct closure_cell {
    vclosure *closure;
};

closure_cell *closure_cell_new(vclosure *closure);
void closure_cell_free(closure_cell *cell);

// ---------------------------------------------------------------------------
// Requests in flight (src/requests.cpp).

// The head every request record begins with (as its member `head`): the
// game's closure, rooted while the request is in flight, and the request's
// link on the list of requests in flight, which exit empties.
struct request_head {
    closure_cell *cell;
    request_head *prev;
    request_head *next;
    // Frees what the record holds besides its head, and the record; null: the
    // record is one block.
    void (*release)(request_head *request);
    bool delivered;
};

// A zeroed record of `size` bytes, its closure (may be null) rooted and the
// request in flight; null when out of memory, logged "Out of memory,
// <primitive> not sent" unless `primitive` is null (the caller logs).
void *request_new(size_t size, vclosure *closure, void (*release)(request_head *), const char *primitive);
// The record of a request whose only state is its closure, in *record: none
// (null, the SDK's ClientData then) without a closure. False when one cannot
// be had (logged as request_new does): the request is not to be sent.
bool request_for(size_t size, vclosure *closure, const char *primitive, void **record);
// A record's head (its first member, `head`); null for a null record.
template <typename Record> request_head *head_of(Record *record)
{
    static_assert(offsetof(Record, head) == 0, "a request record begins with its head");
    return reinterpret_cast<request_head *>(record);
}
// The closure to deliver the outcome to, once: null after the first call and
// for a request without a closure.
vclosure *request_take_closure(request_head *request);
// The request is over: off the list, its closure let go, the record released.
void request_finish(request_head *request);
// The guard every completion begins with: false while the SDK will call the
// completion again (a result that is not final) and while EOS_Platform_Release
// runs. A completion then does nothing: a request the release completes is
// released after it, its closure never called.
bool request_completes(EOS_EResult result);
// After EOS_Platform_Release has returned: releases every request still in
// flight, calling no closure.
void release_requests_in_flight();

// Releases a block the SDK may still hand to a callback: a replaced
// subscription's cell can receive a notification the SDK queued for it before
// the removal, up to the end of the tick it was removed in. Outside a tick the
// block is released at once; inside one, once EOS_Platform_Tick has returned.
void release_after_tick(void (*release)(void *), void *block);
// Releases every block waiting for the tick's end (hleos_update, hleos_exit).
void release_deferred_blocks();
// closure_cell_free for release_after_tick.
void closure_cell_release(void *cell);

// Delivery helpers: call the closure (when there is one) with boxed values.
void deliver_i32(vclosure *closure, int value);
void deliver_bytes(vclosure *closure, vbyte *value);
void deliver_bytes2(vclosure *closure, vbyte *first, vbyte *second);
void deliver_array(vclosure *closure, varray *value);
void deliver_login(vclosure *closure, int result, vbyte *account, vbyte *name, vbyte *token);
// (result code, then `count` bytes values; at most two).
void deliver_code_bytes(vclosure *closure, int result, vbyte *first, vbyte *second, int count);
void deliver_code_array(vclosure *closure, int result, varray *value);
void deliver_bytes2_i32(vclosure *closure, vbyte *first, vbyte *second, int value);

// One argument of a closure call made with deliver_args or ask_args: an Int,
// or bytes (is_bytes).
struct vm_arg {
    bool is_bytes;
    int i;
    vbyte *bytes;
};
inline vm_arg vm_int(int value) { return vm_arg{false, value, nullptr}; }
inline vm_arg vm_bytes(vbyte *value) { return vm_arg{true, 0, value}; }
// Calls the closure (when there is one) with up to 8 arguments; false when it
// threw (the exception waits for hleos_update, as any other).
bool deliver_args(vclosure *closure, const vm_arg *args, int count);
// Calls a closure that answers a Bool; false when there is none or it threw.
bool ask_args(vclosure *closure, const vm_arg *args, int count);

inline vclosure *cell_closure(const closure_cell *cell) { return cell ? cell->closure : nullptr; }

// A zero-terminated string crosses to the game as a VM copy that keeps its
// terminator; a null string crosses as null.
vbyte *to_vm_bytes(const char *text);

// The fields of the records handed to the game: friends, then achievements.
enum record_field {
    FIELD_EPIC_ID,
    FIELD_NAME,
    FIELD_ONLINE,
    FIELD_PRODUCT_ID,
    FIELD_ID,
    FIELD_UNLOCK,
    // Lobbies, their members and attributes.
    FIELD_OWNER,
    FIELD_MEMBERS,
    FIELD_MAX_MEMBERS,
    FIELD_PERMISSION,
    FIELD_ATTRIBUTES,
    FIELD_KEY,
    FIELD_KIND,
    FIELD_VALUE,
    FIELD_IS_PUBLIC,
    FIELD_IS_OWNER,
    FIELD_COUNT
};

// Field access on the records handed to the game.
void set_bytes_field(vdynobj *record, record_field field, vbyte *value);
void set_bool_field(vdynobj *record, record_field field, bool value);
void set_int_field(vdynobj *record, record_field field, int value);
void set_array_field(vdynobj *record, record_field field, varray *value);

// ---------------------------------------------------------------------------
// Handlers given before init, and the session around the sign-in.

// A notification primitive a game may call before init. The subsystem owns
// one static record per primitive; kept_handlers.cpp fills in the rest.
struct kept_handler {
    const char *primitive;
    // The primitive itself, called again with the kept closure once the platform exists.
    void (*subscribe)(vclosure *closure);
    // Set while a handler is kept: its rooted closure, and the next kept one.
    bool kept;
    closure_cell *cell;
    kept_handler *next;
};

// With no platform yet, keeps the handler (rooted) for init, logs "No EOS
// platform yet, <primitive> kept until init" and returns true; after
// hleos_exit, drops it with the usual line and returns true; with a platform
// returns false and the caller subscribes.
bool keep_handler_until_init(kept_handler *handler, vclosure *closure);
// Subscribes every kept handler, in the order the game gave them (init, once
// the platform exists).
void subscribe_kept_handlers();

// The sign-in chain, from the Auth login on; `onLogin` receives its one report.
void start_sign_in(int loginType, const char *loginId, const char *loginToken, int externalType, vclosure *onLogin);
// True from start_sign_in until the chain has reported.
bool sign_in_running();
// Keeps the signed-in Epic account's token and starts the Connect login with
// it (the sign-in chain and the refresh); the token's failure, logged, otherwise.
EOS_EResult connect_with_epic_token(void *client_data, EOS_Connect_OnLoginCallback on_login);
// Calls a sign-in closure with the result and the signed-in user's account
// id, display name and access token as they stand.
void deliver_sign_in(vclosure *closure, int result);
// Frees the player's access token: the game is never handed it again.
void forget_access_token();

// ---------------------------------------------------------------------------
// Log.

// Writes one message, formatted as printf would: conversions d, i, u, x, X,
// o, c and s with flags, width and precision, and %%. The text of string and
// character arguments has its control characters escaped (\n, \x01...), so
// that only the format's own line end ends the line.
void egs_log(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void EOS_CALL on_sdk_log(const EOS_LogMessage *message);

// ---------------------------------------------------------------------------
// SDK conventions.

// The completion that does nothing, for requests whose outcome is not wanted.
template <typename Info> void EOS_CALL on_complete_ignore(const Info *) {}

// False while the SDK says this result will be followed by another call of
// the same completion: such a call delivers nothing and releases nothing.
bool result_is_final(EOS_EResult result);

inline int result_code(EOS_EResult result) { return static_cast<int>(result); }

// Writes an id's text into a 33-byte buffer; false (and an empty buffer) when
// the SDK cannot convert it.
bool epic_id_text(EOS_EpicAccountId id, char out[33]);
bool product_id_text(EOS_ProductUserId id, char out[33]);

// Requests made with no platform (before a successful hleos_init or after
// hleos_exit) are dropped with a log line; returns true when one exists.
bool platform_ready(const char *primitive);

// The lobby details handle of an invitation: to be released by the caller
// when the result is EOS_Success (never otherwise).
EOS_EResult copy_details_by_invite(const char *invite_id, EOS_HLobbyDetails *details);
// The lobby an invitation is for: its details handle and the details' info,
// both to be released by the caller when it returns true. A failure is logged
// ("Failed to receive lobby details <context>: <code>", "Failed to copy ...")
// and leaves nothing to release.
bool copy_invite_lobby(const char *invite_id, const char *context, EOS_HLobbyDetails *details,
                       EOS_LobbyDetails_Info **info);

// Copies at most size - 1 bytes of a possibly null string and terminates it.
void copy_text(char *out, size_t size, const char *text);

// A display name as the SDK documents it: 64 bytes of UTF-8 and the terminator.
enum { DISPLAY_NAME_SIZE = EOS_USERINFO_MAX_DISPLAYNAME_UTF8_LENGTH + 1 };
// Copies a possibly null display name (null: empty); a longer one is cut after
// its last whole UTF-8 character that fits, never inside one.
void copy_display_name(char out[DISPLAY_NAME_SIZE], const char *name);
// Copies a user's display name from the SDK's user info, which it has only for
// users queried before (the player's own included). On EOS_Success, out holds
// the name (empty when the user has none; *has_name, if given, says which);
// on a failure out is left as it was.
EOS_EResult copy_user_display_name(EOS_EpicAccountId target_user, char out[DISPLAY_NAME_SIZE], bool *has_name);

// ---------------------------------------------------------------------------
// The primitives. TARNWICK_PRIM(ret, name, args), written once in the file that
// defines HL_NAME(name), exports the three names of a primitive: the
// descriptor hlp_<name> the VM binds through (DEFINE_PRIM), the implementation
// hleos_<name>, and tarnwick_<name>, the name HL/C code calls, as an alias of
// the implementation with the prototype tarnwick.h declares. An ELF or PE
// alias must be defined in the translation unit that defines its target.

#define TW_STRINGIFY_(x) #x
#define TW_STRINGIFY(x) TW_STRINGIFY_(x)

#if defined(_MSC_VER)
#define TW_HLC_NAME(name) __pragma(comment(linker, "/EXPORT:tarnwick_" #name "=" TW_STRINGIFY(HL_NAME(name))))
#else
#if defined(_WIN32)
#define TW_EXPORT __declspec(dllexport)
#else
#define TW_EXPORT __attribute__((visibility("default")))
#endif
// copy() gives the alias the attributes GCC infers for its target (nothrow...).
#if defined(__clang__) || __GNUC__ < 9
#define TW_ALIAS_OF(target) __attribute__((alias(TW_STRINGIFY(target))))
#else
#define TW_ALIAS_OF(target) __attribute__((alias(TW_STRINGIFY(target)), copy(target)))
#endif
#define TW_HLC_NAME(name) extern "C" TW_EXPORT decltype(HL_NAME(name)) tarnwick_##name TW_ALIAS_OF(HL_NAME(name))
#endif

// The signatures tarnwick.h declares, to check each descriptor's against.
#define TW_DECLARED_SIGNATURE(ret, name, params, signature) constexpr const char *tw_signature_##name = signature;
TARNWICK_PRIMITIVES(TW_DECLARED_SIGNATURE)
#undef TW_DECLARED_SIGNATURE

constexpr bool tw_same_text(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

#define TARNWICK_PRIM(t, name, args)                                                                                   \
    static_assert(std::is_same<decltype(HL_NAME(name)), decltype(tarnwick_##name)>::value,                             \
                  "tarnwick.h must declare tarnwick_" #name " as " TW_STRINGIFY(HL_NAME(name)) " is");                 \
    static_assert(tw_same_text(tw_signature_##name, _FUN(t, args)),                                                    \
                  "tarnwick.h must give " #name " the signature " _FUN(t, args));                                      \
    DEFINE_PRIM(t, name, args)                                                                                         \
    TW_HLC_NAME(name)

// Declares, in a file that calls it, a primitive defined in another file, with
// the type tarnwick.h gives it.
#define TARNWICK_PRIM_DECLARE(name) HL_PRIM decltype(tarnwick_##name) HL_NAME(name)

// ---------------------------------------------------------------------------
// Lobbies a game runs on (src/lobby_members.cpp, src/lobby_search.cpp).

// A lobby id the game gives is copied into this many bytes; a longer one, or
// null, is answered EOS_InvalidParameters without asking the SDK.
enum { LOBBY_ID_SIZE = 256 };
bool lobby_id_arg(vbyte *lobbyId, char out[LOBBY_ID_SIZE]);

// An attribute as the game gives it: a key, a kind (0 bool, 1 int64, 2 double,
// 3 string; plus 4 when private) and the value as text ("true"/"false", a
// decimal integer, a decimal number, the string). EOS_InvalidParameters for a
// null, empty or overlong key, a kind out of range, or text that is not a
// value of the kind. `out` points into the game's bytes.
enum { ATTRIBUTE_KIND_PRIVATE = 4 };
EOS_EResult attribute_from_game(vbyte *key, int kind, vbyte *value, EOS_Lobby_AttributeData *out,
                                EOS_ELobbyAttributeVisibility *visibility);
// The records {key, kind, value, isPublic} of a lobby's attributes, the array
// allocated once at the count the SDK gives.
varray *lobby_attribute_records(EOS_HLobbyDetails details);

// Answers a lobby request in the next update, with (code) or (code, null...)
// as its closure's shape says. No closure: nothing to answer.
enum lobby_answer_shape { ANSWER_CODE, ANSWER_CODE_BYTES, ANSWER_CODE_BYTES2, ANSWER_CODE_ARRAY };
void answer_lobby_later(vclosure *closure, lobby_answer_shape shape, EOS_EResult result, const char *primitive);

// A lobby notification the game subscribes to with one closure: the last
// closure given replaces the subscription, a null one ends it; exit removes it.
struct lobby_subscription {
    const char *what;
    EOS_NotificationId (*add)(void *client_data);
    void (*remove)(EOS_NotificationId id);
    EOS_NotificationId id;
    closure_cell *cell;
};
void subscribe_lobby_event(lobby_subscription *subscription, vclosure *closure);
void unsubscribe_lobby_event(lobby_subscription *subscription);
// The closure a notification goes to: null for one queued for a replaced subscription.
inline vclosure *lobby_event_closure(const lobby_subscription *subscription, void *client_data)
{
    return client_data && client_data == subscription->cell ? subscription->cell->closure : nullptr;
}
