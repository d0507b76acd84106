#include "Platform/systemmodel/ScriptedSystemLanguageModel.h"

namespace dravel::platform {

class ScriptedSystemLanguageModel::Session final : public SystemLanguageModelSession {
public:
    Session(ScriptedSystemLanguageModel& model, std::string instructions)
        : model_(model), modelLifetime_(model.lifetime_), instructions_(std::move(instructions)) {}

    bool isResponding() const override { return responding_; }
    std::size_t transcriptEntryCount() const override { return entries_; }
    void prewarm() override {
        if (modelLifetime_.isAlive()) ++model_.prewarms_;
    }

    void streamResponse(std::string prompt, SystemModelGenerationOptions options,
                        std::function<void(const std::string&)> onSnapshot,
                        std::function<void(std::expected<void, SystemModelError>)> onComplete,
                        CancellationToken cancellation) override {
        Response response;
        if (!model_.responses_.empty()) {
            response = std::move(model_.responses_.front());
            model_.responses_.pop_front();
        } else {
            response.failure = SystemModelError{SystemModelError::Case::decodingFailure, "No scripted response."};
        }
        model_.prompts_.push_back({instructions_, prompt, options});
        responding_ = true;
        entries_ += 1;  // the prompt
        auto state = std::make_shared<Stream>(Stream{std::move(response), 0, std::move(onSnapshot),
                                                     std::move(onComplete), std::move(cancellation)});
        step(state);
    }

private:
    struct Stream {
        Response response;
        std::size_t next;
        std::function<void(const std::string&)> onSnapshot;
        std::function<void(std::expected<void, SystemModelError>)> onComplete;
        CancellationToken cancellation;
    };

    // Each snapshot and the outcome arrive in their own turn of the loop.
    void step(std::shared_ptr<Stream> stream) {
        model_.runLoop_.post(modelLifetime_, [this, stream] {
            if (stream->cancellation.isCancelled()) {
                return finish(stream, SystemModelError{SystemModelError::Case::cancelled, "The operation was cancelled."});
            }
            if (stream->next < stream->response.snapshots.size()) {
                const std::string& content = stream->response.snapshots[stream->next++];
                if (stream->onSnapshot) stream->onSnapshot(content);
                return step(stream);
            }
            if (stream->response.failure) return finish(stream, stream->response.failure);
            entries_ += 1;  // the response
            finish(stream, std::nullopt);
        });
    }

    void finish(const std::shared_ptr<Stream>& stream, const std::optional<SystemModelError>& failure) {
        responding_ = false;
        if (!stream->onComplete) return;
        if (failure) return stream->onComplete(std::unexpected(*failure));
        stream->onComplete(std::expected<void, SystemModelError>());
    }

    ScriptedSystemLanguageModel& model_;
    LifetimeHandle modelLifetime_;
    std::string instructions_;
    bool responding_ = false;
    std::size_t entries_ = 1;  // the instructions
};

ScriptedSystemLanguageModel::ScriptedSystemLanguageModel(RunLoop& runLoop, SystemModelAvailability initial)
    : runLoop_(runLoop), availability_(initial) {}

Subscription ScriptedSystemLanguageModel::observeAvailability(std::function<void()> onChange) {
    return changes_.subscribe([onChange = std::move(onChange)](const int&) { onChange(); });
}

std::shared_ptr<SystemLanguageModelSession> ScriptedSystemLanguageModel::makeSession(std::string instructions) {
    ++sessionsCreated_;
    return std::make_shared<Session>(*this, std::move(instructions));
}

void ScriptedSystemLanguageModel::setAvailability(SystemModelAvailability availability) {
    availability_ = availability;
    runLoop_.post(lifetime_, [this] { changes_.send(0); });
}

}  // namespace dravel::platform
