#pragma once

// Runs text recognition one pass at a time on its own serial queue and gives
// every caller a deadline. A caller whose time-out ends first is answered
// `timedOut` while its pass goes on (and is asked to stop through its
// cancellation token); a caller that cancels is answered `cancelled` at
// once. While a pass that has overrun its deadline still runs, new callers
// are refused with `busy` instead of queueing behind it. A queued call whose
// caller has already been answered never runs its operation.
//
// `run` is called on the main thread and answers there (always later, by
// posting to the run loop). Time-outs run on the run loop's clock.

#include "Platform/runloop/Cancellation.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dravel {

class OCRWorkGate {
public:
    enum class Failure {
        busy,       // an overdue pass still runs
        timedOut,   // the caller's time-out ended before the pass delivered
        cancelled,  // the caller's cancellation token was cancelled
    };

    static constexpr platform::Duration kDefaultTimeout = std::chrono::seconds(60);

    // With its own serial queue ("com.dravel.ocr"), or, for tests, on the
    // given serial executor (which must outlive the gate's passes).
    explicit OCRWorkGate(platform::RunLoop& loop);
    OCRWorkGate(platform::RunLoop& loop, platform::Executor& queue);
    ~OCRWorkGate();
    OCRWorkGate(const OCRWorkGate&) = delete;
    OCRWorkGate& operator=(const OCRWorkGate&) = delete;

    // `operation` runs on the queue with a token that is cancelled once its
    // caller has been answered without it.
    template <typename T>
    void run(platform::Duration timeout, std::function<T(const platform::CancellationToken&)> operation,
             const platform::CancellationToken& cancellation,
             std::function<void(std::expected<T, Failure>)> completion) {
        auto slot = std::make_shared<std::optional<T>>();
        runErased(
            timeout, [slot, operation = std::move(operation)](const platform::CancellationToken& token) {
                *slot = operation(token);
            },
            cancellation,
            [slot, completion = std::move(completion)](std::optional<Failure> failure) {
                if (failure) completion(std::unexpected(*failure));
                else completion(std::move(**slot));
            });
    }

    // A pass is running (queued calls do not count).
    bool isRunningPass() const;

private:
    struct State;
    struct GatedCall;
    void runErased(platform::Duration timeout, std::function<void(const platform::CancellationToken&)> operation,
                   const platform::CancellationToken& cancellation,
                   std::function<void(std::optional<Failure>)> completion);

    platform::RunLoop& loop_;
    std::shared_ptr<State> state_;
    std::unique_ptr<platform::ThreadPoolExecutor> ownQueue_;  // destroyed first: finishes its passes
    platform::Executor& queue_;
};

}  // namespace dravel
