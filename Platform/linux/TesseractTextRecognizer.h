#pragma once

// Text recognition on tesseract (LSTM engine, Debian's English data).
//
// Levels: `accurate` also reads light text on dark backgrounds (tesseract's
// inverted-line pass); `fast` skips that pass. Language correction on loads
// tesseract's word and frequency dictionaries, off leaves them out (each
// setting keeps its own engine instance, made on first use).
//
// Confidence: tesseract rates each line from 0 to 100 (the mean certainty of
// its words, rescaled by tesseract to a percentage); the interface speaks
// of 0 to 1, where callers drop lines under 0.4. The mapping is linear,
// confidence = tesseract's line rating / 100, clamped to [0, 1]: on clean
// screen text tesseract rates lines in the 85 to 96 range (0.85 to 0.96),
// and lines it rates under 40 are, as with the system recogniser's 0.4,
// mostly debris (icons, borders, glyph fragments), so the callers'
// threshold keeps its meaning.
//
// Boxes: tesseract's pixel boxes (origin top left) become the unit square
// with the origin at the bottom left. Passes are serialised; the
// cancellation token is checked by tesseract between words.

#include "Platform/ocr/TextRecognizer.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

namespace dravel::platform {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataPath`: the folder that holds "eng.traineddata"; none: tesseract's
    // own default (Debian's package data).
    explicit TesseractTextRecognizer(std::optional<std::filesystem::path> dataPath = std::nullopt,
                                     std::string language = "eng");
    ~TesseractTextRecognizer() override;
    TesseractTextRecognizer(const TesseractTextRecognizer&) = delete;
    TesseractTextRecognizer& operator=(const TesseractTextRecognizer&) = delete;

    std::expected<std::vector<RecognizedTextObservation>, TextRecognitionError> recognizeText(
        const Bitmap& image, const TextRecognitionRequest& request, const CancellationToken& cancellation) override;

    // Tesseract's 0 to 100 line rating as the interface's 0 to 1.
    static float confidenceFromRating(float rating);

private:
    std::expected<tesseract::TessBaseAPI*, TextRecognitionError> engine(bool languageCorrection);

    std::mutex mutex_;
    std::optional<std::filesystem::path> dataPath_;
    std::string language_;
    std::unique_ptr<tesseract::TessBaseAPI> corrected_;
    std::unique_ptr<tesseract::TessBaseAPI> uncorrected_;
};

}  // namespace dravel::platform
