#pragma once

// A second opinion on where the caret stands: lays the text before the
// caret out in the field's font inside the field's frame and reports the
// caret's rectangle, or why a plain layout cannot stand for the host's
// rendering. Main thread only (one shared layout buffer).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Dravel/focus/FocusGeometryRecords.h"
#include "Platform/fonts/Font.h"

namespace dravel {

struct TextLayoutCaretEstimator {
    struct Input {
        std::string precedingText;
        std::optional<Rect> fieldFrame;
        std::optional<ResolvedFieldStyle> fieldStyle;
        bool isRightToLeft = false;
        bool prefixMayBeTruncated = false;
        std::optional<double> observedLineHeight;
        std::optional<double> observedCharWidth;
        std::optional<ObservedContentEdges> observedContentEdges;
        friend bool operator==(const Input& a, const Input& b) {
            return a.precedingText == b.precedingText && rectsEqual(a.fieldFrame, b.fieldFrame) &&
                   a.fieldStyle == b.fieldStyle && a.isRightToLeft == b.isRightToLeft &&
                   a.prefixMayBeTruncated == b.prefixMayBeTruncated &&
                   a.observedLineHeight == b.observedLineHeight && a.observedCharWidth == b.observedCharWidth &&
                   a.observedContentEdges == b.observedContentEdges;
        }
    };

    struct Estimate {
        Rect caretRect;
        double lineHeight = 0;
        int lineIndex = 0;
        bool isMultiLineField = false;
        bool usedObservedLineHeight = false;
        bool usedObservedContentEdges = false;
        bool usedObservedTopInset = false;
        double layoutFontPointSize = 0;
        friend bool operator==(const Estimate& a, const Estimate& b) {
            return rectsEqual(a.caretRect, b.caretRect) && a.lineHeight == b.lineHeight &&
                   a.lineIndex == b.lineIndex && a.isMultiLineField == b.isMultiLineField &&
                   a.usedObservedLineHeight == b.usedObservedLineHeight &&
                   a.usedObservedContentEdges == b.usedObservedContentEdges &&
                   a.usedObservedTopInset == b.usedObservedTopInset &&
                   a.layoutFontPointSize == b.layoutFontPointSize;
        }
    };

    enum class RejectionReason {
        prefixTruncated,
        fieldFrameUnusable,
        containsTab,
        verticalOverflow,
        horizontalOverflow,
        layoutFailed
    };

    struct Outcome {
        std::variant<Estimate, RejectionReason> value;
        const Estimate* estimate() const { return std::get_if<Estimate>(&value); }
        std::optional<RejectionReason> rejection() const {
            if (auto* r = std::get_if<RejectionReason>(&value)) return *r;
            return std::nullopt;
        }
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    static Outcome estimate(const Input& input);

    // Building blocks.
    static platform::Font layoutFont(const std::optional<ResolvedFieldStyle>& style);
    static double averageCharacterAdvance(const platform::Font& font);
    static platform::Font calibratedFont(const std::optional<ResolvedFieldStyle>& style,
                                         std::optional<double> observedCharWidth);
    static double fontLineHeight(const platform::Font& font);

    static constexpr double standardSystemFontSize = 13;
};

std::string_view rawValue(TextLayoutCaretEstimator::RejectionReason reason);
std::optional<TextLayoutCaretEstimator::RejectionReason> parseRejectionReason(std::string_view text);

}  // namespace dravel
