#include "Dravel/typeface/HostBaselineCalibrator.h"

#include <chrono>
#include <cmath>
#include <sstream>

#include "Dravel/typeface/InkCaretAnalyzer.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/Text.h"

namespace dravel {

using platform::Rect;

namespace {

std::string decimal(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

nlohmann::json rectArray(const Rect& r) { return nlohmann::json::array({r.minX(), r.minY(), r.width(), r.height()}); }

}  // namespace

std::size_t HostBaselineCalibrator::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::uint64_t>{}(k.focusedInputIdentityKey);
    for (std::int64_t v : {k.lineTop, k.caretHeight, k.fontPointSize}) {
        h ^= std::hash<std::int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

HostBaselineCalibrator::HostBaselineCalibrator(platform::RunLoop& runLoop, std::unique_ptr<HostPixelCapture> pixelCapture,
                                               std::function<bool()> permissionCheck, const platform::Logger& logger,
                                               std::optional<std::filesystem::path> dumpFolder, bool stripDumpsEnabled)
    : runLoop_(runLoop),
      pixelCapture_(std::move(pixelCapture)),
      permissionCheck_(std::move(permissionCheck)),
      logger_(logger),
      dumpFolder_(std::move(dumpFolder)),
      stripDumpsEnabled_(stripDumpsEnabled) {}

HostBaselineCalibrator::~HostBaselineCalibrator() { lifetime_.invalidate(); }

std::optional<HostBaselineCalibrator::TypefaceMatchRecord> HostBaselineCalibrator::typefaceMatch(std::uint64_t key) const {
    auto it = typefaceProgress_.find(key);
    if (it == typefaceProgress_.end() || !it->second.matched) return std::nullopt;
    return it->second.record;
}

std::optional<HostBaselineCalibrator::TypefaceProgress> HostBaselineCalibrator::progress(std::uint64_t key) const {
    auto it = typefaceProgress_.find(key);
    if (it == typefaceProgress_.end()) return std::nullopt;
    return it->second;
}

std::optional<Rect> HostBaselineCalibrator::stripRect(const Rect& caretRect, std::optional<double> contentLeft,
                                                      std::optional<double> occludedFrom) {
    double right = caretRect.minX() - 2;
    if (occludedFrom) right = std::min(right, *occludedFrom - 1);
    double left = right - 240;
    if (contentLeft && *contentLeft >= left) left = *contentLeft;
    const double width = right - left;
    if (!(width >= 24) || !(caretRect.height() > 0)) return std::nullopt;
    return Rect(left, caretRect.minY() - 2, width, caretRect.height() + 4);
}

bool HostBaselineCalibrator::wantsTypefaceAttempt(const std::optional<TypefaceProgress>& progress,
                                                  const Request& request) {
    if (!request.matchTypeface) return false;
    if (!progress) return true;
    if (!progress->matched) return progress->misses < 12;
    const auto& r = progress->record;
    return r.attempts < 12 && request.lineText && r.score < 0.95 &&
           static_cast<long>(platform::text::graphemeCount(*request.lineText)) >= r.textLength + 6;
}

void HostBaselineCalibrator::calibrate(const Request& request, Completion completion) {
    const bool attempt = wantsTypefaceAttempt(progress(request.key.focusedInputIdentityKey), request);
    bool searchTypeface = false;
    if (cache_.value(request.key)) {
        if (!attempt || !permissionCheck_()) return;
        searchTypeface = !typefaceSearchInFlight_;
    } else {
        if (refusals(request.key) >= refusalBudget) return;
        if (!permissionCheck_()) return;
        searchTypeface = attempt && !typefaceSearchInFlight_;
    }
    if (auto it = waiters_.find(request.key); it != waiters_.end()) {
        it->second.push_back(std::move(completion));
        return;
    }
    const auto rect = stripRect(request.caretRect, request.contentLeft, request.occludedFrom);
    if (!rect) return;
    waiters_[request.key].push_back(std::move(completion));
    // The guard belongs to this search from the moment it is accepted.
    if (searchTypeface) typefaceSearchInFlight_ = true;
    runLoop_.post(lifetime_, [this, r = *rect, request, searchTypeface] { measureStrip(r, request, searchTypeface); });
}

void HostBaselineCalibrator::measureStrip(const Rect& rect, const Request& request, bool attemptTypeface) {
    auto captured = pixelCapture_->capture(rect);
    if (!captured) {
        waiters_.erase(request.key);
        refuse(request.key);
        if (logger_.enabled(platform::LogLevel::debug)) {
            logger_.debug(platform::LogMessage("Baseline calibration failed: " + captured.error().description()));
        }
        if (attemptTypeface) typefaceSearchInFlight_ = false;
        return;
    }
    if (stripDumpsEnabled_ && dumpFolder_) {
        const Rect& region = captured->region;
        nlohmann::json meta{{"caret_column", (request.caretRect.minX() - region.minX()) * captured->scale},
                            {"scale", captured->scale},
                            {"point_size", request.pointSize},
                            {"size_is_reported", request.sizeIsReported},
                            {"match_typeface", attemptTypeface},
                            {"line_text", request.lineText.value_or("")},
                            {"strip", rectArray(region)},
                            {"caret", rectArray(request.caretRect)}};
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            runLoop_.clock().wallNow().time_since_epoch())
                            .count();
        HostPixelCapture::dumpStrip(captured->bitmap, "strip", meta, *dumpFolder_, ms);
    }
    const platform::MonotonicTime startedAt = runLoop_.clock().now();
    // The job reads nothing of this calibrator, which may be gone by the
    // time it ends: only its copied inputs and the run loop.
    platform::RunLoop& loop = runLoop_;
    loop.background().execute([this, &loop, owner = lifetime_.handle(), capture = std::move(*captured), request,
                               attemptTypeface, startedAt]() mutable {
        auto analysis = analyze(capture, request, attemptTypeface);
        loop.post(owner, [this, analysis = std::move(analysis), request, attemptTypeface, startedAt] {
            apply(analysis, request, startedAt);
            if (attemptTypeface) typefaceSearchInFlight_ = false;
        });
    });
}

int HostBaselineCalibrator::refusals(const Key& key) const {
    const int* count = refusals_.value(key);
    return count ? *count : 0;
}

void HostBaselineCalibrator::refuse(const Key& key) { refusals_.insert(refusals(key) + 1, key); }

bool HostBaselineCalibrator::ascentIsPlausible(int baselineRow, int topRow, double pointSize, double scale) {
    if (pointSize <= 0 || scale <= 0) return true;
    if (baselineRow - topRow <= 0) return false;
    auto system = platform::FontCatalog::shared().systemFont(pointSize);
    const double expected = system ? scale * system->ascender() : 0;
    if (expected <= 0) return true;
    const double ratio = (baselineRow - topRow) / expected;
    return ratio >= 0.45 && ratio <= 1.35;
}

std::optional<HostBaselineCalibrator::Analysis> HostBaselineCalibrator::analyze(const HostPixelCapture::Capture& capture,
                                                                                const Request& request,
                                                                                bool attemptTypeface) {
    const auto band = InkCaretAnalyzer::textBand(capture.bitmap.width, capture.bitmap.height, capture.bitmap.bytes);
    if (!band) return std::nullopt;
    Analysis a;
    a.baselineOffset = band->baselineRow / capture.scale - (capture.region.maxY() - request.caretRect.maxY());
    a.bodyRows = band->baselineRow - band->topRow;
    a.baselineAccepted = ascentIsPlausible(band->baselineRow, band->topRow, request.pointSize, capture.scale) &&
                         band->inkPixels >= 240 && std::abs(a.baselineOffset - request.policyOffset) <= 4;
    if (attemptTypeface && request.lineText && request.pointSize > 0) {
        TypefaceMatcher::Input input;
        input.candidates = TypefaceMatcher::candidateFonts(request.pointSize);
        for (const auto& name : request.hostFontNames) {
            if (auto f = platform::FontCatalog::shared().font(name, request.pointSize)) input.candidates.push_back(*f);
        }
        input.strip = capture.bitmap;
        input.scale = capture.scale;
        input.caretColumn = (request.caretRect.minX() - capture.region.minX()) * capture.scale;
        input.baselineRow = band->baselineRow;
        input.text = *request.lineText;
        input.pointSize = request.pointSize;
        input.bodyRows = a.bodyRows;
        input.sizeIsReported = request.sizeIsReported;
        input.lineInkWidth = request.lineInkWidth;
        input.sizeIsMeasured = request.sizeIsMeasured;
        input.hostFontNames = std::set<std::string>(request.hostFontNames.begin(), request.hostFontNames.end());
        a.typefaceRanking = TypefaceMatcher::ranking(input);
        a.typefaceMatch = TypefaceMatcher::match(a.typefaceRanking, input.hostFontNames);
        if (a.typefaceMatch) a.typefaceMatch = TypefaceMatcher::refineAdvance(*a.typefaceMatch, input);
        a.typefaceAttempted = true;
    }
    return a;
}

HostBaselineCalibrator::TypefaceProgress HostBaselineCalibrator::updatedProgress(
    const std::optional<TypefaceProgress>& previous, const Analysis& analysis, int lineLength) {
    const auto& m = analysis.typefaceMatch;
    TypefaceProgress next;
    if (previous && previous->matched) {
        const TypefaceMatchRecord& old = previous->record;
        next.matched = true;
        next.record = old;
        next.record.textLength = lineLength;
        next.record.attempts = old.attempts + 1;
        if (m && m->fontName == old.fontName) {
            next.record.score = std::max(old.score, m->score);
        } else if (m) {
            double threshold = -0.98;
            for (const auto& s : analysis.typefaceRanking) {
                if (s.fontName == old.fontName) {
                    threshold = s.score + 0.02;
                    break;
                }
            }
            if (m->score >= threshold) {
                next.record.fontName = m->fontName;
                next.record.pointSize = m->pointSize;
                next.record.score = m->score;
            }
        }
        return next;
    }
    if (m) {
        next.matched = true;
        next.record = {m->fontName, m->pointSize, m->score, lineLength, 1};
        return next;
    }
    next.misses = (previous ? previous->misses : 0) +
                  ((!analysis.typefaceRanking.empty() && analysis.baselineAccepted) ? 1 : 0);
    return next;
}

void HostBaselineCalibrator::apply(const std::optional<Analysis>& analysis, const Request& request,
                                   platform::MonotonicTime startedAt) {
    std::vector<Completion> completions;
    if (auto it = waiters_.find(request.key); it != waiters_.end()) {
        completions = std::move(it->second);
        waiters_.erase(it);
    }
    if (!analysis || !analysis->baselineAccepted) refuse(request.key);
    if (!analysis) return;
    if (analysis->baselineAccepted) cache_.insert(analysis->baselineOffset, request.key);
    const std::uint64_t field = request.key.focusedInputIdentityKey;
    if (analysis->typefaceAttempted) {
        const int length = request.lineText ? static_cast<int>(platform::text::graphemeCount(*request.lineText)) : 0;
        typefaceProgress_[field] = updatedProgress(progress(field), *analysis, length);
        // One entry per focus of a field: a field left long ago is never
        // searched again.
        if (const auto forgotten = recentFields_.use(field)) typefaceProgress_.erase(*forgotten);
    }
    std::optional<TypefaceMatchRecord> record;
    if (request.matchTypeface) record = typefaceMatch(field);
    const long elapsed = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(runLoop_.clock().now() - startedAt).count());
    log(*analysis, request, elapsed);
    double offset = analysis->baselineOffset;
    if (!analysis->baselineAccepted) {
        if (!record) return;
        const double* cached = cache_.value(request.key);
        offset = cached ? *cached : request.policyOffset;
    }
    const Calibration calibration{offset, record};
    for (auto& completion : completions) completion(calibration);
}

void HostBaselineCalibrator::log(const Analysis& a, const Request& request, long elapsedMilliseconds) const {
    if (!logger_.enabled(platform::LogLevel::debug)) return;
    logger_.debug("Host baseline calibration",
                  {{"stage", "baseline-calibration"},
                   {"outcome", a.baselineAccepted ? "measured" : "rejected"},
                   {"body_rows", a.bodyRows},
                   {"measured", a.baselineOffset},
                   {"policy", request.policyOffset},
                   {"caret_h", request.caretRect.height()},
                   {"line_top", request.key.lineTop},
                   {"analysis_ms", elapsedMilliseconds}});
    if (!a.typefaceAttempted) return;
    const auto& m = a.typefaceMatch;
    const auto& r = a.typefaceRanking;
    const long textLength =
        request.lineText ? static_cast<long>(platform::text::graphemeCount(*request.lineText)) : 0;
    logger_.debug("Host typeface match",
                  {{"advance_scale", m ? m->advanceScale : 1.0},
                   {"stage", "typeface-match"},
                   {"outcome", m ? "matched" : "none"},
                   {"font", m ? m->fontName : std::string()},
                   {"score", m ? m->score : 0.0},
                   {"runner_up", m ? m->runnerUpScore : 0.0},
                   {"system_score", m ? m->systemScore : -1.0},
                   {"size", request.pointSize},
                   {"size_fit", m ? m->pointSize : 0.0},
                   {"best_font", r.empty() ? std::string() : r[0].fontName},
                   {"best_size", r.empty() ? 0.0 : r[0].pointSize},
                   {"best_score", r.empty() ? 0.0 : r[0].score},
                   {"second", r.size() < 2 ? std::string() : r[1].familyName + "@" + decimal(r[1].pointSize)},
                   {"text_len", textLength},
                   {"host_fonts", static_cast<long>(request.hostFontNames.size())},
                   {"analysis_ms", elapsedMilliseconds}});
}

}  // namespace dravel
