#include "Dravel/focus/HostTextMetricsProbe.h"

#include "Dravel/base/DravelLog.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dravel {

namespace text = platform::text;

namespace {

bool isSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The platform's whitespace set on one UTF-16 unit (spaces and tab, not line
// breaks); surrogate units count as spaces.
bool isWhitespaceUnit(char16_t u) { return isSurrogate(u) || text::contains(text::CharacterSet::whitespaces, u); }

bool isWhitespaceOrNewlineUnit(char16_t u) { return isWhitespaceUnit(u) || text::isLineBreakScalar(u); }

bool isWordStart(const std::u16string& units, long i) {
    return i >= 1 && i < static_cast<long>(units.size()) && !isWhitespaceOrNewlineUnit(units[i]) &&
           isWhitespaceOrNewlineUnit(units[i - 1]);
}

bool insideGrown(const Rect& inner, const Rect& anchor, double by) {
    return inner.minX() >= anchor.minX() - by && inner.maxX() <= anchor.maxX() + by &&
           inner.minY() >= anchor.minY() - by && inner.maxY() <= anchor.maxY() + by;
}

bool hasUsableAnchor(const std::optional<Rect>& anchor) { return anchor && !anchor->isEmpty(); }

}  // namespace

std::string HostTextMetricsProbe::logDescription(const Rect& r) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.1f,%.1f %.1fx%.1f", r.minX(), r.minY(), r.width(), r.height());
    return buffer;
}

std::optional<Rect> HostTextMetricsProbe::converted(const Rect& axRect, const Input& input) const {
    const Rect r = screens_->appKitRect(axRect, input.anchorFrame);
    if (!r.isFinite()) return std::nullopt;
    if (hasUsableAnchor(input.anchorFrame)) {
        const Rect grown = input.anchorFrame->insetBy(-anchorTolerance, -anchorTolerance);
        if (!grown.contains(Point{r.midX(), r.midY()})) return std::nullopt;
    }
    return r;
}

std::optional<Rect> HostTextMetricsProbe::bounds(long location, long length, const Input& input) const {
    if (location < 0 || length < 0) return std::nullopt;
    const auto r = input.element.rect("AXBoundsForRange", TextRange{location, length});
    if (!r || r->width() == 0 || r->height() == 0 || !r->isFinite()) return std::nullopt;
    return converted(*r, input);
}

std::optional<Rect> HostTextMetricsProbe::acceptedRect(const Rect& axRect, const Input& input) const {
    if (!axRect.isFinite() || axRect.height() <= 0) return std::nullopt;
    return converted(axRect, input);
}

std::optional<HostTextMetricsProbe::LineMeasurement> HostTextMetricsProbe::lineFromLineAttributes(
    const Input& input) const {
    const auto& names = *input.supportedParameterizedAttributes;
    if (!names.contains("AXLineForIndex") || !names.contains("AXRangeForLine")) return std::nullopt;
    const auto line = input.element.integer("AXLineForIndex", static_cast<std::int64_t>(input.caretLocation));
    if (!line || *line < 0 || *line >= 100'000) return std::nullopt;
    auto lineRect = [&](std::int64_t number) -> std::optional<std::pair<TextRange, Rect>> {
        const auto range = geometry_->range(number, input.element);
        if (!range || range->length <= 0) return std::nullopt;
        const auto rect = bounds(range->location, range->length, input);
        if (!rect) return std::nullopt;
        return std::pair{*range, *rect};
    };
    const auto current = lineRect(*line);
    if (!current) return std::nullopt;
    LineMeasurement m{current->first, current->second, std::nullopt};
    if (*line > 0) {
        if (const auto previous = lineRect(*line - 1)) {
            const double d = previous->second.minY() - m.rect.minY();
            if (d > 2 && d < 200) m.pitch = d;
        }
    }
    return m;
}

std::optional<double> HostTextMetricsProbe::paragraphBoxPitch(const Rect& paragraph, const Rect& lineStart) {
    if (std::abs(paragraph.minX() - lineStart.minX()) > 1) return std::nullopt;
    if (paragraph.minY() > lineStart.minY() + 0.5) return std::nullopt;
    if (paragraph.maxY() < lineStart.maxY() - 0.5) return std::nullopt;
    if (!(paragraph.height() > lineStart.height()) || paragraph.height() > 2.2 * lineStart.height())
        return std::nullopt;
    return paragraph.height();
}

std::optional<HostTextMetricsProbe::TextMarkerLine> HostTextMetricsProbe::resolveTextMarkerLine(
    const AcceptedMarkerRects& rects, const std::optional<Rect>& caretRect, const std::optional<Rect>& anchorFrame,
    bool isBrowser, double caretHeight) {
    Rect line;
    if (rects.lineStartBounds) {
        const Rect& s = *rects.lineStartBounds;
        line = Rect(s.minX(), s.minY(), std::max(s.width(), rects.lineBounds.maxX() - s.minX()), s.height());
    } else {
        line = rects.lineBounds;
        if (anchorFrame && rects.lineBounds.width() >= anchorFrame->width() - 1 &&
            rects.lineBounds.height() >= anchorFrame->height() - 1)
            return std::nullopt;  // the bounds describe the whole field
    }
    if (hasUsableAnchor(anchorFrame) && !insideGrown(line, *anchorFrame, 1)) return std::nullopt;
    if (caretHeight > 0 && line.height() > 2 * caretHeight) return std::nullopt;
    if (caretRect && caretRect->height() > 0) {
        const double mid = caretRect->midY();
        if (mid < line.minY() - 2 || mid > line.maxY() + 2) return std::nullopt;
    }
    TextMarkerLine result{line, std::nullopt, false};
    const std::optional<Rect> upper = rects.lineStartBounds ? rects.previousLineStartBounds : rects.previousLineBounds;
    const Rect lower = rects.lineStartBounds ? *rects.lineStartBounds : line;
    if (upper && !(hasUsableAnchor(anchorFrame) && !insideGrown(*upper, *anchorFrame, 1)) &&
        !(caretHeight > 0 && upper->height() > 2 * caretHeight)) {
        const double d = upper->midY() - lower.midY();
        if (d > 2 && d < 200) result.pitch = d;
    }
    if (!result.pitch && isBrowser && rects.lineStartBounds && rects.paragraphBounds) {
        if (auto pitch = paragraphBoxPitch(*rects.paragraphBounds, *rects.lineStartBounds)) {
            result.pitch = pitch;
            result.pitchIsFromParagraphBox = true;
        }
    }
    return result;
}

std::optional<HostTextMetricsProbe::TextMarkerLine> HostTextMetricsProbe::lineFromTextMarkers(
    const Input& input) const {
    const auto geometry = input.element.textMarkerLineGeometry(*input.supportedParameterizedAttributes);
    if (!geometry) return std::nullopt;
    const auto lineBounds = acceptedRect(geometry->lineRect, input);
    if (!lineBounds) return std::nullopt;
    auto optionalAccepted = [&](const std::optional<Rect>& r) -> std::optional<Rect> {
        return r ? acceptedRect(*r, input) : std::nullopt;
    };
    const AcceptedMarkerRects rects{*lineBounds, optionalAccepted(geometry->previousLineRect),
                                    optionalAccepted(geometry->firstCharacterRect),
                                    optionalAccepted(geometry->previousLineFirstCharacterRect),
                                    optionalAccepted(geometry->paragraphFrame)};
    return resolveTextMarkerLine(rects, input.caretRect, input.anchorFrame, input.isBrowser, input.caretHeight);
}

std::optional<HostTextMetricsProbe::TextSample> HostTextMetricsProbe::measureSample(
    const Input& input, const std::u16string& units, std::optional<long> lineStart) const {
    const long length = static_cast<long>(units.size());
    long end = std::clamp(input.caretLocationInText, 0L, length);
    if (end < 1) return std::nullopt;
    const long textOffset = input.caretLocation - input.caretLocationInText;
    long start = end >= sampleUnits ? end - sampleUnits : 0;
    if (lineStart) start = std::max(start, std::min(*lineStart - textOffset, end));
    for (long i = end - 1; i >= start; --i) {
        if (units[i] == u'\n' || units[i] == u'\r') {
            start = i + 1;
            break;
        }
    }
    while (start < end && isWhitespaceUnit(units[end - 1])) --end;
    const long count = end - start;
    if (count < 2) return std::nullopt;
    const auto rect = bounds(textOffset + start, count, input);
    if (!rect || rect->width() <= 1) return std::nullopt;
    TextSample sample{text::fromUTF16(std::u16string_view(units).substr(start, count)), rect->width(),
                      rect->height(), std::nullopt};
    // A tab's width is the distance to the next tab stop, and text in two
    // faces or sizes has no one font's widths: neither calibrates a font.
    if (!lineStart && input.caretHeight > 0 && rect->height() > 1.6 * input.caretHeight) {
        sample.rejection = "multi-line";
    } else if (!calibratesWidth(sample.text)) {
        sample.rejection = "tab";
    } else if (holdsSeveralStyles(input.element, textOffset + start, count)) {
        sample.rejection = "styles";
    }
    return sample;
}

bool HostTextMetricsProbe::holdsSeveralStyles(const AXUIElement& element, long location, long length) {
    const auto value = element.value("AXAttributedStringForRange", AXAttributeValue(TextRange{location, length}));
    const auto* styled = value ? value->get<platform::AXAttributedString>() : nullptr;
    if (!styled) return false;
    const platform::AXAttributeValue* first = nullptr;
    for (const auto& run : styled->runs) {
        const platform::AXAttributeValue* font = run.attributes.find("AXFont");
        if (!font) continue;
        if (first && !(*first == *font)) return true;
        if (!first) first = font;
    }
    return false;
}

std::optional<double> HostTextMetricsProbe::scanLinePitch(const Input& input, const std::u16string& units) const {
    const long length = static_cast<long>(units.size());
    const long end = std::clamp(input.caretLocationInText, 0L, length);
    const long f = end > 0 ? end - 1 : 0;
    if (f >= length) return std::nullopt;
    const long textOffset = input.caretLocation - input.caretLocationInText;
    const auto base = bounds(textOffset + f, 1, input);
    if (!base) return std::nullopt;
    const double minimumStep = std::max(0.4 * input.caretHeight, 2.0);
    int probes = pitchProbeBudget;

    int lines = 0;
    double offset = 0;
    bool abandoned = false;
    for (long i = f - 1; i >= 1 && probes > 0; --i) {
        if (!isWordStart(units, i)) continue;
        --probes;
        const auto probe = bounds(textOffset + i, 1, input);
        if (!probe) continue;
        const double d = probe->minY() - base->minY();
        if (d > offset + minimumStep) {
            ++lines;
            offset = d;
            if (d >= lines * 200.0) {
                abandoned = true;
                break;
            }
        }
    }
    if (!abandoned && lines >= 1) return offset / lines;

    lines = 0;
    offset = 0;
    for (long i = end + 1; i < length && probes > 0; ++i) {
        if (!isWordStart(units, i)) continue;
        --probes;
        const auto probe = bounds(textOffset + i, 1, input);
        if (!probe) continue;
        const double d = base->minY() - probe->minY();
        if (d > offset + minimumStep) {
            ++lines;
            offset = d;
            if (d >= lines * 200.0) return std::nullopt;
        }
    }
    if (lines >= 1) return offset / lines;
    return std::nullopt;
}

std::optional<HostTextMetrics> HostTextMetricsProbe::measure(const Input& input) const {
    static const std::unordered_set<std::string> none;
    Input in = input;
    if (!in.supportedParameterizedAttributes) in.supportedParameterizedAttributes = &none;
    const auto& names = *in.supportedParameterizedAttributes;
    const bool supportsBounds = names.contains("AXBoundsForRange");
    const bool supportsMarkers = in.allowsTextMarkerLine && names.contains("AXLineTextMarkerRangeForTextMarker");
    if (!supportsBounds && !supportsMarkers) return std::nullopt;

    const std::u16string units = text::toUTF16(in.text);
    const auto lineAPI = supportsBounds ? lineFromLineAttributes(in) : std::nullopt;
    const auto markerLine = !lineAPI && supportsMarkers ? lineFromTextMarkers(in) : std::nullopt;
    const auto sample =
        supportsBounds ? measureSample(in, units, lineAPI ? std::optional<long>(lineAPI->range.location) : std::nullopt)
                       : std::nullopt;

    std::optional<double> pitch;
    std::string_view pitchSource;
    if (lineAPI && lineAPI->pitch) {
        pitch = lineAPI->pitch;
        pitchSource = "line-api";
    } else if (markerLine && markerLine->pitch) {
        pitch = markerLine->pitch;
        pitchSource = markerLine->pitchIsFromParagraphBox ? "paragraph-box" : "text-marker";
    } else if (supportsBounds) {
        pitch = scanLinePitch(in, units);
        if (pitch) pitchSource = "scan";
    }

    HostTextMetrics metrics;
    if (sample && !sample->rejection) {
        metrics.sampleText = sample->text;
        metrics.sampleWidth = sample->width;
    }
    if (lineAPI) metrics.lineRect = lineAPI->rect;
    else if (markerLine) metrics.lineRect = markerLine->lineRect;
    metrics.linePitch = pitch;
    metrics.lineRectIsFromTextMarkers = markerLine.has_value();
    metrics.linePitchIsFromParagraphBox = markerLine && markerLine->pitchIsFromParagraphBox && pitchSource == "paragraph-box";

    const auto& log = DravelLog::focus();
    if (log.enabled(platform::LogLevel::debug)) {
        // The field's text stays out of the log: only the sample's length.
        log.debug("Host text metrics probe",
                  {{"stage", "host-metrics-probe"},
                   {"sample_len", sample ? static_cast<long>(text::utf16Length(sample->text)) : 0L},
                   {"sample_w", sample ? sample->width : 0.0},
                   {"sample_h", sample ? sample->height : 0.0},
                   {"sample_rejected", sample && sample->rejection ? *sample->rejection : std::string()},
                   {"line_known", metrics.lineRect.has_value()},
                   {"line_source", lineAPI ? "line-api" : markerLine ? "text-marker" : ""},
                   {"line_rect", metrics.lineRect ? logDescription(*metrics.lineRect) : std::string()},
                   {"line_pitch", pitch.value_or(0.0)},
                   {"pitch_source", std::string(pitchSource)},
                   {"anchor", in.anchorFrame ? logDescription(*in.anchorFrame) : std::string()},
                   {"caret", in.caretLocation},
                   {"caret_h", in.caretHeight}});
    }
    if (!metrics.sampleText && !metrics.lineRect && !metrics.linePitch) return std::nullopt;
    return metrics;
}

}  // namespace dravel
