// Starting the SDK and the platform (src/platform.cpp).
#include "sweep_table.h"

namespace {

using R = EOS_EResult;
using sweep::Fact;

const bool g_table =
    sweep::add_table({"platform",
                      {
                          Fact("EOS_Initialize").code(R::EOS_AlreadyConfigured).logs("EOS failed to initialize : "),
                          Fact("EOS_Platform_Create").no_code(),
                      }});

}  // namespace
