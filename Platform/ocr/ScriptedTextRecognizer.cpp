#include "Platform/ocr/ScriptedTextRecognizer.h"

namespace dravel::platform {

std::expected<std::vector<RecognizedTextObservation>, TextRecognitionError> ScriptedTextRecognizer::recognizeText(
    const Bitmap& image, const TextRecognitionRequest& request, const CancellationToken& cancellation) {
    std::function<void(const CancellationToken&)> hook;
    {
        std::lock_guard lock(mutex_);
        passes_.push_back({image.width, image.height, request});
        hook = duringPass_;
    }
    if (hook) hook(cancellation);
    if (cancellation.isCancelled()) return std::unexpected(TextRecognitionError{TextRecognitionError::Kind::cancelled, {}});
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return defaultAnswer_;
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

RecognizedTextObservation ScriptedTextRecognizer::line(std::string text, Rect box, float confidence) {
    return {{{std::move(text), confidence}}, box};
}

void ScriptedTextRecognizer::enqueue(Answer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

void ScriptedTextRecognizer::setDefaultAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    defaultAnswer_ = std::move(answer);
}

void ScriptedTextRecognizer::setDuringPass(std::function<void(const CancellationToken&)> hook) {
    std::lock_guard lock(mutex_);
    duringPass_ = std::move(hook);
}

std::vector<ScriptedTextRecognizer::Pass> ScriptedTextRecognizer::passes() const {
    std::lock_guard lock(mutex_);
    return passes_;
}

}  // namespace dravel::platform
