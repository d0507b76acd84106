#pragma once

// A recogniser for tests that answers exactly what it is told: queued
// answers in order, else the default answer. It records every request and
// image size, and runs an optional hook inside each pass (where a test can
// move its manual clock or start another call, as if the pass took time).

#include "Platform/ocr/TextRecognizer.h"

#include <deque>
#include <functional>
#include <mutex>

namespace dravel::platform {

class ScriptedTextRecognizer final : public TextRecognizer {
public:
    using Answer = std::expected<std::vector<RecognizedTextObservation>, TextRecognitionError>;

    std::expected<std::vector<RecognizedTextObservation>, TextRecognitionError> recognizeText(
        const Bitmap& image, const TextRecognitionRequest& request, const CancellationToken& cancellation) override;

    // One observation with a single candidate.
    static RecognizedTextObservation line(std::string text, Rect box, float confidence = 1);

    void enqueue(Answer answer);
    void setDefaultAnswer(Answer answer);
    // Runs inside each pass, before the answer is taken.
    void setDuringPass(std::function<void(const CancellationToken&)> hook);

    struct Pass {
        int width = 0;
        int height = 0;
        TextRecognitionRequest request;
    };
    std::vector<Pass> passes() const;

private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    Answer defaultAnswer_ = std::vector<RecognizedTextObservation>{};
    std::function<void(const CancellationToken&)> duringPass_;
    std::vector<Pass> passes_;
};

}  // namespace dravel::platform
