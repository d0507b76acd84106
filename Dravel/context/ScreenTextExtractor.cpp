#include "Dravel/context/ScreenTextExtractor.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/context/OCRReadingOrder.h"
#include "Platform/fonts/Canvas.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>

namespace dravel {

namespace text = platform::text;
using platform::Bitmap;

namespace {

std::string size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

std::string ScreenTextExtractionError::description() const {
    switch (kind) {
        case Kind::ocrFailed:
            return "Screenshot OCR failed: " + message;
        case Kind::noRecognizedText:
            return "No usable visible text was recognized in the screenshot.";
        case Kind::ocrUnavailable:
            return "Screenshot OCR is busy with an earlier pass that has not finished.";
        case Kind::cancelled:
            return "Screenshot OCR was cancelled.";
    }
    return message;
}

ScreenTextExtractor::ScreenTextExtractor(platform::TextRecognizer& recognizer, OCRWorkGate& gate,
                                         platform::RunLoop& loop, int maxImageDimension, int maxRecognizedCharacters)
    : recognizer_(recognizer), gate_(gate), loop_(loop), maxImageDimension_(maxImageDimension),
      maxRecognizedCharacters_(std::max(0, maxRecognizedCharacters)) {}

std::shared_ptr<const Bitmap> ScreenTextExtractor::preparedImage(std::shared_ptr<const Bitmap> image,
                                                                 int maxDimension) {
    const int longest = std::max(image->width, image->height);
    if (maxDimension >= longest) return image;
    const double scale = static_cast<double>(maxDimension) / longest;
    const int width = std::max(1, static_cast<int>(image->width * scale));
    const int height = std::max(1, static_cast<int>(image->height * scale));
    auto prepared = std::make_shared<Bitmap>(Bitmap::make(width, height, image->scale * scale));
    if (prepared->isEmpty()) return image;
    prepared->scale = 1;  // draw in pixels
    {
        platform::Canvas canvas(*prepared);
        if (!canvas.isValid()) return image;
        canvas.drawBitmap(*image, platform::Rect(0, 0, width, height));
    }
    prepared->scale = image->scale * scale;
    return prepared;
}

std::expected<std::vector<OCRLine>, platform::TextRecognitionError> ScreenTextExtractor::recognizeLines(
    platform::TextRecognizer& recognizer, const Bitmap& image, const platform::CancellationToken& cancellation) {
    platform::TextRecognitionRequest request;
    request.recognitionLevel = platform::TextRecognitionLevel::accurate;
    request.usesLanguageCorrection = true;
    request.minimumTextHeight = kMinimumTextHeight;
    request.maximumCandidates = 1;
    auto observations = recognizer.recognizeText(image, request, cancellation);
    if (!observations) return std::unexpected(observations.error());
    std::vector<OCRLine> ordered;
    ordered.reserve(observations->size());
    for (auto& observation : *observations) {
        OCRLine line;
        if (!observation.topCandidates.empty()) {
            line.text = std::move(observation.topCandidates.front().string);
            line.confidence = observation.topCandidates.front().confidence;
        }
        line.boundingBox = observation.boundingBox;
        ordered.push_back(std::move(line));
    }
    ordered = OCRReadingOrder::sorted(std::move(ordered));
    std::vector<OCRLine> lines;
    for (auto& line : ordered) {
        const std::string_view trimmed = text::trimmingWhitespace(line.text);
        if (trimmed.empty()) continue;
        line.text = std::string(trimmed);
        lines.push_back(std::move(line));
    }
    return lines;
}

void ScreenTextExtractor::extractText(std::shared_ptr<const Bitmap> image,
                                      const platform::CancellationToken& cancellation,
                                      ScreenTextExtractionCompletion completion) {
    platform::RunLoop& loop = loop_;
    platform::TextRecognizer& recognizer = recognizer_;
    OCRWorkGate& gate = gate_;
    const int maxDimension = maxImageDimension_;
    const auto maxCharacters = static_cast<std::size_t>(maxRecognizedCharacters_);
    const auto start = loop.clock().now();
    const auto elapsed = [&loop, start] {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(loop.clock().now() - start).count());
    };
    using Error = ScreenTextExtractionError;

    loop.background().execute([=, &loop, &recognizer, &gate, completion = std::move(completion)]() mutable {
        auto prepared = preparedImage(image, maxDimension);
        loop.post([=, &loop, &recognizer, &gate, completion = std::move(completion)]() mutable {
            if (cancellation.isCancelled()) return completion(std::unexpected(Error{Error::Kind::cancelled, {}}));
            const bool downsampled = prepared->width != image->width || prepared->height != image->height;
            DravelDebugOptions::log([&] {
                return "ocr-start input=" + size(image->width, image->height) +
                       " prepared=" + size(prepared->width, prepared->height) +
                       " downsampled=" + (downsampled ? "true" : "false");
            });
            if (prepared->width < kMinimumPreparedSide || prepared->height < kMinimumPreparedSide) {
                DravelDebugOptions::log([&] {
                    return "ocr-skipped-too-small input=" + size(image->width, image->height) +
                           " prepared=" + size(prepared->width, prepared->height);
                });
                return completion(std::unexpected(Error{Error::Kind::noRecognizedText, {}}));
            }
            using Lines = std::expected<std::vector<OCRLine>, platform::TextRecognitionError>;
            gate.run<Lines>(
                OCRWorkGate::kDefaultTimeout,
                [&recognizer, prepared](const platform::CancellationToken& token) {
                    return recognizeLines(recognizer, *prepared, token);
                },
                cancellation,
                [=, completion = std::move(completion)](std::expected<Lines, OCRWorkGate::Failure> outcome) {
                    if (!outcome) {
                        switch (outcome.error()) {
                            case OCRWorkGate::Failure::cancelled:
                                return completion(std::unexpected(Error{Error::Kind::cancelled, {}}));
                            case OCRWorkGate::Failure::timedOut:
                                DravelDebugOptions::log([&] { return "ocr-timed-out elapsed_ms=" + elapsed(); });
                                return completion(std::unexpected(Error{Error::Kind::ocrUnavailable, {}}));
                            case OCRWorkGate::Failure::busy:
                                DravelDebugOptions::log([&] { return "ocr-refused-busy elapsed_ms=" + elapsed(); });
                                return completion(std::unexpected(Error{Error::Kind::ocrUnavailable, {}}));
                        }
                    }
                    Lines& lines = *outcome;
                    if (!lines) {
                        if (lines.error().kind == platform::TextRecognitionError::Kind::cancelled)
                            return completion(std::unexpected(Error{Error::Kind::cancelled, {}}));
                        const std::string reason = lines.error().description();
                        DravelDebugOptions::log([&] { return "ocr-failed elapsed_ms=" + elapsed() + " reason=" + reason; });
                        return completion(std::unexpected(Error{Error::Kind::ocrFailed, reason}));
                    }
                    std::string joined;
                    for (const OCRLine& line : *lines) {
                        if (&line != &lines->front()) joined += '\n';
                        joined += line.text;
                    }
                    std::string cut(text::prefixGraphemes(joined, maxCharacters));
                    if (text::trimmingWhitespace(cut).empty()) {
                        DravelDebugOptions::log([&] {
                            return "ocr-empty elapsed_ms=" + elapsed() + " lines=" + std::to_string(lines->size());
                        });
                        return completion(std::unexpected(Error{Error::Kind::noRecognizedText, {}}));
                    }
                    // The record carries no screen text: what a window shows
                    // may be anyone's (mail, chats, secrets).
                    DravelDebugOptions::log([&] {
                        return "ocr-success elapsed_ms=" + elapsed() + " lines=" + std::to_string(lines->size()) +
                               " chars=" + std::to_string(text::graphemeCount(cut));
                    });
                    completion(ExtractedScreenText{std::move(cut), std::move(*lines)});
                });
        });
    });
}

}  // namespace dravel
