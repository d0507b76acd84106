#pragma once

// Text recognition in one image, as the system recogniser answers it: the
// lines of text found, each with its candidate strings (best first), a
// confidence from 0 (a guess) to 1 (certain) and a box in the unit square of
// the image with the origin at its bottom-left corner, y upwards.
//
// Recognition is synchronous and may take seconds; callers run it off the
// main thread. Long passes check the cancellation token and stop early with
// `cancelled`.

#include "Platform/fonts/Bitmap.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Cancellation.h"

#include <expected>
#include <string>
#include <vector>

namespace dravel::platform {

enum class TextRecognitionLevel {
    fast,      // quicker, fewer passes over the image
    accurate,  // slower, better on small and low-contrast text
};

struct TextRecognitionRequest {
    TextRecognitionLevel recognitionLevel = TextRecognitionLevel::accurate;
    // Corrects the recognised words with the language's dictionary.
    bool usesLanguageCorrection = true;
    // Lines lower than this fraction of the image height are not reported.
    double minimumTextHeight = 0;
    // Candidates wanted per line (at least 1).
    int maximumCandidates = 1;
};

struct RecognizedTextCandidate {
    std::string string;
    float confidence = 0;  // 0 to 1
    friend bool operator==(const RecognizedTextCandidate&, const RecognizedTextCandidate&) = default;
};

struct RecognizedTextObservation {
    std::vector<RecognizedTextCandidate> topCandidates;  // best first; may be empty
    Rect boundingBox;                                     // unit square, origin bottom left
    friend bool operator==(const RecognizedTextObservation&, const RecognizedTextObservation&) = default;
};

struct TextRecognitionError {
    enum class Kind {
        cancelled,  // the token was cancelled while the pass ran
        failed,     // the recogniser could not run or could not read the image
    };
    Kind kind = Kind::failed;
    std::string message;
    std::string description() const;
    friend bool operator==(const TextRecognitionError&, const TextRecognitionError&) = default;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The observations in the recogniser's own order. Thread-safe; passes
    // may be serialised inside.
    virtual std::expected<std::vector<RecognizedTextObservation>, TextRecognitionError> recognizeText(
        const Bitmap& image, const TextRecognitionRequest& request, const CancellationToken& cancellation) = 0;
};

}  // namespace dravel::platform
