// Requests in flight: each record begins with a request_head, linked on one
// list from the primitive that starts it until its completion finishes it, so
// that exit can release whatever the SDK will never complete.
#include "state.h"

#include <cstdlib>

// The requests in flight, newest first.
static request_head *g_requests = nullptr;

void *request_new(size_t size, vclosure *closure, void (*release)(request_head *), const char *primitive)
{
    request_head *request = static_cast<request_head *>(std::calloc(1, size));
    if (!request) {
        if (primitive)
            egs_log("[EGS] Out of memory, %s not sent\n", primitive);
        return nullptr;
    }
    request->cell = closure_cell_new(closure);
    request->release = release;
    request->next = g_requests;
    if (g_requests)
        g_requests->prev = request;
    g_requests = request;
    return request;
}

bool request_for(size_t size, vclosure *closure, const char *primitive, void **record)
{
    *record = closure ? request_new(size, closure, nullptr, primitive) : nullptr;
    return !closure || *record;
}

vclosure *request_take_closure(request_head *request)
{
    if (!request || request->delivered)
        return nullptr;
    request->delivered = true;
    return cell_closure(request->cell);
}

void request_finish(request_head *request)
{
    if (!request)
        return;
    if (request->prev)
        request->prev->next = request->next;
    else
        g_requests = request->next;
    if (request->next)
        request->next->prev = request->prev;
    closure_cell_free(request->cell);
    request->cell = nullptr;
    if (request->release)
        request->release(request);
    else
        std::free(request);
}

bool request_completes(EOS_EResult result) { return !g_platform_releasing && result_is_final(result); }

void release_requests_in_flight()
{
    while (g_requests) {
        request_head *request = g_requests;
        request->delivered = true;
        request_finish(request);
    }
}
