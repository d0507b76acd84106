#pragma once

#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace dravel::platform {

// Wraps a callback so that calling it from any thread posts the call, with
// copies of its arguments, to the run loop. Calls keep their order. The run
// loop must outlive every call.
template <class... Args>
std::function<void(Args...)> onRunLoop(RunLoop& loop, std::type_identity_t<std::function<void(Args...)>> callback) {
    if (!callback) return nullptr;
    auto shared = std::make_shared<std::function<void(Args...)>>(std::move(callback));
    return [&loop, shared](Args... args) {
        loop.post([shared, tuple = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() mutable {
            std::apply(*shared, std::move(tuple));
        });
    };
}

}  // namespace dravel::platform
