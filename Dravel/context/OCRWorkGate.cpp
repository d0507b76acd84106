#include "Dravel/context/OCRWorkGate.h"

namespace dravel {

struct OCRWorkGate::State {
    mutable std::mutex mutex;
    std::optional<platform::MonotonicTime> runningDeadline;
};

// The rendezvous of one caller with what may end its wait: the pass, the
// time-out and the caller's cancellation. The first outcome wins; the
// answer is posted to the main thread, outside every lock.
struct OCRWorkGate::GatedCall {
    std::mutex mutex;
    bool settled = false;
    platform::CancellationToken passToken;
    // Main thread only.
    std::function<void(std::optional<Failure>)> completion;
    platform::TimerHandle timeout;
    platform::Subscription cancellation;

    static void settle(const std::shared_ptr<GatedCall>& call, platform::RunLoop& loop,
                       std::optional<Failure> outcome) {
        {
            std::lock_guard lock(call->mutex);
            if (call->settled) return;
            call->settled = true;
        }
        if (outcome) call->passToken.cancel();
        loop.post([call, outcome] {
            call->timeout.cancel();
            call->cancellation = platform::Subscription();
            auto completion = std::move(call->completion);
            call->completion = nullptr;
            if (completion) completion(outcome);
        });
    }
    bool isSettled() {
        std::lock_guard lock(mutex);
        return settled;
    }
};

OCRWorkGate::OCRWorkGate(platform::RunLoop& loop)
    : loop_(loop), state_(std::make_shared<State>()), ownQueue_(std::make_unique<platform::ThreadPoolExecutor>(1)),
      queue_(*ownQueue_) {}

OCRWorkGate::OCRWorkGate(platform::RunLoop& loop, platform::Executor& queue)
    : loop_(loop), state_(std::make_shared<State>()), queue_(queue) {}

OCRWorkGate::~OCRWorkGate() = default;

bool OCRWorkGate::isRunningPass() const {
    std::lock_guard lock(state_->mutex);
    return state_->runningDeadline.has_value();
}

void OCRWorkGate::runErased(platform::Duration timeout,
                            std::function<void(const platform::CancellationToken&)> operation,
                            const platform::CancellationToken& cancellation,
                            std::function<void(std::optional<Failure>)> completion) {
    platform::RunLoop& loop = loop_;
    auto call = std::make_shared<GatedCall>();
    call->completion = std::move(completion);
    {
        std::lock_guard lock(state_->mutex);
        if (state_->runningDeadline && loop.clock().now() > *state_->runningDeadline) {
            // Refused without queueing.
            call->settled = true;
            loop.post([call] {
                auto done = std::move(call->completion);
                if (done) done(Failure::busy);
            });
            return;
        }
    }
    const platform::Duration wait = timeout > platform::Duration::zero() ? timeout : platform::Duration::zero();
    call->timeout = loop.postAfter(wait, [call, &loop] { GatedCall::settle(call, loop, Failure::timedOut); });
    call->cancellation =
        cancellation.onCancel([call, &loop] { GatedCall::settle(call, loop, Failure::cancelled); });

    queue_.execute([call, &loop, state = state_, wait, operation = std::move(operation)] {
        if (call->isSettled()) return;
        {
            std::lock_guard lock(state->mutex);
            state->runningDeadline = loop.clock().now() + wait;
        }
        operation(call->passToken);
        {
            std::lock_guard lock(state->mutex);
            state->runningDeadline.reset();
        }
        GatedCall::settle(call, loop, std::nullopt);
    });
}

}  // namespace dravel
