// The state every subsystem shares: the platform, the signed-in player and the
// SDK's interface handles.
#include "state.h"

EOS_HPlatform g_platform = nullptr;
EOS_EpicAccountId g_epic_account_id = nullptr;
EOS_ProductUserId g_product_user_id = nullptr;
char g_product_id[1024] = {0};
bool g_in_tick = false;
bool g_platform_released = false;
bool g_platform_releasing = false;

#define TW_DEFINE_INTERFACE(type, global, name) type global = nullptr;
TARNWICK_INTERFACES(TW_DEFINE_INTERFACE)
#undef TW_DEFINE_INTERFACE

void fetch_interfaces()
{
#define TW_FETCH_INTERFACE(type, global, name) global = EOS_Platform_Get##name##Interface(g_platform);
    TARNWICK_INTERFACES(TW_FETCH_INTERFACE)
#undef TW_FETCH_INTERFACE
}

void forget_interfaces()
{
#define TW_FORGET_INTERFACE(type, global, name) global = nullptr;
    TARNWICK_INTERFACES(TW_FORGET_INTERFACE)
#undef TW_FORGET_INTERFACE
}
