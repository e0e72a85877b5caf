// Anonymous objects (vdynobj) with the VM's layout: a lookup table sorted by
// field hash, non-pointer values packed in raw_data, pointer values in values.
#include "internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace hlrt {

namespace {

// The slot is a byte offset into raw_data for a non-pointer field, or an index into values for a
// pointer field. For example, 262152 gives slot 8 and order 2.
int field_slot(const hl_field_lookup *l) { return l->field_index & HL_DYNOBJ_INDEX_MASK; }
int field_order(const hl_field_lookup *l) { return l->field_index >> HL_DYNOBJ_INDEX_SHIFT; }

// A binary search that relies on add_field keeping lookup sorted by ascending hash. Writes reuse
// an existing entry, so each hash appears at most once.
hl_field_lookup *find_field(vdynobj *o, int hash)
{
    int lo = 0, hi = o->nfields;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int h = o->lookup[mid].hashed_name;
        if (h == hash)
            return &o->lookup[mid];
        if (h < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Storage for `used` bytes: arrays grow to powers of two (at least 64 bytes),
// so filling an object field by field reallocates a few times, not per field.
size_t capacity_for(size_t used)
{
    // For example, used 0 gives 64, used 100 gives 128, and used 129 gives 256.
    size_t c = 64;
    while (c < used)
        c *= 2;
    return c;
}

void *grow(void *p, size_t used_before, size_t used_after)
{
    // This assumes p was allocated with capacity_for(used_before). For example, 8 pointer slots
    // (64 bytes) have room up to 64 bytes, so a 9th slot (72 bytes) reallocates to 128.
    if (p && capacity_for(used_before) >= used_after)
        return p;
    void *q = std::realloc(p, capacity_for(used_after));
    if (!q)
        fail("out of memory growing a dynamic object");
    return q;
}

hl_field_lookup *add_field(vdynobj *o, int hash, hl_type *t)
{
    // The new order is one past the highest existing order, so insertion order survives removals.
    // For example, orders 0, 1 and 3 give 4.
    int order = 0;
    for (int i = 0; i < o->nfields; ++i)
        if (field_order(&o->lookup[i]) >= order)
            order = field_order(&o->lookup[i]) + 1;

    int slot;
    if (is_pointer_kind(t->kind)) {
        // A pointer field takes the next index in values, and that slot starts out null.
        slot = o->nvalues++;
        o->values = static_cast<void **>(grow(o->values, sizeof(void *) * static_cast<size_t>(slot),
                                              sizeof(void *) * static_cast<size_t>(o->nvalues)));
        o->values[slot] = nullptr;
    } else {
        int size = type_size(t);
        int align = size > 0 ? size : 1;
        // The offset is rounded up to the field's own size. For example, raw_size 5 and an 8-byte
        // field give slot (5+7)/8*8 = 8 and end 16, and the memset zeroes bytes 5 to 15, the gap
        // included.
        slot = (o->raw_size + align - 1) / align * align;
        int end = slot + size;
        o->raw_data =
            static_cast<char *>(grow(o->raw_data, static_cast<size_t>(o->raw_size), static_cast<size_t>(end)));
        std::memset(o->raw_data + o->raw_size, 0, static_cast<size_t>(end - o->raw_size));
        o->raw_size = end;
    }

    o->lookup =
        static_cast<hl_field_lookup *>(grow(o->lookup, sizeof(hl_field_lookup) * static_cast<size_t>(o->nfields),
                                            sizeof(hl_field_lookup) * static_cast<size_t>(o->nfields + 1)));
    int pos = 0;
    // pos is the first entry with a larger or equal hash; the memmove shifts the tail up one place
    // to open it.
    while (pos < o->nfields && o->lookup[pos].hashed_name < hash)
        ++pos;
    std::memmove(&o->lookup[pos + 1], &o->lookup[pos], sizeof(hl_field_lookup) * static_cast<size_t>(o->nfields - pos));
    o->lookup[pos].t = t;
    o->lookup[pos].hashed_name = hash;
    o->lookup[pos].field_index = (order << HL_DYNOBJ_INDEX_SHIFT) | slot;
    ++o->nfields;
    return &o->lookup[pos];
}

void remove_field(vdynobj *o, hl_field_lookup *l)
{
    // The old storage stays allocated but unused; a stale pointer slot is
    // cleared so that it keeps nothing alive.
    if (is_pointer_kind(l->t->kind))
        o->values[field_slot(l)] = nullptr;
    // l points into lookup, so it is invalid once the memmove has run.
    int pos = static_cast<int>(l - o->lookup);
    std::memmove(&o->lookup[pos], &o->lookup[pos + 1],
                 sizeof(hl_field_lookup) * static_cast<size_t>(o->nfields - pos - 1));
    --o->nfields;
}

// The field to store a value of type t into: created when missing, retyped
// when its storage fits, recreated otherwise.
hl_field_lookup *field_for_write(vdynobj *o, int hash, hl_type *t)
{
    hl_field_lookup *l = find_field(o, hash);
    if (!l)
        return add_field(o, hash, t);
    if (l->t == t)
        return l;
    // The slot is kept when pointer-ness and type_size both match, so a retype stores into the
    // same storage. A pointer returned earlier for another field can move when add_field
    // reallocates lookup.
    if (is_pointer_kind(l->t->kind) == is_pointer_kind(t->kind) && type_size(l->t) == type_size(t)) {
        l->t = t;
        return l;
    }
    remove_field(o, l);
    return add_field(o, hash, t);
}

vdynobj *as_dynobj(vdynamic *d, const char *function)
{
    if (!d)
        fail("%s: Invalid field access on null", function);
    if (!d->t || d->t->kind != HDYNOBJ)
        fail("%s: only anonymous objects (HDYNOBJ) are supported here, got %s", function, describe_value(d).c_str());
    // The cast works because vdynobj, like vdynamic, starts with its hl_type pointer.
    return reinterpret_cast<vdynobj *>(d);
}

bool same_kind(const hl_type *a, const hl_type *b)
{
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    // Basic kinds compare by kind; composite types must be the same object.
    switch (a->kind) {
        case HOBJ:
        case HFUN:
        case HVIRTUAL:
        case HENUM:
        case HREF:
        case HNULL:
        case HABSTRACT:
        case HSTRUCT: return false;
        default: return true;
    }
}

// The VM's table of field names, by hash: what hl_field_name names a field
// by (trace, Reflect.fields, haxe.Json.stringify).
struct FieldNames {
    std::mutex lock;
    std::unordered_map<int, std::u16string> names;
};

FieldNames &field_names()
{
    // Allocated and never destroyed, so the text that hl_field_name hands out stays valid even
    // during static destruction.
    static FieldNames *names = new FieldNames;
    return *names;
}

}  // namespace

// Frees only the three side arrays grown through grow; the vdynobj block itself is left alone.
void dynobj_release(vdynobj *o)
{
    std::free(o->lookup);
    std::free(o->raw_data);
    std::free(o->values);
}

}  // namespace hlrt

using namespace hlrt;

extern "C" {

HL_EXPORT int hl_hash_utf8(const char *str)
{
    uint32_t h = 0;
    // The hash is h = 223*h + c modulo 2^32. For example, "a" gives 97 and "ab" gives 223*97+98 =
    // 21729. A plain char may be signed, so bytes of 0x80 and above add negative values.
    for (const char *c = str; *c; ++c)
        h = 223u * h + static_cast<uint32_t>(static_cast<int>(*c));
    int32_t signed_h = static_cast<int32_t>(h);
    // The remainder keeps the sign of signed_h, so results range over ±0x1FFFFF7A.
    return signed_h % 0x1FFFFF7B;
}

// The formula of hl_hash_utf8 over UTF-16 units (unsigned). Entering the name
// in the table bumps the hash past any other name already under it, so that
// every cached name keeps a hash of its own.
HL_EXPORT int hl_hash_gen(const uchar *name, bool cache_name)
{
    if (!name)
        fail("hl_hash_gen: null name");
    uint32_t h = 0;
    std::u16string units;
    for (const uchar *c = name; *c; ++c) {
        h = 223u * h + static_cast<uint32_t>(*c);
        units += static_cast<char16_t>(*c);
    }
    // With cache_name false this base hash is returned without the collision bump below, so it can
    // differ from a cached name's hash.
    int hash = static_cast<int32_t>(h) % 0x1FFFFF7B;
    if (!cache_name)
        return hash;
    FieldNames &table = field_names();
    std::lock_guard<std::mutex> guard(table.lock);
    // Probes upward from the base hash. If "x" hashes to H while H already holds another name, "x"
    // is stored under H+1, or the first free hash after that.
    for (;;) {
        auto it = table.names.find(hash);
        if (it == table.names.end()) {
            table.names.emplace(hash, std::move(units));
            return hash;
        }
        if (it->second == units)
            return hash;
        ++hash;
    }
}

HL_EXPORT int hl_hash(vbyte *name) { return hl_hash_gen(reinterpret_cast<const uchar *>(name), true); }

HL_EXPORT vbyte *hl_field_name(int hash)
{
    static const uchar unknown[] = USTR("???");
    FieldNames &table = field_names();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.names.find(hash);
    // Entries are never changed or removed: the text stays where it is.
    if (it == table.names.end())
        return reinterpret_cast<vbyte *>(const_cast<uchar *>(unknown));
    return reinterpret_cast<vbyte *>(const_cast<char16_t *>(it->second.c_str()));
}

HL_EXPORT vdynobj *hl_alloc_dynobj(void)
{
    // The block comes zeroed, so nfields, raw_size and nvalues start at 0 with null arrays, which
    // grow's realloc then accepts.
    vdynobj *o = static_cast<vdynobj *>(alloc_block(BlockKind::DynObj, sizeof(vdynobj)));
    o->t = &hlt_dynobj;
    return o;
}

HL_EXPORT void hl_dyn_setp(vdynamic *d, int hfield, hl_type *t, void *ptr)
{
    vdynobj *o = as_dynobj(d, "hl_dyn_setp");
    if (!t || !is_pointer_kind(t->kind))
        fail("hl_dyn_setp: the value type must be a pointer kind, got %s", t ? kind_name(t->kind) : "null");
    hl_field_lookup *l = field_for_write(o, hfield, t);
    // After field_for_write, l->t equals t, and its slot indexes values.
    o->values[field_slot(l)] = ptr;
}

HL_EXPORT void hl_dyn_seti(vdynamic *d, int hfield, hl_type *t, int value)
{
    vdynobj *o = as_dynobj(d, "hl_dyn_seti");
    if (!t || is_pointer_kind(t->kind) || t->kind == HVOID)
        fail("hl_dyn_seti: the value type must be a number or bool kind, got %s", t ? kind_name(t->kind) : "null");
    hl_field_lookup *l = field_for_write(o, hfield, t);
    char *at = o->raw_data + field_slot(l);
    // The int is converted to the field's kind. For example, 300 stored into an HUI8 field keeps
    // 44, which is 300 mod 256.
    switch (l->t->kind) {
        case HBOOL: *reinterpret_cast<bool *>(at) = value != 0; break;
        case HUI8: *reinterpret_cast<unsigned char *>(at) = static_cast<unsigned char>(value); break;
        case HUI16: *reinterpret_cast<unsigned short *>(at) = static_cast<unsigned short>(value); break;
        case HI32: std::memcpy(at, &value, sizeof value); break;
        case HI64: {
            int64 v = value;
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case HF32: {
            float v = static_cast<float>(value);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case HF64: {
            double v = value;
            std::memcpy(at, &v, sizeof v);
            break;
        }
        default: fail("hl_dyn_seti: cannot store into a %s field", kind_name(l->t->kind));
    }
}

HL_EXPORT void *hl_dyn_getp(vdynamic *d, int hfield, hl_type *t)
{
    vdynobj *o = as_dynobj(d, "hl_dyn_getp");
    hl_field_lookup *l = find_field(o, hfield);
    // A missing field reads as null, not an error.
    if (!l)
        return nullptr;
    if (!t || !same_kind(l->t, t))
        fail("hl_dyn_getp: Can't cast %s to %s", kind_name(l->t->kind), t ? kind_name(t->kind) : "null");
    return o->values[field_slot(l)];
}

HL_EXPORT int hl_dyn_geti(vdynamic *d, int hfield, hl_type *t)
{
    vdynobj *o = as_dynobj(d, "hl_dyn_geti");
    hl_field_lookup *l = find_field(o, hfield);
    if (!l)
        return 0;
    if (!t || is_pointer_kind(t->kind) || is_pointer_kind(l->t->kind))
        fail("hl_dyn_geti: Can't cast %s to %s", kind_name(l->t->kind), t ? kind_name(t->kind) : "null");
    const char *at = o->raw_data + field_slot(l);
    // Wider and float fields are narrowed to int. For example, an HF64 field holding 2.9 returns
    // 2.
    switch (l->t->kind) {
        case HBOOL: return *reinterpret_cast<const bool *>(at) ? 1 : 0;
        case HUI8: return *reinterpret_cast<const unsigned char *>(at);
        case HUI16: return *reinterpret_cast<const unsigned short *>(at);
        case HI32: {
            int v;
            std::memcpy(&v, at, sizeof v);
            return v;
        }
        case HI64: {
            int64 v;
            std::memcpy(&v, at, sizeof v);
            return static_cast<int>(v);
        }
        case HF32: {
            float v;
            std::memcpy(&v, at, sizeof v);
            return static_cast<int>(v);
        }
        case HF64: {
            double v;
            std::memcpy(&v, at, sizeof v);
            return static_cast<int>(v);
        }
        default: fail("hl_dyn_geti: cannot read a %s field", kind_name(l->t->kind));
    }
}

}  // extern "C"
