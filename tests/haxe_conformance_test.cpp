// Checks the Haxe side against the built library: every primitive declared by
// the compiled Haxe code (the sample game, and the raw declarations alone) must
// bind to tarnwick.hdll the way the HashLink VM binds it, and a wrong
// declaration must be caught. The same Haxe compiled to C (HL/C) must link:
// every tarnwick_ function its natives.h declares is exported by the hdll, as
// the implementation itself, with the C types the primitive's signature
// implies. Also checks the bytecode reader that this relies on, with hand-made
// modules and with damaged copies of real compiler output.
#include "hlbytecode.h"

#include <eos_sim.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace {

using hlbc::Finding;

const std::vector<std::string> kPrimitives = {
    "init", "notify_invite_received", "notify_invite_accepted", "update", "set_achievement",
    "query_ownership", "query_achievements", "show_friends", "query_friends", "send_invite",
    "reject_invite", "accept_invite", "create_lobby", "leave_lobby", "destroy_lobby", "exit",
    "store_checkout", "login", "notify_login_status",
};

std::string describe(const std::vector<Finding>& findings) {
    std::ostringstream out;
    for (const Finding& f : findings) out << "  " << f.message << "\n";
    return out.str();
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------
// Hand-made bytecode.

void put_index(std::vector<uint8_t>& o, int v) {
    int mag = v < 0 ? -v : v;
    uint8_t sign = v < 0 ? 0x20 : 0;
    if (v >= 0 && v < 0x80) {
        o.push_back(uint8_t(v));
    } else if (mag < 0x2000) {
        o.push_back(uint8_t(0x80 | sign | (mag >> 8)));
        o.push_back(uint8_t(mag & 0xFF));
    } else {
        o.push_back(uint8_t(0xC0 | sign | (mag >> 24)));
        o.push_back(uint8_t(mag >> 16));
        o.push_back(uint8_t(mag >> 8));
        o.push_back(uint8_t(mag));
    }
}

void put_i32(std::vector<uint8_t>& o, int32_t v) {
    for (int i = 0; i < 4; i++) o.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void put_string_block(std::vector<uint8_t>& o, const std::vector<std::string>& strings) {
    std::vector<uint8_t> data;
    for (const auto& s : strings) {
        data.insert(data.end(), s.begin(), s.end());
        data.push_back(0);
    }
    put_i32(o, int32_t(data.size()));
    o.insert(o.end(), data.begin(), data.end());
    for (const auto& s : strings) put_index(o, int(s.size()));
}

// Builds a module with types, globals and natives (no functions).
struct ModuleBuilder {
    int version = 4;
    bool debug = false;
    std::vector<std::string> strings;
    std::map<std::string, int> string_index;
    std::vector<std::vector<uint8_t>> types;
    std::vector<std::array<int, 3>> natives;  // lib, name, type

    int str(const std::string& s) {
        auto [it, added] = string_index.emplace(s, int(strings.size()));
        if (added) strings.push_back(s);
        return it->second;
    }
    int add(std::vector<uint8_t> entry) {
        types.push_back(std::move(entry));
        return int(types.size() - 1);
    }
    int prim(hlbc::Kind k) { return add({uint8_t(k)}); }
    int fun(const std::vector<int>& args, int ret, hlbc::Kind kind = hlbc::HFUN) {
        std::vector<uint8_t> e{uint8_t(kind), uint8_t(args.size())};
        for (int a : args) put_index(e, a);
        put_index(e, ret);
        return add(e);
    }
    int obj(const std::string& name, int super, const std::vector<int>& fields, hlbc::Kind kind = hlbc::HOBJ) {
        std::vector<uint8_t> e{uint8_t(kind)};
        put_index(e, str(name));
        put_index(e, super);
        put_index(e, 0);  // global
        put_index(e, int(fields.size()));
        put_index(e, 1);  // one method, not part of any signature
        put_index(e, 1);  // one binding
        for (size_t i = 0; i < fields.size(); i++) {
            put_index(e, str("f" + std::to_string(i)));
            put_index(e, fields[i]);
        }
        put_index(e, str("method"));
        put_index(e, 0);
        put_index(e, -1);
        put_index(e, 0);
        put_index(e, 0);
        return add(e);
    }
    int wrap(hlbc::Kind k, int param) {
        std::vector<uint8_t> e{uint8_t(k)};
        put_index(e, param);
        return add(e);
    }
    int abstract(const std::string& name) {
        std::vector<uint8_t> e{uint8_t(hlbc::HABSTRACT)};
        put_index(e, str(name));
        return add(e);
    }
    int virt(const std::vector<int>& fields) {
        std::vector<uint8_t> e{uint8_t(hlbc::HVIRTUAL)};
        put_index(e, int(fields.size()));
        for (int f : fields) {
            put_index(e, str("v"));
            put_index(e, f);
        }
        return add(e);
    }
    int enumt(int param) {
        std::vector<uint8_t> e{uint8_t(hlbc::HENUM)};
        put_index(e, str("E"));
        put_index(e, 0);
        put_index(e, 2);
        put_index(e, str("A"));
        put_index(e, 0);
        put_index(e, str("B"));
        put_index(e, 1);
        put_index(e, param);
        return add(e);
    }
    void native(const std::string& lib, const std::string& name, int type) {
        natives.push_back({str(lib), str(name), type});
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> o{'H', 'L', 'B', uint8_t(version)};
        put_index(o, debug ? 1 : 0);
        put_index(o, 1);  // ints
        put_index(o, 1);  // floats
        put_index(o, int(strings.size()));
        if (version >= 5) put_index(o, 2);
        put_index(o, int(types.size()));
        put_index(o, 1);  // globals
        put_index(o, int(natives.size()));
        put_index(o, 0);  // functions
        if (version >= 4) put_index(o, 0);
        put_index(o, 0);  // entrypoint
        put_i32(o, 7);
        for (int i = 0; i < 8; i++) o.push_back(0);
        put_string_block(o, strings);
        if (version >= 5) {
            put_i32(o, 3);
            o.insert(o.end(), {1, 2, 3});
            put_index(o, 0);
            put_index(o, 2);
        }
        if (debug) {
            put_index(o, 1);
            put_string_block(o, {"Main.hx"});
        }
        for (const auto& t : types) o.insert(o.end(), t.begin(), t.end());
        put_index(o, 0);  // the global's type
        int findex = 0;
        for (const auto& n : natives) {
            for (int v : n) put_index(o, v);
            put_index(o, findex++);
        }
        return o;
    }
};

hlbc::Module read_ok(const std::vector<uint8_t>& bytes) {
    hlbc::Module m;
    std::string error;
    EXPECT_TRUE(hlbc::read_module(bytes.data(), bytes.size(), m, error)) << error;
    return m;
}

std::string read_error(const std::vector<uint8_t>& bytes) {
    hlbc::Module m;
    std::string error;
    EXPECT_FALSE(hlbc::read_module(bytes.data(), bytes.size(), m, error));
    return error;
}

std::string sig(const hlbc::Module& m, int type) {
    std::string s, error;
    EXPECT_TRUE(hlbc::signature_of(m, type, s, error)) << error;
    return s;
}

std::string sig_error(const hlbc::Module& m, int type) {
    std::string s, error;
    EXPECT_FALSE(hlbc::signature_of(m, type, s, error)) << "built " << s;
    return error;
}

// ---------------------------------------------------------------------------
// The built library, opened as the VM opens it, answering descriptors.

class Hdll {
public:
#ifdef _WIN32
    explicit Hdll(const char* path) : handle_(LoadLibraryA(path)) {
        if (!handle_) error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
    }
    ~Hdll() {
        if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    }
    // A plain exported symbol, or null.
    void* symbol(const std::string& name) const {
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
    }
#else
    explicit Hdll(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) error_ = dlerror();
    }
    ~Hdll() {
        if (handle_) dlclose(handle_);
    }
    // A plain exported symbol, or null.
    void* symbol(const std::string& name) const { return dlsym(handle_, name.c_str()); }
#endif
    Hdll(const Hdll&) = delete;
    Hdll& operator=(const Hdll&) = delete;

    bool ok() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    hlbc::Descriptor operator()(const std::string& name) const {
        hlbc::Descriptor d;
        auto fn = reinterpret_cast<void* (*)(const char**)>(symbol("hlp_" + name));
        if (!fn) return d;
        static const char unwritten[] = "";
        const char* sign = unwritten;
        d.exists = true;
        d.implementation = fn(&sign);
        d.wrote_signature = sign != unwritten;
        d.signature = sign;
        return d;
    }

private:
    void* handle_;
    std::string error_;
};

#if defined(TW_HAXE_SAMPLE_HL) && defined(TW_HAXE_RAW_NATIVES_HL) && defined(TW_HAXE_WRONG_NATIVES_HL)
#define TW_HAVE_HAXE_OUTPUT 1
const char* const kSampleHl = TW_HAXE_SAMPLE_HL;
const char* const kRawNativesHl = TW_HAXE_RAW_NATIVES_HL;
const char* const kWrongNativesHl = TW_HAXE_WRONG_NATIVES_HL;
#else
#define TW_HAVE_HAXE_OUTPUT 0
const char* const kSampleHl = "";
const char* const kRawNativesHl = "";
const char* const kWrongNativesHl = "";
#endif

#define REQUIRE_HAXE_OUTPUT()                                                                  \
    if (!TW_HAVE_HAXE_OUTPUT) FAIL() << "built without the compiled Haxe bytecode: "          \
                                        "haxe/CMakeLists.txt passes its paths to this test"

std::vector<Finding> check_against_library(const char* hl_path, const std::vector<std::string>& required) {
    hlbc::Module m;
    std::string error;
    EXPECT_TRUE(hlbc::read_module_file(hl_path, m, error)) << hl_path << ": " << error;
    Hdll hdll(TARNWICK_HDLL_PATH);
    EXPECT_TRUE(hdll.ok()) << hdll.error();
    if (!hdll.ok()) return {};
    return hlbc::check_natives(m, "tarnwick", required, std::cref(hdll));
}

// ---------------------------------------------------------------------------
// The Haxe declarations against the library.

TEST(HaxeConformance, CompiledDeclarationsBindToEveryPrimitiveOfTheLibrary) {
    REQUIRE_HAXE_OUTPUT();
    // The sample game goes through the typed API; the raw declarations are
    // compiled alone. Both use full dead-code elimination, which would drop
    // InitConfig fields (and change init's signature) without @:keep.
    for (const char* path : {kSampleHl, kRawNativesHl}) {
        SCOPED_TRACE(path);
        auto findings = check_against_library(path, kPrimitives);
        EXPECT_TRUE(findings.empty()) << describe(findings);

        hlbc::Module m;
        std::string error;
        ASSERT_TRUE(hlbc::read_module_file(path, m, error)) << error;
        std::vector<std::string> declared;
        for (const auto& n : m.natives)
            if (n.lib == "tarnwick") {
                EXPECT_FALSE(n.optional) << n.name;
                declared.push_back(n.name);
            }
        std::sort(declared.begin(), declared.end());
        auto expected = kPrimitives;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(declared, expected) << "each primitive declared exactly once";
    }
}

// The sample, run with no settings, signs in with a Developer login whose
// credential must name an account of the simulator's built-in world (the world
// a game gets without EOS_SIM_WORLD), or it would stop at InvalidCredentials.
// Its default credential is read from the compiled bytecode's strings.
TEST(HaxeConformance, TheSamplesDefaultCredentialNamesAnAccountOfTheDefaultWorld) {
    REQUIRE_HAXE_OUTPUT();
    hlbc::Module m;
    std::string error;
    ASSERT_TRUE(hlbc::read_module_file(kSampleHl, m, error)) << error;
    auto has = [&](const std::string& s) { return std::find(m.strings.begin(), m.strings.end(), s) != m.strings.end(); };
    ASSERT_TRUE(has("TARNWICK_LOGIN_TOKEN"));
    const eos_sim::World world = eos_sim::default_world();
    std::string credential;
    for (const eos_sim::Account& a : world.accounts)
        if (a.name == world.local_account) credential = a.credential.empty() ? a.name : a.credential;
    EXPECT_TRUE(has(credential)) << "the default world's player's credential is not among the sample's strings";
    EXPECT_FALSE(has("player1")) << "the old default credential, which names no account";
    EXPECT_TRUE(has("localhost:6547"));
}

TEST(HaxeConformance, WrongDeclarationsAreCaughtAsTheVmWouldReportThem) {
    REQUIRE_HAXE_OUTPUT();
    auto findings = check_against_library(kWrongNativesHl, {});
    ASSERT_EQ(findings.size(), 2u) << describe(findings);

    EXPECT_EQ(findings[0].kind, Finding::Kind::Mismatch);
    EXPECT_EQ(findings[0].name, "leave_lobby");
    EXPECT_EQ(findings[0].declared, "PBPb_v_v");
    EXPECT_EQ(findings[0].found, "PBPi_v_v");
    EXPECT_EQ(findings[0].message,
              "Invalid signature for function tarnwick@leave_lobby : PBPb_v_v required but PBPi_v_v found in hdll");

    EXPECT_EQ(findings[1].kind, Finding::Kind::MissingDescriptor);
    EXPECT_EQ(findings[1].name, "missing_primitive");
    EXPECT_EQ(findings[1].message, "Failed to load function tarnwick@missing_primitive");

    // Asked for the whole table, the fixture also lacks every other primitive.
    auto all = check_against_library(kWrongNativesHl, kPrimitives);
    size_t undeclared = size_t(std::count_if(all.begin(), all.end(), [](const Finding& f) {
        return f.kind == Finding::Kind::Undeclared;
    }));
    EXPECT_EQ(undeclared, kPrimitives.size() - 2);
}

// ---------------------------------------------------------------------------
// The checker's verdicts, against descriptors that misbehave.

TEST(NativeChecker, ReportsDescriptorsThatWouldNotBindCleanly) {
    ModuleBuilder b;
    int v = b.prim(hlbc::HVOID);
    int p_v = b.fun({}, v);
    b.native("tarnwick", "good", p_v);
    b.native("tarnwick", "silent", p_v);
    b.native("tarnwick", "null_sign", p_v);
    b.native("tarnwick", "no_impl", p_v);
    b.native("?tarnwick", "absent", p_v);
    b.native("std", "unrelated", p_v);  // another library: not checked
    auto m = read_ok(b.build());

    static int impl;
    auto lookup = [](const std::string& name) {
        hlbc::Descriptor d;
        d.exists = name != "absent" && name != "unrelated";
        d.implementation = name == "no_impl" ? nullptr : &impl;
        d.wrote_signature = name != "silent";
        d.signature = name == "null_sign" ? nullptr : "P_v";
        return d;
    };
    auto findings = hlbc::check_natives(m, "tarnwick", {"good", "never_declared"}, lookup);
    ASSERT_EQ(findings.size(), 5u) << describe(findings);
    EXPECT_EQ(findings[0].kind, Finding::Kind::NoSignature);
    EXPECT_EQ(findings[0].name, "silent");
    EXPECT_EQ(findings[1].kind, Finding::Kind::NoSignature);
    EXPECT_EQ(findings[1].name, "null_sign");
    EXPECT_EQ(findings[2].kind, Finding::Kind::NoImplementation);
    EXPECT_EQ(findings[2].name, "no_impl");
    EXPECT_EQ(findings[3].kind, Finding::Kind::MissingDescriptor);
    EXPECT_EQ(findings[3].message, "Primitive or library is missing: tarnwick@absent");
    EXPECT_EQ(findings[4].kind, Finding::Kind::Undeclared);
    EXPECT_EQ(findings[4].name, "never_declared");
}

// ---------------------------------------------------------------------------
// HL/C: the generated C calls tarnwick_<name> directly, with the prototypes
// Haxe writes to hl/natives.h of its output folder.

struct CPrototype {
    std::string name;  // without the library prefix
    std::string ret;
    std::vector<std::string> params;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string c_type(const std::string& text) {
    std::string t = std::regex_replace(text, std::regex(R"(\s+\*)"), "*");
    return std::regex_replace(t, std::regex(R"(^\s+|\s+$)"), "");
}

// The "HL_API <ret> tarnwick_<name>(<params>);" lines of a natives.h.
std::vector<CPrototype> hlc_prototypes(const std::string& natives_h) {
    static const std::regex line(R"(^HL_API\s+(.*[\s*])tarnwick_(\w+)\s*\((.*)\)\s*;\s*$)");
    std::vector<CPrototype> out;
    std::istringstream in(natives_h);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        CPrototype p{m[2], c_type(m[1]), {}};
        std::istringstream params(m[3].str());
        for (std::string param; std::getline(params, param, ',');) p.params.push_back(c_type(param));
        if (p.params.size() == 1 && (p.params[0] == "void" || p.params[0].empty())) p.params.clear();
        out.push_back(p);
    }
    return out;
}

// Class types, which HL/C names by a typedef of a struct pointer
// ("typedef struct _tarnwick__InitConfig *tarnwick__InitConfig;") in the
// headers of the output folder that natives.h includes.
std::set<std::string> hlc_pointer_typedefs(const std::string& folder, const std::string& natives_h) {
    static const std::regex include(R"(#include <([^>]+)>)");
    static const std::regex pointer_typedef(R"(typedef struct \w+ \*(\w+);)");
    std::set<std::string> names;
    const std::sregex_iterator end;
    for (std::sregex_iterator i(natives_h.begin(), natives_h.end(), include); i != end; ++i) {
        std::ifstream header(folder + "/" + (*i)[1].str(), std::ios::binary);
        if (!header) continue;  // a header of the runtime
        std::string text{std::istreambuf_iterator<char>(header), std::istreambuf_iterator<char>()};
        for (std::sregex_iterator t(text.begin(), text.end(), pointer_typedef); t != end; ++t) names.insert((*t)[1]);
    }
    return names;
}

// End of the signature code that starts at i, or npos.
size_t code_end(const std::string& s, size_t i) {
    if (i >= s.size()) return std::string::npos;
    switch (s[i]) {
    case 'P':
    case 'O': {
        const bool function = s[i] == 'P';
        for (i++; i < s.size() && s[i] != '_';)
            if ((i = code_end(s, i)) == std::string::npos) return i;
        if (i >= s.size()) return std::string::npos;
        return function ? code_end(s, i + 1) : i + 1;
    }
    case 'N':
    case 'R': return code_end(s, i + 1);
    case 'X': {
        size_t u = s.find('_', i);
        return u == std::string::npos ? u : u + 1;
    }
    default: return i + 1;
    }
}

// A function signature "P<args>_<ret>" split into its top-level codes.
bool split_signature(const std::string& s, std::vector<std::string>& args, std::string& ret) {
    if (s.empty() || s[0] != 'P') return false;
    size_t i = 1;
    while (i < s.size() && s[i] != '_') {
        size_t e = code_end(s, i);
        if (e == std::string::npos) return false;
        args.push_back(s.substr(i, e - i));
        i = e;
    }
    size_t e = code_end(s, i + 1);
    if (i >= s.size() || e != s.size()) return false;
    ret = s.substr(i + 1);
    return true;
}

// The C type HL/C uses for a value of signature code `code`.
std::string hlc_type_of(const std::string& code) {
    switch (code[0]) {
    case 'v': return "void";
    case 'i': return "int";
    case 'b': return "bool";
    case 'f': return "float";
    case 'd': return "double";
    case 'B': return "vbyte*";
    case 'A': return "varray*";
    case 'P': return "vclosure*";
    case 'D':
    case 'N': return "vdynamic*";
    case 'O': return "an object pointer";
    default: return "?";
    }
}

bool hlc_type_fits(const std::string& code, const std::string& type, const std::set<std::string>& pointer_types) {
    if (code[0] == 'O') return (!type.empty() && type.back() == '*') || pointer_types.count(type) > 0;
    return hlc_type_of(code) == type;
}

// What the hdll has for one primitive, for the HL/C check.
struct HlcExport {
    hlbc::Descriptor descriptor;   // hlp_<name>
    void* hlc_function = nullptr;  // tarnwick_<name>
};
using HlcLookup = std::function<HlcExport(const std::string& name)>;

HlcLookup hdll_exports(const Hdll& hdll) {
    return [&hdll](const std::string& name) { return HlcExport{hdll(name), hdll.symbol("tarnwick_" + name)}; };
}

// Each finding a sentence; none when the prototypes would link and be called
// with the types the primitives take.
std::vector<std::string> check_hlc_natives(const std::vector<CPrototype>& prototypes,
                                           const std::set<std::string>& pointer_types, const HlcLookup& lookup) {
    std::vector<std::string> findings;
    for (const CPrototype& p : prototypes) {
        const std::string c_name = "tarnwick_" + p.name;
        HlcExport e = lookup(p.name);
        if (!e.hlc_function) {
            findings.push_back(c_name + " is not exported by the hdll");
            continue;
        }
        std::vector<std::string> args;
        std::string ret;
        if (!e.descriptor.exists || !e.descriptor.signature || !split_signature(e.descriptor.signature, args, ret)) {
            findings.push_back(c_name + " has no descriptor hlp_" + p.name + " with a function signature");
            continue;
        }
        const std::string sig = e.descriptor.signature;
        if (e.hlc_function != e.descriptor.implementation)
            findings.push_back(c_name + " is not the function hlp_" + p.name + " returns");
        if (!hlc_type_fits(ret, p.ret, pointer_types))
            findings.push_back(c_name + " returns " + p.ret + ", " + sig + " implies " + hlc_type_of(ret));
        if (p.params.size() != args.size()) {
            findings.push_back(c_name + " takes " + std::to_string(p.params.size()) + " parameters, " + sig +
                               " implies " + std::to_string(args.size()));
            continue;
        }
        for (size_t i = 0; i < args.size(); i++)
            if (!hlc_type_fits(args[i], p.params[i], pointer_types))
                findings.push_back(c_name + " parameter " + std::to_string(i + 1) + " is " + p.params[i] + ", " +
                                   sig + " implies " + hlc_type_of(args[i]));
    }
    return findings;
}

std::string lines(const std::vector<std::string>& findings) {
    std::string out;
    for (const auto& f : findings) out += "  " + f + "\n";
    return out;
}

#if defined(TW_HLC_SAMPLE_DIR) && defined(TW_HLC_RAW_NATIVES_DIR) && defined(TW_HLC_WRONG_NATIVES_DIR)
const char* const kHlcSample = TW_HLC_SAMPLE_DIR;
const char* const kHlcRawNatives = TW_HLC_RAW_NATIVES_DIR;
const char* const kHlcWrongNatives = TW_HLC_WRONG_NATIVES_DIR;
#else
const char* const kHlcSample = "";
const char* const kHlcRawNatives = "";
const char* const kHlcWrongNatives = "";
#endif

TEST(HlcNatives, GeneratedPrototypesLinkToThePrimitivesWithTheirTypes) {
    REQUIRE_HAXE_OUTPUT();
    Hdll hdll(TARNWICK_HDLL_PATH);
    ASSERT_TRUE(hdll.ok()) << hdll.error();
    const HlcLookup exports = hdll_exports(hdll);
    for (const char* folder : {kHlcSample, kHlcRawNatives}) {
        SCOPED_TRACE(folder);
        const std::string natives = read_text(std::string(folder) + "/hl/natives.h");
        const auto prototypes = hlc_prototypes(natives);
        const auto pointer_types = hlc_pointer_typedefs(folder, natives);
        EXPECT_EQ(pointer_types.count("tarnwick__InitConfig"), 1u) << "InitConfig's C type was not found";

        std::vector<std::string> declared;
        for (const auto& p : prototypes) declared.push_back(p.name);
        std::sort(declared.begin(), declared.end());
        auto expected = kPrimitives;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(declared, expected) << "each primitive declared exactly once";

        auto findings = check_hlc_natives(prototypes, pointer_types, exports);
        EXPECT_TRUE(findings.empty()) << lines(findings);

        // Without one alias, or with a tarnwick_ function that is a copy, the
        // same prototypes fail.
        static int elsewhere;
        auto without = [&exports](const std::string& gone, void* replacement) {
            return [&exports, gone, replacement](const std::string& name) {
                HlcExport e = exports(name);
                if (name == gone) e.hlc_function = replacement;
                return e;
            };
        };
        EXPECT_EQ(check_hlc_natives(prototypes, pointer_types, without("update", nullptr)),
                  std::vector<std::string>{"tarnwick_update is not exported by the hdll"});
        EXPECT_EQ(check_hlc_natives(prototypes, pointer_types, without("init", &elsewhere)),
                  std::vector<std::string>{"tarnwick_init is not the function hlp_init returns"});
    }
}

TEST(HlcNatives, WrongPrototypesAreCaught) {
    REQUIRE_HAXE_OUTPUT();
    Hdll hdll(TARNWICK_HDLL_PATH);
    ASSERT_TRUE(hdll.ok()) << hdll.error();
    const HlcLookup exports = hdll_exports(hdll);
    // Haxe's own output for the wrong declarations: leave_lobby's closure type
    // is invisible in C (a vclosure* either way), missing_primitive is not
    // exported.
    const std::string natives = read_text(std::string(kHlcWrongNatives) + "/hl/natives.h");
    EXPECT_EQ(check_hlc_natives(hlc_prototypes(natives), {}, exports),
              std::vector<std::string>{"tarnwick_missing_primitive is not exported by the hdll"});

    const std::string hand_written =
        "HL_API void tarnwick_update(void);\n"
        "HL_API int tarnwick_exit(void);\n"
        "HL_API void tarnwick_leave_lobby(vbyte*,int);\n"
        "HL_API void tarnwick_send_invite(vbyte *);\n"
        "HL_API bool tarnwick_init(vdynamic*,vclosure*);\n"
        "HL_API bool tarnwick_init(tarnwick__Config,vclosure*);\n"
        "HL_API void tarnwick_query_ownership(varray*,vclosure*,int);\n";
    const auto findings = check_hlc_natives(hlc_prototypes(hand_written), {}, exports);
    const std::vector<std::string> expected = {
        "tarnwick_exit returns int, P_v implies void",
        "tarnwick_leave_lobby parameter 2 is int, PBPi_v_v implies vclosure*",
        "tarnwick_send_invite takes 1 parameters, PBB_v implies 2",
        "tarnwick_init parameter 1 is tarnwick__Config, POBBBBBBBBBBiib_PiBBB_v_b implies an object pointer",
        "tarnwick_query_ownership takes 3 parameters, PAPA_v_v implies 2",
    };
    EXPECT_EQ(findings, expected) << lines(findings);
}

TEST(HlcNatives, SignaturesSplitIntoTopLevelCodes) {
    std::vector<std::string> args;
    std::string ret;
    ASSERT_TRUE(split_signature("POBBBBBBBBBBiib_PiBBB_v_b", args, ret));
    EXPECT_EQ(args, (std::vector<std::string>{"OBBBBBBBBBBiib_", "PiBBB_v"}));
    EXPECT_EQ(ret, "b");
    args.clear();
    ASSERT_TRUE(split_signature("PNiRiXhandle_PPi_i_v_v", args, ret));
    EXPECT_EQ(args, (std::vector<std::string>{"Ni", "Ri", "Xhandle_", "PPi_i_v"}));
    for (const char* bad : {"", "i", "PB", "PB_", "PB_vv", "POB_v", "PPB_v"}) {
        args.clear();
        EXPECT_FALSE(split_signature(bad, args, ret)) << bad;
    }
}

// ---------------------------------------------------------------------------
// The bytecode reader and the signature rules.

TEST(HlBytecode, SignaturesFollowTheVmRulesForEveryKind) {
    using namespace hlbc;
    ModuleBuilder b;
    int v = b.prim(HVOID), i = b.prim(HI32), bo = b.prim(HBOOL), by = b.prim(HBYTES), d = b.prim(HDYN);
    int arr = b.prim(HARRAY);
    std::vector<int> scalars{b.prim(HUI8), b.prim(HUI16), i, b.prim(HI64), b.prim(HF32), b.prim(HF64), bo, by, d,
                             arr, b.prim(HTYPE), b.prim(HDYNOBJ), b.prim(HGUID)};
    int base = b.obj("Base", -1, {i});
    int derived = b.obj("Derived", base, {by});
    int string = b.obj("String", -1, {by, i});
    int config = b.obj("InitConfig", -1, {by, by, by, by, by, by, by, by, by, by, i, i, bo});
    int on_login = b.fun({i, by, by, by}, v);
    int later = int(b.types.size()) + 1;  // a forward reference, resolved below
    int forward = b.fun({later}, v);
    b.prim(HBOOL);
    int opaque = b.fun({b.virt({i}), b.enumt(i), b.obj("St", -1, {i}, HSTRUCT), b.wrap(HPACKED, i), b.fun({i}, i, HMETHOD)}, v);

    const std::vector<std::pair<int, std::string>> cases = {
        {b.fun({}, v), "P_v"},
        {b.fun(scalars, v), "PcsilfdbBDAT?g_v"},
        {b.fun({i, i}, i), "Pii_i"},
        {b.fun({derived}, i), "POiB__i"},
        {b.fun({string}, v), "POBi__v"},
        {b.fun({b.wrap(HNULL, i), b.wrap(HREF, i), b.abstract("probe_handle"), d}, v), "PNiRiXprobe_handle_D_v"},
        {b.fun({config, on_login}, bo), "POBBBBBBBBBBiib_PiBBB_v_b"},
        {b.fun({by, b.fun({by, by}, v)}, v), "PBPBB_v_v"},
        {b.fun({arr, b.fun({arr}, v)}, v), "PAPA_v_v"},
        {forward, "Pb_v"},
        {opaque, "P??S??_v"},
    };
    auto m = read_ok(b.build());
    for (const auto& [type, expected] : cases) EXPECT_EQ(sig(m, type), expected) << "type " << type;
}

TEST(HlBytecode, AbstractNamesAreCutAt99BytesOnACharacterBoundary) {
    ModuleBuilder b;
    const std::string e_acute = "\xC3\xA9";
    int fits = b.abstract(std::string(97, 'a') + e_acute);        // 99 bytes: kept whole
    int over = b.abstract(std::string(98, 'a') + e_acute + "z");  // the 2-byte character would end at 100
    int longer = b.abstract(std::string(150, 'b'));
    auto m = read_ok(b.build());
    EXPECT_EQ(sig(m, fits), "X" + std::string(97, 'a') + e_acute + "_");
    EXPECT_EQ(sig(m, over), "X" + std::string(98, 'a') + "_");
    EXPECT_EQ(sig(m, longer), "X" + std::string(99, 'b') + "_");
}

TEST(HlBytecode, DeclarationsTheVmCannotBindAreReportedNotFollowed) {
    using namespace hlbc;
    ModuleBuilder b;
    int v = b.prim(HVOID), i = b.prim(HI32);
    // Node { next:Node }: the VM would recurse forever.
    int node = int(b.types.size());
    b.obj("Node", -1, {node});
    int takes_node = b.fun({node}, v);
    // A super class index outside the table and a circular class hierarchy.
    int orphan = b.fun({b.obj("Orphan", 99, {i})}, v);
    int first = int(b.types.size());
    b.obj("A", first + 1, {i});
    b.obj("B", first, {i});
    int circular = b.fun({first}, v);
    // 255 arguments: the signature needs 258 bytes of the VM's 256.
    int wide = b.fun(std::vector<int>(255, i), v);
    // Each level doubles the signature: must stop early instead of growing to 2^40.
    int level = i;
    for (int k = 0; k < 40; k++) level = b.fun({level, level}, v);
    int widest = b.fun(std::vector<int>(252, i), v);
    auto m = read_ok(b.build());

    EXPECT_NE(sig_error(m, takes_node).find("contains itself"), std::string::npos);
    EXPECT_NE(sig_error(m, orphan).find("invalid type index 99"), std::string::npos);
    EXPECT_NE(sig_error(m, circular).find("circular"), std::string::npos);
    EXPECT_NE(sig_error(m, wide).find("255"), std::string::npos);
    EXPECT_NE(sig_error(m, level).find("255"), std::string::npos);
    EXPECT_EQ(sig(m, widest).size(), 255u);

    b.native("tarnwick", "takes_node", takes_node);
    auto with_native = read_ok(b.build());
    auto findings = check_natives(with_native, "tarnwick", {}, [](const std::string&) { return Descriptor{}; });
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, Finding::Kind::BadDeclaration);
}

TEST(HlBytecode, ReadsEveryIndexWidthVersionAndOptionalSection) {
    for (int version : {2, 3, 4, 5}) {
        SCOPED_TRACE(version);
        ModuleBuilder b;
        b.version = version;
        b.debug = version % 2 == 1;
        // Enough strings and types that references need the 2- and 4-byte forms.
        for (int k = 0; k < 9000; k++) b.str("s" + std::to_string(k));
        for (int k = 0; k < 200; k++) b.prim(hlbc::HI32);
        int v = b.prim(hlbc::HVOID);
        int f = b.fun({3, 150}, v);
        b.native("?tarnwick", "s8500", f);  // library name past string 9000, 4-byte indexes
        b.native("tarnwick", "s5", f);
        auto m = read_ok(b.build());
        EXPECT_EQ(m.version, version);
        ASSERT_EQ(m.natives.size(), 2u);
        EXPECT_EQ(m.natives[0].lib, "tarnwick");
        EXPECT_TRUE(m.natives[0].optional);
        EXPECT_EQ(m.natives[0].name, "s8500");
        EXPECT_EQ(m.natives[1].name, "s5");
        EXPECT_FALSE(m.natives[1].optional);
        EXPECT_EQ(m.natives[1].findex, 1u);
        EXPECT_EQ(sig(m, m.natives[0].type), "Pii_v");
    }
}

TEST(HlBytecode, MalformedInputIsRejectedWithTheVmMessage) {
    ModuleBuilder b;
    int v = b.prim(hlbc::HVOID);
    b.native("tarnwick", "update", b.fun({}, v));
    const auto good = b.build();
    read_ok(good);

    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        auto copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + long(at));
        return copy;
    };
    // Header: magic, version, flags, ints, floats, strings, types, ...
    EXPECT_EQ(read_error(with(0, {'H', 'L', 'C'})), "Invalid HL bytecode header");
    EXPECT_NE(read_error(with(3, {6})).find("Unsupported bytecode version"), std::string::npos);
    EXPECT_NE(read_error(with(3, {1})).find("Unsupported bytecode version"), std::string::npos);
    EXPECT_EQ(read_error(with(4, {0xA0, 0x01})), "Negative index");  // flags = -1
    EXPECT_EQ(read_error({'H', 'L'}), "No more data");
    EXPECT_EQ(read_error({}), "No more data");

    // A string count far beyond the file must fail without allocating for it.
    auto huge = std::vector<uint8_t>{'H', 'L', 'B', 4, 0, 0, 0, 0xDF, 0xFF, 0xFF, 0xFF};
    huge.resize(64, 0);
    EXPECT_EQ(read_error(huge), "No more data");

    // Strings must each end inside their block.
    {
        auto bad = good;
        size_t at = size_t(std::search(bad.begin(), bad.end(), std::begin("update"), std::end("update")) - bad.begin());
        ASSERT_LT(at, bad.size());
        bad[at + 6] = 'x';  // the NUL after "update"
        EXPECT_EQ(read_error(bad), "Invalid string");
    }

    // Type, string and kind references checked against their tables.
    ModuleBuilder refs;
    int rv = refs.prim(hlbc::HVOID);
    refs.native("tarnwick", "update", refs.fun({}, rv));
    refs.natives[0][2] = 7;  // type index past the table
    EXPECT_EQ(read_error(refs.build()), "Invalid type index");
    refs.natives[0][2] = 1;
    refs.natives[0][1] = 40;  // string index past the table
    EXPECT_EQ(read_error(refs.build()), "Invalid string index");
    refs.natives[0][1] = 1;
    refs.types[0][0] = 24;  // no such kind
    EXPECT_EQ(read_error(refs.build()), "Invalid type");
}

TEST(HlBytecode, DamagedCompilerOutputFailsCleanly) {
    REQUIRE_HAXE_OUTPUT();
    const auto original = read_file(kRawNativesHl);
    hlbc::Module m;
    std::string error;
    ASSERT_TRUE(hlbc::read_module(original.data(), original.size(), m, error)) << error;
    const size_t end = m.natives_end;
    ASSERT_GT(end, 0u);

    // A cut before the end of the native table is an error (the input is
    // copied so that reading past the cut would be caught by the sanitizers):
    // every cut through the header and pools, then every few bytes.
    for (size_t cut = 0; cut < end; cut += cut < 2048 ? 1 : 11) {
        std::vector<uint8_t> prefix(original.begin(), original.begin() + long(cut));
        ASSERT_FALSE(hlbc::read_module(prefix.data(), prefix.size(), m, error)) << "cut at " << cut;
        ASSERT_FALSE(error.empty());
    }

    // Random damage either reads or fails, and whatever reads gives signatures
    // or errors, never a crash or a hang.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<size_t> pos(0, end - 1);
    std::uniform_int_distribution<int> value(0, 255);
    int read = 0;
    for (int round = 0; round < 500; round++) {
        auto damaged = original;
        for (int k = 0; k < 1 + round % 3; k++) damaged[pos(rng)] = uint8_t(value(rng));
        if (!hlbc::read_module(damaged.data(), damaged.size(), m, error)) continue;
        read++;
        for (const auto& n : m.natives) {
            std::string s;
            hlbc::signature_of(m, n.type, s, error);
        }
    }
    EXPECT_GT(read, 0);  // some damage lands in names and keeps the module readable
}

}  // namespace
