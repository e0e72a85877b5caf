// libhl's own type objects, type sizes, and the signature strings the VM
// derives from types.
#include "internal.h"

#include <cstdio>
#include <string>

extern "C" {

// Each holds only its kind, with the other fields null; hlt_abstract also carries the name that
// append_signature writes out.
HL_EXPORT hl_type hlt_void = {HVOID, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_i32 = {HI32, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_i64 = {HI64, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_f32 = {HF32, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_f64 = {HF64, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_bool = {HBOOL, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_bytes = {HBYTES, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_dyn = {HDYN, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_array = {HARRAY, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_dynobj = {HDYNOBJ, {nullptr}, nullptr, nullptr};
HL_EXPORT hl_type hlt_abstract = {HABSTRACT, {USTR("<abstract>")}, nullptr, nullptr};

}  // extern "C"

namespace hlrt {

// The bytes one value of the kind takes in array storage: numeric kinds have fixed widths, void
// takes none, and every other kind is stored as a pointer.
int type_size(const hl_type *t)
{
    switch (t->kind) {
        case HVOID: return 0;
        case HUI8:
        case HBOOL: return 1;
        case HUI16: return 2;
        case HI32:
        case HF32: return 4;
        case HI64:
        case HF64: return 8;
        default: return static_cast<int>(sizeof(void *));
    }
}

const char *kind_name(int kind)
{
    static const char *const names[] = {
        "void",   "ui8",      "ui16",     "i32",    "i64",    "f32",    "f64",    "bool",
        "bytes",  "dynamic",  "function", "object", "array",  "type",   "ref",    "virtual",
        "dynobj", "abstract", "enum",     "null",   "method", "struct", "packed", "guid",
    };
    // Both tables are indexed by kind, so their order must follow the kind enumeration;
    // out-of-range kinds get a placeholder instead of reading past the array.
    if (kind < 0 || kind >= HLAST)
        return "<invalid kind>";
    return names[kind];
}

const char *kind_enum_name(int kind)
{
    static const char *const names[] = {
        "HVOID",   "HUI8",      "HUI16", "HI32",  "HI64",    "HF32",    "HF64",    "HBOOL",
        "HBYTES",  "HDYN",      "HFUN",  "HOBJ",  "HARRAY",  "HTYPE",   "HREF",    "HVIRTUAL",
        "HDYNOBJ", "HABSTRACT", "HENUM", "HNULL", "HMETHOD", "HSTRUCT", "HPACKED", "HGUID",
    };
    if (kind < 0 || kind >= HLAST)
        return "<invalid kind>";
    return names[kind];
}

static void append_signature(std::string &out, const hl_type *t)
{
    // One character per kind, indexed by kind; a null or out-of-range type is written as '#'.
    static const char kTypeChars[] = "vcsilfdbBDPOATR??X?N?S?g";
    if (!t || t->kind < 0 || t->kind >= HLAST) {
        out += '#';
        return;
    }
    out += kTypeChars[t->kind];
    switch (t->kind) {
        case HFUN:
            // A function writes its own letter, each argument's signature, '_', then the return
            // type's signature, recursing into nested types.
            for (int i = 0; i < t->fun->nargs; ++i)
                append_signature(out, t->fun->args[i]);
            out += '_';
            append_signature(out, t->fun->ret);
            break;
        case HOBJ: {
            // Fields of the super chain come first, root class first.
            const hl_type *chain[64];
            int depth = 0;
            // The chain is collected leaf first and written root first; at most 64 levels are
            // kept, so deeper ancestors are left out.
            for (const hl_type *c = t; c && depth < 64; c = c->obj->super)
                chain[depth++] = c;
            while (depth > 0) {
                const hl_type_obj *o = chain[--depth]->obj;
                for (int i = 0; i < o->nfields; ++i)
                    append_signature(out, o->fields[i].t);
            }
            out += '_';
            break;
        }
        case HREF:
        // Reference and null types write their parameter's signature after their own letter.
        case HNULL: append_signature(out, t->tparam); break;
        case HABSTRACT:
            for (const uchar *c = t->abs_name; c && *c; ++c)
                out += static_cast<char>(*c < 0x80 ? *c : '?');
            out += '_';
            break;
        default: break;
    }
}

std::string signature(const hl_type *t)
{
    std::string out;
    append_signature(out, t);
    return out;
}

std::string describe_value(const void *value)
{
    if (!value)
        return "null";
    // Bytes have no type word and arrays get a fixed description; is_block only accepts exact
    // value starts, and anything else is read as a vdynamic.
    if (is_block(value, BlockKind::Bytes))
        return "raw bytes (not a dynamic value)";
    if (is_block(value, BlockKind::Array))
        return "an array (HARRAY)";
    const hl_type *t = static_cast<const vdynamic *>(value)->t;
    if (!t)
        return "a value with a null type";
    char text[96];
    // snprintf truncates to the 96-byte buffer.
    std::snprintf(text, sizeof text, "a value of kind %s (%s)", kind_name(t->kind), kind_enum_name(t->kind));
    return text;
}

}  // namespace hlrt
