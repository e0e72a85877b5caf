// The HashLink runtime stand-in and its host: layouts, the tracked heap and
// its collector, strict closure calls, exceptions, the console, and binding
// an hdll the way the VM does.
#include <hl.h>
#include <hl_runtime_control.h>
#include <host.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

extern "C" {
// Declared with C linkage so the console test can pass UTF-16 text, NUL-terminated and cast to
// vbyte pointers, straight to the print entry point.
HL_API void hl_sys_print(vbyte *msg);
}

// The VM's layouts on x86-64.
static_assert(sizeof(uchar) == 2, "uchar");
// Pins the enum's size and some kind numbers; HLAST being HGUID + 1 checks that no kind was added
// after HGUID.
static_assert(sizeof(hl_type_kind) == 4 && HGUID == 23 && HLAST == 24 && HDYNOBJ == 16 && HABSTRACT == 17, "kinds");

// fun and abs_name both sit at 8, so they share one union slot after the 4-byte kind and its
// padding.
static_assert(sizeof(hl_type) == 32 && offsetof(hl_type, kind) == 0 && offsetof(hl_type, fun) == 8 &&
                  offsetof(hl_type, abs_name) == 8 && offsetof(hl_type, vobj_proto) == 16 &&
                  offsetof(hl_type, mark_bits) == 24,
              "hl_type");
// Ten 8-byte slots: the function's own args, ret, nargs and parent, then a closure_type pair and a
// second args/ret/nargs/parent group from 48 to 72.
static_assert(sizeof(hl_type_fun) == 80 && offsetof(hl_type_fun, args) == 0 && offsetof(hl_type_fun, ret) == 8 &&
                  offsetof(hl_type_fun, nargs) == 16 && offsetof(hl_type_fun, parent) == 24 &&
                  offsetof(hl_type_fun, closure_type.kind) == 32 && offsetof(hl_type_fun, closure_type.p) == 40 &&
                  offsetof(hl_type_fun, closure.args) == 48 && offsetof(hl_type_fun, closure.ret) == 56 &&
                  offsetof(hl_type_fun, closure.nargs) == 64 && offsetof(hl_type_fun, closure.parent) == 72,
              "hl_type_fun");
// nfields, nproto and nbindings are 4-byte ints at 0, 4 and 8, so name starts at 16 after padding;
// the remaining seven pointers fill 16 to 80.
static_assert(sizeof(hl_type_obj) == 80 && offsetof(hl_type_obj, nfields) == 0 && offsetof(hl_type_obj, nproto) == 4 &&
                  offsetof(hl_type_obj, nbindings) == 8 && offsetof(hl_type_obj, name) == 16 &&
                  offsetof(hl_type_obj, super) == 24 && offsetof(hl_type_obj, fields) == 32 &&
                  offsetof(hl_type_obj, proto) == 40 && offsetof(hl_type_obj, bindings) == 48 &&
                  offsetof(hl_type_obj, global_value) == 56 && offsetof(hl_type_obj, m) == 64 &&
                  offsetof(hl_type_obj, rt) == 72,
              "hl_type_obj");
// The name pointer is at 0, t at 8, and the 4-byte hashed_name at 16 is padded to 24.
static_assert(sizeof(hl_obj_field) == 24 && offsetof(hl_obj_field, t) == 8 && offsetof(hl_obj_field, hashed_name) == 16,
              "hl_obj_field");
// A type pointer followed by one 8-byte value union.
static_assert(sizeof(vdynamic) == 16 && offsetof(vdynamic, v) == 8, "vdynamic");
// Elements start right after these 24 bytes, which the array test below checks through hl_aptr.
static_assert(sizeof(varray) == 24 && offsetof(varray, at) == 8 && offsetof(varray, size) == 16 &&
                  offsetof(varray, __pad) == 20,
              "varray");
// hasValue and stackCount are two ints packed into one 8-byte slot between fun and value.
static_assert(sizeof(vclosure) == 32 && offsetof(vclosure, fun) == 8 && offsetof(vclosure, hasValue) == 16 &&
                  offsetof(vclosure, stackCount) == 20 && offsetof(vclosure, value) == 24,
              "vclosure");
// A wrapper is a full 32-byte vclosure with wrappedFun appended.
static_assert(sizeof(vclosure_wrapper) == 40 && offsetof(vclosure_wrapper, wrappedFun) == 32, "vclosure_wrapper");
// nfields and raw_size share one slot at 32 and 36; nvalues at 40 is padded before virtuals at 48.
static_assert(sizeof(vdynobj) == 56 && offsetof(vdynobj, lookup) == 8 && offsetof(vdynobj, raw_data) == 16 &&
                  offsetof(vdynobj, values) == 24 && offsetof(vdynobj, nfields) == 32 &&
                  offsetof(vdynobj, raw_size) == 36 && offsetof(vdynobj, nvalues) == 40 &&
                  offsetof(vdynobj, virtuals) == 48,
              "vdynobj");
// The type pointer is at 0; the two ints hashed_name and field_index share the second slot.
static_assert(sizeof(hl_field_lookup) == 16 && offsetof(hl_field_lookup, hashed_name) == 8 &&
                  offsetof(hl_field_lookup, field_index) == 12,
              "hl_field_lookup");
static_assert(sizeof(vstring) == 24 && offsetof(vstring, bytes) == 8 && offsetof(vstring, length) == 16, "vstring");
static_assert(sizeof(vvirtual) == 24 && offsetof(vvirtual, value) == 8 && offsetof(vvirtual, next) == 16, "vvirtual");

// The expected strings show the grammar: P, the argument codes, "_", then the return code; an
// object is O, its field codes, then "_".
TEST(HlTypes, SignatureMacrosAndModuleTypesSpellTheVmStrings)
{
    // Traced: "P" + "OBBBBBBBBBBiib_" (ten bytes, two i32, one bool) + "PiBBB_v" + "_b" gives the
    // expected string.
    EXPECT_STREQ(_FUN(_BOOL, _OBJ(_BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _BYTES _I32 _I32 _BOOL)
                                 _FUN(_VOID, _I32 _BYTES _BYTES _BYTES)),
                 "POBBBBBBBBBBiib_PiBBB_v_b");
    // _NO_ARG adds nothing, so only the "_" separator stands between P and the return code.
    EXPECT_STREQ(_FUN(_VOID, _NO_ARG), "P_v");
    EXPECT_STREQ(_FUN(_VOID, _ARR _FUN(_VOID, _ARR)), "PAPA_v_v");
    // N marks a nullable, R a reference, X a named abstract closed by "_", and D a dynamic.
    EXPECT_STREQ(_FUN(_VOID, _NULL(_I32) _REF(_I32) _ABSTRACT(probe_handle) _DYN), "PNiRiXprobe_handle_D_v");
    EXPECT_STREQ(_STRING, "OBi_");

    // Each string is parsed into a type by type_of and printed back by signature, so the parse and
    // the print must agree exactly.
    for (const char *s : {"POBBBBBBBBBBiib_PiBBB_v_b", "PAPA_v_v", "PNiRiXprobe_handle_D_v", "Pii_i", "OBi_", "P_v"})
        EXPECT_EQ(hlrt::signature(host::type_of(s)), s);

    // Module types are the module's own objects, not libhl's globals.
    hl_type *f = host::type_of("PiB_v");
    // The bytes argument of a type built from a signature must be an object of its own, not the
    // shared hlt_bytes global.
    ASSERT_EQ(hlrt::signature(f), "PiB_v");
    EXPECT_NE(f->fun->args[1], &hlt_bytes);
    EXPECT_EQ(hlt_abstract.kind, HABSTRACT);

    // Ten pointer fields run from 8 to 80 in steps of 8 after the header slot, two i32 follow at
    // 88 and 92, the bool at 96, and 97 bytes round up to 104.
    hl_type *config = host::type_of(host::kInitConfigSignature);
    const int offsets[] = {8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 92, 96};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(host::field_offset(config, i), offsets[i]) << i;
    EXPECT_EQ(host::object_size(config), 104);
}

TEST(HlHash, MatchesTheVmIncludingSignAndWrapAround)
{
    EXPECT_EQ(hl_hash_utf8("value"), 297304054);
    EXPECT_EQ(hl_hash_utf8("productUserId"), -32396794);
    EXPECT_EQ(hl_hash_utf8("displayName"), 284299826);
    EXPECT_EQ(hl_hash_utf8("lobbyId"), -82642942);
    // The empty name hashes to 0.
    EXPECT_EQ(hl_hash_utf8(""), 0);
    EXPECT_EQ(hl_hash_utf8("\xC3\xA9"), -13690);  // bytes >= 0x80 count as negative chars
}

namespace {

// hl_field_name hands back NUL-terminated UTF-16 units; they are copied into a u16string so the
// cases can compare with u"..." literals.
std::u16string field_name(int hash)
{
    const uchar *units = reinterpret_cast<const uchar *>(hl_field_name(hash));
    std::u16string out;
    for (; *units; ++units)
        out += static_cast<char16_t>(*units);
    return out;
}

}  // namespace

// "id", "h\u0143" and "g\u0222" share one hash (223 * 'i' + 'd' = 223 * 'h' + 0x143 = ...).
TEST(HlHash, GenEntersNamesInTheTableAndBumpsAnotherNameOffATakenHash)
{
    // 223 * 105 + 100, 223 * 104 + 0x143 and 223 * 103 + 0x222 all come to 23515.
    const int id = 23515;
    struct Case {
        const char *what;
        const uchar *name;
        bool cache;
        int hash;
        std::u16string named;  // hl_field_name of the hash, once called
    };
    const Case cases[] = {
        {"not cached: no entry", USTR("value"), false, 297304054, u"???"},
        {"cached: named back", USTR("value"), true, 297304054, u"value"},
        {"negative hashes too", USTR("productUserId"), true, -32396794, u"productUserId"},
        {"units are unsigned", USTR("\u00e9"), true, 0xE9, u"\u00e9"},
        {"the first of a hash keeps it", USTR("id"), true, id, u"id"},
        {"a colliding name without caching", USTR("h\u0143"), false, id, u"id"},
        {"a colliding name is bumped", USTR("h\u0143"), true, id + 1, u"h\u0143"},
        {"and keeps its bumped hash", USTR("h\u0143"), true, id + 1, u"h\u0143"},
        {"a third one goes past both", USTR("g\u0222"), true, id + 2, u"g\u0222"},
        {"the first is unchanged", USTR("id"), true, id, u"id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With caching on, a name whose hash another name already holds gets the next free hash;
        // without caching the plain hash is returned and nothing is entered.
        EXPECT_EQ(hl_hash_gen(c.name, c.cache), c.hash);
        EXPECT_EQ(field_name(c.hash), c.named);
    }
    // hl_hash takes the UTF-16 name as bytes; a name hashed with hl_hash_utf8
    // alone is never entered.
    EXPECT_EQ(hl_hash(reinterpret_cast<vbyte *>(const_cast<uchar *>(USTR("lobbyId")))), -82642942);
    EXPECT_EQ(field_name(-82642942), u"lobbyId");
    EXPECT_EQ(hl_hash_utf8("displayName"), 284299826);
    EXPECT_EQ(field_name(284299826), u"???");
}

TEST(HlValues, BytesAndArraysFollowTheAllocationRules)
{
    // A copy of zero bytes yields null rather than an empty block.
    EXPECT_EQ(hl_copy_bytes(reinterpret_cast<const vbyte *>("x"), 0), nullptr);
    vbyte *copy = host::bytes(std::string(32, 'a'));
    // 32 characters give a 33-byte block: host::bytes keeps a terminating NUL.
    EXPECT_EQ(host::bytes_size(copy), 33);
    EXPECT_EQ(host::read_bytes(copy), std::string(32, 'a'));

    varray *a = hl_alloc_array(&hlt_bytes, 3);
    EXPECT_EQ(a->t, &hlt_array);
    EXPECT_EQ(a->at, &hlt_bytes);
    EXPECT_EQ(a->size, 3);
    EXPECT_EQ(reinterpret_cast<char *>(hl_aptr(a, vbyte *)) - reinterpret_cast<char *>(a), 24);
    // Pointer elements take 8 bytes each: 24 + 24 = 48; the bool array below takes 1 byte each, 24
    // + 5 = 29.
    EXPECT_EQ(hlrt::block_size(a), 24 + 3 * 8);
    for (void *slot : host::array_slots(a))
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(hlrt::block_size(hl_alloc_array(&hlt_bool, 5)), 24 + 5);

    varray *names = host::bytes_array(std::vector<std::optional<std::string>>{"one", std::nullopt});
    // A null entry survives the round trip as nullopt, not as an empty string.
    EXPECT_EQ(host::array_bytes(names), (std::vector<std::optional<std::string>>{"one", std::nullopt}));

    EXPECT_DEATH(hl_copy_bytes(copy, -1), "Invalid allocation size");
    EXPECT_DEATH(hl_alloc_array(&hlt_bytes, -2), "Invalid array size");
}

TEST(HlValues, DynamicObjectsKeepTheVmLayout)
{
    vdynobj *o = hl_alloc_dynobj();
    vdynamic *d = reinterpret_cast<vdynamic *>(o);
    EXPECT_EQ(o->t, &hlt_dynobj);
    EXPECT_EQ(o->nfields, 0);
    // Reading a field the object lacks gives null or 0 rather than aborting.
    EXPECT_EQ(hl_dyn_getp(d, hl_hash_utf8("missing"), &hlt_bytes), nullptr);
    EXPECT_EQ(hl_dyn_geti(d, hl_hash_utf8("missing"), &hlt_bool), 0);

    vbyte *id = host::bytes("abc");
    hl_dyn_setp(d, hl_hash_utf8("productUserId"), &hlt_bytes, id);
    // Writing 5 into a bool field reads back as 1, and the raw byte stored below is 1 too.
    hl_dyn_seti(d, hl_hash_utf8("online"), &hlt_bool, 5);
    // A field set to null still exists; only its value is empty.
    hl_dyn_setp(d, hl_hash_utf8("value"), &hlt_bytes, nullptr);

    EXPECT_EQ(hl_dyn_getp(d, hl_hash_utf8("productUserId"), &hlt_bytes), id);
    EXPECT_EQ(hl_dyn_geti(d, hl_hash_utf8("online"), &hlt_bool), 1);
    EXPECT_EQ(host::field_bool(o, "online"), true);
    EXPECT_TRUE(host::has_field(o, "value"));
    EXPECT_EQ(host::field_bytes(o, "value"), std::nullopt);
    EXPECT_EQ(host::field_bytes(o, "productUserId"), "abc");

    // Lookup sorted by hash; pointer fields in values, the bool in raw_data;
    // field_index = declaration order << 17 | slot.
    ASSERT_EQ(o->nfields, 3);
    EXPECT_EQ(o->nvalues, 2);
    // Two pointer fields (productUserId, value) live in values and the one bool takes one byte of
    // raw_data.
    EXPECT_EQ(o->raw_size, 1);
    EXPECT_LT(o->lookup[0].hashed_name, o->lookup[1].hashed_name);
    EXPECT_LT(o->lookup[1].hashed_name, o->lookup[2].hashed_name);
    auto field_index = [&](const char *name) {
        for (int i = 0; i < o->nfields; ++i)
            if (o->lookup[i].hashed_name == hl_hash_utf8(name))
                return o->lookup[i].field_index;
        return -1;
    };
    EXPECT_EQ(field_index("online"), (1 << HL_DYNOBJ_INDEX_SHIFT) | 0);
    // value was declared third and took pointer slot 1 after productUserId's slot 0, so its index
    // is 2 << 17 | 1 = 262145.
    EXPECT_EQ(field_index("value"), (2 << HL_DYNOBJ_INDEX_SHIFT) | 1);
    EXPECT_EQ(o->raw_data[0], 1);

    // A field written with another type of the same storage is retyped in place.
    hl_dyn_setp(d, hl_hash_utf8("value"), &hlt_dynobj, o);
    // Retyping to another pointer type reuses the slot, so nvalues stays 2.
    EXPECT_EQ(o->nvalues, 2);
    EXPECT_EQ(host::field_kind(o, "value"), HDYNOBJ);
    EXPECT_DEATH(hl_dyn_getp(d, hl_hash_utf8("value"), &hlt_bytes), "Can't cast dynobj to bytes");

    // One that needs other storage is recreated: the bool becomes a pointer
    // field, and the retyped field no longer holds the object.
    hl_dyn_setp(d, hl_hash_utf8("online"), &hlt_bytes, id);
    hl_dyn_seti(d, hl_hash_utf8("value"), &hlt_i32, 9);
    // online moved from raw storage to a pointer slot and value from a pointer slot to raw
    // storage, yet the field count stays 3.
    EXPECT_EQ(host::field_bytes(o, "online"), "abc");
    EXPECT_EQ(host::field_i32(o, "value"), 9);
    EXPECT_EQ(o->nfields, 3);
    for (int i = 0; i < o->nvalues; ++i)
        EXPECT_NE(o->values[i], static_cast<void *>(o));
    // A null object aborts instead of reading as a missing field.
    EXPECT_DEATH(hl_dyn_getp(nullptr, 1, &hlt_bytes), "Invalid field access");
}

// An object filled with many fields grows its storage in steps: every field
// keeps its value across the moves, also after retyping recreates some.
TEST(HlValues, DynamicObjectsKeepEveryFieldAsTheyGrow)
{
    vdynobj *o = hl_alloc_dynobj();
    vdynamic *d = reinterpret_cast<vdynamic *>(o);
    // Only o is rooted; each text is reachable only through o's fields, so the collection below
    // also checks that moved storage is traced.
    host::Held keep(o);
    auto name = [](int i) { return hl_hash_utf8(("field" + std::to_string(i)).c_str()); };
    std::vector<vbyte *> texts;
    for (int i = 0; i < 60; ++i) {
        texts.push_back(host::bytes("text " + std::to_string(i)));
        if (i % 2)
            hl_dyn_seti(d, name(i), &hlt_i32, i * 1000);
        else
            hl_dyn_setp(d, name(i), &hlt_bytes, texts.back());
    }
    // Every fifth field changes storage: ints become pointers and back.
    for (int i = 0; i < 60; i += 5) {
        if (i % 2)
            hl_dyn_setp(d, name(i), &hlt_bytes, texts[static_cast<size_t>(i)]);
        else
            hl_dyn_seti(d, name(i), &hlt_i32, -i);
    }
    hlrt::collect();
    ASSERT_EQ(o->nfields, 60);
    for (int i = 0; i < 60; ++i) {
        // Odd fields start as ints and every fifth field flips: 5 ends as bytes, 10 as the int
        // -10.
        bool is_int = (i % 2 == 1) != (i % 5 == 0);
        if (is_int)
            EXPECT_EQ(hl_dyn_geti(d, name(i), &hlt_i32), i % 5 == 0 ? -i : i * 1000) << i;
        else
            EXPECT_EQ(hl_dyn_getp(d, name(i), &hlt_bytes), texts[static_cast<size_t>(i)]) << i;
    }
}

// The heap tells its values from any other address however many there are:
// tens of thousands of values over many pages, half of them collected.
TEST(HlHeap, EveryLiveValueIsKnownAndNothingElse)
{
    std::vector<vbyte *> values;
    for (int i = 0; i < 30000; ++i)
        values.push_back(hl_alloc_bytes(1 + (i * 37) % 300));
    for (size_t i = 0; i < values.size(); i += 2)
        hlrt::hold(values[i]);
    hlrt::collect();
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(hlrt::is_live(values[i]), i % 2 == 0) << i;
        if (i % 2 == 0) {
            EXPECT_EQ(hlrt::block_size(values[i]), 1 + (static_cast<long>(i) * 37) % 300);
            // An address inside a live block, or just before one, must not count as a value.
            EXPECT_FALSE(hlrt::is_live(values[i] + 1));
            EXPECT_FALSE(hlrt::is_live(values[i] - 16));
        }
    }
    EXPECT_EQ(hlrt::live_count(hlrt::BlockKind::Bytes), values.size() / 2);
    // After every hold is dropped, one collection leaves no values at all.
    hlrt::release_all();
    hlrt::collect();
    EXPECT_EQ(hlrt::live_value_count(), 0u);
}

TEST(HlHeap, CollectorFreesUnreachableAndKeepsRootedHeldAndTraced)
{
    hlrt::collect();
    // Values held elsewhere may already be live, so counts are compared against this base.
    size_t base = hlrt::live_value_count();

    vbyte *loose = host::bytes("loose");
    vbyte *held = host::bytes("held");

    // A rooted array keeps its bytes; a dynobj in it keeps its pointer fields.
    varray *list = hl_alloc_array(&hlt_dynobj, 1);
    vdynobj *record = hl_alloc_dynobj();
    vbyte *name = host::bytes("name");
    hl_dyn_setp(reinterpret_cast<vdynamic *>(record), hl_hash_utf8("displayName"), &hlt_bytes, name);
    hl_aptr(list, vdynobj *)[0] = record;
    varray *slot = list;
    hl_add_root(&slot);

    // A box's payload, a closure's bound value and a config object's strings.
    vdynamic *box = host::box_bytes(host::bytes("boxed"));
    vbyte *boxed = box->v.bytes;
    vdynobj *bound = hl_alloc_dynobj();
    host::ClosureRef closure = host::make_closure("PB_v", {nullptr, nullptr, 0, true, bound});
    host::InitConfigValues values;
    values.productName = "game";
    void *config = host::init_config(values);
    // productName is the first text field, at offset 8 of the configuration object as laid out
    // above.
    vbyte *product = *reinterpret_cast<vbyte **>(static_cast<char *>(config) + 8);

    // Numbers in a non-pointer array are never taken for pointers.
    varray *numbers = hl_alloc_array(&hlt_i64, 1);
    vbyte *by_number = host::bytes("number");
    // The address is stored as a plain number; an i64 array is not scanned, so by_number has no
    // reference.
    hl_aptr(numbers, int64)[0] = reinterpret_cast<int64>(by_number);
    const std::initializer_list<void *> held_values = {held, box, closure->vm, config, numbers};
    for (void *p : held_values)
        hlrt::hold(p);

    // Locals on the C++ stack are not roots, so exactly the two unreferenced blocks go.
    EXPECT_EQ(hlrt::collect(), 2u);  // loose and by_number
    EXPECT_FALSE(hlrt::is_live(loose));
    EXPECT_FALSE(hlrt::is_live(by_number));
    for (const void *p :
         std::initializer_list<const void *>{held, list, record, name, box, boxed, bound, closure->vm, config, product})
        EXPECT_TRUE(hlrt::is_live(p));

    hl_remove_root(&slot);
    for (void *p : held_values)
        hlrt::release(p);
    // The closure is reported collected only once a collection runs after its hold is released.
    EXPECT_FALSE(closure->collected);
    hlrt::collect();
    EXPECT_EQ(hlrt::live_value_count(), base);
    EXPECT_TRUE(closure->collected);
    // With the root removed, the array's record and its name field go with it.
    EXPECT_FALSE(hlrt::is_live(name));
}

TEST(HlHeap, RootsAreCountedPerRegistrationAndRemovedLastFirst)
{
    size_t base = hlrt::root_count();
    vbyte *a = host::bytes("a");
    vbyte *b = host::bytes("b");
    hl_add_root(&a);
    hl_add_root(&b);
    // &a is registered twice and counted twice.
    hl_add_root(&a);
    EXPECT_EQ(hlrt::root_count(), base + 3);

    // One removal drops the later registration of &a, leaving the earlier one ahead of &b.
    hl_remove_root(&a);
    std::vector<void *> roots = hlrt::roots();
    ASSERT_EQ(roots.size(), base + 2);
    EXPECT_EQ(roots[base], &a);
    EXPECT_EQ(roots[base + 1], &b);
    hlrt::collect();
    EXPECT_TRUE(hlrt::is_live(a));

    hl_remove_root(&a);
    // The third removal finds no registration of &a and changes nothing.
    hl_remove_root(&a);  // absent: no effect
    EXPECT_EQ(hlrt::root_count(), base + 1);
    hlrt::collect();
    EXPECT_FALSE(hlrt::is_live(a));
    EXPECT_TRUE(hlrt::is_live(b));
    hl_remove_root(&b);
}

#if defined(__SANITIZE_ADDRESS__)
// Only under AddressSanitizer: reading a collected block is reported, which shows collection frees
// memory.
TEST(HlHeap, CollectedValuesAreReallyFreed)
{
    EXPECT_DEATH(
        {
            vbyte *b = host::bytes("gone");
            hlrt::collect();
            std::printf("%c", static_cast<char>(b[0]));
        },
        "heap-use-after-free");
}
#endif

TEST(HlHeap, CollectionInsideAClosureKeepsTheCallsArguments)
{
    host::ClosureBehaviour behaviour;
    bool alive = false;
    behaviour.on_call = [&](const host::Call &call) {
        hlrt::collect();
        alive = hlrt::is_live(call.args[0].ptr) && hlrt::is_live(call.args[1].ptr) &&
                hlrt::is_live(hlrt::current_closure());
    };
    host::ClosureRef closure = host::make_closure("PBA_v", behaviour);
    // Only the call itself refers to these: a stack box, the array, the closure.
    vdynamic text = {&hlt_bytes, {}};
    text.v.bytes = host::bytes("on the stack");
    vdynamic *args[2] = {&text, reinterpret_cast<vdynamic *>(host::bytes_array(std::vector<std::string>{"x"}))};
    hl_dyn_call(closure->vm, args, 2);
    EXPECT_TRUE(alive);
}

TEST(HlCall, ClosuresReceiveTheDecodedVector)
{
    // The third member is the value the closure returns, read back as 7 below.
    host::ClosureRef closure = host::make_closure("PiBBAb_i", {nullptr, nullptr, 7});
    vdynamic flag = {&hlt_bool, {true}};
    varray *list = host::bytes_array(std::vector<std::string>{"a", "b"});
    vdynamic *args[5] = {host::box_i32(-3), host::box_bytes(host::bytes(std::string(32, 'z'))), nullptr,
                         reinterpret_cast<vdynamic *>(list), &flag};

    vdynamic *result = hl_dyn_call(closure->vm, args, 5);
    ASSERT_EQ(closure->count(), 1u);
    const host::Call &call = closure->last();
    EXPECT_EQ(call.args[0].i, -3);
    EXPECT_EQ(call.args[1].bytes, std::string(32, 'z'));
    // bytes_size counts the terminating NUL, as host::bytes allocated it.
    EXPECT_EQ(call.args[1].bytes_size, 33);
    EXPECT_EQ(call.args[2].bytes, std::nullopt);
    EXPECT_EQ(call.args[3].array(), list);
    EXPECT_TRUE(call.args[4].b);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->t->kind, HI32);
    EXPECT_EQ(result->v.i, 7);

    // A bool result comes back boxed with hlt_bool; a Void closure gives null.
    vdynamic *yes = hl_dyn_call(host::make_closure("P_b", {nullptr, nullptr, 1})->vm, nullptr, 0);
    EXPECT_EQ(yes->t, &hlt_bool);
    EXPECT_TRUE(yes->v.b);
    EXPECT_EQ(hl_dyn_call(host::make_closure("P_v")->vm, nullptr, 0), nullptr);
}

TEST(HlCall, ClosureWithAValueGetsItFirstAndShowsOnlyTheRest)
{
    vdynobj *env = hl_alloc_dynobj();
    host::ClosureRef closure = host::make_closure("PB_v", {nullptr, nullptr, 0, true, env});
    vclosure *c = closure->vm;
    EXPECT_EQ(c->hasValue, 1);
    EXPECT_EQ(hlrt::signature(c->t), "PB_v");
    ASSERT_NE(c->t->fun->parent, nullptr);
    // The parent type takes the bound dynobj as an extra first argument, while the closure's own
    // type lists only the bytes.
    EXPECT_EQ(hlrt::signature(c->t->fun->parent), "P?B_v");  // '?': the dynobj, as the VM spells it
    EXPECT_EQ(c->t->fun->parent->fun->args[0]->kind, HDYNOBJ);

    vdynamic *args[1] = {host::box_bytes(host::bytes("hi"))};
    hl_dyn_call(c, args, 1);
    ASSERT_EQ(closure->count(), 1u);
    EXPECT_EQ(closure->last().value, env);
    EXPECT_EQ(closure->last().args[0].bytes, "hi");
}

TEST(HlCall, VectorsTheVmWouldMisreadAbort)
{
    vdynamic *code = host::box_i32(0);
    vdynamic boxed_array = {&hlt_array, {}};
    boxed_array.v.ptr = hl_alloc_array(&hlt_bytes, 0);
    // VM bytes must carry their terminator to be read as a string.
    vdynamic *unterminated = host::box_bytes(hl_copy_bytes(reinterpret_cast<const vbyte *>("abc"), 3));
    const struct {
        const char *signature;
        std::vector<vdynamic *> args;
        const char *message;
    } cases[] = {
        {"PiB_v", {code}, "takes 2 argument\\(s\\), called with 1"},
        {"PiB_v", {code, nullptr, nullptr}, "takes 2 argument\\(s\\), called with 3"},
        {"PiB_v",
         {code, code},
         "argument 2 of 2 .*PiB_v.*expects a bytes box or null \\(HBYTES\\), got a value of kind i32 \\(HI32\\)"},
        {"PiB_v", {code, reinterpret_cast<vdynamic *>(host::bytes("raw"))}, "got raw bytes"},
        {"PiB_v", {nullptr, nullptr}, "argument 1 of 2 .*\\(HI32\\), got null"},
        {"PA_v", {&boxed_array}, "box holding an array"},
        {"PB_v", {unterminated}, "without a terminating NUL"},
    };
    for (const auto &c : cases) {
        host::ClosureRef closure = host::make_closure(c.signature);
        std::vector<vdynamic *> args = c.args;
        EXPECT_DEATH(hl_dyn_call(closure->vm, args.data(), static_cast<int>(args.size())), c.message);
    }

    host::ClosureRef wrapper = host::make_closure("P_v");
    // A hasValue of 2 is refused by hl_dyn_call.
    wrapper->vm->hasValue = 2;
    EXPECT_DEATH(hl_dyn_call(wrapper->vm, nullptr, 0), "Can't call closure with value");
}

TEST(HlException, SafeCallTrapsAndRestoresTheCallState)
{
    vdynamic *boom = host::exception("boom");
    host::ClosureRef thrower = host::make_closure("P_v", {nullptr, boom});

    bool is_exception = false;
    // The trap returns the thrown value itself and flags it, and the call depth and current
    // closure are back to their state before the call.
    vdynamic *result = hl_dyn_call_safe(thrower->vm, nullptr, 0, &is_exception);
    EXPECT_TRUE(is_exception);
    EXPECT_EQ(result, boom);
    EXPECT_EQ(host::exception_message(result), "boom");
    EXPECT_EQ(hlrt::call_depth(), 0);
    EXPECT_EQ(hlrt::current_closure(), nullptr);

    // Nested: the inner trap catches, the outer call completes normally.
    host::ClosureBehaviour outer_behaviour;
    bool inner_trapped = false;
    outer_behaviour.on_call = [&](const host::Call &) {
        bool inner = false;
        hl_dyn_call_safe(thrower->vm, nullptr, 0, &inner);
        // Inside the outer closure the depth is 1, and the inner trap stops the throw from
        // reaching the outer call.
        inner_trapped = inner && hlrt::call_depth() == 1;
    };
    host::ClosureRef outer = host::make_closure("P_v", outer_behaviour);
    hl_dyn_call_safe(outer->vm, nullptr, 0, &is_exception);
    EXPECT_TRUE(inner_trapped);
    EXPECT_FALSE(is_exception);

    // Without a trap, a throw through native frames ends the process.
    EXPECT_DEATH(hl_dyn_call(thrower->vm, nullptr, 0), "uncaught Haxe exception through native frames");
    EXPECT_DEATH(hl_rethrow(boom), "hl_rethrow: no trap");
}

TEST(HlConsole, CapturesUtf16LinesWithSurrogatePairs)
{
    hlrt::clear_console();
    const char16_t text[] = u"h\u00e9 \U0001F600!";
    hl_sys_print(reinterpret_cast<vbyte *>(const_cast<char16_t *>(text)));
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    hl_sys_print(reinterpret_cast<vbyte *>(const_cast<char16_t *>(lone)));

    std::vector<hlrt::ConsoleLine> lines = hlrt::console();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].utf16, std::u16string(text));
    // Six UTF-16 units: the emoji takes a surrogate pair.
    EXPECT_EQ(lines[0].utf16.size(), 6u);
    EXPECT_EQ(lines[0].utf8, "h\xC3\xA9 \xF0\x9F\x98\x80!");
    // The lone high surrogate becomes U+FFFD, bytes EF BF BD, in the UTF-8 form.
    EXPECT_EQ(lines[1].utf8, "a\xEF\xBF\xBD"
                             "b");
    hlrt::clear_console();
    EXPECT_TRUE(hlrt::console_utf8().empty());
}

// The statement ends the process with code 1 and `message` on its output, as the VM does.
#define EXPECT_VM_EXIT(statement, message)                                                                             \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            host::route_stdout_to_stderr();                                                                            \
            statement;                                                                                                 \
        },                                                                                                             \
        testing::ExitedWithCode(1), message)

TEST(HlHost, BindingFailuresExitWithTheVmMessages)
{
    host::load(HLHOST_PROBE_HDLL, "hlprobe");
    // The signature the caller asks for must match the one the hdll's descriptor writes; the
    // message and exit code are those the VM prints.
    EXPECT_VM_EXIT(host::bind("tick", "P_i"),
                   "^src/module\\.c\\(623\\) : FATAL ERROR : Invalid signature for function hlprobe@tick : P_i "
                   "required but P_v found in hdll\n$");
    EXPECT_VM_EXIT(host::bind("absent", "P_v"), "FATAL ERROR : Failed to load function hlprobe@absent\n$");
    EXPECT_VM_EXIT(host::load("no-such-dir/hlprobe.hdll", "hlprobe"),
                   "FATAL ERROR : Failed to load library hlprobe\\.hdll\n$");

    // A descriptor that does not write the signature is checked against the
    // previous one's, as in the VM.
    host::bind("tick", "P_v");
    // quiet writes no signature, so the check uses P_v from the preceding bind of tick: P_v passes
    // and PB_v fails.
    EXPECT_NE(host::bind("quiet", "P_v"), nullptr);
    EXPECT_VM_EXIT(host::bind("quiet", "PB_v"), "hlprobe@quiet : PB_v required but P_v found in hdll");
}
