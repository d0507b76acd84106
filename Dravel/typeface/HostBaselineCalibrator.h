#pragma once

// Measures, from a screenshot strip of the caret's line, where the host's
// text baseline lies below the top of the caret rectangle and, on request,
// which typeface and size the host draws in. One capture per line at a
// time; the strip analysis (text band, ranking, match, advance fit) runs on
// the run loop's background executor and its result comes back on the main
// thread, where it is cached per line and handed to every waiting caller.
//
// Geometry is in the application kit's global screen coordinates (y up).
// Main thread only, except the strip analysis, which touches nothing but
// its copied inputs. At most one typeface search runs at a time: the guard
// is set when a search is accepted and cleared only by that search.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Dravel/base/BoundedCache.h"
#include "Dravel/base/RecentKeys.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Dravel/typeface/TypefaceMatcher.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

namespace dravel {

class HostBaselineCalibrator {
public:
    struct Key {
        std::uint64_t focusedInputIdentityKey = 0;
        std::int64_t lineTop = 0;
        std::int64_t caretHeight = 0;
        std::int64_t fontPointSize = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct TypefaceKey {
        std::uint64_t focusedInputIdentityKey = 0;
        friend bool operator==(const TypefaceKey&, const TypefaceKey&) = default;
    };

    struct Request {
        Key key;
        platform::Rect caretRect;
        std::optional<double> contentLeft;
        double policyOffset = 0;
        std::optional<std::string> lineText;
        double pointSize = 0;
        bool matchTypeface = false;
        bool sizeIsReported = false;
        bool sizeIsMeasured = false;
        std::optional<double> lineInkWidth;
        std::optional<double> occludedFrom;
        std::vector<std::string> hostFontNames;
    };

    struct TypefaceMatchRecord {
        std::string fontName;
        double pointSize = 0;
        double score = 0;
        int textLength = 0;
        int attempts = 0;
        friend bool operator==(const TypefaceMatchRecord&, const TypefaceMatchRecord&) = default;
    };

    struct TypefaceProgress {
        bool matched = false;
        int misses = 0;               // when unmatched
        TypefaceMatchRecord record;   // when matched
        friend bool operator==(const TypefaceProgress&, const TypefaceProgress&) = default;
    };

    struct Calibration {
        double baselineOffset = 0;
        std::optional<TypefaceMatchRecord> typefaceMatch;
        friend bool operator==(const Calibration&, const Calibration&) = default;
    };

    struct Analysis {
        double baselineOffset = 0;
        bool baselineAccepted = false;
        int bodyRows = 0;
        std::optional<TypefaceMatcher::Match> typefaceMatch;
        std::vector<TypefaceMatcher::Score> typefaceRanking;
        bool typefaceAttempted = false;
    };

    using Completion = platform::OnceCallback<void(const Calibration&)>;

    // `permissionCheck` is the screen-recording preflight; `dumpFolder` is
    // where strip dumps go when the dump switch is on (none: no dumps).
    HostBaselineCalibrator(platform::RunLoop& runLoop, std::unique_ptr<HostPixelCapture> pixelCapture,
                           std::function<bool()> permissionCheck, const platform::Logger& logger,
                           std::optional<std::filesystem::path> dumpFolder = std::nullopt,
                           bool stripDumpsEnabled = false);
    ~HostBaselineCalibrator();

    void calibrate(const Request& request, Completion completion);
    std::optional<TypefaceMatchRecord> typefaceMatch(std::uint64_t focusedInputIdentityKey) const;
    const BoundedCache<Key, double, KeyHash>& cache() const { return cache_; }
    // Measurements of a line that gave no calibration (a failed capture, a
    // strip without text, a rejected baseline). A line refused this often
    // is not captured again: it would cost every keystroke a capture.
    static constexpr int refusalBudget = 3;
    int refusals(const Key& key) const;
    bool typefaceSearchInFlight() const { return typefaceSearchInFlight_; }
    // The typeface search state of the most recently searched fields, at
    // most this many.
    static constexpr std::size_t kRememberedFields = 64;
    std::optional<TypefaceProgress> progress(std::uint64_t focusedInputIdentityKey) const;

    // Pure rules, exposed for tests.
    static std::optional<platform::Rect> stripRect(const platform::Rect& caretRect, std::optional<double> contentLeft,
                                                   std::optional<double> occludedFrom);
    static bool wantsTypefaceAttempt(const std::optional<TypefaceProgress>& progress, const Request& request);
    static TypefaceProgress updatedProgress(const std::optional<TypefaceProgress>& previous, const Analysis& analysis,
                                            int lineLength);
    static bool ascentIsPlausible(int baselineRow, int topRow, double pointSize, double scale);
    static std::optional<Analysis> analyze(const HostPixelCapture::Capture& capture, const Request& request,
                                           bool attemptTypeface);

private:
    void measureStrip(const platform::Rect& rect, const Request& request, bool attemptTypeface);
    void apply(const std::optional<Analysis>& analysis, const Request& request, platform::MonotonicTime startedAt);
    void log(const Analysis& analysis, const Request& request, long elapsedMilliseconds) const;
    void refuse(const Key& key);

    platform::RunLoop& runLoop_;
    BoundedCache<Key, double, KeyHash> cache_{64};
    BoundedCache<Key, int, KeyHash> refusals_{64};
    std::unordered_map<std::uint64_t, TypefaceProgress> typefaceProgress_;
    RecentKeys<std::uint64_t> recentFields_{kRememberedFields};
    bool typefaceSearchInFlight_ = false;
    std::unordered_map<Key, std::vector<Completion>, KeyHash> waiters_;
    std::unique_ptr<HostPixelCapture> pixelCapture_;
    std::function<bool()> permissionCheck_;
    const platform::Logger& logger_;
    std::optional<std::filesystem::path> dumpFolder_;
    bool stripDumpsEnabled_ = false;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
