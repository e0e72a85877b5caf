// The bridge to the VM: closure cells and the roots that keep closures alive,
// calling the game's closures with boxed values, and the fields of the records
// handed to the game.
#include "state.h"

#include <cstdlib>
#include <cstring>
#include <new>

static_assert(offsetof(InitConfig, productName) == 8, "InitConfig layout");
static_assert(offsetof(InitConfig, loginToken) == 80, "InitConfig layout");
static_assert(offsetof(InitConfig, loginType) == 88, "InitConfig layout");
static_assert(offsetof(InitConfig, externalType) == 92, "InitConfig layout");
static_assert(offsetof(InitConfig, enableOverlay) == 96, "InitConfig layout");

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
    hl_remove_root(cell);
    delete cell;
}

void closure_cell_release(void *cell) { closure_cell_free(static_cast<closure_cell *>(cell)); }

// Blocks waiting for the end of the tick, in the order they were given.
struct DeferredRelease {
    void (*release)(void *);
    void *block;
};
static DeferredRelease *g_deferred = nullptr;
static size_t g_deferred_count = 0;
static size_t g_deferred_capacity = 0;

void release_after_tick(void (*release)(void *), void *block)
{
    if (!block)
        return;
    if (!in_tick()) {
        release(block);
        return;
    }
    if (g_deferred_count == g_deferred_capacity) {
        size_t capacity = g_deferred_capacity ? 2 * g_deferred_capacity : 8;
        void *grown = std::realloc(g_deferred, capacity * sizeof(DeferredRelease));
        if (!grown) {
            // Kept for good rather than freed while the SDK may still use it.
            egs_log("[EGS] Out of memory, a replaced closure is kept\n");
            return;
        }
        g_deferred = static_cast<DeferredRelease *>(grown);
        g_deferred_capacity = capacity;
    }
    g_deferred[g_deferred_count].release = release;
    g_deferred[g_deferred_count].block = block;
    g_deferred_count += 1;
}

void release_deferred_blocks()
{
    // A release may defer nothing further: it runs outside the tick.
    for (size_t i = 0; i < g_deferred_count; ++i)
        g_deferred[i].release(g_deferred[i].block);
    g_deferred_count = 0;
    std::free(g_deferred);
    g_deferred = nullptr;
    g_deferred_capacity = 0;
}

// The first Haxe exception thrown by a game closure during a tick, rooted
// until hleos_update rethrows it.
static vdynamic *g_pending_exception = nullptr;

// Calls a closure with an argument vector, trapping any Haxe exception: the
// first one is rethrown by hleos_update once the SDK's tick has returned.
// Returns the closure's result, null when it threw (*threw then says so).
static vdynamic *call_closure(vclosure *closure, vdynamic **args, int count, bool *threw = nullptr)
{
    if (!closure)
        return nullptr;
    bool is_exception = false;
    vdynamic *result = hl_dyn_call_safe(closure, args, count, &is_exception);
    if (threw)
        *threw = is_exception;
    if (!is_exception)
        return result;
    if (!g_pending_exception) {
        g_pending_exception = result;
        hl_add_root(&g_pending_exception);
    }
    return nullptr;
}

// Called by hleos_update after the tick: hands the trapped exception back to
// the game, whose frames are the only ones left between here and its handler.
void rethrow_pending_exception()
{
    if (!g_pending_exception)
        return;
    vdynamic *exception = g_pending_exception;
    g_pending_exception = nullptr;
    hl_remove_root(&g_pending_exception);
    hl_rethrow(exception);
}

static vdynamic box_i32(int value)
{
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
    vdynamic code = box_i32(result);
    vdynamic a = box_bytes(account);
    vdynamic n = box_bytes(name);
    vdynamic t = box_bytes(token);
    vdynamic *args[4] = {&code, &a, &n, &t};
    call_closure(closure, args, 4);
}

// Boxes of the arguments of one call, on the caller's stack.
enum { MAX_VM_ARGS = 8 };

static int box_args(const vm_arg *args, int count, vdynamic *boxes, vdynamic **vector)
{
    if (count > MAX_VM_ARGS)
        count = MAX_VM_ARGS;
    for (int i = 0; i < count; ++i) {
        boxes[i] = args[i].is_bytes ? box_bytes(args[i].bytes) : box_i32(args[i].i);
        vector[i] = &boxes[i];
    }
    return count;
}

bool deliver_args(vclosure *closure, const vm_arg *args, int count)
{
    if (!closure)
        return true;
    vdynamic boxes[MAX_VM_ARGS];
    vdynamic *vector[MAX_VM_ARGS];
    bool threw = false;
    call_closure(closure, vector, box_args(args, count, boxes, vector), &threw);
    return !threw;
}

bool ask_args(vclosure *closure, const vm_arg *args, int count)
{
    if (!closure)
        return false;
    vdynamic boxes[MAX_VM_ARGS];
    vdynamic *vector[MAX_VM_ARGS];
    vdynamic *answer = call_closure(closure, vector, box_args(args, count, boxes, vector));
    return answer && answer->t && answer->t->kind == HBOOL && answer->v.b;
}

void deliver_code_bytes(vclosure *closure, int result, vbyte *first, vbyte *second, int count)
{
    if (!closure)
        return;
    vdynamic code = box_i32(result);
    vdynamic a = box_bytes(first);
    vdynamic b = box_bytes(second);
    vdynamic *args[3] = {&code, &a, &b};
    call_closure(closure, args, count < 0 ? 1 : (count > 2 ? 3 : count + 1));
}

void deliver_code_array(vclosure *closure, int result, varray *value)
{
    if (!closure)
        return;
    vdynamic code = box_i32(result);
    vdynamic *args[2] = {&code, reinterpret_cast<vdynamic *>(value)};
    call_closure(closure, args, 2);
}

void deliver_bytes2_i32(vclosure *closure, vbyte *first, vbyte *second, int value)
{
    if (!closure)
        return;
    vdynamic a = box_bytes(first);
    vdynamic b = box_bytes(second);
    vdynamic v = box_i32(value);
    vdynamic *args[3] = {&a, &b, &v};
    call_closure(closure, args, 3);
}

vbyte *to_vm_bytes(const char *text)
{
    if (!text)
        return nullptr;
    return hl_copy_bytes(reinterpret_cast<const vbyte *>(text), static_cast<int>(std::strlen(text) + 1));
}

// The VM names a record's fields (trace, Reflect.fields, haxe.Json.stringify)
// from its table of field names, where hl_hash_gen enters a name. The hash it
// returns is also the one the game's compiled code uses for the field (bumped
// when another name held it first), so each name is entered once per process
// and every record's field is set under that hash.
static const char *const g_field_names[FIELD_COUNT] = {
    "epicId",     "name",       "online",     "productId", "id",   "unlock", "owner",    "members",
    "maxMembers", "permission", "attributes", "key",       "kind", "value",  "isPublic", "isOwner"};
static int g_field_hashes[FIELD_COUNT];
static bool g_field_hashes_known = false;

static int field_hash(record_field field)
{
    if (!g_field_hashes_known) {
        for (int i = 0; i < FIELD_COUNT; ++i) {
            uchar name[16];
            size_t n = 0;
            for (; g_field_names[i][n]; ++n)
                name[n] = static_cast<uchar>(g_field_names[i][n]);
            name[n] = 0;
            g_field_hashes[i] = hl_hash_gen(name, true);
        }
        g_field_hashes_known = true;
    }
    return g_field_hashes[field];
}

void set_bytes_field(vdynobj *record, record_field field, vbyte *value)
{
    hl_dyn_setp(reinterpret_cast<vdynamic *>(record), field_hash(field), &hlt_bytes, value);
}

void set_bool_field(vdynobj *record, record_field field, bool value)
{
    hl_dyn_seti(reinterpret_cast<vdynamic *>(record), field_hash(field), &hlt_bool, value ? 1 : 0);
}

void set_int_field(vdynobj *record, record_field field, int value)
{
    hl_dyn_seti(reinterpret_cast<vdynamic *>(record), field_hash(field), &hlt_i32, value);
}

void set_array_field(vdynobj *record, record_field field, varray *value)
{
    hl_dyn_setp(reinterpret_cast<vdynamic *>(record), field_hash(field), &hlt_array, value);
}
