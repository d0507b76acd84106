#include "Dravel/engines/OpenAICompatibleConnectionModel.h"

namespace dravel {

const std::vector<OpenAICompatibleModelOption>& OpenAICompatibleConnectionModel::Phase::offeredModels() const {
    static const std::vector<OpenAICompatibleModelOption> none;
    return kind == Kind::ready || kind == Kind::connecting ? models : none;
}

std::string OpenAICompatibleConnectionModel::Phase::statusText() const {
    switch (kind) {
        case Kind::ready:
            if (models.size() == 1) return "Connected \u00B7 1 model";
            return "Connected \u00B7 " + std::to_string(models.size()) + " models";
        case Kind::failed: return message;
        case Kind::idle: return "Not connected";
        case Kind::connecting: return "Connecting\u2026";
    }
    return "Not connected";
}

void OpenAICompatibleConnectionModel::refresh(const OpenAICompatibleEndpointConfiguration& configuration,
                                              const std::optional<std::string>& apiKey,
                                              platform::CancellationToken cancellation,
                                              std::function<void()> finished) {
    const auto ticket = refreshes_.issue();
    Phase previous = phase_.get();
    phaseBeforeRefresh_ = previous;
    phase_.set(Phase::connecting(previous.offeredModels()));
    client_.fetchModels(
        configuration, apiKey, std::move(cancellation),
        [this, owner = lifetime_.handle(), ticket, finished = std::move(finished)](
            std::expected<std::vector<OpenAICompatibleModelOption>, OpenAICompatibleAPIFailure> outcome) {
            if (owner.isAlive() && refreshes_.isCurrent(ticket)) {
                if (outcome) {
                    phase_.set(Phase::ready(std::move(*outcome)));
                } else if (outcome.error().kind == OpenAICompatibleAPIFailure::Kind::cancelled ||
                           outcome.error().isTransferCancelled()) {
                    // Nothing runs any more: the status goes back to what the
                    // cancelled refresh replaced instead of staying "Connecting…".
                    if (phaseBeforeRefresh_) phase_.set(*phaseBeforeRefresh_);
                } else {
                    std::string message = outcome.error().description();
                    if (outcome.error().isAuthorizationRefused() && apiKeyProblemProvider_) {
                        if (auto problem = apiKeyProblemProvider_()) message += " " + *problem;
                    }
                    phase_.set(Phase::failed(std::move(message)));
                }
                phaseBeforeRefresh_.reset();
            }
            if (finished) finished();
        });
}

void OpenAICompatibleConnectionModel::resetToIdle() {
    refreshes_.invalidate();
    phaseBeforeRefresh_.reset();
    phase_.set(Phase::idle());
}

void OpenAICompatibleConnectionModel::markFailed(const std::string& message) {
    refreshes_.invalidate();
    phaseBeforeRefresh_.reset();
    phase_.set(Phase::failed(message));
}

void OpenAICompatibleConnectionModel::followRequestOutcome(const OpenAICompatibleEndpointConfiguration& configuration,
                                                           const std::optional<std::string>& apiKey,
                                                           const std::optional<std::string>& failure) {
    const Phase& current = phase_.get();
    if (failure) {
        checkedSinceRequestFailed_ = false;
        if (current.kind != Phase::Kind::failed || current.message != *failure) markFailed(*failure);
        return;
    }
    // One check per recovery: a server that answers requests but not the
    // model list is not asked for it again after every answer.
    if (checkedSinceRequestFailed_) return;
    if (current.kind == Phase::Kind::failed || current.kind == Phase::Kind::idle) {
        checkedSinceRequestFailed_ = true;
        refresh(configuration, apiKey);
    }
}

}  // namespace dravel
