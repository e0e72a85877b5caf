// Handlers a game gives before init: kept, rooted, until init has created the
// platform, then subscribed in the order the game gave them, as if given then.
// Each primitive that may be called early brings its own kept_handler record.
#include "state.h"

// The kept handlers, in the order the game gave them (a handler given again
// moves to the end).
static kept_handler *g_kept_first = nullptr;

static void unlink_kept(kept_handler *handler)
{
    for (kept_handler **link = &g_kept_first; *link; link = &(*link)->next)
        if (*link == handler) {
            *link = handler->next;
            break;
        }
    handler->next = nullptr;
    handler->kept = false;
}

bool keep_handler_until_init(kept_handler *handler, vclosure *closure)
{
    if (g_platform)
        return false;
    if (platform_released()) {
        // The SDK cannot start again in this process: nothing would call it.
        platform_ready(handler->primitive);
        return true;
    }
    closure_cell *cell = closure_cell_new(closure);
    closure_cell_free(handler->cell);
    handler->cell = cell;
    if (handler->kept)
        unlink_kept(handler);
    kept_handler **end = &g_kept_first;
    while (*end)
        end = &(*end)->next;
    *end = handler;
    handler->kept = true;
    egs_log("[EGS] No EOS platform yet, %s kept until init\n", handler->primitive);
    return true;
}

void subscribe_kept_handlers()
{
    while (g_kept_first) {
        kept_handler *handler = g_kept_first;
        unlink_kept(handler);
        handler->subscribe(cell_closure(handler->cell));
        // The subscription holds the closure in a cell of its own by now.
        closure_cell_free(handler->cell);
        handler->cell = nullptr;
    }
}
