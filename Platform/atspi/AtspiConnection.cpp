#include "Platform/atspi/AtspiConnection.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace dravel::platform {

namespace {

struct State {
    bool opened = false;
    GMainContext* context = nullptr;
};

State& state() {
    static State s;
    return s;
}

std::atomic<bool>& abandoned() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

bool AtspiConnection::open() {
    static std::once_flag once;
    std::call_once(once, [] {
        State& s = state();
        // 0: connected now; 1: already connected; anything else failed.
        const int result = atspi_init();
        s.opened = result == 0 || result == 1;
        if (!s.opened) return;
        s.context = g_main_context_new();
        atspi_set_main_context(s.context);
    });
    return state().opened;
}

void AtspiConnection::abandon() { abandoned() = true; }

bool AtspiConnection::isAbandoned() { return abandoned(); }

void AtspiConnection::dispatchPending() {
    GMainContext* context = state().context;
    if (!context) return;
    // Bounded, so that a flood of events cannot hold the caller.
    for (int i = 0; i < 256 && g_main_context_iteration(context, FALSE); ++i) {
    }
}

void AtspiConnection::waitForMessages(int milliseconds) {
    GMainContext* context = state().context;
    if (!context) return;
    GSource* limit = g_timeout_source_new(static_cast<guint>(std::max(0, milliseconds)));
    g_source_set_callback(limit, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(limit, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(limit);
    g_source_unref(limit);
    dispatchPending();
}

}  // namespace dravel::platform
