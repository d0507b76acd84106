#include "Dravel/focus/AXTextGeometryResolver.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>

namespace dravel {

namespace text = platform::text;

namespace {

bool isBreakUnit(char16_t u) { return text::isLineBreakScalar(u); }

bool isWordLikeUnit(char16_t u) {
    if (u >= 0xD800 && u <= 0xDFFF) return true;
    return text::contains(text::CharacterSet::alphanumerics, u);
}

bool isBlank(std::u16string_view s) {
    for (char16_t u : s) {
        if (!text::contains(text::CharacterSet::whitespacesAndNewlines, u)) return false;
    }
    return true;
}

}  // namespace

std::string_view rawValue(CaretSourceDetail d) {
    switch (d) {
        case CaretSourceDetail::previousCharacter: return "previous-character";
        case CaretSourceDetail::textMarker: return "text-marker";
        case CaretSourceDetail::zeroLength: return "zero-length";
        case CaretSourceDetail::zeroLengthWithLine: return "zero-length+line";
        case CaretSourceDetail::zeroLengthAfterBreak: return "zero-length-after-break";
        case CaretSourceDetail::wrappedRun: return "wrapped-run";
        case CaretSourceDetail::wrappedRunCharacterBounds: return "wrapped-run-character-bounds";
        case CaretSourceDetail::runsAligned: return "runs-aligned";
        case CaretSourceDetail::runsPartiallyAligned: return "runs-partial";
        case CaretSourceDetail::runsLegacyCumulative: return "runs-legacy";
    }
    return "zero-length";
}

const std::vector<CaretSourceDetail>& allCaretSourceDetails() {
    static const std::vector<CaretSourceDetail> all{
        CaretSourceDetail::previousCharacter,    CaretSourceDetail::textMarker,
        CaretSourceDetail::zeroLength,           CaretSourceDetail::zeroLengthWithLine,
        CaretSourceDetail::zeroLengthAfterBreak, CaretSourceDetail::wrappedRun,
        CaretSourceDetail::wrappedRunCharacterBounds, CaretSourceDetail::runsAligned,
        CaretSourceDetail::runsPartiallyAligned, CaretSourceDetail::runsLegacyCumulative};
    return all;
}

std::optional<CaretSourceDetail> caretSourceDetail(std::string_view raw) {
    for (auto d : allCaretSourceDetails()) {
        if (rawValue(d) == raw) return d;
    }
    return std::nullopt;
}

// ---- readers

std::optional<TextRange> AXTextGeometryResolver::range(std::int64_t line, const AXUIElement& in) const {
    return rangeValue(in.value("AXRangeForLine", AXAttributeValue::number(static_cast<double>(line))));
}

std::optional<Rect> AXTextGeometryResolver::cocoaFrame(const AXUIElement& of) const {
    auto v = of.value("AXFrame");
    if (!v) return std::nullopt;
    const Rect* r = v->get<Rect>();
    if (!r || r->isEmpty()) return std::nullopt;
    return screens_->appKitRect(*r);
}

std::optional<std::string> AXTextGeometryResolver::character(long offset, const std::optional<std::string>& in) {
    if (!in || offset <= 0) return std::nullopt;
    if (offset > static_cast<long>(text::utf16Length(*in))) return std::nullopt;
    const TextRange r = text::rangeOfComposedCharacterSequence(*in, static_cast<std::size_t>(offset - 1));
    return std::string(text::substringUTF16(*in, r));
}

std::optional<Rect> AXTextGeometryResolver::caretLineRect(const AXUIElement& element, long caretOffset,
                                                          const std::optional<Rect>& near) const {
    auto line = element.integer("AXLineForIndex", caretOffset);
    if (!line || *line < 0 || *line > highestLineNumber) return std::nullopt;
    auto lineRange = range(*line, element);
    if (!lineRange || lineRange->length < 1) return std::nullopt;
    auto bounds = element.rect("AXBoundsForRange", *lineRange);
    if (!bounds || !bounds->isFinite() || !(bounds->size.height > 0)) return std::nullopt;
    Rect box = screens_->appKitRect(*bounds, near);
    if (near && !near->isEmpty()) {
        const Rect grown = near->insetBy(-fieldTolerance, -fieldTolerance);
        if (!grown.contains(platform::Point{box.midX(), box.midY()})) return std::nullopt;
    }
    const std::string lineText = element.string("AXStringForRange", *lineRange).value_or("");
    if (caretOffset >= lineRange->end() && isLineBreakCharacter(text::lastGrapheme(lineText))) {
        box = box.offsetBy(0, -box.height());
    }
    return box;
}

CaretGeometryResult AXTextGeometryResolver::zeroLengthResult(const ZeroLengthCaretContext& c, const Rect& fallback) const {
    CaretGeometryResult out;
    out.allowsDeepSearch = true;
    std::optional<Rect> line;
    if (c.canProbeLine) line = caretLineRect(c.element, c.caretOffset, c.fieldFrame);
    if (line) {
        out.rect = Rect(fallback.minX(), line->minY(), fallback.width(), line->height());
        out.quality = CaretGeometryQuality::exact;
        out.sourceDetail = CaretSourceDetail::zeroLengthWithLine;
        return out;
    }
    out.rect = fallback;
    if (c.followsTrailingLineBreak) {
        out.quality = CaretGeometryQuality::estimated;
        out.sourceDetail = CaretSourceDetail::zeroLengthAfterBreak;
    } else {
        out.quality = CaretGeometryQuality::exact;
        out.sourceDetail = CaretSourceDetail::zeroLength;
    }
    return out;
}

double AXTextGeometryResolver::estimatedCaretX(std::string_view s, long offset, const Rect& fieldFrame) const {
    const std::string_view prefix = text::prefixUTF16(s, static_cast<std::size_t>(std::max(0L, offset)));
    const std::string line = lastLine(prefix, static_cast<long>(text::utf16Length(prefix)));
    const double measured = fonts_->lineWidth(line, measuringFontSize);
    const double n = static_cast<double>(text::utf16Length(line));
    return fieldFrame.minX() + std::min(n * widthPerUnit, measured * measuredWidthFactor);
}

Rect AXTextGeometryResolver::fallbackCaretRect(std::string_view s, const Rect& fieldFrame, double caretX) const {
    const double lineHeight = std::ceil(fonts_->lineHeight(measuringFontSize));
    const double h = std::min(fieldFrame.height(), lineHeight);
    const double y = text::containsLineBreak(s) ? fieldFrame.minY() : fieldFrame.midY() - h / 2;
    return Rect(caretX, y, caretWidth, h);
}

// ---- static-text runs

bool AXTextGeometryResolver::runFitsOnOneLine(std::string_view s, const Rect& frame) const {
    if (s.empty() || !frame.isFinite() || frame.isEmpty()) return false;
    if (text::containsLineBreak(s)) return false;
    const double size = std::min(72.0, std::max(8.0, 0.75 * frame.height()));
    return fonts_->lineWidth(s, size) <= 1.15 * frame.width();
}

std::vector<StaticTextRun> AXTextGeometryResolver::staticTextRuns(const AXUIElement& in) const {
    std::vector<StaticTextRun> runs;
    std::unordered_set<std::string> visited;
    int count = 0;
    std::function<void(const AXUIElement&, int)> visit = [&](const AXUIElement& e, int level) {
        if (level > deepestRunLevel || count >= mostRunElements) return;
        if (!visited.insert(e.elementIdentifier()).second) return;
        ++count;
        if (e.string("AXRole") == "AXStaticText") {
            auto value = e.string("AXValue");
            if (value && !value->empty()) {
                auto frameValue = e.value("AXFrame");
                const Rect* frame = frameValue ? frameValue->get<Rect>() : nullptr;
                if (frame && !frame->isEmpty()) {
                    StaticTextRun run;
                    run.text = *value;
                    run.frame = *frame;
                    run.allowsProportionalCaretPlacement = runFitsOnOneLine(run.text, run.frame);
                    if (!run.allowsProportionalCaretPlacement) {
                        auto sel = rangeValue(e.value("AXSelectedTextRange"));
                        const long length = static_cast<long>(text::utf16Length(run.text));
                        if (sel && sel->length == 0 && sel->location >= 1 && sel->location <= length) {
                            const auto names = e.parameterizedAttributeNames();
                            if (std::find(names.begin(), names.end(), "AXBoundsForRange") != names.end()) {
                                run.caretCharacterFrame = e.rect("AXBoundsForRange", {sel->location - 1, 1});
                            }
                        }
                    }
                    runs.push_back(std::move(run));
                }
            }
        }
        if (level < deepestRunLevel) {
            for (const auto& child : e.children()) visit(child, level + 1);
        }
    };
    for (const auto& child : in.children()) visit(child, 1);
    return runs;
}

std::string AXTextGeometryResolver::normalizedRunText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t offset = 0;
    while (offset < s.size()) {
        const std::size_t start = offset;
        const char32_t c = text::decodeNext(s, offset);
        if (c == 0x00A0 || c == 0x2007 || c == 0x202F) out.push_back(' ');
        else out.append(s.substr(start, offset - start));
    }
    return out;
}

namespace {

// No unit below U+00C0 decomposes or combines, so such text is its own
// decomposed form and every position in it starts a canonical segment.
bool isPlainText(std::u16string_view s) {
    return std::all_of(s.begin(), s.end(), [](char16_t u) { return u < 0xC0; });
}

const icu::Normalizer2* decomposition() {
    static const icu::Normalizer2* nfd = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return nfd;
}

std::u16string decomposed(std::u16string_view s) {
    const icu::Normalizer2* nfd = decomposition();
    if (isPlainText(s) || !nfd) return std::u16string(s);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(false, s.data(), static_cast<int32_t>(s.size()));
    const icu::UnicodeString out = nfd->normalize(source, status);
    if (U_FAILURE(status)) return std::u16string(s);
    return std::u16string(out.getBuffer(), static_cast<std::size_t>(out.length()));
}

// The field text prepared for substring searches in which canonically
// equivalent sequences match ("é" precomposed matches "e" + U+0301): the text
// in decomposed form, with the canonical segments (a starter and the marks
// that follow it) mapped back to the original offsets. A match must start
// and end at segment boundaries, so it never takes part of a combined
// character. Offsets in and out are those of the original text.
class CanonicalText {
public:
    explicit CanonicalText(std::u16string_view original) : original_(original) {
        const icu::Normalizer2* nfd = decomposition();
        if (isPlainText(original) || !nfd) {
            plain_ = true;
            return;
        }
        const long n = static_cast<long>(original.size());
        std::size_t segmentStart = 0;
        auto flush = [&](std::size_t endOfSegment) {
            if (endOfSegment <= segmentStart) return;
            boundaries_.push_back({static_cast<long>(segmentStart), static_cast<long>(units_.size())});
            units_ += decomposed(original.substr(segmentStart, endOfSegment - segmentStart));
            segmentStart = endOfSegment;
        };
        std::size_t i = 0;
        while (i < original.size()) {
            const std::size_t at = i;
            UChar32 c;
            U16_NEXT(original.data(), i, original.size(), c);
            if (at > segmentStart && nfd->hasBoundaryBefore(c)) flush(at);
        }
        flush(original.size());
        boundaries_.push_back({n, static_cast<long>(units_.size())});
        originalAt_.assign(units_.size() + 1, -1);
        for (const auto& [o, d] : boundaries_) originalAt_[static_cast<std::size_t>(d)] = o;
    }

    // The first occurrence of `run` (in decomposed form) that lies within
    // [from, to) of the original text.
    std::optional<TextRange> find(std::u16string_view run, long from, long to) const {
        if (run.empty()) return std::nullopt;
        if (plain_) {
            if (from < 0 || from > to) return std::nullopt;
            const std::u16string_view window = original_.substr(0, static_cast<std::size_t>(to));
            const auto pos = window.find(run, static_cast<std::size_t>(from));
            if (pos == std::u16string_view::npos) return std::nullopt;
            return TextRange{static_cast<long>(pos), static_cast<long>(run.size())};
        }
        const long first = decomposedAtOrAfter(from);
        const long limit = decomposedAtOrBefore(to);
        std::size_t p = static_cast<std::size_t>(first);
        while (first >= 0 && limit >= first) {
            const auto pos = units_.find(run, p);
            if (pos == std::u16string::npos || static_cast<long>(pos + run.size()) > limit) return std::nullopt;
            const long s = originalAt_[pos];
            const long e = originalAt_[pos + run.size()];
            if (s >= 0 && e >= 0) return TextRange{s, e - s};
            p = pos + 1;
        }
        return std::nullopt;
    }

private:
    long decomposedAtOrAfter(long original) const {
        auto it = std::lower_bound(boundaries_.begin(), boundaries_.end(), original,
                                   [](const auto& b, long o) { return b.first < o; });
        return it == boundaries_.end() ? -1 : it->second;
    }
    long decomposedAtOrBefore(long original) const {
        auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), original,
                                   [](long o, const auto& b) { return o < b.first; });
        return it == boundaries_.begin() ? -1 : std::prev(it)->second;
    }

    std::u16string_view original_;
    bool plain_ = false;
    std::u16string units_;
    std::vector<std::pair<long, long>> boundaries_;  // (original, decomposed), ascending
    std::vector<long> originalAt_;                     // per decomposed offset; -1 inside a segment
};

std::vector<LocatedRun> alignUnits(const std::vector<std::u16string>& runs, std::u16string_view field) {
    const long n = static_cast<long>(field.size());
    const CanonicalText searchable(field);
    std::vector<std::optional<TextRange>> located(runs.size());
    std::vector<std::u16string> patterns;
    patterns.reserve(runs.size());
    for (const auto& run : runs) patterns.push_back(decomposed(run));
    long cursor = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::u16string& run = runs[i];
        if (isBlank(run)) continue;
        long from = cursor;
        while (from <= n) {
            const auto found = searchable.find(patterns[i], from, n);
            if (!found) break;
            const long s = found->location, e = found->end();
            const bool left = s == 0 || !isWordLikeUnit(field[static_cast<std::size_t>(s - 1)]) || !isWordLikeUnit(run.front());
            const bool right = e == n || !isWordLikeUnit(field[static_cast<std::size_t>(e)]) || !isWordLikeUnit(run.back());
            if (left && right) {
                located[i] = *found;
                cursor = e;
                break;
            }
            from = s + 1;
        }
    }
    long prevEnd = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (located[i]) {
            prevEnd = located[i]->end();
            continue;
        }
        if (isBlank(runs[i])) continue;
        long next = n;
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            if (located[j]) {
                next = located[j]->location;
                break;
            }
        }
        if (prevEnd < next) {
            if (const auto found = searchable.find(patterns[i], prevEnd, next)) {
                located[i] = *found;
                prevEnd = found->end();
            }
        }
    }
    std::vector<LocatedRun> out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (located[i]) out.push_back({static_cast<long>(i), *located[i]});
    }
    return out;
}

long gapUnits(long from, long to, std::u16string_view field) {
    const long n = to - from;
    if (n < 1 || n > 64) return 0;
    if (from < 0 || to > static_cast<long>(field.size())) return 0;
    for (long i = from; i < to; ++i) {
        if (isBreakUnit(field[static_cast<std::size_t>(i)])) return 0;
    }
    return n;
}

}  // namespace

std::vector<LocatedRun> AXTextGeometryResolver::alignRuns(const std::vector<std::string>& runTexts,
                                                          std::string_view field) {
    std::vector<std::u16string> runs;
    runs.reserve(runTexts.size());
    for (const auto& r : runTexts) runs.push_back(text::toUTF16(r));
    return alignUnits(runs, text::toUTF16(field));
}

long AXTextGeometryResolver::sameLineGap(long from, long to, std::string_view in) {
    return gapUnits(from, to, text::toUTF16(in));
}

std::pair<long, double> AXTextGeometryResolver::legacyRunPlacement(const std::vector<std::string>& runTexts,
                                                                  long caret) {
    long sum = 0;
    for (std::size_t i = 0; i < runTexts.size(); ++i) {
        const long len = static_cast<long>(text::utf16Length(runTexts[i]));
        if (sum + len >= caret) {
            return {static_cast<long>(i), len <= 0 ? 1.0 : static_cast<double>(caret - sum) / static_cast<double>(len)};
        }
        sum += len;
    }
    return {static_cast<long>(runTexts.size()) - 1, 1.0};
}

std::optional<RunPlacement> AXTextGeometryResolver::runPlacement(const std::vector<std::string>& runTexts,
                                                                 std::string_view s, long caretOffset) {
    if (runTexts.empty()) return std::nullopt;
    const std::u16string field = text::toUTF16(normalizedRunText(s));
    std::vector<std::u16string> runs;
    runs.reserve(runTexts.size());
    for (const auto& r : runTexts) runs.push_back(text::toUTF16(normalizedRunText(r)));
    const long caret = std::clamp(caretOffset, 0L, static_cast<long>(field.size()));
    const auto located = alignUnits(runs, field);
    RunPlacement p;
    if (located.empty()) {
        auto [index, fraction] = legacyRunPlacement(runTexts, caret);
        p.runIndex = index;
        p.fraction = fraction;
        p.alignment = RunAlignment::legacyCumulative;
        p.isLegacy = true;
        return p;
    }
    bool placed = false;
    for (std::size_t k = 0; k < located.size(); ++k) {
        const long loc = located[k].range.location, end = located[k].range.end();
        if (caret < loc) {
            if (k > 0 && (loc - caret) >= (caret - located[k - 1].range.end())) {
                p.runIndex = located[k - 1].runIndex;
                p.fraction = 1;
                p.gapAfterRun = gapUnits(located[k - 1].range.end(), caret, field);
                p.runLocation = located[k - 1].range.location;
            } else {
                p.runIndex = located[k].runIndex;
                p.fraction = 0;
                p.runLocation = loc;
            }
            placed = true;
            break;
        }
        if (caret <= end) {
            p.runIndex = located[k].runIndex;
            const long length = end - loc;
            p.fraction = length == 0 ? 1.0 : static_cast<double>(caret - loc) / static_cast<double>(length);
            p.runLocation = loc;
            placed = true;
            break;
        }
    }
    if (!placed) {
        const auto& last = located.back();
        p.runIndex = last.runIndex;
        p.fraction = 1;
        p.gapAfterRun = gapUnits(last.range.end(), caret, field);
        p.runLocation = last.range.location;
    }
    p.alignment = located.size() == runs.size() ? RunAlignment::aligned : RunAlignment::partiallyAligned;
    return p;
}

std::string AXTextGeometryResolver::lastLine(std::string_view of, long upTo) {
    return std::string(dravel::lastLine(text::prefixUTF16(of, static_cast<std::size_t>(std::max(0L, upTo)))));
}

std::string AXTextGeometryResolver::paragraphTextBeforeCaret(std::string_view s, long runLocation, bool isLegacy,
                                                             long caretOffset) {
    const long f = std::clamp(caretOffset, 0L, static_cast<long>(text::utf16Length(s)));
    if (isLegacy || runLocation < 0) return lastLine(s, f);
    if (runLocation >= f) return std::string();
    const std::string_view part = text::substringUTF16(s, {runLocation, f - runLocation});
    return lastLine(part, static_cast<long>(text::utf16Length(part)));
}

std::pair<std::optional<double>, std::optional<double>> AXTextGeometryResolver::runLineMetrics(
    const std::vector<StaticTextRun>& runs) const {
    std::vector<Rect> frames;
    for (const auto& r : runs) {
        if (r.allowsProportionalCaretPlacement) frames.push_back(screens_->appKitRect(r.frame));
    }
    if (frames.empty()) return {std::nullopt, std::nullopt};
    std::vector<double> heights;
    for (const auto& f : frames) heights.push_back(f.height());
    std::sort(heights.begin(), heights.end());
    const double h = heights[heights.size() / 2];
    std::vector<double> tops;
    for (const auto& f : frames) {
        const double t = std::round(2 * f.maxY()) / 2;
        if (std::isfinite(t)) tops.push_back(t);
    }
    std::sort(tops.begin(), tops.end(), std::greater<>());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    std::vector<double> gaps;
    for (std::size_t k = 0; k + 1 < tops.size(); ++k) {
        const double g = tops[k] - tops[k + 1];
        if (g >= 0.95 * h && g <= 2.2 * h && g >= 6 && g <= 120) gaps.push_back(g);
    }
    std::optional<double> pitch;
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        pitch = gaps[gaps.size() / 2];
    }
    return {pitch, h};
}

std::optional<CaretGeometryResult> AXTextGeometryResolver::resolve(const AXUIElement& element, long caretOffset,
                                                                   std::string_view s,
                                                                   const std::optional<Rect>& fieldFrame,
                                                                   WalkThrottle* throttle, std::uint64_t walkKey) const {
    if (caretOffset > static_cast<long>(text::utf16Length(s))) return std::nullopt;
    std::vector<StaticTextRun> walked;
    const std::vector<StaticTextRun>* runsPtr;
    if (throttle) {
        runsPtr = &throttle->value(walkKey, clock_->now(), [&] { return staticTextRuns(element); });
    } else {
        walked = staticTextRuns(element);
        runsPtr = &walked;
    }
    const auto& runs = *runsPtr;
    if (runs.empty()) return std::nullopt;
    std::vector<std::string> runTexts;
    runTexts.reserve(runs.size());
    for (const auto& r : runs) runTexts.push_back(r.text);
    auto placement = runPlacement(runTexts, s, caretOffset);
    if (!placement) return std::nullopt;
    const std::string paragraphText =
        paragraphTextBeforeCaret(s, placement->runLocation, placement->isLegacy, caretOffset);
    const StaticTextRun& run = runs[static_cast<std::size_t>(placement->runIndex)];
    const auto [linePitch, lineBoxHeight] = runLineMetrics(runs);

    double widthSum = 0, lengthSum = 0;
    for (const auto& r : runs) {
        const long len = static_cast<long>(text::utf16Length(r.text));
        if (r.allowsProportionalCaretPlacement && len >= 4) {
            widthSum += r.frame.width();
            lengthSum += static_cast<double>(len);
        }
    }
    std::optional<double> charWidth;
    if (lengthSum > 0) charWidth = widthSum / lengthSum;

    if (run.allowsProportionalCaretPlacement) {
        const Rect runFrame = screens_->appKitRect(run.frame);
        ObservedContentEdges edges;
        bool first = true;
        for (const auto& r : runs) {
            if (!r.allowsProportionalCaretPlacement) continue;
            const Rect f = screens_->appKitRect(r.frame);
            if (first || f.minX() < edges.leftX) edges.leftX = f.minX();
            if (first || f.maxY() > *edges.topY) edges.topY = f.maxY();
            first = false;
        }
        edges.isRunMeasured = true;
        edges.linePitch = linePitch;
        edges.lineBoxHeight = lineBoxHeight;
        edges.wrappedRun = WrappedRunAnchor{runFrame, paragraphText, true};
        double x = runFrame.minX() + placement->fraction * runFrame.width();
        if (charWidth && *charWidth > 0 && placement->gapAfterRun >= 1) {
            x += static_cast<double>(placement->gapAfterRun) * *charWidth;
        }
        CaretGeometryResult out;
        out.rect = Rect(x, runFrame.minY(), caretWidth, runFrame.height());
        out.quality = CaretGeometryQuality::derived;
        out.observedCharWidth = charWidth;
        out.observedContentEdges = edges;
        switch (placement->alignment) {
            case RunAlignment::aligned: out.sourceDetail = CaretSourceDetail::runsAligned; break;
            case RunAlignment::partiallyAligned: out.sourceDetail = CaretSourceDetail::runsPartiallyAligned; break;
            case RunAlignment::legacyCumulative: out.sourceDetail = CaretSourceDetail::runsLegacyCumulative; break;
        }
        out.allowsDeepSearch = true;
        return out;
    }

    if (run.caretCharacterFrame) {
        const Rect c = screens_->appKitRect(*run.caretCharacterFrame, fieldFrame);
        bool usable = !c.isEmpty();
        if (usable && fieldFrame && !fieldFrame->isEmpty()) {
            usable = fieldFrame->insetBy(-fieldTolerance, -fieldTolerance).contains(platform::Point{c.midX(), c.midY()});
        }
        if (usable) {
            const Rect runFrame = screens_->appKitRect(run.frame);
            CaretGeometryResult out;
            out.rect = Rect(c.maxX(), c.minY(), caretWidth, c.height());
            out.quality = CaretGeometryQuality::derived;
            out.observedContentEdges = ObservedContentEdges{runFrame.minX(), runFrame.maxY(), true, std::nullopt,
                                                            std::nullopt, std::nullopt};
            out.sourceDetail = CaretSourceDetail::wrappedRunCharacterBounds;
            out.allowsDeepSearch = true;
            return out;
        }
    }

    if (fieldFrame && !fieldFrame->isEmpty()) {
        const double estimate = estimatedCaretX(s, caretOffset, *fieldFrame);
        const Rect runFrame = screens_->appKitRect(run.frame);
        CaretGeometryResult out;
        out.rect = Rect(std::min(fieldFrame->maxX(), estimate), fieldFrame->minY(), caretWidth, fieldFrame->height());
        out.quality = CaretGeometryQuality::estimated;
        out.observedCharWidth = charWidth;
        out.observedContentEdges = ObservedContentEdges{runFrame.minX(), runFrame.maxY(), false, linePitch,
                                                        lineBoxHeight, WrappedRunAnchor{runFrame, paragraphText, false}};
        out.sourceDetail = CaretSourceDetail::wrappedRun;
        out.allowsDeepSearch = false;
        return out;
    }
    return std::nullopt;
}

}  // namespace dravel
