#pragma once

// What the system knows of its connection to the OpenAI-compatible
// endpoint: not tried, being tried, reachable with its models, or failed
// with a message. A work ticket lets only the newest refresh publish.

#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/WorkTicket.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

class OpenAICompatibleConnectionModel {
public:
    struct Phase {
        enum class Kind { idle, connecting, ready, failed };
        Kind kind = Kind::idle;
        std::vector<OpenAICompatibleModelOption> models;  // `ready`, or the retained ones of `connecting`
        std::string message;                              // `failed`

        static Phase idle() { return {}; }
        static Phase connecting(std::vector<OpenAICompatibleModelOption> retained) {
            return {Kind::connecting, std::move(retained), {}};
        }
        static Phase ready(std::vector<OpenAICompatibleModelOption> models) { return {Kind::ready, std::move(models), {}}; }
        static Phase failed(std::string message) { return {Kind::failed, {}, std::move(message)}; }

        // The models on offer: those of `ready` or the retained ones of `connecting`.
        const std::vector<OpenAICompatibleModelOption>& offeredModels() const;
        // The one-line connection status.
        std::string statusText() const;
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    explicit OpenAICompatibleConnectionModel(OpenAICompatibleAPIClient& client) : client_(client) {}
    ~OpenAICompatibleConnectionModel() { lifetime_.invalidate(); }
    OpenAICompatibleConnectionModel(const OpenAICompatibleConnectionModel&) = delete;
    OpenAICompatibleConnectionModel& operator=(const OpenAICompatibleConnectionModel&) = delete;

    const platform::Published<Phase>& phase() const { return phase_; }

    // `finished` (may be empty) runs when the refresh has finished, whether
    // or not its outcome was published.
    void refresh(const OpenAICompatibleEndpointConfiguration& configuration, const std::optional<std::string>& apiKey,
                 platform::CancellationToken cancellation = platform::CancellationToken(),
                 std::function<void()> finished = {});
    void resetToIdle();
    void markFailed(const std::string& message);

    // The status follows the newest request to the endpoint: a failure
    // shows as the phase's message; the first answer after a failed check or
    // request (or before any check) refreshes the model list with what that
    // request used.
    void followRequestOutcome(const OpenAICompatibleEndpointConfiguration& configuration,
                              const std::optional<std::string>& apiKey, const std::optional<std::string>& failure);

    // Why no key could be read, when none was sent (no keychain); a refusal
    // for want of credentials says so.
    void setAPIKeyProblemProvider(std::function<std::optional<std::string>()> provider) {
        apiKeyProblemProvider_ = std::move(provider);
    }

private:
    OpenAICompatibleAPIClient& client_;
    platform::Published<Phase> phase_{Phase::idle()};
    platform::WorkTicket refreshes_;
    // The phase the newest refresh replaced, restored when it is cancelled.
    std::optional<Phase> phaseBeforeRefresh_;
    std::function<std::optional<std::string>()> apiKeyProblemProvider_;
    bool checkedSinceRequestFailed_ = false;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
