// Checks the Haxe side against the built library: every primitive declared by
// the compiled Haxe code (the sample game, and the raw declarations alone) must
// bind to tarnwick.hdll the way the HashLink VM binds it, and a wrong
// declaration must be caught. The same Haxe compiled to C (HL/C) must link:
// every tarnwick_ function its natives.h declares is exported by the hdll, as
// the implementation itself, with the C types the primitive's signature
// implies.
#include "hlbytecode.h"
#include "tarnwick_primitives.h"
#include "tarnwick_test.h"

#include <eos_sim.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace {

using hlbc::Finding;

const std::vector<std::string> kPrimitives = [] {
    std::vector<std::string> names;
    for (const tarnwick::Declared &d : tarnwick::kDeclared)
        names.push_back(d.name);
    std::sort(names.begin(), names.end());
    return names;
}();

// Each primitive declared exactly once.
void expect_all_declared(std::vector<std::string> declared)
{
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(declared, kPrimitives) << "each primitive declared exactly once";
}

std::vector<std::string> messages(const std::vector<Finding> &findings)
{
    std::vector<std::string> out;
    for (const Finding &f : findings)
        out.push_back(f.message);
    return out;
}

// The built library, loaded as the VM loads it (a failure ends the process).
void load_hdll()
{
    if (!host::loaded())
        host::load(TARNWICK_HDLL_PATH);
}

// haxe/CMakeLists.txt passes the paths of the compiled bytecode and HL/C folders.
hlbc::Module read_module(const char *hl_path)
{
    hlbc::Module m;
    std::string error;
    EXPECT_TRUE(hlbc::read_module_file(hl_path, m, error)) << hl_path << ": " << error;
    return m;
}

std::vector<Finding> check_against_library(const hlbc::Module &m, const std::vector<std::string> &required)
{
    load_hdll();
    return hlbc::check_natives(m, "tarnwick", required, host::describe);
}

// ---------------------------------------------------------------------------
// The Haxe declarations against the library.

TEST(HaxeConformance, CompiledDeclarationsBindToEveryPrimitiveOfTheLibrary)
{
    // The sample game goes through the typed API; the raw declarations are
    // compiled alone. Both use full dead-code elimination, which would drop
    // InitConfig fields (and change init's signature) without @:keep.
    for (const char *path : {TW_HAXE_SAMPLE_HL, TW_HAXE_RAW_NATIVES_HL}) {
        SCOPED_TRACE(path);
        const hlbc::Module m = read_module(path);
        EXPECT_EQ(messages(check_against_library(m, kPrimitives)), std::vector<std::string>{});
        std::vector<std::string> declared;
        for (const auto &n : m.natives)
            if (n.lib == "tarnwick" || n.lib == "?tarnwick")
                declared.push_back(n.name);
        expect_all_declared(declared);
    }
}

// The primitives of 0.1.0, the first release. Every primitive added since is
// declared optional ("?tarnwick") in Haxe, so that a game built against a newer
// haxelib still loads with an older hdll and reaches Eos.init's version check.
const std::set<std::string> kFirstRelease = {"init",
                                             "notify_invite_received",
                                             "notify_invite_accepted",
                                             "update",
                                             "set_achievement",
                                             "query_ownership",
                                             "query_achievements",
                                             "show_friends",
                                             "query_friends",
                                             "send_invite",
                                             "reject_invite",
                                             "accept_invite",
                                             "create_lobby",
                                             "leave_lobby",
                                             "destroy_lobby",
                                             "exit",
                                             "store_checkout",
                                             "login",
                                             "notify_login_status"};

TEST(HaxeConformance, PrimitivesAddedAfterTheFirstReleaseAreDeclaredOptional)
{
    for (const char *path : {TW_HAXE_SAMPLE_HL, TW_HAXE_RAW_NATIVES_HL}) {
        SCOPED_TRACE(path);
        for (const auto &n : read_module(path).natives) {
            if (n.lib != "tarnwick" && n.lib != "?tarnwick")
                continue;
            const char *want = kFirstRelease.count(n.name) ? "tarnwick" : "?tarnwick";
            EXPECT_EQ(n.lib, want) << n.name;
        }
    }
}

// A game built against this haxelib, loaded with an hdll of the first release
// (which has none of the later primitives): the VM loads it, and only the later
// primitives are unavailable. Eos.init then finds no version and refuses with
// one line (TypedApiTest checks the line).
TEST(HaxeConformance, AGameOfANewerHaxelibLoadsWithAnHdllOfTheFirstRelease)
{
    load_hdll();
    auto first_release = [](const std::string &name) {
        return kFirstRelease.count(name) ? host::describe(name) : host::Descriptor{};
    };
    const hlbc::Module m = read_module(TW_HAXE_SAMPLE_HL);
    std::vector<std::string> unavailable;
    for (const Finding &f : hlbc::check_natives(m, "tarnwick", {}, first_release)) {
        EXPECT_EQ(f.kind, Finding::Kind::Unavailable) << f.message;
        unavailable.push_back(f.name);
    }
    EXPECT_NE(std::find(unavailable.begin(), unavailable.end(), "library_version"), unavailable.end());
    EXPECT_EQ(unavailable.size(), kPrimitives.size() - kFirstRelease.size());
}

// One version for both sides: the hdll reports the version haxe/haxelib.json gives.
TEST(HaxeConformance, TheHdllReportsTheVersionOfTheHaxelib)
{
    const std::string json = tw::read_file(std::string(TW_SOURCE_DIR) + "/haxe/haxelib.json");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, std::regex(R"re("version"\s*:\s*"([^"]*)")re")));
    load_hdll();
    const auto version = host::bind_as<vbyte *(*)()>("library_version", "P_B");
    EXPECT_EQ(host::read_bytes(version()), std::optional<std::string>(m[1].str()));
}

// The sample, run with no settings, signs in with a Developer login whose
// credential must name an account of the simulator's built-in world (the world
// a game gets without EOS_SIM_WORLD), or it would stop at InvalidCredentials.
// Its default credential is read from the compiled bytecode's strings.
TEST(HaxeConformance, TheSamplesDefaultCredentialNamesAnAccountOfTheDefaultWorld)
{
    const hlbc::Module m = read_module(TW_HAXE_SAMPLE_HL);
    auto has = [&](const std::string &s) {
        return std::find(m.strings.begin(), m.strings.end(), s) != m.strings.end();
    };
    ASSERT_TRUE(has("TARNWICK_LOGIN_TOKEN"));
    const eos_sim::World world = eos_sim::default_world();
    std::string credential;
    for (const eos_sim::Account &a : world.accounts)
        if (a.name == world.local_account)
            credential = a.credential.empty() ? a.name : a.credential;
    EXPECT_TRUE(has(credential)) << "the default world's player's credential is not among the sample's strings";
    EXPECT_FALSE(has("player1")) << "the old default credential, which names no account";
    EXPECT_TRUE(has("localhost:6547"));
}

TEST(HaxeConformance, WrongDeclarationsAreCaughtAsTheVmWouldReportThem)
{
    const hlbc::Module m = read_module(TW_HAXE_WRONG_NATIVES_HL);
    EXPECT_EQ(messages(check_against_library(m, {})),
              (std::vector<std::string>{
                  "Invalid signature for function tarnwick@leave_lobby : PBPb_v_v required but PBPi_v_v found in hdll",
                  "Failed to load function tarnwick@missing_primitive"}));

    // Asked for the whole table, the fixture also lacks every other primitive.
    auto all = check_against_library(m, kPrimitives);
    size_t undeclared = size_t(
        std::count_if(all.begin(), all.end(), [](const Finding &f) { return f.kind == Finding::Kind::Undeclared; }));
    EXPECT_EQ(undeclared, kPrimitives.size() - 2);
}

// ---------------------------------------------------------------------------
// HL/C: the generated C calls tarnwick_<name> directly, with the prototypes
// Haxe writes to hl/natives.h of its output folder.

struct CPrototype {
    std::string name;  // without the library prefix
    std::string ret;
    std::vector<std::string> params;
};

std::string c_type(const std::string &text)
{
    std::string t = std::regex_replace(text, std::regex(R"(\s+\*)"), "*");
    return std::regex_replace(t, std::regex(R"(^\s+|\s+$)"), "");
}

// The "HL_API <ret> tarnwick_<name>(<params>);" lines of a natives.h.
std::vector<CPrototype> hlc_prototypes(const std::string &natives_h)
{
    static const std::regex line(R"(^HL_API\s+(.*[\s*])tarnwick_(\w+)\s*\((.*)\)\s*;\s*$)");
    std::vector<CPrototype> out;
    std::istringstream in(natives_h);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        CPrototype p{m[2], c_type(m[1]), {}};
        std::istringstream params(m[3].str());
        for (std::string param; std::getline(params, param, ',');)
            p.params.push_back(c_type(param));
        if (p.params.size() == 1 && (p.params[0] == "void" || p.params[0].empty()))
            p.params.clear();
        out.push_back(p);
    }
    return out;
}

// Class types, which HL/C names by a typedef of a struct pointer
// ("typedef struct _tarnwick__InitConfig *tarnwick__InitConfig;") in the
// headers of the output folder that natives.h includes.
std::set<std::string> hlc_pointer_typedefs(const std::string &folder, const std::string &natives_h)
{
    static const std::regex include(R"(#include <([^>]+)>)");
    static const std::regex pointer_typedef(R"(typedef struct \w+ \*(\w+);)");
    std::set<std::string> names;
    const std::sregex_iterator end;
    for (std::sregex_iterator i(natives_h.begin(), natives_h.end(), include); i != end; ++i) {
        const std::string text = tw::read_file(folder + "/" + (*i)[1].str());  // empty: a header of the runtime
        for (std::sregex_iterator t(text.begin(), text.end(), pointer_typedef); t != end; ++t)
            names.insert((*t)[1]);
    }
    return names;
}

// End of the signature code that starts at i; past the end of `s` when it is cut short.
size_t code_end(const std::string &s, size_t i)
{
    const size_t start = i;
    if (i >= s.size())
        return s.size() + 1;
    if (s[i] == 'N' || s[i] == 'R')
        return code_end(s, i + 1);
    if (s[i] == 'X')
        return std::min(s.find('_', i), s.size()) + 1;
    if (s[i] != 'P' && s[i] != 'O')
        return i + 1;
    for (i++; i < s.size() && s[i] != '_';)
        i = code_end(s, i);
    return s[start] == 'P' ? code_end(s, i + 1) : i + 1;
}

// A function signature "P<args>_<ret>" split into its top-level codes.
bool split_signature(const std::string &s, std::vector<std::string> &args, std::string &ret)
{
    if (s.empty() || s[0] != 'P' || code_end(s, 0) != s.size())
        return false;
    size_t i = 1;
    for (size_t e; s[i] != '_'; i = e) {
        e = code_end(s, i);
        args.push_back(s.substr(i, e - i));
    }
    ret = s.substr(i + 1);
    return true;
}

// The C type HL/C uses for a value of signature code `code`.
std::string hlc_type_of(const std::string &code)
{
    static const char *const types[] = {"void",    "int",       "bool",      "float",     "double",           "vbyte*",
                                        "varray*", "vclosure*", "vdynamic*", "vdynamic*", "an object pointer"};
    const size_t i = std::string("vibfdBAPDNO").find(code[0]);
    return i == std::string::npos ? "?" : types[i];
}

bool hlc_type_fits(const std::string &code, const std::string &type, const std::set<std::string> &pointer_types)
{
    if (code[0] == 'O')
        return (!type.empty() && type.back() == '*') || pointer_types.count(type) > 0;
    return hlc_type_of(code) == type;
}

// Each finding a sentence; none when the prototypes would link and be called
// with the types the primitives take.
std::vector<std::string> check_hlc_natives(const std::vector<CPrototype> &prototypes,
                                           const std::set<std::string> &pointer_types)
{
    std::vector<std::string> findings;
    for (const CPrototype &p : prototypes) {
        const std::string c_name = "tarnwick_" + p.name;
        void *const function = host::symbol(c_name);
        const host::Descriptor d = host::describe(p.name);
        if (!function) {
            findings.push_back(c_name + " is not exported by the hdll");
            continue;
        }
        std::vector<std::string> args;
        std::string ret;
        if (!d.found || !d.signature || !split_signature(*d.signature, args, ret)) {
            findings.push_back(c_name + " has no descriptor hlp_" + p.name + " with a function signature");
            continue;
        }
        const std::string sig = *d.signature;
        if (function != d.function)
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
                findings.push_back(c_name + " parameter " + std::to_string(i + 1) + " is " + p.params[i] + ", " + sig +
                                   " implies " + hlc_type_of(args[i]));
    }
    return findings;
}

TEST(HlcNatives, GeneratedPrototypesLinkToThePrimitivesWithTheirTypesAndWrongOnesAreCaught)
{
    load_hdll();
    for (const char *folder : {TW_HLC_SAMPLE_DIR, TW_HLC_RAW_NATIVES_DIR}) {
        SCOPED_TRACE(folder);
        const std::string natives = tw::read_file(std::string(folder) + "/hl/natives.h");
        const auto prototypes = hlc_prototypes(natives);
        const auto pointer_types = hlc_pointer_typedefs(folder, natives);
        EXPECT_EQ(pointer_types.count("tarnwick__InitConfig"), 1u) << "InitConfig's C type was not found";

        std::vector<std::string> declared;
        for (const auto &p : prototypes)
            declared.push_back(p.name);
        expect_all_declared(declared);

        EXPECT_EQ(check_hlc_natives(prototypes, pointer_types), std::vector<std::string>{});
    }
    // Haxe's own output for the wrong declarations: leave_lobby's closure type
    // is invisible in C (a vclosure* either way), missing_primitive is not
    // exported.
    const std::string natives = tw::read_file(std::string(TW_HLC_WRONG_NATIVES_DIR) + "/hl/natives.h");
    EXPECT_EQ(check_hlc_natives(hlc_prototypes(natives), {}),
              std::vector<std::string>{"tarnwick_missing_primitive is not exported by the hdll"});
}

}  // namespace
