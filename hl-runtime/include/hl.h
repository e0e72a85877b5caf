// HashLink runtime interface for native extensions: the part of the VM's
// header that native libraries use, with the VM's names, layouts and
// prototypes, so a library built against it also builds against a real
// HashLink installation.
#ifndef HL_H
#define HL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_64BITS) || defined(__x86_64__) || defined(_M_X64) || defined(__LP64__)
#define HL_64
#endif

#if defined(_WIN32)
#define HL_WIN
#endif

#if defined(_MSC_VER)
#define HL_VCC
#endif

#ifdef __cplusplus
// C linkage under C++ keeps exported primitive names unmangled, so a loader can find them by their
// plain C name; in C it expands to nothing.
#define HL_EXTERN_C extern "C"
#else
#define HL_EXTERN_C
#endif

// HL_API declares what libhl exports (functions and data).
#ifdef HL_WIN
#ifdef LIBHL_EXPORTS
#define HL_API extern __declspec(dllexport)
#else
// Without LIBHL_EXPORTS the same declarations import from the libhl DLL, so a library links
// against libhl's exports instead of defining them.
#define HL_API extern __declspec(dllimport)
#endif
// HL_EXPORT does not depend on LIBHL_EXPORTS: it marks a symbol of whichever module defines it, as
// the hdll primitives and libhl's own C entry points do.
#define HL_EXPORT __declspec(dllexport)
#else
#define HL_API extern __attribute__((visibility("default")))
#define HL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef HL_VCC
// The attribute goes before the declarator for MSVC and after it for GCC and Clang, so one
// HL_NO_RETURN(decl) spelling fits both.
#define HL_NO_RETURN(f) __declspec(noreturn) f
#else
#define HL_NO_RETURN(f) f __attribute__((noreturn))
#endif

#ifdef HL_WIN
// uchar is one UTF-16 unit: wchar_t on Windows, char16_t elsewhere. USTR gives a literal of that
// same type, so USTR("abc") can initialise a const uchar array.
typedef wchar_t uchar;
#define USTR(str) L##str
#else
#ifndef __cplusplus
#include <uchar.h>
#endif
typedef char16_t uchar;
#define USTR(str) u##str
#endif

typedef unsigned char vbyte;
typedef int64_t int64;
typedef uint64_t uint64;

// The kind values are written out explicitly because they are stored in hl_type.kind and compared
// across module boundaries, so their order must not change.
typedef enum {
    HVOID = 0,
    HUI8 = 1,
    HUI16 = 2,
    HI32 = 3,
    HI64 = 4,
    HF32 = 5,
    HF64 = 6,
    HBOOL = 7,
    HBYTES = 8,
    HDYN = 9,
    HFUN = 10,
    HOBJ = 11,
    HARRAY = 12,
    HTYPE = 13,
    HREF = 14,
    HVIRTUAL = 15,
    HDYNOBJ = 16,
    HABSTRACT = 17,
    HENUM = 18,
    HNULL = 19,
    HMETHOD = 20,
    HSTRUCT = 21,
    HPACKED = 22,
    HGUID = 23,
    // ---------
    HLAST = 24,
    // This member makes the enum's range need 32 bits, so hl_type_kind stays int-sized under every
    // compiler.
    _H_FORCE_INT = 0x7FFFFFFF
} hl_type_kind;

typedef struct hl_type hl_type;
typedef struct hl_runtime_obj hl_runtime_obj;
typedef struct hl_module_context hl_module_context;
typedef struct hl_type_enum hl_type_enum;
typedef struct hl_type_virtual hl_type_virtual;

// args holds nargs parameter types. For a closure that carries a value, call.cpp expects parent to
// be the full function type with exactly one more argument, the value, in front.
typedef struct {
    hl_type **args;
    hl_type *ret;
    int nargs;
    // only set on a closure type: the full function type
    hl_type *parent;
    // fake hl_type head used as the type of a closure that carries a value
    struct {
        hl_type_kind kind;
        void *p;
    } closure_type;
    // the function type minus its first argument
    struct {
        hl_type **args;
        hl_type *ret;
        int nargs;
        hl_type *parent;
    } closure;
} hl_type_fun;

typedef struct {
    const uchar *name;
    hl_type *t;
    int hashed_name;
} hl_obj_field;

typedef struct {
    const uchar *name;
    int findex;
    int pindex;
    int hashed_name;
} hl_obj_proto;

typedef struct {
    int nfields;
    int nproto;
    int nbindings;
    const uchar *name;
    hl_type *super;
    hl_obj_field *fields;
    hl_obj_proto *proto;
    int *bindings;
    void **global_value;
    hl_module_context *m;
    hl_runtime_obj *rt;
} hl_type_obj;

// kind says which union member applies: call.cpp reads fun for HFUN and tparam for HNULL.
struct hl_type {
    hl_type_kind kind;
    union {
        const uchar *abs_name;
        hl_type_fun *fun;
        hl_type_obj *obj;
        hl_type_enum *tenum;
        hl_type_virtual *virt;
        hl_type *tparam;
    };
    void **vobj_proto;
    unsigned int *mark_bits;
};

// On 32-bit builds __pad moves v from offset 4 to offset 8, so the union starts at offset 8 on
// both word sizes.
typedef struct {
    hl_type *t;
#ifndef HL_64
    int __pad;
#endif
    union {
        bool b;
        unsigned char ui8;
        unsigned short ui16;
        int i;
        float f;
        double d;
        vbyte *bytes;
        void *ptr;
        int64 i64;
    } v;
} vdynamic;

// The field order after t matches the _STRING signature "OBi_": bytes first, then an i32 length.
typedef struct {
    hl_type *t;
    uchar *bytes;
    int length;
} vstring;

// The elements follow this header, not a separate buffer. With __pad the header is 24 bytes on
// 64-bit builds and 16 on 32-bit ones, a multiple of 8 either way.
typedef struct {
    hl_type *t;
    hl_type *at;
    int size;
    int __pad;
} varray;

// call.cpp accepts hasValue 0 or 1 only. With 1, value is passed as the callee's first argument,
// ahead of the vector.
typedef struct _vclosure {
    hl_type *t;
    void *fun;
    int hasValue;
#ifdef HL_64
    int stackCount;
#endif
    void *value;
} vclosure;

// Because cl comes first, a pointer to the wrapper is also a vclosure pointer. call.cpp refuses
// such closures through their hasValue of 2.
typedef struct {
    vclosure cl;
    vclosure *wrappedFun;
} vclosure_wrapper;

// field_index packs two numbers: the slot in the low HL_DYNOBJ_INDEX_SHIFT bits and the insertion
// order above them. For example, order 2 and slot 8 give (2 << 17) | 8 = 262152.
typedef struct {
    hl_type *t;
    int hashed_name;
    int field_index;
} hl_field_lookup;

typedef struct _vvirtual vvirtual;
struct _vvirtual {
    hl_type *t;
    vdynamic *value;
    vvirtual *next;
};

// lookup has nfields entries sorted by hashed_name. Non-pointer values live in raw_data, which
// holds raw_size bytes; pointer values live in values, which holds nvalues slots.
typedef struct {
    hl_type *t;
    hl_field_lookup *lookup;
    char *raw_data;
    void **values;
    int nfields;
    int raw_size;
    int nvalues;
    vvirtual *virtuals;
} vdynobj;

#define HL_DYNOBJ_INDEX_SHIFT 17
// The mask is 0x1FFFF (131071), so a slot must stay below 131072 or it would spill into the order
// bits.
#define HL_DYNOBJ_INDEX_MASK ((1 << HL_DYNOBJ_INDEX_SHIFT) - 1)

// Adding 1 to a varray pointer steps over one header, for example 24 bytes on a 64-bit build, to
// land on the first element.
#define hl_aptr(a, t) ((t *)(((varray *)(a)) + 1))

#ifdef __cplusplus
extern "C" {
#endif

// These are shared global type objects; call.cpp builds its boxes with &hlt_i32, &hlt_bool and
// &hlt_bytes.
HL_API hl_type hlt_void;
HL_API hl_type hlt_i32;
HL_API hl_type hlt_i64;
HL_API hl_type hlt_f32;
HL_API hl_type hlt_f64;
HL_API hl_type hlt_bool;
HL_API hl_type hlt_bytes;
HL_API hl_type hlt_dyn;
HL_API hl_type hlt_array;
HL_API hl_type hlt_dynobj;
HL_API hl_type hlt_abstract;

// The argument is the address of a pointer slot, not the value itself, so the collector follows
// whatever the slot holds at collection time.
HL_API void hl_add_root(void *ptr);
HL_API void hl_remove_root(void *ptr);

HL_API vbyte *hl_alloc_bytes(int size);
// size is a byte count. probe.cpp passes strlen + 1 so that the terminator is copied too.
HL_API vbyte *hl_copy_bytes(const vbyte *byte, int size);
HL_API varray *hl_alloc_array(hl_type *t, int size);
HL_API vdynobj *hl_alloc_dynobj(void);
HL_API vdynamic *hl_alloc_dynamic(hl_type *t);

HL_API int hl_hash_utf8(const char *str);
// name is read as a zero-terminated run of UTF-16 units, and the name is always entered in the
// field-name table.
HL_API int hl_hash(vbyte *name);
HL_API int hl_hash_gen(const uchar *name, bool cache_name);
HL_API vbyte *hl_field_name(int hash);

// hfield is a field hash; t is the type of the value being stored or read.
HL_API void hl_dyn_setp(vdynamic *d, int hfield, hl_type *t, void *ptr);
HL_API void hl_dyn_seti(vdynamic *d, int hfield, hl_type *t, int value);
HL_API void *hl_dyn_getp(vdynamic *d, int hfield, hl_type *t);
HL_API int hl_dyn_geti(vdynamic *d, int hfield, hl_type *t);

HL_API vdynamic *hl_dyn_call(vclosure *c, vdynamic **args, int nargs);
// *isException tells a thrown value apart from a normal result; the returned pointer is either the
// exception or the result.
HL_API vdynamic *hl_dyn_call_safe(vclosure *c, vdynamic **args, int nargs, bool *isException);
// hl_rethrow does not return: it unwinds to the innermost trap.
HL_API HL_NO_RETURN(void hl_rethrow(vdynamic *v));

#ifdef __cplusplus
}
#endif

// ---------------------------------------------------------------------------
// Native extensions (hdll): define HL_NAME(n) before including this header.

#ifdef HL_NAME
#define HL_PRIM HL_EXTERN_C HL_EXPORT
// The generated hlp_<realName> writes the signature string through sign and returns the
// primitive's address. With HL_NAME(n) defined as probe_##n, DEFINE_PRIM(_VOID, tick, _NO_ARG)
// yields hlp_tick, which sets "P_v" and returns &probe_tick.
#define DEFINE_PRIM_WITH_NAME(t, name, args, realName)                                                                 \
    HL_PRIM void *hlp_##realName(const char **sign)                                                                    \
    {                                                                                                                  \
        *sign = _FUN(t, args);                                                                                         \
        return (void *)(&HL_NAME(name));                                                                               \
    }
#define DEFINE_PRIM(t, name, args) DEFINE_PRIM_WITH_NAME(t, name, args, name)
#endif

#define _VOID "v"
#define _I8 "c"
#define _I16 "s"
#define _I32 "i"
#define _I64 "l"
#define _F32 "f"
#define _F64 "d"
#define _BOOL "b"
#define _BYTES "B"
#define _DYN "D"
// The argument codes come first, then "_", then the return code. For example, _FUN(_VOID, _I32
// _BYTES) is "PiB_v".
#define _FUN(t, args) "P" args "_" t
#define _OBJ(fields) "O" fields "_"
#define _ARR "A"
#define _TYPE "T"
#define _REF(t) "R" t
// The name is stringised, so _ABSTRACT(foo) becomes "Xfoo_".
#define _ABSTRACT(name) "X" #name "_"
#define _NULL(t) "N" t
#define _STRUCT "S"
#define _GUID "g"
// This expands to "OBi_".
#define _STRING _OBJ(_BYTES _I32)
#define _NO_ARG ""

#endif
