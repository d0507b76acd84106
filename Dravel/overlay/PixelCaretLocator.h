#pragma once

// Finds the caret and its text line in the screen's own pixels: captures a
// strip around the text run that holds the caret, lets the ink analysis
// find the lines of ink, and turns them into a caret box and a line box in
// screen points. Caches measurements per field, line and text, lets several
// callers wait for one capture, and carries the latest capture of a line
// forward by the width of text typed since. Main thread; captures are
// posted to the run loop and resolve there.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Dravel/base/BoundedCache.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Dravel/typeface/InkCaretAnalyzer.h"
#include "Platform/fonts/Font.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

namespace dravel {

using platform::Rect;

class PixelCaretLocator {
public:
    struct Request {
        std::uint64_t focusedInputIdentityKey = 0;
        Rect runFrame;
        std::string paragraphTextBeforeCaret;
        std::optional<double> siblingLinePitch;
        std::optional<double> siblingLineBoxHeight;
        double spaceAdvance = 0;
        double trailingInkGap = 0;
        std::optional<double> singleLineCaretHeight;
        double verticalPadding = 0;
        std::optional<platform::Font> font;
        bool recordsAdvance = false;
        bool caretIsMidLine = false;
        double advanceFitMinimumSpan = 0;
        double advanceFitMaximumShrink = 0;
    };

    struct Measurement {
        Rect caretRect;
        Rect lineRect;
        std::optional<double> linePitch;
        int lineIndex = 0;
        int lineCount = 0;
        std::optional<double> baselineOffsetFromTop;
        std::optional<double> lineInkWidth;
        friend bool operator==(const Measurement&, const Measurement&) = default;
    };

    enum class LookupKind { measured, none, capturing, failed };
    struct Lookup {
        LookupKind kind = LookupKind::none;
        std::optional<Measurement> measurement;
    };

    // Hears once how a measurement request ended (nothing when it failed).
    using Completion = platform::OnceCallback<void(const std::optional<Measurement>&)>;

    // Captures a region of the screen; the default wraps HostPixelCapture.
    using Capturer = std::function<std::expected<HostPixelCapture::Capture, std::string>(const Rect&)>;

    PixelCaretLocator(platform::RunLoop& runLoop, Capturer capturer, std::function<bool()> permissionCheck,
                      platform::Logger logger = platform::Logger("com.dravel.suggestion"));
    ~PixelCaretLocator();

    Lookup cachedMeasurement(const Request& request) const;
    std::optional<Measurement> carriedForwardMeasurement(const Request& request);
    void requestMeasurement(const Request& request);
    void requestMeasurement(const Request& request, Completion onResolved);
    // Whether a capture could start for the request now: screen recording
    // allowed and a run frame that is finite and large enough.
    bool canCapture(const Request& request) const;

    std::function<void(const Request&, const Measurement&)> onFreshCapture;

    static std::optional<double> trailingInkGap(std::string_view text, const platform::Font& font);

    // Pure steps, exposed for tests.
    static std::optional<std::string> lineKey(const Request& request);
    static std::optional<std::string> cacheKey(const Request& request);
    static std::optional<Measurement> measurement(const std::vector<InkCaretAnalyzer::Line>& lines,
                                                  std::optional<double> pitchRows, const Request& request,
                                                  double scale, const Rect& region);

    // Bounds of the tables.
    static constexpr std::int64_t cacheLimit = 8;
    static constexpr std::int64_t unresolvedLimit = 64;
    std::size_t unresolvedCount() const { return unresolved_.size(); }
    int capturesStarted() const { return capturesStarted_; }

private:
    struct Unresolved {
        bool failed = false;
        std::vector<Completion> waiters;
    };
    struct Latest {
        Request request;
        Measurement measurement;
    };
    void start(const Request& request, Completion onResolved);
    void runCapture(const Request& request, const std::string& key);
    void setUnresolved(const std::string& key, Unresolved value);
    void eraseUnresolved(const std::string& key);

    platform::RunLoop& runLoop_;
    Capturer capturer_;
    std::function<bool()> permissionCheck_;
    platform::Logger logger_;
    BoundedCache<std::string, Measurement> cache_{cacheLimit};
    // Bounded like the caches, so keys of fields long gone cannot pile up;
    // the oldest failed key goes first.
    std::unordered_map<std::string, Unresolved> unresolved_;
    std::deque<std::string> unresolvedOrder_;
    BoundedCache<std::string, Latest> latestCaptures_{cacheLimit};
    platform::Lifetime lifetime_;
    int capturesStarted_ = 0;
};

}  // namespace dravel
