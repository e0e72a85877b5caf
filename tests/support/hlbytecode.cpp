/*
 * Reads an HL bytecode module file and checks its native function declarations against descriptors
 * supplied by the caller. ModuleReader walks the file once through a bounds-checked cursor. It
 * keeps the string table, the type table and the natives, and only reads past the other sections.
 * read_module_file turns any Error it throws into a message. check_natives then runs over the
 * loaded Module: for each native of one library, SignatureBuilder renders the declared type as a
 * signature string, which is compared with the one from lookup, and each problem becomes a
 * Finding.
 */
#include "hlbytecode.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace hlbc {
namespace {

enum Kind : uint8_t { HFUN = 10, HOBJ, HREF = 14, HVIRTUAL, HABSTRACT = 17, HENUM, HNULL, HMETHOD, HSTRUCT, HPACKED };
constexpr uint8_t HLAST = 24;

// Only this type is caught by read_module_file and check_natives, so other exceptions, such as
// allocation failures, still propagate.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the module from a bounds-checked cursor over the file.
class ModuleReader {
public:
    ModuleReader(const std::vector<uint8_t> &data, Module &m) : data_(data), m_(m) {}

    void run()
    {
        if (take(3) != "HLB")
            throw Error("Invalid HL bytecode header");
        const int version = byte();
        // Only versions 2 to 5 are accepted; later sections depend on the version, e.g. the bytes
        // count exists only from 5 and the constants count only from 4.
        if (version < 2 || version > 5)
            throw Error("Unsupported bytecode version " + std::to_string(version));
        const int flags = uindex();
        const int nints = uindex(), nfloats = uindex(), nstrings = uindex();
        const int nbytes = version >= 5 ? uindex() : 0;
        const int ntypes = uindex(), nglobals = uindex(), nnatives = uindex();
        uindex();  // functions
        if (version >= 4)
            uindex();  // constants
        uindex();      // entry point
        // Integer and float constants are skipped at 4 and 8 bytes each; the size_t cast keeps the
        // multiplication from overflowing int.
        take(size_t(nints) * 4);
        take(size_t(nfloats) * 8);
        m_.strings = strings(nstrings);
        if (version >= 5) {
            take(size_t(size()));
            repeat(nbytes, [&] { uindex(); });  // positions in the bytes block
        }
        // Bit 0 of the flags means debug file names follow; they are read only to advance the
        // cursor.
        if (flags & 1)
            strings(uindex());  // debug file names
        // at_most makes a count larger than the remaining bytes throw before resize allocates.
        // Because the table is sized first, type_ref inside read_type accepts forward and self
        // references, which SignatureBuilder must later reject.
        m_.types.resize(size_t(at_most(ntypes)));
        for (Type &t : m_.types)
            read_type(t);
        repeat(nglobals, [&] { type_ref(); });
        repeat(nnatives, [&] {
            Native n;
            n.lib = string_ref();
            n.name = string_ref();
            n.type = type_ref();
            uindex();  // function index
            m_.natives.push_back(n);
        });
    }

private:
    void need(size_t n) const
    {
        // Written as a comparison against the remaining length so that pos_ + n cannot overflow;
        // pos_ never passes data_.size().
        if (n > data_.size() - pos_)
            throw Error("No more data");
    }

    // A count of entries of at least one byte each: larger ones cannot be satisfied.
    int at_most(int n) const
    {
        // A negative n becomes a huge size_t here and so also throws "No more data".
        need(size_t(n));
        return n;
    }

    template <typename F> void repeat(int n, F read)
    {
        for (int i = at_most(n); i > 0; --i)
            read();
    }

    std::string take(size_t n)
    {
        need(n);
        pos_ += n;
        return std::string(data_.begin() + long(pos_ - n), data_.begin() + long(pos_));
    }

    int byte()
    {
        need(1);
        return data_[pos_++];
    }

    int size()
    {
        // Four little-endian bytes, e.g. 10 00 00 00 gives 16; a set top bit makes v negative,
        // which is rejected.
        int v = 0;
        for (int shift = 0; shift < 32; shift += 8)
            v |= byte() << shift;
        if (v < 0)
            throw Error("Invalid block size");
        return v;
    }

    int index()
    {
        const int b = byte();
        // A clear high bit means a 7-bit value (0..127). Otherwise the low 5 bits start the value,
        // bit 0x40 picks three extra bytes rather than one, and bit 0x20 negates. E.g. 0x81 0x02
        // gives 1<<8|2 = 258.
        if ((b & 0x80) == 0)
            return b & 0x7F;
        int v = b & 0x1F;
        for (int extra = (b & 0x40) ? 3 : 1; extra > 0; --extra)
            v = v << 8 | byte();
        return (b & 0x20) ? -v : v;
    }

    int uindex()
    {
        const int v = index();
        if (v < 0)
            throw Error("Negative index");
        return v;
    }

    // A string block: its size, NUL-terminated data, then one length per string.
    std::vector<std::string> strings(int n)
    {
        const std::string block = take(size_t(size()));
        std::vector<std::string> out;
        size_t offset = 0;
        repeat(n, [&] {
            const size_t len = size_t(uindex());
            // The `>=` keeps block[offset + len] inside the block, so every string needs its NUL
            // terminator within the block.
            if (offset + len >= block.size() || block[offset + len] != 0)
                throw Error("Invalid string");
            out.push_back(block.substr(offset, len));
            offset += len + 1;
        });
        return out;
    }

    // An index into `table`, the type or string table read so far.
    template <typename T> int ref(const std::vector<T> &table, const char *what)
    {
        const int i = index();
        // Checked against the table's current size; for types this is the full count resized at
        // the start of run.
        if (i < 0 || size_t(i) >= table.size())
            throw Error(std::string("Invalid ") + what + " index");
        return i;
    }
    int type_ref() { return ref(m_.types, "type"); }
    const std::string &string_ref() { return m_.strings[size_t(ref(m_.strings, "string"))]; }

    void read_fields(std::vector<int> &fields, int n)
    {
        repeat(n, [&] {
            string_ref();
            fields.push_back(type_ref());
        });
    }

    void read_type(Type &t)
    {
        t.kind = uint8_t(byte());
        if (t.kind >= HLAST)
            throw Error("Invalid type");
        switch (t.kind) {
            case HFUN:
            case HMETHOD:
                // The argument count of a function type is a single byte, so at most 255
                // arguments.
                repeat(byte(), [&] { t.args.push_back(type_ref()); });
                t.ret = type_ref();
                break;
            case HOBJ:
            case HSTRUCT: {
                string_ref();
                // The super index is not checked here; a negative value means no super type, and
                // SignatureBuilder validates it when it follows the chain.
                t.super = index();
                uindex();  // global
                const int nfields = uindex(), nproto = uindex(), nbindings = uindex();
                read_fields(t.fields, nfields);
                repeat(nproto, [&] {
                    string_ref();
                    uindex();  // function index
                    index();   // virtual slot
                });
                // Each binding is read as two indices.
                repeat(nbindings * 2, [&] { uindex(); });
                break;
            }
            case HVIRTUAL: read_fields(t.fields, uindex()); break;
            case HABSTRACT: t.name = string_ref(); break;
            case HENUM:
                string_ref();
                uindex();  // global
                repeat(uindex(), [&] {
                    string_ref();
                    repeat(uindex(), [&] { type_ref(); });
                });
                break;
            case HREF:
            case HNULL:
            case HPACKED: t.param = type_ref(); break;
            default: break;
        }
    }

    const std::vector<uint8_t> &data_;
    size_t pos_ = 0;
    Module &m_;
};

// The signature the VM builds for a type when binding a native. It could not
// build one for a type that contains itself or has a super type that is not a
// class.
class SignatureBuilder {
public:
    // out_ and open_ accumulate, so each instance serves one build call, as check_natives uses it.
    explicit SignatureBuilder(const Module &m) : m_(m) {}

    std::string build(int type)
    {
        append(type);
        return out_;
    }

private:
    const Type &type_at(int i) const
    {
        if (i < 0 || size_t(i) >= m_.types.size())
            throw Error("invalid type index " + std::to_string(i));
        return m_.types[size_t(i)];
    }

    void append(int index)
    {
        const Type &t = type_at(index);
        // open_ holds the types on the current path, so a type reached again inside itself throws
        // instead of recursing forever.
        if (std::find(open_.begin(), open_.end(), index) != open_.end())
            throw Error("type " + std::to_string(index) + " contains itself");
        open_.push_back(index);
        // The string has 24 characters, one per kind below HLAST, which read_type enforces, so
        // t.kind always indexes inside it.
        out_ += "vcsilfdbBDPOATR??X?N?S?g"[t.kind];
        if (t.kind == HFUN) {
            for (int a : t.args)
                append(a);
            out_ += '_';
            append(t.ret);
        } else if (t.kind == HOBJ) {
            // Fields of the super chain, root first, then the type's own.
            std::vector<int> chain{index};
            // For example, if type 3 has super 2 and 2 has super -1, the chain is {3, 2}, and the
            // fields of 2 are appended before those of 3. The count check stops cyclic super links
            // from looping forever.
            for (int s = t.super; s >= 0; s = type_at(s).super) {
                const uint8_t kind = type_at(s).kind;
                if ((kind != HOBJ && kind != HSTRUCT) || std::count(chain.begin(), chain.end(), s))
                    throw Error("the super chain of type " + std::to_string(index) + " is not a chain of classes");
                chain.push_back(s);
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                for (int f : type_at(*it).fields)
                    append(f);
            out_ += '_';
        } else if (t.kind == HREF || t.kind == HNULL) {
            append(t.param);
        } else if (t.kind == HABSTRACT) {
            out_ += t.name + '_';
        }
        // Popping lets the same type appear again in a sibling position, such as two arguments of
        // one type, without being taken for self-containment.
        open_.pop_back();
    }

    const Module &m_;
    std::string out_;
    std::vector<int> open_;
};

}  // namespace

bool read_module_file(const std::string &path, Module &out, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // ModuleReader fills out as it goes, so after a failure out keeps whatever was read before the
    // error.
    out = Module{};
    try {
        // The stream is checked after reading; an unopened file yields no bytes and is reported
        // here rather than as a header error.
        if (!in)
            throw Error("cannot open " + path);
        ModuleReader(bytes, out).run();
        return true;
    } catch (const Error &e) {
        error = e.what();
        return false;
    }
}

std::vector<Finding> check_natives(const Module &module, const std::string &lib,
                                   const std::vector<std::string> &required,
                                   const std::function<host::Descriptor(const std::string &)> &lookup)
{
    std::vector<Finding> findings;
    std::set<std::string> declared_names;
    for (const Native &n : module.natives) {
        // A library name prefixed with "?" marks an optional native, e.g. for lib "eos" both "eos"
        // and "?eos" match.
        const bool optional = n.lib == "?" + lib;
        if (n.lib != lib && !optional)
            continue;
        // The name is recorded before the declaration is validated, so a native with a bad
        // declaration is not also reported as undeclared.
        declared_names.insert(n.name);
        const std::string where = lib + "@" + n.name;
        auto report = [&](Finding::Kind kind, const std::string &message) {
            findings.push_back({kind, n.name, message});
        };
        std::string declared;
        try {
            declared = SignatureBuilder(module).build(n.type);
        } catch (const Error &e) {
            report(Finding::Kind::BadDeclaration, "declaration of " + where + " cannot be bound: " + e.what());
            continue;
        }
        const host::Descriptor d = lookup(n.name);
        // Only the first problem is reported per native: missing (Unavailable if optional), then
        // no function or signature, then a signature mismatch.
        if (!d.found && optional)
            report(Finding::Kind::Unavailable,
                   where + " is missing: calls to it throw \"Primitive or library is missing\"");
        else if (!d.found)
            report(Finding::Kind::MissingDescriptor, "Failed to load function " + where);
        else if (!d.function || !d.signature)
            report(Finding::Kind::NoImplementation, "hlp_" + n.name + " returned no function or no signature");
        else if (*d.signature != declared)
            report(Finding::Kind::Mismatch, "Invalid signature for function " + where + " : " + declared +
                                                " required but " + *d.signature + " found in hdll");
    }
    // Required names with no declaration for this library, under either prefix, are reported as
    // Undeclared after all natives are checked.
    for (const std::string &name : required)
        if (!declared_names.count(name))
            findings.push_back({Finding::Kind::Undeclared, name, "no declaration of " + lib + "@" + name});
    return findings;
}

}  // namespace hlbc
