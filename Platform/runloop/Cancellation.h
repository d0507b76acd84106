#pragma once

#include "Platform/runloop/Published.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace dravel::platform {

// A shared flag that long work (decoding, downloads, OCR) checks.
class CancellationToken {
public:
    CancellationToken() : state_(std::make_shared<State>()) {}
    bool isCancelled() const { return state_->flag.load(std::memory_order_acquire); }
    void cancel() const {
        std::map<std::uint64_t, std::function<void()>> handlers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->flag.exchange(true, std::memory_order_acq_rel)) return;
            handlers.swap(state_->handlers);
        }
        for (auto& [id, handler] : handlers) handler();
    }
    // A token that can never be cancelled by anyone but its holder.
    static CancellationToken none() { return CancellationToken(); }

    // Runs `handler` once, on the cancelling thread, when the token is
    // cancelled; at once, on this thread, when it already is. Ending the
    // subscription first means the handler never runs.
    Subscription onCancel(std::function<void()> handler) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->flag.load(std::memory_order_acquire)) {
                std::uint64_t id = state_->nextHandlerID++;
                state_->handlers.emplace(id, std::move(handler));
                std::weak_ptr<State> weak = state_;
                return Subscription([weak, id] {
                    if (auto state = weak.lock()) {
                        std::lock_guard inner(state->mutex);
                        state->handlers.erase(id);
                    }
                });
            }
        }
        handler();
        return Subscription();
    }

private:
    struct State {
        std::atomic<bool> flag{false};
        std::mutex mutex;
        std::map<std::uint64_t, std::function<void()>> handlers;
        std::uint64_t nextHandlerID = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace dravel::platform
