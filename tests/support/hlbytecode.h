// A reader of HashLink bytecode (.hl) files, as far as the native table, and
// the signature strings the VM derives from native declarations. Used to check
// that compiled Haxe code declares every primitive of tarnwick.hdll with the
// signature the library's descriptor reports, before a VM ever loads it.
//
// The reader never reads past the end of its input: malformed or truncated
// files give an error message.
#pragma once

#include <host.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hlbc {

struct Type {
    uint8_t kind = 0;         // numbered as in the bytecode (HVOID = 0)
    std::string name;         // HABSTRACT
    std::vector<int> args;    // HFUN, HMETHOD
    int ret = -1;             // HFUN, HMETHOD
    int super = -1;           // HOBJ, HSTRUCT: -1 = none
    std::vector<int> fields;  // types of the own fields of HOBJ, HSTRUCT, HVIRTUAL
    int param = -1;           // HREF, HNULL, HPACKED
};

struct Native {
    std::string lib;  // an optional library keeps its leading '?'
    std::string name;
    int type = -1;
};

struct Module {
    std::vector<std::string> strings;
    std::vector<Type> types;
    std::vector<Native> natives;
};

// Reads header, constant pools, types, globals and natives; functions and
// constants, which follow, are not read. Returns false with `error` set when
// the file is not valid bytecode up to the end of the native table.
bool read_module_file(const std::string &path, Module &out, std::string &error);

struct Finding {
    enum class Kind {
        Undeclared,         // a required primitive has no declaration
        BadDeclaration,     // the VM could not build the declaration's signature
        MissingDescriptor,  // no hlp_<name>: "Failed to load function"
        NoImplementation,   // the descriptor returned no function or no signature
        Mismatch,           // "Invalid signature for function"
        Unavailable,        // optional ("?lib") and not in the hdll: the game loads, a call throws
    };
    Kind kind;
    std::string name;
    std::string message;
};

// Binds, the way the VM does, every native of library `lib` (or of its
// optional form "?lib") declared in `module` against `lookup`, and reports
// what would go wrong, in table order, followed by every name of `required`
// that is not declared at all. Every kind but Unavailable stops the VM at load.
std::vector<Finding> check_natives(const Module &module, const std::string &lib,
                                   const std::vector<std::string> &required,
                                   const std::function<host::Descriptor(const std::string &)> &lookup);

}  // namespace hlbc
