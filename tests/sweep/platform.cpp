// Starting the SDK and the platform (src/platform.cpp).
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using namespace sweep;

// No platform: every later request is dropped and nothing is told, but what answers at once.
void no_platform(const Failing &f, Expected &e)
{
    e.told = {{"init", {"false"}}};
    for (const sweep::Table &table : sweep::tables())
        for (const auto &[closure, calls] : table.no_platform)
            e.told[closure] = calls;
    if (f.function == "EOS_Platform_Create")
        e.line("[EGS] EOS failed to create platform");
    e.line("[EGS] No EOS platform, create_lobby ignored");
}

const bool g_table = sweep::add_table([] {
    sweep::Table t("platform");
    t.facts = {
        Fact("EOS_Initialize").code(R::EOS_AlreadyConfigured).logs("EOS failed to initialize : "),
        Fact("sign-in/EOS_Initialize").then(no_platform),
        Fact("EOS_Platform_Create").no_code(),
        Fact("sign-in/EOS_Platform_Create").then(no_platform),
    };
    t.versions = {
        {"EOS_Initialize", {EOS_INITIALIZE_API_LATEST}},
        {"EOS_Platform_Create", {EOS_PLATFORM_OPTIONS_API_LATEST}},
    };
    // The library's version answers without a platform, silently.
    t.without_platform = {
        {"library_version",
         {[](tarnwick::Primitives &p, sweep::Bare &) {
              EXPECT_NE(host::read_bytes(p.library_version()), std::nullopt);
          },
          true}},
    };
    return t;
}());

}  // namespace
