// The host side of the runtime stand-in: loading and binding an hdll as the
// VM does, module types from signature strings, test closures, and value
// builders and readers.
// Windows' headers come before hl.h, whose _GUID signature macro they would trip on.
#ifdef _WIN32
#include <windows.h>
#include <io.h>
#endif

#include "host.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace host {

namespace {

// Misuse of the host by its caller, not a VM error. Stdout is flushed first so that anything
// already printed appears before this message, and abort is used instead of exit(1), which keeps
// it apart from fatal's VM errors.
[[noreturn]] void usage_error(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "hl host: %s\n", message.c_str());
    std::abort();
}

// ---------------------------------------------------------------------------
// Loader state.

// The VM's descriptor output variable is reused from one native to the next:
// a descriptor that does not write it is checked against the previous string.
const char kUnsetSignature[] = "<signature not set by the descriptor>";

// One record for the whole process. handle stays null until a load succeeds, library names the
// hdll in fatal messages, and last_sign carries the descriptor's output from one bind call to the
// next.
struct Loader {
    void *handle = nullptr;
    std::string library;
    const char *last_sign = kUnsetSignature;
};

// A function-local static, so the loader is built on first use whatever order the static
// initialisers run in.
Loader &loader()
{
    static Loader l;
    return l;
}

using DescriptorFunction = void *(*)(const char **sign);

// ---------------------------------------------------------------------------
// The platform's dynamic loader.

#ifdef _WIN32
void *find_symbol(void *handle, const std::string &name)
{
    // GetProcAddress yields a function pointer type. It is turned into void * so that both
    // platforms share find_symbol's signature; the result is null when the name is absent.
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name.c_str()));
}

// The DLLs a module imports that the loader cannot find: Windows reports only
// "module not found" and leaves naming it to us.
std::string missing_imports(const std::string &path)
{
    // DONT_RESOLVE_DLL_REFERENCES maps the image without loading its imports, so the import table
    // can still be read after a normal load failed. If even this mapping fails, the path itself is
    // reported.
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!image)
        return path;
    std::string missing;
    auto base = reinterpret_cast<const unsigned char *>(image);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    // e_lfanew is the offset of the NT headers from the image base. The import directory's
    // VirtualAddress is relative to the same base.
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
    // A zero VirtualAddress means the module has no imports, which gives an empty result.
    // Otherwise the descriptors are walked until one has a zero Name.
    for (; dir.VirtualAddress && entry->Name; ++entry) {
        const char *dll = reinterpret_cast<const char *>(base + entry->Name);
        // Each imported DLL is only probed as a data file, so its own imports and entry point do
        // not run. DLLs that cannot be found are joined with commas: two missing ones give "a.dll,
        // b.dll".
        HMODULE found = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (found)
            FreeLibrary(found);
        else
            missing += (missing.empty() ? "" : ", ") + std::string(dll);
    }
    FreeLibrary(image);
    return missing;
}

// As the Windows VM: "<library>64.hdll" first, then "<library>.hdll", both
// from the folder the hdll was asked from.
void *open_library(const std::string &path, const std::string &library)
{
    // The folder keeps its trailing separator. For "lib/tarnwick.hdll" and library "tarnwick" it
    // is "lib/", so the first try is "lib/tarnwick64.hdll". With no separator, npos + 1 wraps to 0
    // and the folder is empty.
    std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
    if (HMODULE wide = LoadLibraryA((folder + library + "64.hdll").c_str()))
        return wide;
    // The asked path is loaded only when the 64 variant fails. Its failure is reported with the
    // Windows error code and, for ERROR_MOD_NOT_FOUND, with the names of the imports that could
    // not be found.
    HMODULE handle = LoadLibraryA(path.c_str());
    if (!handle) {
        DWORD error = GetLastError();
        std::string missing = error == ERROR_MOD_NOT_FOUND ? missing_imports(path) : std::string();
        std::fprintf(stderr, "LoadLibrary: %s: error %lu%s%s\n", path.c_str(), static_cast<unsigned long>(error),
                     missing.empty() ? "" : ", not found: ", missing.c_str());
    }
    return handle;
}
#else
void *find_symbol(void *handle, const std::string &name) { return dlsym(handle, name.c_str()); }

void *open_library(const std::string &path, const std::string &)
{
    // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails here
    // rather than at the first call. RTLD_LOCAL keeps the hdll's symbols out of the lookups of
    // libraries loaded later.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return handle;
}
#endif

// Each primitive is looked up as its descriptor "hlp_<name>". A null return means the hdll has no
// such primitive, and the caller decides what follows.
DescriptorFunction find_descriptor(const std::string &name)
{
    if (!loader().handle)
        usage_error("no hdll loaded (call host::load first)");
    return reinterpret_cast<DescriptorFunction>(find_symbol(loader().handle, "hlp_" + name));
}

// ---------------------------------------------------------------------------
// Types.

int value_size(const hl_type *t)
{
    // Gives the size of a value stored inline in an object. Every kind not listed here takes
    // sizeof(void *).
    switch (t->kind) {
        case HVOID: return 0;
        case HUI8:
        case HBOOL: return 1;
        case HUI16: return 2;
        case HI32:
        case HF32: return 4;
        default: return static_cast<int>(sizeof(void *));
    }
}

// Module types live in permanent blocks, so pointers to them may be cached. A count of zero still
// allocates one element, so an empty argument or field list gets a non-null pointer.
template <typename T> T *permanent(size_t count = 1)
{
    return static_cast<T *>(hlrt::alloc_permanent(hlrt::BlockKind::Type, sizeof(T) * (count ? count : 1)));
}

// Each char goes through unsigned char first, so bytes above 127 become 128 to 255 instead of
// sign-extending.
const uchar *permanent_text(const std::string &ascii)
{
    uchar *text = permanent<uchar>(ascii.size() + 1);
    for (size_t i = 0; i < ascii.size(); ++i)
        text[i] = static_cast<uchar>(static_cast<unsigned char>(ascii[i]));
    return text;
}

hl_type *new_type(hl_type_kind kind)
{
    hl_type *t = permanent<hl_type>();
    t->kind = kind;
    return t;
}

// Builds an HFUN type that holds its own array of argument pointers. For "PiB_v" the arguments are
// i32 and bytes and the return type is void.
hl_type *function_type(const std::vector<hl_type *> &args, hl_type *ret)
{
    hl_type *t = new_type(HFUN);
    hl_type_fun *f = permanent<hl_type_fun>();
    int n = static_cast<int>(args.size());
    f->args = permanent<hl_type *>(args.size());
    for (int i = 0; i < n; ++i)
        f->args[i] = args[static_cast<size_t>(i)];
    f->nargs = n;
    f->ret = ret;
    // The closure view: this function minus its first argument, used as the
    // type of a closure that carries that argument as its value.
    f->closure_type.kind = HFUN;
    f->closure_type.p = &f->closure;
    // For a function (O, i) -> v the closure view takes just (i) and returns v. With no arguments
    // at all, the view has none and a null array instead of a pointer past the end.
    f->closure.args = n > 0 ? f->args + 1 : nullptr;
    f->closure.nargs = n > 0 ? n - 1 : 0;
    f->closure.ret = ret;
    // parent links the view back to the full function type.
    f->closure.parent = t;
    t->fun = f;
    return t;
}

// Parses a signature into module types. Abstract names may contain '_', so
// where each one ends is settled first by a search over the whole string.
class SignatureParser {
public:
    // Keeps a reference to text, so the parser must not outlive the string. type_of and
    // make_closure use it within a single expression.
    explicit SignatureParser(const std::string &text) : s_(text) {}

    // The signature is validated before any type is built, so a malformed one allocates nothing.
    // The final continuation accepts only the exact end of the string, which rejects trailing text
    // such as the second letter of "ii".
    hl_type *parse_all()
    {
        if (!valid_type(0, [&](size_t end) { return end == s_.size(); }))
            usage_error("invalid type signature \"" + s_ + "\"");
        return parse();
    }

private:
    using Continuation = std::function<bool(size_t)>;

    // A backtracking check in continuation-passing style. k says whether the rest of the signature
    // parses from a given position, and a type succeeds only if some way of ending it makes k
    // succeed. Scalars end after one letter, and R and N wrap exactly one type.
    bool valid_type(size_t p, const Continuation &k)
    {
        if (p >= s_.size())
            return false;
        switch (s_[p]) {
            case 'v':
            case 'c':
            case 's':
            case 'i':
            case 'l':
            case 'f':
            case 'd':
            case 'b':
            case 'B':
            case 'D':
            case 'A':
            case 'T':
            case 'S':
            case 'g':
            case '?': return k(p + 1);
            case 'R':
            case 'N': return valid_type(p + 1, k);
            case 'X':
                // An abstract name ends at a '_', but names may contain '_'. Each candidate is
                // tried from the left, and the first whose remainder validates is recorded under
                // the X's position. For the whole signature "XFoo_Bar_", the '_' at index 4 fails
                // and the one at 8 is recorded.
                for (size_t e = s_.find('_', p + 1); e != std::string::npos; e = s_.find('_', e + 1)) {
                    if (k(e + 1)) {
                        abstract_end_[p] = e;
                        return true;
                    }
                }
                return false;
            // A function is an argument list closed by '_', then the return type. The return type
            // must validate before the outer continuation runs.
            case 'P': return valid_list(p + 1, [&](size_t q) { return valid_type(q, k); });
            // An object is only its field list; nothing follows the closing '_'.
            case 'O': return valid_list(p + 1, k);
            default: return false;
        }
    }

    // Types up to a '_' (no type starts with one), then the continuation.
    bool valid_list(size_t p, const Continuation &k)
    {
        // An empty list is just "_", as in "P_v" for a function of no arguments.
        if (p < s_.size() && s_[p] == '_')
            return k(p + 1);
        return valid_type(p, [&](size_t q) { return valid_list(q, k); });
    }

    // Runs only after validation, so it reads without bounds checks. Each abstract's end comes
    // from abstract_end_, keyed by the position of its 'X', which is why at is saved before pos_
    // moves.
    hl_type *parse()
    {
        size_t at = pos_;
        char c = s_[pos_++];
        switch (c) {
            case 'v': return new_type(HVOID);
            case 'c': return new_type(HUI8);
            case 's': return new_type(HUI16);
            case 'i': return new_type(HI32);
            case 'l': return new_type(HI64);
            case 'f': return new_type(HF32);
            case 'd': return new_type(HF64);
            case 'b': return new_type(HBOOL);
            case 'B': return new_type(HBYTES);
            case 'D': return new_type(HDYN);
            case 'A': return new_type(HARRAY);
            case 'T': return new_type(HTYPE);
            case 'S': return new_type(HSTRUCT);
            case 'g': return new_type(HGUID);
            case '?': return new_type(HDYNOBJ);
            case 'R':
            case 'N': {
                hl_type *t = new_type(c == 'R' ? HREF : HNULL);
                t->tparam = parse();
                return t;
            }
            case 'X': {
                size_t end = abstract_end_.at(at);
                hl_type *t = new_type(HABSTRACT);
                // The name is the text between the X and the recorded '_': for "XFoo_Bar_" it is
                // "Foo_Bar". Parsing resumes after that '_'.
                t->abs_name = permanent_text(s_.substr(pos_, end - pos_));
                pos_ = end + 1;
                return t;
            }
            case 'P': {
                std::vector<hl_type *> args = parse_list();
                hl_type *ret = parse();
                return function_type(args, ret);
            }
            // Validation has already rejected every other letter, so the only case left here is
            // 'O'.
            default: {  // 'O'
                std::vector<hl_type *> fields = parse_list();
                hl_type *t = new_type(HOBJ);
                hl_type_obj *o = permanent<hl_type_obj>();
                o->nfields = static_cast<int>(fields.size());
                // Every object type gets the name "HostObject", and its fields get the names f0,
                // f1 and so on. The names are hashed with hl_hash_utf8, so lookups by hashed name
                // work on these objects.
                o->name = permanent_text("HostObject");
                o->fields = permanent<hl_obj_field>(fields.size());
                for (size_t i = 0; i < fields.size(); ++i) {
                    std::string name = "f" + std::to_string(i);
                    o->fields[i].name = permanent_text(name);
                    o->fields[i].t = fields[i];
                    o->fields[i].hashed_name = hl_hash_utf8(name.c_str());
                }
                t->obj = o;
                return t;
            }
        }
    }

    // Reads types up to the closing '_' and then steps past that '_'.
    std::vector<hl_type *> parse_list()
    {
        std::vector<hl_type *> types;
        while (s_[pos_] != '_')
            types.push_back(parse());
        ++pos_;
        return types;
    }

    // pos_ is parse's read position. abstract_end_ maps the position of each 'X' to the index of
    // the '_' that ends its name.
    const std::string &s_;
    size_t pos_ = 0;
    std::map<size_t, size_t> abstract_end_;
};

// by_signature holds one type object per signature. with_value maps a function signature plus the
// bound value's type to the longer function type whose closure view such closures use. The one
// mutex guards both maps.
struct TypeCache {
    std::mutex lock;
    std::map<std::string, hl_type *> by_signature;
    std::map<std::pair<std::string, const hl_type *>, hl_type *> with_value;
};

TypeCache &type_cache()
{
    // Allocated and never deleted, so cached types remain reachable while static objects are
    // destroyed at exit.
    static TypeCache *c = new TypeCache;
    return *c;
}

void require_object_type(const hl_type *t)
{
    if (!t || t->kind != HOBJ || !t->obj)
        usage_error("not an object type");
}

// ---------------------------------------------------------------------------
// Closures.

// The VM value of a test closure: the closure followed by its owner.
struct HostClosure {
    // cl comes first, so the closure pointer the runtime reports is also the HostClosure's
    // address. owner is a heap-allocated ClosureRef that keeps the test's record alive until the
    // finalizer deletes it.
    vclosure cl;
    ClosureRef *owner;
};

// Turns one raw argument word into an Arg according to its type. Small integers are cut to their
// width, so an HUI8 of 0x1FF reads as 255, and bools look only at the low byte. Bytes are read as
// text and sized when they are VM blocks. Every other kind keeps only the raw word, in ptr.
Arg decode(const hl_type *t, intptr_t raw)
{
    Arg arg;
    arg.kind = t->kind;
    switch (t->kind) {
        case HI32: arg.i = static_cast<int>(raw); break;
        case HUI8: arg.i = static_cast<unsigned char>(raw); break;
        case HUI16: arg.i = static_cast<unsigned short>(raw); break;
        case HBOOL: arg.b = (raw & 0xFF) != 0; break;
        case HBYTES:
            arg.ptr = reinterpret_cast<void *>(raw);
            arg.bytes = read_bytes(static_cast<const vbyte *>(arg.ptr));
            arg.bytes_size = arg.ptr ? hlrt::block_size(arg.ptr) : -1;
            break;
        default: arg.ptr = reinterpret_cast<void *>(raw); break;
    }
    return arg;
}

// This function runs from closure_entry for every call of a test closure.
intptr_t dispatch(HostClosure *hc, const intptr_t *a, vdynamic **exception)
{
    // The shared record is copied first, so the Closure stays alive for the whole call even if
    // on_call drops the test's last reference.
    ClosureRef keep = *hc->owner;
    // With neither keep_calls nor on_call, the call is only counted and its arguments are never
    // decoded.
    if (!keep->behaviour.keep_calls && !keep->behaviour.on_call) {
        ++keep->unkept_calls;
        *exception = keep->behaviour.throws;
        return keep->behaviour.result;
    }
    const hl_type_fun *ft = hc->cl.t->fun;
    // With a bound value, word 0 is the value and the declared arguments start one word later. ft
    // is the closure view, so its nargs excludes the value.
    int first = hc->cl.hasValue ? 1 : 0;
    Call call;
    if (hc->cl.hasValue)
        call.value = reinterpret_cast<void *>(a[0]);
    for (int i = 0; i < ft->nargs; ++i)
        call.args.push_back(decode(ft->args[i], a[first + i]));
    if (keep->behaviour.keep_calls)
        keep->calls.push_back(call);
    else
        ++keep->unkept_calls;
    // A copy: the callback may replace the behaviour while it runs.
    std::function<void(const Call &)> on_call = keep->behaviour.on_call;
    // The exception and the result are read after on_call, so a callback that replaces the
    // behaviour decides what this very call throws and returns.
    if (on_call)
        on_call(call);
    *exception = keep->behaviour.throws;
    return keep->behaviour.result;
}

// The entry point of every test closure. Its nine word parameters cover a value plus up to eight
// arguments, and it finds which closure is running from the runtime's current closure.
intptr_t closure_entry(intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                       intptr_t a7, intptr_t a8)
{
    vclosure *c = hlrt::current_closure();
    // Checking fun ensures the current closure is one built by make_closure, which makes the cast
    // to HostClosure below valid.
    if (!c || c->fun != reinterpret_cast<void *>(&closure_entry))
        usage_error("a test closure was called directly, not through hl_dyn_call");
    const intptr_t a[9] = {a0, a1, a2, a3, a4, a5, a6, a7, a8};
    vdynamic *exception = nullptr;
    // dispatch runs in its own frame, so its std::function and vector locals are destroyed before
    // the throw leaves this frame.
    intptr_t result = dispatch(reinterpret_cast<HostClosure *>(c), a, &exception);
    // Only trivially destructible locals are left in this frame.
    if (exception)
        hlrt::throw_value(exception);
    return result;
}

// Runs when the collector frees the VM closure. It marks the record collected and deletes the heap
// ClosureRef, dropping the VM side's share of the record; references held by tests keep it alive.
void closure_finalizer(void *block, void *)
{
    HostClosure *hc = static_cast<HostClosure *>(block);
    (*hc->owner)->collected = true;
    delete hc->owner;
}

// Adapts guarded_call's void * context, which is the std::function passed to call_guarded, back
// into a call.
void guarded_entry(void *context) { (*static_cast<const std::function<void()> *>(context))(); }

// A linear search of the dynamic object's lookup table by the hash of name. It returns null when
// no field has that hash; a null object is a usage error, not an absent field.
const hl_field_lookup *find_field(const vdynobj *o, const std::string &name)
{
    if (!o)
        usage_error("field read on a null object");
    int hash = hl_hash_utf8(name.c_str());
    for (int i = 0; i < o->nfields; ++i)
        if (o->lookup[i].hashed_name == hash)
            return &o->lookup[i];
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading and binding.

void fatal(const char *where, const std::string &message)
{
    // Goes to stdout rather than stderr and ends the process with exit(1), the form in which the
    // VM's fatal errors are observed.
    std::printf("%s : FATAL ERROR : %s\n", where, message.c_str());
    std::fflush(stdout);
    std::exit(1);
}

void route_stdout_to_stderr()
{
    // Pending stdout output is flushed so that it is written before the switch. Afterwards the
    // stdout descriptor refers to stderr's file.
    std::fflush(stdout);
#ifdef _WIN32
    _dup2(_fileno(stderr), _fileno(stdout));
#else
    dup2(STDERR_FILENO, STDOUT_FILENO);
#endif
}

void load(const std::string &path, const std::string &library)
{
    // A failed open is fatal, so once load returns the handle is non-null. Each load also resets
    // last_sign, so the first bind that follows starts from the unset marker.
    void *handle = open_library(path, library);
    if (!handle) {
        fatal("src/module.c(417)", "Failed to load library " + library + ".hdll");
    }
    loader().handle = handle;
    loader().library = library;
    loader().last_sign = kUnsetSignature;
}

bool loaded() { return loader().handle != nullptr; }

// Unlike bind, sign starts from the unset marker every time, and last_sign is neither read nor
// updated, so describe never affects later binds. A descriptor that leaves sign untouched reports
// the marker text, and one that writes null gives no signature.
Descriptor describe(const std::string &name)
{
    Descriptor d;
    DescriptorFunction descriptor = find_descriptor(name);
    if (!descriptor)
        return d;
    d.found = true;
    const char *sign = kUnsetSignature;
    d.function = descriptor(&sign);
    if (sign)
        d.signature = std::string(sign);
    return d;
}

// sign starts from the previous descriptor's output. If hlp_a wrote "i_" and hlp_b leaves it
// untouched, hlp_b is checked against "i_". A null sign skips the comparison.
void *bind(const std::string &name, const std::string &declared)
{
    Loader &l = loader();
    DescriptorFunction descriptor = find_descriptor(name);
    if (!descriptor)
        fatal("src/module.c(616)", "Failed to load function " + l.library + "@" + name);
    const char *sign = l.last_sign;
    void *function = descriptor(&sign);
    l.last_sign = sign;
    // strcmp stops only at a difference or the NUL, so a declared signature that is a prefix of
    // the hdll's still mismatches.
    if (sign && std::strcmp(sign, declared.c_str()) != 0)
        fatal("src/module.c(623)", "Invalid signature for function " + l.library + "@" + name + " : " + declared +
                                       " required but " + sign + " found in hdll");
    return function;
}

// Unlike find_descriptor, no "hlp_" prefix is added.
void *symbol(const std::string &name)
{
    if (!loader().handle)
        usage_error("no hdll loaded (call host::load first)");
    return find_symbol(loader().handle, name);
}

// ---------------------------------------------------------------------------
// Types.

hl_type *type_of(const std::string &signature)
{
    // The lock is held across parsing, so two threads asking for a new signature get the same type
    // object. Callers share the cached type.
    TypeCache &c = type_cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.by_signature.find(signature);
    if (it != c.by_signature.end())
        return it->second;
    hl_type *t = SignatureParser(signature).parse_all();
    c.by_signature[signature] = t;
    return t;
}

int field_offset(const hl_type *object_type, int index)
{
    require_object_type(object_type);
    const hl_type_obj *o = object_type->obj;
    if (index < 0 || index >= o->nfields)
        usage_error("field index out of range");
    // Fields start after the type pointer, each aligned to its own size. For "OBBBBBBBBBBiib_" on
    // a 64-bit target, the ten bytes pointers sit at 8 to 80, the two i32 fields at 88 and 92, and
    // the bool at 96.
    int offset = static_cast<int>(sizeof(void *));
    // The loop needs no bound, since index was range-checked and the loop returns when it reaches
    // it. Void fields take no space and align to 1.
    for (int i = 0;; ++i) {
        int size = value_size(o->fields[i].t);
        int align = size > 0 ? size : 1;
        offset = (offset + align - 1) / align * align;
        if (i == index)
            return offset;
        offset += size;
    }
}

int object_size(const hl_type *object_type)
{
    require_object_type(object_type);
    const hl_type_obj *o = object_type->obj;
    // An object with no fields is just its type pointer. Otherwise the end of the last field is
    // rounded up to pointer alignment: 97 becomes 104 for the configuration object on a 64-bit
    // target.
    int end = static_cast<int>(sizeof(void *));
    if (o->nfields > 0)
        end = field_offset(object_type, o->nfields - 1) + value_size(o->fields[o->nfields - 1].t);
    int align = static_cast<int>(sizeof(void *));
    return (end + align - 1) / align * align;
}

void *make_object(hl_type *object_type)
{
    // The type pointer goes in the first word, where field_offset's layout begins.
    void *o = hlrt::alloc_block(hlrt::BlockKind::Object, static_cast<size_t>(object_size(object_type)));
    *static_cast<hl_type **>(o) = object_type;
    return o;
}

// ---------------------------------------------------------------------------
// Closures.

ClosureRef make_closure(const std::string &signature, ClosureBehaviour behaviour)
{
    hl_type *ft = type_of(signature);
    if (ft->kind != HFUN)
        usage_error("make_closure needs a function signature, got \"" + signature + "\"");

    hl_type *closure_type = ft;
    // With a bound value, the closure's type is the closure view of a longer function whose first
    // argument is the value's type.
    if (behaviour.has_value) {
        // The full function takes the value first; the closure's type is its
        // closure view.
        const hl_type *value_type =
            behaviour.value && hlrt::is_live(behaviour.value) ? *static_cast<hl_type **>(behaviour.value) : nullptr;
        TypeCache &c = type_cache();
        std::lock_guard<std::mutex> guard(c.lock);
        // A reference into the cache, built once per pair of signature and value type, so closures
        // of the same shape share one function type.
        hl_type *&full = c.with_value[{signature, value_type}];
        if (!full) {
            std::vector<hl_type *> args;
            args.push_back(value_type ? const_cast<hl_type *>(value_type) : SignatureParser("O_").parse_all());
            for (int i = 0; i < ft->fun->nargs; ++i)
                args.push_back(ft->fun->args[i]);
            full = function_type(args, ft->fun->ret);
        }
        // The view lives inside the cached, permanent function type, so its address stays valid
        // for as long as the closure exists.
        closure_type = reinterpret_cast<hl_type *>(&full->fun->closure_type);
    }

    auto record = std::make_shared<Closure>();
    // The VM block and the record point at each other. The block's owner keeps the record alive
    // while the block lives, while the record's vm pointer is not held, and collected tells when
    // it is stale.
    HostClosure *hc = static_cast<HostClosure *>(hlrt::alloc_block(hlrt::BlockKind::Closure, sizeof(HostClosure)));
    hc->cl.t = closure_type;
    hc->cl.fun = reinterpret_cast<void *>(&closure_entry);
    hc->cl.hasValue = behaviour.has_value ? 1 : 0;
    hc->cl.value = behaviour.has_value ? behaviour.value : nullptr;
    hc->owner = new ClosureRef(record);
    hlrt::set_finalizer(hc, &closure_finalizer, nullptr);
    record->vm = &hc->cl;
    // behaviour is moved only after has_value and value were read above.
    record->behaviour = std::move(behaviour);
    return record;
}

// ---------------------------------------------------------------------------
// Values.

vbyte *bytes(const std::string &text)
{
    // The size includes the NUL, so bytes("ab") makes a 3-byte block in which read_bytes finds the
    // terminator.
    return hl_copy_bytes(reinterpret_cast<const vbyte *>(text.c_str()), static_cast<int>(text.size() + 1));
}

vbyte *bytes_or_null(const std::optional<std::string> &text) { return text ? bytes(*text) : nullptr; }

varray *bytes_array(const std::vector<std::optional<std::string>> &items)
{
    // The elements are typed with libhl's hlt_bytes, not with a type from type_of. nullopt items
    // become null elements.
    varray *a = hl_alloc_array(&hlt_bytes, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        hl_aptr(a, vbyte *)[i] = bytes_or_null(items[i]);
    return a;
}

varray *bytes_array(const std::vector<std::string> &items)
{
    // Converts to the optional form so that both overloads share one construction.
    return bytes_array(std::vector<std::optional<std::string>>(items.begin(), items.end()));
}

vdynamic *box_i32(int value)
{
    vdynamic *d = hl_alloc_dynamic(&hlt_i32);
    d->v.i = value;
    return d;
}

vdynamic *box_bytes(vbyte *value)
{
    vdynamic *d = hl_alloc_dynamic(&hlt_bytes);
    d->v.bytes = value;
    return d;
}

// exception_message reads back only boxes of bytes type, so a box_i32 gives nullopt.
vdynamic *exception(const std::string &message) { return box_bytes(bytes(message)); }

std::optional<std::string> exception_message(const vdynamic *exception)
{
    if (!exception || !exception->t || exception->t->kind != HBYTES)
        return std::nullopt;
    return read_bytes(exception->v.bytes);
}

// Ten bytes fields, then two i32 fields and a bool. init_config writes them by index in that
// order.
const char *const kInitConfigSignature = "OBBBBBBBBBBiib_";

void *init_config(const InitConfigValues &values)
{
    hl_type *t = type_of(kInitConfigSignature);
    char *o = static_cast<char *>(make_object(t));
    const std::optional<std::string> *texts[] = {
        &values.productName,  &values.productVersion, &values.eosProductId, &values.spare,   &values.sandboxId,
        &values.deploymentId, &values.clientId,       &values.clientSecret, &values.loginId, &values.loginToken,
    };
    // Fields 0 to 9 follow the order of texts. Each is copied with memcpy at field_offset's
    // position, because the object is raw memory.
    for (int i = 0; i < 10; ++i) {
        vbyte *b = bytes_or_null(*texts[i]);
        std::memcpy(o + field_offset(t, i), &b, sizeof b);
    }
    std::memcpy(o + field_offset(t, 10), &values.loginType, sizeof(int));
    std::memcpy(o + field_offset(t, 11), &values.externalType, sizeof(int));
    std::memcpy(o + field_offset(t, 12), &values.enableOverlay, sizeof(bool));
    return o;
}

// ---------------------------------------------------------------------------
// Readers.

std::optional<std::string> read_bytes(const vbyte *b)
{
    // A negative size means the pointer is not a known VM block, and the text is read up to its
    // NUL with no bound. For a VM block the NUL must lie within the block.
    if (!b)
        return std::nullopt;
    const char *text = reinterpret_cast<const char *>(b);
    long size = hlrt::block_size(b);
    if (size < 0)
        return std::string(text);
    const void *nul = std::memchr(text, 0, static_cast<size_t>(size));
    if (!nul)
        usage_error("VM bytes of " + std::to_string(size) + " byte(s) without a terminating NUL");
    return std::string(text, static_cast<const char *>(nul));
}

// Only blocks of the Bytes kind report a size. A null pointer, memory from elsewhere or a block of
// another kind gives -1.
long bytes_size(const vbyte *b) { return b && hlrt::is_block(b, hlrt::BlockKind::Bytes) ? hlrt::block_size(b) : -1; }

int array_size(const varray *a)
{
    if (!a)
        usage_error("array_size on a null array");
    return a->size;
}

std::vector<void *> array_slots(const varray *a)
{
    // Element kinds from HBYTES upward in hl_type_kind are taken as pointer kinds, so arrays of
    // scalars are refused.
    if (!a || !a->at || a->at->kind < HBYTES)
        usage_error("array_slots needs an array of a pointer kind");
    void *const *slots = hl_aptr(a, void *const);
    return std::vector<void *>(slots, slots + a->size);
}

std::vector<std::optional<std::string>> array_bytes(const varray *a)
{
    if (!a || !a->at || a->at->kind != HBYTES)
        usage_error("array_bytes needs an array of bytes");
    std::vector<std::optional<std::string>> out;
    for (int i = 0; i < a->size; ++i)
        out.push_back(read_bytes(hl_aptr(a, vbyte *const)[i]));
    return out;
}

bool has_field(const vdynobj *o, const std::string &name) { return find_field(o, name) != nullptr; }

std::optional<hl_type_kind> field_kind(const vdynobj *o, const std::string &name)
{
    const hl_field_lookup *l = find_field(o, name);
    if (!l)
        return std::nullopt;
    return l->t->kind;
}

std::optional<std::string> field_bytes(const vdynobj *o, const std::string &name)
{
    const hl_field_lookup *l = find_field(o, name);
    if (!l)
        return std::nullopt;
    if (l->t->kind != HBYTES)
        usage_error("field " + name + " is not bytes but " + hlrt::kind_name(l->t->kind));
    // The masked field_index picks a pointer slot in values for bytes fields. The bool and i32
    // readers below use the same masked index in raw_data instead.
    return read_bytes(static_cast<const vbyte *>(o->values[l->field_index & HL_DYNOBJ_INDEX_MASK]));
}

std::optional<bool> field_bool(const vdynobj *o, const std::string &name)
{
    const hl_field_lookup *l = find_field(o, name);
    if (!l)
        return std::nullopt;
    if (l->t->kind != HBOOL)
        usage_error("field " + name + " is not bool but " + hlrt::kind_name(l->t->kind));
    return o->raw_data[l->field_index & HL_DYNOBJ_INDEX_MASK] != 0;
}

std::optional<int> field_i32(const vdynobj *o, const std::string &name)
{
    const hl_field_lookup *l = find_field(o, name);
    if (!l)
        return std::nullopt;
    if (l->t->kind != HI32)
        usage_error("field " + name + " is not i32 but " + hlrt::kind_name(l->t->kind));
    int value;
    // memcpy reads the int without assuming that its position in raw_data is aligned.
    std::memcpy(&value, o->raw_data + (l->field_index & HL_DYNOBJ_INDEX_MASK), sizeof value);
    return value;
}

// ---------------------------------------------------------------------------
// Calls.

vdynamic *call_guarded(const std::function<void()> &fn)
{
    // const_cast only to fit guarded_call's void * context; guarded_entry just calls fn.
    return hlrt::guarded_call(&guarded_entry, const_cast<std::function<void()> *>(&fn));
}

}  // namespace host
