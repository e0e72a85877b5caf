// The library's version, for the Haxe side to compare with its own before it
// starts anything. The build takes it from haxe/haxelib.json.
#include "state.h"

#ifndef TARNWICK_VERSION
#error "the build defines TARNWICK_VERSION"
#endif

// Answers with or without a platform, and logs nothing: it is asked before init.
HL_PRIM vbyte *HL_NAME(library_version)() { return to_vm_bytes(TARNWICK_VERSION); }
TARNWICK_PRIM(_BYTES, library_version, _NO_ARG);
