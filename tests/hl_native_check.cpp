// hl_native_check GAME.hl HDLL: binds every tarnwick native GAME.hl declares to
// HDLL the way the VM does when it loads the game, prints each finding, and
// exits 1 when the VM would stop at load (an optional native the hdll lacks
// is printed but does not stop it).
#include "hlbytecode.h"

#include <host.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s GAME.hl HDLL\n", argv[0]);
        return 2;
    }
    hlbc::Module module;
    std::string error;
    if (!hlbc::read_module_file(argv[1], module, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    host::load(argv[2]);
    int fatal = 0, natives = 0;
    for (const hlbc::Native &n : module.natives)
        natives += n.lib == "tarnwick" || n.lib == "?tarnwick";
    for (const hlbc::Finding &f : hlbc::check_natives(module, "tarnwick", {}, host::describe)) {
        std::printf("%s\n", f.message.c_str());
        fatal += f.kind != hlbc::Finding::Kind::Unavailable;
    }
    std::printf("%d tarnwick natives declared, %d would stop the VM\n", natives, fatal);
    return fatal == 0 && natives > 0 ? 0 : 1;
}
