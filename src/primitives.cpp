// The primitive table, closure cells, and the conversion of values between
// the library and the VM.
#include "state.h"

#include <cstring>
#include <new>

// With 8-byte pointers the type pointer fills bytes 0 to 7, so the first bytes field sits at 8 and
// the tenth at 8 + 9 × 8 = 80; the Ints follow at 88 and 92, the Bool at 96.
static_assert(offsetof(InitConfig, productName) == 8, "InitConfig layout");
static_assert(offsetof(InitConfig, loginToken) == 80, "InitConfig layout");
static_assert(offsetof(InitConfig, loginType) == 88, "InitConfig layout");
static_assert(offsetof(InitConfig, externalType) == 92, "InitConfig layout");
static_assert(offsetof(InitConfig, enableOverlay) == 96, "InitConfig layout");

// Must list the fields in the struct's order: ten bytes values, two Ints and a Bool, the layout
// the asserts above check.
#define INIT_CONFIG _OBJ(_BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _I32 _I32 _BOOL)

DEFINE_PRIM(_BOOL, init, INIT_CONFIG _FUN(_VOID, _I32 _BYTES _BYTES _BYTES));
DEFINE_PRIM(_VOID, notify_invite_received, _FUN(_VOID, _BYTES _BYTES));
DEFINE_PRIM(_VOID, notify_invite_accepted, _FUN(_VOID, _BYTES _BYTES));
DEFINE_PRIM(_VOID, update, _NO_ARG);
DEFINE_PRIM(_VOID, set_achievement, _BYTES);
DEFINE_PRIM(_VOID, query_ownership, _ARR _FUN(_VOID, _ARR));
DEFINE_PRIM(_VOID, query_achievements, _FUN(_VOID, _ARR));
DEFINE_PRIM(_VOID, show_friends, _NO_ARG);
DEFINE_PRIM(_VOID, query_friends, _FUN(_VOID, _ARR));
DEFINE_PRIM(_VOID, send_invite, _BYTES _BYTES);
DEFINE_PRIM(_VOID, reject_invite, _BYTES);
DEFINE_PRIM(_VOID, accept_invite, _BYTES _FUN(_VOID, _BYTES _BYTES));
DEFINE_PRIM(_VOID, create_lobby, _BYTES _FUN(_VOID, _BYTES));
DEFINE_PRIM(_VOID, leave_lobby, _BYTES _FUN(_VOID, _I32));
DEFINE_PRIM(_VOID, destroy_lobby, _BYTES _FUN(_VOID, _I32));
DEFINE_PRIM(_VOID, exit, _NO_ARG);
// Without a descriptor a Haxe game could not reach the checkout at all.
DEFINE_PRIM(_VOID, store_checkout, _BYTES);
DEFINE_PRIM(_VOID, login, _I32 _BYTES _BYTES _I32 _FUN(_VOID, _I32 _BYTES _BYTES _BYTES));
DEFINE_PRIM(_VOID, notify_login_status, _FUN(_VOID, _I32));

// A null closure gets no cell, so cell_closure later yields null and the deliver helpers skip it.
// The rooted cell is what keeps the closure alive while only the library holds it.
closure_cell *closure_cell_new(vclosure *closure)
{
    if (!closure)
        return nullptr;
    closure_cell *cell = new closure_cell;
    hl_add_root(cell);
    cell->closure = closure;
    return cell;
}

void closure_cell_free(closure_cell *cell)
{
    if (!cell)
        return;
    // The root goes before the delete, so the collector never scans freed memory.
    hl_remove_root(cell);
    delete cell;
}

// The first Haxe exception thrown by a game closure during a tick, rooted
// until hleos_update rethrows it.
static vdynamic *g_pending_exception = nullptr;

// hl_dyn_call_safe traps a throw instead of letting it unwind through the SDK's frames; only the
// first one is kept, later ones are dropped, and the static's address is rooted once, when it
// first becomes non-null.
void call_closure(vclosure *closure, vdynamic **args, int count)
{
    if (!closure)
        return;
    bool is_exception = false;
    vdynamic *result = hl_dyn_call_safe(closure, args, count, &is_exception);
    if (is_exception && !g_pending_exception) {
        g_pending_exception = result;
        hl_add_root(&g_pending_exception);
    }
}

// Called by hleos_update after the tick: hands the trapped exception back to
// the game, whose frames are the only ones left between here and its handler.
void rethrow_pending_exception()
{
    if (!g_pending_exception)
        return;
    // Cleared and unrooted before hl_rethrow, which leaves this function by throwing, so nothing
    // placed after it would run.
    vdynamic *exception = g_pending_exception;
    g_pending_exception = nullptr;
    hl_remove_root(&g_pending_exception);
    hl_rethrow(exception);
}

static vdynamic box_i32(int value)
{
    // Zeroed so every field but the type and the value is defined; the box lives on the deliver
    // helper's stack, valid until call_closure returns.
    vdynamic box;
    std::memset(&box, 0, sizeof box);
    box.t = &hlt_i32;
    box.v.i = value;
    return box;
}

static vdynamic box_bytes(vbyte *value)
{
    vdynamic box;
    std::memset(&box, 0, sizeof box);
    box.t = &hlt_bytes;
    box.v.bytes = value;
    return box;
}

void deliver_i32(vclosure *closure, int value)
{
    if (!closure)
        return;
    vdynamic arg = box_i32(value);
    vdynamic *args[1] = {&arg};
    call_closure(closure, args, 1);
}

void deliver_bytes(vclosure *closure, vbyte *value)
{
    if (!closure)
        return;
    vdynamic arg = box_bytes(value);
    vdynamic *args[1] = {&arg};
    call_closure(closure, args, 1);
}

void deliver_bytes2(vclosure *closure, vbyte *first, vbyte *second)
{
    if (!closure)
        return;
    vdynamic a = box_bytes(first);
    vdynamic b = box_bytes(second);
    vdynamic *args[2] = {&a, &b};
    call_closure(closure, args, 2);
}

void deliver_array(vclosure *closure, varray *value)
{
    if (!closure)
        return;
    // An array is a dynamic value of its own: it stands in the vector unboxed.
    vdynamic *args[1] = {reinterpret_cast<vdynamic *>(value)};
    call_closure(closure, args, 1);
}

void deliver_login(vclosure *closure, int result, vbyte *account, vbyte *name, vbyte *token)
{
    if (!closure)
        return;
    // The order matches the login closure's shape in its descriptor: the code, then account, name
    // and token, any of which may cross as null.
    vdynamic code = box_i32(result);
    vdynamic a = box_bytes(account);
    vdynamic n = box_bytes(name);
    vdynamic t = box_bytes(token);
    vdynamic *args[4] = {&code, &a, &n, &t};
    call_closure(closure, args, 4);
}

vbyte *to_vm_bytes(const char *text)
{
    if (!text)
        return nullptr;
    // The length counts the terminator: "ab" becomes a 3-byte copy.
    return hl_copy_bytes(reinterpret_cast<const vbyte *>(text), static_cast<int>(std::strlen(text) + 1));
}

void set_bytes_field(vdynobj *record, const char *name, vbyte *value)
{
    // Fields are addressed by the hash of their UTF-8 name.
    hl_dyn_setp(reinterpret_cast<vdynamic *>(record), hl_hash_utf8(name), &hlt_bytes, value);
}

void set_bool_field(vdynobj *record, const char *name, bool value)
{
    hl_dyn_seti(reinterpret_cast<vdynamic *>(record), hl_hash_utf8(name), &hlt_bool, value ? 1 : 0);
}

vbyte *get_bytes_field(vdynobj *record, const char *name)
{
    return static_cast<vbyte *>(hl_dyn_getp(reinterpret_cast<vdynamic *>(record), hl_hash_utf8(name), &hlt_bytes));
}

void copy_text(char *out, size_t size, const char *text)
{
    // A zero size writes nothing, not even a terminator.
    if (size == 0)
        return;
    // n stops one short of size or at the terminator: size 4 and "hello" copy "hel"; a null text
    // copies nothing and leaves an empty string.
    size_t n = 0;
    if (text)
        while (n + 1 < size && text[n])
            ++n;
    std::memcpy(out, text ? text : "", n);
    out[n] = 0;
}
