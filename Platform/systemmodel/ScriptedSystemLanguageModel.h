#pragma once

// The stand-in for the on-device model on this system: unavailable (the
// device is not eligible) unless scripted. Tests and the simulated desktop
// set its availability and queue the responses its sessions give.

#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/systemmodel/SystemLanguageModel.h"

#include <deque>
#include <vector>

namespace dravel::platform {

class ScriptedSystemLanguageModel final : public SystemLanguageModel {
public:
    // One scripted response: its snapshots in order, then its outcome.
    struct Response {
        std::vector<std::string> snapshots;
        std::optional<SystemModelError> failure;  // after the snapshots
    };

    // What a session was asked.
    struct PromptRecord {
        std::string instructions;
        std::string prompt;
        SystemModelGenerationOptions options;
    };

    explicit ScriptedSystemLanguageModel(RunLoop& runLoop,
                                         SystemModelAvailability initial = SystemModelAvailability::unavailable(
                                             SystemModelUnavailableReason::deviceNotEligible));
    ~ScriptedSystemLanguageModel() override { lifetime_.invalidate(); }
    ScriptedSystemLanguageModel(const ScriptedSystemLanguageModel&) = delete;
    ScriptedSystemLanguageModel& operator=(const ScriptedSystemLanguageModel&) = delete;

    SystemModelAvailability availability() const override { return availability_; }
    Subscription observeAvailability(std::function<void()> onChange) override;
    std::shared_ptr<SystemLanguageModelSession> makeSession(std::string instructions) override;

    // Changes the availability and posts the change notice to the main loop.
    void setAvailability(SystemModelAvailability availability);
    // Responses are handed out in order, one per streamResponse call; with
    // none queued a response fails with a decoding failure.
    void enqueueResponse(Response response) { responses_.push_back(std::move(response)); }

    std::size_t sessionsCreated() const { return sessionsCreated_; }
    std::size_t prewarmCount() const { return prewarms_; }
    const std::vector<PromptRecord>& prompts() const { return prompts_; }

private:
    class Session;

    RunLoop& runLoop_;
    SystemModelAvailability availability_;
    PassthroughSubject<int> changes_;
    std::deque<Response> responses_;
    std::vector<PromptRecord> prompts_;
    std::size_t sessionsCreated_ = 0;
    std::size_t prewarms_ = 0;
    Lifetime lifetime_;
};

}  // namespace dravel::platform
