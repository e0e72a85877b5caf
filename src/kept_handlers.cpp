// Handlers a game gives before init: kept, rooted, until init has created the
// platform, then subscribed in the order the game gave them, as if given then.
#include "state.h"

struct KeptHandler {
    bool given;
    unsigned order;
    closure_cell *cell;
};

// Subscribing a kept handler is calling its primitive, now that the platform exists.
TARNWICK_PRIM_DECLARE(notify_invite_received);
TARNWICK_PRIM_DECLARE(notify_invite_accepted);

static KeptHandler g_kept[KEPT_HANDLER_COUNT];
static unsigned g_kept_order = 0;

bool keep_handler_until_init(kept_handler_kind kind, const char *primitive, vclosure *closure)
{
    if (g_platform)
        return false;
    if (platform_released()) {
        // The SDK cannot start again in this process: nothing would call it.
        platform_ready(primitive);
        return true;
    }
    KeptHandler *kept = &g_kept[kind];
    closure_cell *cell = closure_cell_new(closure);
    closure_cell_free(kept->cell);
    kept->cell = cell;
    kept->given = true;
    kept->order = ++g_kept_order;
    egs_log("[EGS] No EOS platform yet, %s kept until init\n", primitive);
    return true;
}

static void subscribe_kept(kept_handler_kind kind)
{
    KeptHandler *kept = &g_kept[kind];
    vclosure *closure = cell_closure(kept->cell);
    if (kind == KEPT_INVITE_RECEIVED)
        HL_NAME(notify_invite_received)(closure);
    else
        HL_NAME(notify_invite_accepted)(closure);
    // The subscription holds the closure in a cell of its own by now.
    closure_cell_free(kept->cell);
    kept->cell = nullptr;
    kept->given = false;
}

void subscribe_kept_handlers()
{
    for (;;) {
        int next = -1;
        for (int kind = 0; kind < KEPT_HANDLER_COUNT; ++kind)
            if (g_kept[kind].given && (next < 0 || g_kept[kind].order < g_kept[next].order))
                next = kind;
        if (next < 0)
            return;
        subscribe_kept(static_cast<kept_handler_kind>(next));
    }
}
