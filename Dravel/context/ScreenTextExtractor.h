#pragma once

// Turns one window screenshot into text: scales it down so that its longer
// side is at most `maxImageDimension` (off the main thread), recognises it
// through the OCR work gate (accurate, with language correction, ignoring
// text under 0.8 % of the image height) and returns the lines in reading
// order with their joined text, cut to `maxRecognizedCharacters`
// characters. Every step is logged through the debug-only log; the logs
// carry sizes, counts and times, never the recognised text.
//
// A value: the extractor's callbacks hold only the services it was given,
// which must outlive its passes.

#include "Dravel/context/OCRWorkGate.h"
#include "Dravel/context/ScreenTextExtracting.h"
#include "Platform/ocr/TextRecognizer.h"
#include "Platform/runloop/RunLoop.h"

namespace dravel {

class ScreenTextExtractor final : public ScreenTextExtracting {
public:
    static constexpr double kMinimumTextHeight = 0.008;
    static constexpr int kMinimumPreparedSide = 4;

    ScreenTextExtractor(platform::TextRecognizer& recognizer, OCRWorkGate& gate, platform::RunLoop& loop,
                        int maxImageDimension, int maxRecognizedCharacters);

    int maxImageDimension() const { return maxImageDimension_; }
    int maxRecognizedCharacters() const { return maxRecognizedCharacters_; }

    void extractText(std::shared_ptr<const platform::Bitmap> image, const platform::CancellationToken& cancellation,
                     ScreenTextExtractionCompletion completion) override;

    // The image itself when its longer side fits, else scaled down to it
    // (each side at least 1 pixel).
    static std::shared_ptr<const platform::Bitmap> preparedImage(std::shared_ptr<const platform::Bitmap> image,
                                                                 int maxDimension);
    // One recognition pass: the observations in reading order, each as its
    // best candidate, trimmed; empty ones left out.
    static std::expected<std::vector<OCRLine>, platform::TextRecognitionError> recognizeLines(
        platform::TextRecognizer& recognizer, const platform::Bitmap& image,
        const platform::CancellationToken& cancellation);

private:
    platform::TextRecognizer& recognizer_;
    OCRWorkGate& gate_;
    platform::RunLoop& loop_;
    int maxImageDimension_;
    int maxRecognizedCharacters_;
};

}  // namespace dravel
