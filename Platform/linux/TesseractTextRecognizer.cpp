#include "Platform/linux/TesseractTextRecognizer.h"

#include "Platform/log/Logger.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace dravel::platform {

namespace {

TextRecognitionError failure(std::string message) {
    return {TextRecognitionError::Kind::failed, std::move(message)};
}

// The image as 8-bit grey, composited over white (the bitmap's alpha is
// premultiplied), rows top first.
std::vector<unsigned char> greyOverWhite(const Bitmap& image) {
    std::vector<unsigned char> grey(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            const std::uint8_t* p = image.pixel(column, row);
            const int white = 255 - p[3];
            const int r = p[0] + white;
            const int g = p[1] + white;
            const int b = p[2] + white;
            grey[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                 static_cast<std::size_t>(column)] =
                static_cast<unsigned char>(std::clamp((r * 299 + g * 587 + b * 114) / 1000, 0, 255));
        }
    }
    return grey;
}

std::string trimmedLineText(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Leptonica's own messages ("Error in boxClipToRectangle: box outside
// rectangle" for a word box at the image's edge) are routine for it and say
// nothing to a user: they go to the debug log, not to standard error.
void leptonicaMessage(const char* text) {
    static const Logger log("com.dravel.app.ocr");
    log.debug("Leptonica: " + trimmedLineText(text));
}

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(std::optional<std::filesystem::path> dataPath, std::string language)
    : dataPath_(std::move(dataPath)), language_(std::move(language)) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { leptSetStderrHandler(leptonicaMessage); });
}

TesseractTextRecognizer::~TesseractTextRecognizer() {
    if (corrected_) corrected_->End();
    if (uncorrected_) uncorrected_->End();
}

float TesseractTextRecognizer::confidenceFromRating(float rating) {
    if (!std::isfinite(rating)) return 0;
    return std::clamp(rating / 100.0f, 0.0f, 1.0f);
}

std::expected<tesseract::TessBaseAPI*, TextRecognitionError> TesseractTextRecognizer::engine(bool languageCorrection) {
    auto& slot = languageCorrection ? corrected_ : uncorrected_;
    if (slot) return slot.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (!languageCorrection) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    const std::string path = dataPath_ ? dataPath_->string() : std::string();
    if (api->Init(dataPath_ ? path.c_str() : nullptr, language_.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                  &values, false) != 0) {
        return std::unexpected(failure("The text recognizer's language data \"" + language_ + "\" could not be loaded."));
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    slot = std::move(api);
    return slot.get();
}

std::expected<std::vector<RecognizedTextObservation>, TextRecognitionError> TesseractTextRecognizer::recognizeText(
    const Bitmap& image, const TextRecognitionRequest& request, const CancellationToken& cancellation) {
    if (image.isEmpty() || image.stride < image.width * 4 ||
        image.bytes.size() < static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height)) {
        return std::unexpected(failure("The image has no pixels to read."));
    }
    std::lock_guard lock(mutex_);
    if (cancellation.isCancelled()) return std::unexpected(TextRecognitionError{TextRecognitionError::Kind::cancelled, {}});
    auto api = engine(request.usesLanguageCorrection);
    if (!api) return std::unexpected(api.error());
    tesseract::TessBaseAPI& tess = **api;
    // Tesseract's OpenMP teams spin while they wait; on a machine shared with
    // other work that costs far more than it gains (a pass took 20 to 100
    // times longer). No parallel region of this thread is active, so a pass
    // runs on the calling thread alone (the setting is the thread's own).
    omp_set_max_active_levels(0);

    const std::vector<unsigned char> grey = greyOverWhite(image);
    tess.SetVariable("tessedit_do_invert", request.recognitionLevel == TextRecognitionLevel::accurate ? "1" : "0");
    tess.SetImage(grey.data(), image.width, image.height, 1, image.width);
    // Points are 1/72 inch on the screens this stands in for.
    tess.SetSourceResolution(static_cast<int>(std::lround(72 * std::max(1.0, image.scale))));

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* token, int) { return static_cast<const CancellationToken*>(token)->isCancelled(); };
    monitor.cancel_this = const_cast<CancellationToken*>(&cancellation);
    const int status = tess.Recognize(&monitor);
    if (cancellation.isCancelled()) {
        tess.Clear();
        return std::unexpected(TextRecognitionError{TextRecognitionError::Kind::cancelled, {}});
    }
    if (status != 0) {
        tess.Clear();
        return std::unexpected(failure("Tesseract could not recognise the image."));
    }

    std::vector<RecognizedTextObservation> observations;
    const double width = image.width;
    const double height = image.height;
    const double minimumHeight = std::max(0.0, request.minimumTextHeight) * height;
    std::unique_ptr<tesseract::ResultIterator> it(tess.GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
            if (bottom - top < minimumHeight) continue;
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            RecognizedTextObservation observation;
            observation.boundingBox = Rect(left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height);
            std::string line = trimmedLineText(text.get());
            if (!line.empty() && request.maximumCandidates > 0) {
                observation.topCandidates.push_back(
                    {std::move(line), confidenceFromRating(it->Confidence(tesseract::RIL_TEXTLINE))});
            }
            observations.push_back(std::move(observation));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    tess.Clear();
    return observations;
}

}  // namespace dravel::platform
