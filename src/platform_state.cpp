// The state every subsystem shares: the platform, the signed-in player, and
// the list of the subsystems' hooks.
#include "state.h"

EOS_HPlatform g_platform = nullptr;
EOS_EpicAccountId g_epic_account_id = nullptr;
EOS_ProductUserId g_product_user_id = nullptr;
char g_product_id[1024] = {0};
bool g_in_tick = false;
bool g_platform_released = false;
bool g_platform_releasing = false;

// The subsystems' hooks, by order. Constant-initialized: the subsystems'
// files register into it while the library's statics are initialized.
static subsystem_hooks *g_first_subsystem = nullptr;

bool register_subsystem(subsystem_hooks *hooks)
{
    subsystem_hooks **link = &g_first_subsystem;
    while (*link && (*link)->order <= hooks->order)
        link = &(*link)->next;
    hooks->next = *link;
    *link = hooks;
    return true;
}

void run_subsystem_hooks(void (*subsystem_hooks::*hook)())
{
    for (const subsystem_hooks *subsystem = g_first_subsystem; subsystem; subsystem = subsystem->next)
        if (subsystem->*hook)
            (subsystem->*hook)();
}
