// Ownership and the store checkout (src/commerce.cpp): neither logs a failure.
#include "sweep_table.h"

namespace {

using sweep::Fact;

const bool g_table = sweep::add_table({"commerce",
                                       {
                                           Fact("EOS_Ecom_QueryOwnership"),
                                           Fact("ownership/EOS_Ecom_QueryOwnership").tells("onOwned", "(null)"),
                                           Fact("ownership/*").quiet(),
                                           Fact("EOS_Ecom_Checkout"),
                                           Fact("checkout/*").quiet(),
                                       }});

}  // namespace
