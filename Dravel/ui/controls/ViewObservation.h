#pragma once

#include "Platform/runloop/Published.h"
#include "Platform/ui/ViewHost.h"

#include <cstdint>
#include <string>

namespace dravel::ui {

// Re-evaluates the view of `ctx` whenever `source` (anything with a
// `subscribe(handler, deliverCurrent)`, such as a setting of the settings
// model or a published value) changes, for as long as the view keeps its
// identity. Only the values a view reads are observed, so a change to any
// other value leaves the view (and its window) untouched.
template <typename Source>
const auto& observe(platform::ui::ViewContext& ctx, Source& source) {
    const std::string name = "observe:" + std::to_string(reinterpret_cast<std::uintptr_t>(&source));
    auto tick = ctx.state<std::uint64_t>(name, 0);
    ctx.model<platform::Subscription>(name, [&] {
        return new platform::Subscription(
            source.subscribe([tick](const auto&) { tick.set(tick.get() + 1); }, false));
    });
    return source.get();
}

}  // namespace dravel::ui
