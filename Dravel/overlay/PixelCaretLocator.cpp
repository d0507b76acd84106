#include "Dravel/overlay/PixelCaretLocator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <hb.h>

#include "Platform/fonts/FaceData.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;
using Line = InkCaretAnalyzer::Line;

namespace {

long long roundHalfAway(double v) { return static_cast<long long>(std::llround(v)); }

std::string formatRunFrame(const Rect& f) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.0f,%.0f %.0fx%.0f", f.minX(), f.maxY(), f.width(), f.height());
    return buffer;
}

bool isCaretSpace(char16_t u) { return u == u' ' || u == 0x00A0; }

struct GlyphBox {
    double minX = 0, maxX = 0, advance = 0;
};

std::optional<GlyphBox> glyphBox(const platform::Font& font, char32_t c) {
    const std::uint32_t glyph = font.glyph(c);
    if (glyph == 0) return std::nullopt;
    hb_glyph_extents_t extents{};
    if (!hb_font_get_glyph_extents(font.data().hbFont(), glyph, &extents)) return std::nullopt;
    const double k = font.unitsToPoints();
    GlyphBox box;
    box.minX = extents.x_bearing * k;
    box.maxX = (extents.x_bearing + extents.width) * k;
    box.advance = font.advance(c);
    if (!(extents.width > 0) || extents.height == 0) return std::nullopt;
    return box;
}

double inkSpan(const Line& line, double s) {
    const int right = line.glyphRightColumn.value_or(line.inkRightColumn);
    return (right - line.inkLeftColumn + 1) / s;
}

double endOfLineCaretX(const Line& line, const PixelCaretLocator::Request& request, const Rect& region, double s) {
    std::size_t m = 0;
    const std::u16string u = text::toUTF16(request.paragraphTextBeforeCaret);
    for (auto it = u.rbegin(); it != u.rend() && isCaretSpace(*it); ++it) ++m;
    const int right = line.glyphRightColumn.value_or(line.inkRightColumn);
    if (!line.caretBarColumns || m > 0)
        return region.minX() + (right + 1) / s + request.trailingInkGap + static_cast<double>(m) * request.spaceAdvance;
    return region.minX() + (line.caretBarColumns->lower + line.caretBarColumns->upper + 1) * 0.5 / s;
}

struct Located {
    int line = 0;
    double x = 0;
};

std::optional<Located> locateMidLineCaret(const std::vector<Line>& lines, const std::string& paragraph,
                                          const platform::Font& font, double s, const Rect& region) {
    if (paragraph.empty() || !(s > 0)) return std::nullopt;
    const platform::TextLine typeset(paragraph, font);
    const std::u16string& u = typeset.utf16();
    const long end = static_cast<long>(u.size());
    auto offset = [&](long i) { return typeset.offsetForStringIndex(i); };
    long j = end;
    while (j > 0 && isCaretSpace(u[static_cast<std::size_t>(j - 1)])) --j;
    long pos = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        while (pos < end && isCaretSpace(u[static_cast<std::size_t>(pos)])) ++pos;
        const double left = region.minX() + lines[i].inkLeftColumn / s;
        if (pos >= end) return Located{static_cast<int>(i), left};
        const double w = inkSpan(lines[i], s);
        const double base = offset(pos);
        const double tolerance = std::max(0.025 * w, 4.0);
        const long jj = std::max(j, pos);
        if (w - tolerance > offset(jj) - base) {
            double bearing = 0;
            if (auto box = glyphBox(font, u[static_cast<std::size_t>(pos)]);
                box && std::fabs(box->minX) < 0.3 * font.pointSize())
                bearing = box->minX;
            return Located{static_cast<int>(i), left - bearing + offset(end) - base};
        }
        std::optional<long> bestEnd;
        long bestNext = pos;
        double bestError = 0;
        long k = pos;
        while (k < end) {
            while (k < end && !isCaretSpace(u[static_cast<std::size_t>(k)])) ++k;
            const double error = std::fabs(offset(k) - base - w);
            long next = k;
            while (next < end && isCaretSpace(u[static_cast<std::size_t>(next)])) ++next;
            if (!bestEnd || error < bestError) {
                bestEnd = k;
                bestError = error;
                bestNext = next;
            }
            if (offset(k) - base > w + tolerance) break;
            k = next;
        }
        if (!bestEnd || bestError > tolerance) return std::nullopt;
        if (*bestEnd < jj) {
            pos = bestNext;
            continue;
        }
        if (i + 1 < lines.size() && j < end)
            return Located{static_cast<int>(i + 1), region.minX() + lines[i + 1].inkLeftColumn / s};
        double bearing = 0;
        if (auto box = glyphBox(font, u[static_cast<std::size_t>(pos)]);
            box && std::fabs(box->minX) < 0.3 * font.pointSize())
            bearing = box->minX;
        return Located{static_cast<int>(i), left - bearing + offset(end) - base};
    }
    return std::nullopt;
}

std::optional<double> baselineOffset(const Line& line, double boxTop, double boxHeight, double s,
                                     const Rect& region) {
    if (!(line.baselineRow > 0) || inkSpan(line, s) < 24) return std::nullopt;
    const double offset = boxTop - (region.maxY() - line.baselineRow / s);
    if (offset > 0 && offset <= boxHeight + 2 && offset >= 0.45 * boxHeight) return offset;
    return std::nullopt;
}

}  // namespace

PixelCaretLocator::PixelCaretLocator(platform::RunLoop& runLoop, Capturer capturer,
                                     std::function<bool()> permissionCheck, platform::Logger logger)
    : runLoop_(runLoop),
      capturer_(std::move(capturer)),
      permissionCheck_(std::move(permissionCheck)),
      logger_(std::move(logger)) {}

PixelCaretLocator::~PixelCaretLocator() { lifetime_.invalidate(); }

std::optional<std::string> PixelCaretLocator::lineKey(const Request& r) {
    const Rect& f = r.runFrame;
    if (!f.isFinite()) return std::nullopt;
    return std::to_string(r.focusedInputIdentityKey) + "|" + std::to_string(roundHalfAway(f.minX())) + "," +
           std::to_string(roundHalfAway(f.maxY())) + "," + std::to_string(roundHalfAway(f.height()));
}

namespace {
std::optional<std::string> captureKey(const PixelCaretLocator::Request& r) {
    auto key = PixelCaretLocator::lineKey(r);
    if (key && r.caretIsMidLine) *key += "|mid";
    return key;
}
}  // namespace

std::optional<std::string> PixelCaretLocator::cacheKey(const Request& r) {
    auto key = captureKey(r);
    if (key) *key += "|" + std::to_string(std::hash<std::string>{}(r.paragraphTextBeforeCaret));
    return key;
}

PixelCaretLocator::Lookup PixelCaretLocator::cachedMeasurement(const Request& request) const {
    const auto key = cacheKey(request);
    if (!key) return {LookupKind::failed, std::nullopt};
    if (const auto* m = cache_.value(*key)) return {LookupKind::measured, *m};
    if (auto it = unresolved_.find(*key); it != unresolved_.end())
        return {it->second.failed ? LookupKind::failed : LookupKind::capturing, std::nullopt};
    return {LookupKind::none, std::nullopt};
}

bool PixelCaretLocator::canCapture(const Request& request) const {
    return request.runFrame.isFinite() && request.runFrame.width() > 8 && request.runFrame.height() > 4 &&
           permissionCheck_ && permissionCheck_();
}

void PixelCaretLocator::setUnresolved(const std::string& key, Unresolved value) {
    if (auto it = unresolved_.find(key); it != unresolved_.end()) {
        it->second = std::move(value);
        return;
    }
    unresolvedOrder_.push_back(key);
    unresolved_.emplace(key, std::move(value));
    if (static_cast<std::int64_t>(unresolved_.size()) <= unresolvedLimit) return;
    auto victim = std::find_if(unresolvedOrder_.begin(), unresolvedOrder_.end(),
                               [&](const std::string& k) { return unresolved_.at(k).failed; });
    if (victim == unresolvedOrder_.end()) victim = unresolvedOrder_.begin();
    auto node = unresolved_.extract(*victim);
    unresolvedOrder_.erase(victim);
    // A dropped capture's waiters still hear back, with nothing.
    for (auto& waiter : node.mapped().waiters)
        runLoop_.post([waiter = std::move(waiter)]() mutable { waiter(std::nullopt); });
}

void PixelCaretLocator::eraseUnresolved(const std::string& key) {
    if (unresolved_.erase(key) == 0) return;
    std::erase(unresolvedOrder_, key);
}

void PixelCaretLocator::requestMeasurement(const Request& request) { start(request, nullptr); }

void PixelCaretLocator::requestMeasurement(const Request& request,
                                           Completion onResolved) {
    start(request, std::move(onResolved));
}

void PixelCaretLocator::start(const Request& request,
                              Completion onResolved) {
    const auto key = cacheKey(request);
    if (!key) {
        if (onResolved) onResolved(std::nullopt);
        return;
    }
    if (const auto* m = cache_.value(*key)) {
        if (onResolved) onResolved(*m);
        return;
    }
    if (auto it = unresolved_.find(*key); it != unresolved_.end() && !it->second.failed) {
        it->second.waiters.push_back(onResolved ? std::move(onResolved)
                                                : [](const std::optional<Measurement>&) {});
        return;
    }
    const bool permitted = permissionCheck_ && permissionCheck_();
    if (!permitted) {
        // Refused only for want of the permission: nothing is recorded, so
        // the key captures as soon as the permission is granted.
        if (onResolved) onResolved(std::nullopt);
        return;
    }
    if (!(request.runFrame.width() > 8 && request.runFrame.height() > 4)) {
        setUnresolved(*key, Unresolved{true, {}});
        if (onResolved) onResolved(std::nullopt);
        return;
    }
    Unresolved capturing;
    if (onResolved) capturing.waiters.push_back(std::move(onResolved));
    setUnresolved(*key, std::move(capturing));
    ++capturesStarted_;
    runLoop_.post(lifetime_, [this, request, key = *key] { runCapture(request, key); });
}

void PixelCaretLocator::runCapture(const Request& request, const std::string& key) {
    const auto startedAt = runLoop_.clock().now();
    const Rect& f = request.runFrame;
    const Rect region(f.minX() - 6, f.minY() - request.verticalPadding, f.width() + 12,
                      f.height() + 2 * request.verticalPadding);
    std::optional<Measurement> result;
    std::string failure;
    if (auto captured = capturer_ ? capturer_(region) : std::unexpected(std::string("no capturer"))) {
        const auto& bitmap = captured->bitmap;
        auto ink = InkCaretAnalyzer::measure(bitmap.width, bitmap.height, bitmap.bytes);
        if (!ink) failure = "no-ink";
        else if (!(result = measurement(ink->lines, ink->pitchRows, request, captured->scale, captured->region)))
            failure = "geometry";
    } else {
        failure = "capture: " + captured.error();
    }
    std::vector<Completion> waiters;
    if (auto it = unresolved_.find(key); it != unresolved_.end() && !it->second.failed)
        waiters = std::move(it->second.waiters);
    if (result) {
        eraseUnresolved(key);
        cache_.insert(*result, key);
        if (auto ck = captureKey(request)) latestCaptures_.insert(Latest{request, *result}, *ck);
        if (onFreshCapture) onFreshCapture(request, *result);
    } else {
        setUnresolved(key, Unresolved{true, {}});
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(runLoop_.clock().now() - startedAt);
    if (logger_.enabled(platform::LogLevel::debug)) {
        const auto chars = static_cast<long long>(text::graphemeCount(request.paragraphTextBeforeCaret));
        if (result)
            logger_.debug("Pixel caret measured",
                          {{"stage", "pixel-caret"}, {"elapsed_ms", static_cast<long long>(elapsed.count())},
                           {"run_frame", formatRunFrame(f)}, {"paragraph_chars", chars},
                           {"caret_x", result->caretRect.minX()}, {"caret_top", result->caretRect.maxY()},
                           {"caret_h", result->caretRect.height()}, {"line_index", result->lineIndex},
                           {"line_count", result->lineCount}, {"line_pitch", result->linePitch.value_or(0)},
                           {"baseline_offset", result->baselineOffsetFromTop.value_or(0)}});
        else
            logger_.debug("Pixel caret unavailable",
                          {{"stage", "pixel-caret-failed"}, {"elapsed_ms", static_cast<long long>(elapsed.count())},
                           {"run_frame", formatRunFrame(f)}, {"paragraph_chars", chars}, {"reason", failure}});
    }
    for (auto& waiter : waiters) waiter(result);
}

std::optional<PixelCaretLocator::Measurement> PixelCaretLocator::carriedForwardMeasurement(const Request& request) {
    if (!request.font) return std::nullopt;
    const auto ck = captureKey(request);
    const auto key = cacheKey(request);
    if (!ck || !key) return std::nullopt;
    const Latest* base = latestCaptures_.value(*ck);
    if (base == nullptr) return std::nullopt;
    const std::string& old = base->request.paragraphTextBeforeCaret;
    const std::string& now = request.paragraphTextBeforeCaret;
    if (now.size() <= old.size() || now.compare(0, old.size(), old) != 0) return std::nullopt;
    const std::string_view typed = std::string_view(now).substr(old.size());
    const std::size_t typedChars = text::graphemeCount(typed);
    if (typedChars == 0 || typedChars > 48 || text::containsLineBreak(typed)) return std::nullopt;
    if (text::graphemeCount(now) <= text::graphemeCount(old)) return std::nullopt;
    const double width = platform::TextLine::width(typed, *request.font);
    if (!(width > 0)) return std::nullopt;
    const double x = base->measurement.caretRect.minX() + width;
    if (x > request.runFrame.maxX() + 2 * request.spaceAdvance + 1) return std::nullopt;
    Measurement m = base->measurement;
    m.caretRect.origin.x = x;
    if (m.lineInkWidth) *m.lineInkWidth += width;
    cache_.insert(m, *key);
    if (auto it = unresolved_.find(*key); it != unresolved_.end() && it->second.failed) eraseUnresolved(*key);
    if (logger_.enabled(platform::LogLevel::debug))
        logger_.debug("Pixel caret carried forward",
                      {{"stage", "pixel-caret-extrapolated"}, {"run_frame", formatRunFrame(request.runFrame)},
                       {"typed_since", static_cast<long long>(typedChars)},
                       {"paragraph_chars", static_cast<long long>(text::graphemeCount(now))},
                       {"caret_x", m.caretRect.minX()}, {"caret_top", m.caretRect.maxY()}});
    return m;
}

std::optional<double> PixelCaretLocator::trailingInkGap(std::string_view textValue, const platform::Font& font) {
    const std::string_view trimmed = text::trimmingEnd(textValue, text::CharacterSet::whitespacesAndNewlines);
    if (trimmed.empty()) return std::nullopt;
    const std::string_view last = text::lastGrapheme(trimmed);
    if (text::utf16Length(last) != 1) return std::nullopt;
    const auto box = glyphBox(font, text::firstScalar(last));
    if (!box || !(box->advance > 0) || !(box->maxX - box->minX > 0)) return std::nullopt;
    const double gap = box->advance - box->maxX;
    if (gap >= 0 && gap <= 1.5) return gap;
    return std::nullopt;
}

std::optional<PixelCaretLocator::Measurement> PixelCaretLocator::measurement(const std::vector<Line>& lines,
                                                                             std::optional<double> pitchRows,
                                                                             const Request& request, double s,
                                                                             const Rect& region) {
    if (!(s > 0) || lines.empty()) return std::nullopt;
    const Rect F = request.runFrame;
    auto inkTop = [&](const Line& l) { return region.maxY() - l.topRow / s; };
    auto inkBottom = [&](const Line& l) { return region.maxY() - (l.bottomRow + 1) / s; };
    auto xInBounds = [&](double x) { return x >= F.minX() - 1 && x <= F.maxX() + 2 * request.spaceAdvance + 1; };

    if (request.singleLineCaretHeight) {
        const Line* best = &lines.front();
        for (const auto& l : lines)
            if (l.inkRightColumn - l.inkLeftColumn > best->inkRightColumn - best->inkLeftColumn) best = &l;
        if (inkTop(*best) > F.maxY() + 1 || inkBottom(*best) < F.minY() - 1) return std::nullopt;
        double x = 0;
        if (request.caretIsMidLine) {
            if (!request.font) return std::nullopt;
            auto located = locateMidLineCaret({*best}, request.paragraphTextBeforeCaret, *request.font, s, region);
            if (!located || located->line != 0) return std::nullopt;
            x = located->x;
        } else {
            if (!(region.maxX() - 1 > region.minX() + (best->inkRightColumn + 1) / s)) return std::nullopt;
            x = endOfLineCaretX(*best, request, region, s);
        }
        if (!xInBounds(x)) return std::nullopt;
        const double h = std::min(F.height(), std::max(4.0, *request.singleLineCaretHeight));
        double y = (inkTop(*best) + inkBottom(*best)) / 2 - h / 2;
        y = std::max(y, F.minY());
        y = std::min(y, F.maxY() - h);
        Measurement m;
        m.caretRect = Rect(x, y, 2, h);
        m.lineRect = Rect(F.minX(), y, F.width(), h);
        m.lineIndex = 0;
        m.lineCount = 1;
        m.baselineOffsetFromTop = baselineOffset(*best, y + h, h, s, region);
        if (!request.caretIsMidLine) m.lineInkWidth = inkSpan(*best, s);
        return m;
    }

    const int n = static_cast<int>(lines.size());
    double p = 0;
    std::optional<double> reportedPitch;
    bool unpitched = false;
    if (pitchRows) {
        p = *pitchRows / s;
        reportedPitch = p;
    } else if (request.siblingLinePitch) {
        p = *request.siblingLinePitch;
        reportedPitch = p;
    } else {
        unpitched = true;
        p = n > 1 ? F.height() / n : 0;
    }
    int N = n;
    double B = F.height();
    if (!unpitched && p > 0) {
        const double m = (F.height() - request.siblingLineBoxHeight.value_or(p)) / p;
        if (!std::isfinite(m)) return std::nullopt;
        N = std::max(n, static_cast<int>(roundHalfAway(m)) + 1);
        B = request.siblingLineBoxHeight ? *request.siblingLineBoxHeight
                                         : std::max(0.6 * p, F.height() - (N - 1) * p);
    } else {
        unpitched = true;
    }
    if (!(B > 4 && B <= F.height() + 0.5)) return std::nullopt;
    const double q = unpitched ? 0 : p;
    auto lineBox = [&](int i) { return Rect(F.minX(), F.maxY() - q * i - B, F.width(), B); };
    auto agrees = [&](const Line& l, const Rect& box) {
        return inkTop(l) <= box.maxY() + 1 && inkBottom(l) >= box.minY() - 1;
    };
    Measurement m;
    const Line* used = nullptr;
    Rect L;
    double x = 0;
    if (request.caretIsMidLine) {
        if (!request.font) return std::nullopt;
        auto located = locateMidLineCaret(lines, request.paragraphTextBeforeCaret, *request.font, s, region);
        if (!located || located->line >= N) return std::nullopt;
        L = lineBox(located->line);
        if (located->line >= n || !agrees(lines[static_cast<std::size_t>(located->line)], L)) return std::nullopt;
        used = &lines[static_cast<std::size_t>(located->line)];
        m.lineIndex = located->line;
        x = located->x;
    } else {
        m.lineIndex = N - 1;
        L = lineBox(N - 1);
        if (n < N) {
            // After a final line break: the empty last line starts where the
            // first line's ink starts, measured in the region captured.
            x = region.minX() + lines.front().inkLeftColumn / s;
        } else {
            used = &lines.back();
            if (!agrees(*used, L)) return std::nullopt;
            x = endOfLineCaretX(*used, request, region, s);
            m.lineInkWidth = inkSpan(*used, s);
        }
    }
    if (!xInBounds(x)) return std::nullopt;
    if (used != nullptr) m.baselineOffsetFromTop = baselineOffset(*used, L.maxY(), B, s, region);
    m.caretRect = Rect(x, L.minY(), 2, B);
    m.lineRect = L;
    m.linePitch = reportedPitch;
    m.lineCount = N;
    return m;
}

}  // namespace dravel
