// tarnwick's primitives as a game declares them: name, signature and C type,
// for every program here that loads tarnwick.hdll (the demo, the tests, the
// benchmarks). They come from the one table in tarnwick.h. Binding goes through
// the stand-in host, which checks each signature against the hdll's descriptor
// as the VM does.
#pragma once

#include <hl.h>
#include <host.h>
#include <tarnwick.h>

namespace tarnwick {

struct Declared {
    const char *name;
    const char *signature;
};

#define TARNWICK_DECLARED(ret, name, params, signature) {#name, signature},
inline constexpr Declared kDeclared[] = {TARNWICK_PRIMITIVES(TARNWICK_DECLARED)};
#undef TARNWICK_DECLARED

// The function a program binds: the C function's type, but the configuration
// object is the opaque VM object the host builds (host::init_config), so init
// takes it as void *.
template <typename T> struct BoundArg {
    using type = T;
};
template <> struct BoundArg<tarnwick_InitConfig *> {
    using type = void *;
};
template <typename F> struct Bound;
template <typename R, typename... Args> struct Bound<R(Args...)> {
    using type = R (*)(typename BoundArg<Args>::type...);
};

struct Primitives {
#define TARNWICK_POINTER(ret, name, params, signature) Bound<ret params>::type name = nullptr;
    TARNWICK_PRIMITIVES(TARNWICK_POINTER)
#undef TARNWICK_POINTER
};

// Binds every primitive of the loaded hdll (host::load), as the VM binds a
// module's natives when it loads: a wrong signature stops the process.
inline Primitives bind_primitives()
{
    Primitives p;
#define TARNWICK_BIND(ret, name, params, signature) p.name = host::bind_as<Bound<ret params>::type>(#name, signature);
    TARNWICK_PRIMITIVES(TARNWICK_BIND)
#undef TARNWICK_BIND
    return p;
}

}  // namespace tarnwick
