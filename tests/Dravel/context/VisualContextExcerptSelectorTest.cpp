#include "Dravel/context/VisualContextExcerptSelector.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravel {
namespace {

using platform::Rect;

OCRLine at(std::string text, double x, double y, double width = 0.3) {
    return OCRLine{std::move(text), 0.9f, Rect(x, y, width, 0.02)};
}
OCRLine unplaced(std::string text) { return OCRLine{std::move(text), 0.9f, std::nullopt}; }

// The field's caret line spans y 0.40 to 0.50, its composer reaches down to
// 0.30; both span x 0.1 to 0.9.
const Rect kFocus(0.1, 0.40, 0.8, 0.10);
const Rect kComposer(0.1, 0.30, 0.8, 0.20);

struct SelectorCase {
    std::string name;
    std::vector<OCRLine> lines;
    std::optional<Rect> focus;
    std::optional<Rect> composer;
    int budget;
    std::string expected;
};

TEST(VisualContextExcerptSelectorTest, ChoosesNearLinesWithinTheBudget) {
    const std::vector<SelectorCase> cases{
        {"no budget", {at("Meeting notes", 0.2, 0.7)}, kFocus, kComposer, 0, ""},
        {"negative budget", {at("Meeting notes", 0.2, 0.7)}, kFocus, kComposer, -5, ""},
        {"no lines", {}, kFocus, kComposer, 100, ""},
        {"repeats in another case",
         {at("Meeting notes", 0.2, 0.7), at("MEETING NOTES", 0.2, 0.55)},
         kFocus,
         kComposer,
         100,
         "Meeting notes"},
        // In the field's column between the composer's bottom and the
        // field's top: skipped. The same text beside the field is taken.
        {"composer area skipped", {at("Draft reply text", 0.2, 0.32)}, kFocus, kComposer, 100, ""},
        {"beside the field taken",
         {at("Draft reply text", 0.2, 0.32), at("Draft reply text", 0.92, 0.32, 0.07)},
         kFocus,
         kComposer,
         100,
         "Draft reply text"},
        // Nearest first: the beside-field line pays 1.0 and loses to a far
        // line in the column.
        {"penalty beside the field",
         {at("Far above column", 0.2, 0.95), at("Right beside field", 0.92, 0.44, 0.07)},
         kFocus,
         kComposer,
         16,
         "Far above column"},
        // Without a focus rectangle the last lines win; the result keeps
        // input order.
        {"last lines without focus",
         {unplaced("First line here"), unplaced("Second line here"), unplaced("Third line"), unplaced("Fourth line")},
         std::nullopt,
         std::nullopt,
         22,
         "Third line\nFourth line"},
        {"best alone too long is cut",
         {at("Sentence right above the field", 0.2, 0.55)},
         kFocus,
         kComposer,
         8,
         "Sentence"},
        // The second nearest does not fit after the first; a farther short
        // one still does.
        {"long skipped short taken",
         {at("Alpha beta", 0.2, 0.55), at("A much longer line that does not fit", 0.2, 0.6), at("Gamma", 0.2, 0.9)},
         kFocus,
         kComposer,
         17,
         "Alpha beta\nGamma"},
    };
    for (const auto& c : cases) {
        const std::string excerpt = VisualContextExcerptSelector::excerpt(c.lines, "", c.focus, c.composer, c.budget);
        EXPECT_EQ(excerpt, c.expected) << c.name;
        EXPECT_LE(platform::text::graphemeCount(excerpt), static_cast<std::size_t>(std::max(c.budget, 0)));
    }
}

TEST(VisualContextExcerptSelectorTest, DropsDebrisAndTheFieldsOwnText) {
    const std::vector<OCRLine> lines{
        at("Project status update", 0.2, 0.8),
        at("\u2605\u2605\u2605 \u25C6", 0.2, 0.75),                       // noise
        at("I am writing this reply", 0.92, 0.45, 0.07),                  // the field's text, echoed
        OCRLine{"Low confidence line", 0.2f, Rect(0.2, 0.7, 0.3, 0.02)},  // unsure
        at("Shipped on time", 0.2, 0.6),
    };
    EXPECT_EQ(VisualContextExcerptSelector::excerpt(lines, "Hi! I am writing this reply", kFocus, kComposer, 1000),
              "Project status update\nShipped on time");
}

TEST(VisualContextExcerptSelectorTest, NeverExceedsTheBudget) {
    std::vector<OCRLine> lines;
    for (int i = 0; i < 60; ++i)
        lines.push_back(at("Line " + std::to_string(i) + " with caf\u00E9 words", 0.2, 0.99 - i * 0.01));
    for (int budget = 1; budget < 300; budget += 7) {
        const std::string excerpt = VisualContextExcerptSelector::excerpt(lines, "", kFocus, kComposer, budget);
        EXPECT_LE(platform::text::graphemeCount(excerpt), static_cast<std::size_t>(budget)) << budget;
        EXPECT_FALSE(excerpt.empty()) << budget;
    }
}

}  // namespace
}  // namespace dravel
