#include "Dravel/base/TextWidthMeasuring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dravel {
namespace {

struct FieldStyle {
    std::optional<std::string> fontName;
    std::optional<std::string> fontFamily;
    std::optional<double> fontPointSize;
};

class TextWidthTest : public ::testing::Test {
protected:
    FallbackTextWidthMeasurer measurer{{{"Menlo", 0.6}}, 0.5};
};

TEST_F(TextWidthTest, UsesTheNamedFontWhenItExists) {
    auto width = textWidth("abcd", std::optional<FieldStyle>(FieldStyle{"Menlo", {}, 10.0}), measurer);
    ASSERT_TRUE(width);
    EXPECT_DOUBLE_EQ(*width, 24.0);
}

TEST_F(TextWidthTest, AnUnknownFontFallsBackToTheSystemFontOfTheSize) {
    auto unknown = textWidth("abcd", std::optional<FieldStyle>(FieldStyle{"NoSuchFont", {}, 10.0}), measurer);
    auto system = textWidth("abcd", std::optional<FieldStyle>(FieldStyle{{}, {}, 10.0}), measurer);
    ASSERT_TRUE(unknown);
    EXPECT_DOUBLE_EQ(*unknown, 20.0);
    EXPECT_EQ(unknown, system);
}

TEST_F(TextWidthTest, AbsentForMissingInputs) {
    const std::optional<FieldStyle> sized(FieldStyle{{}, {}, 12.0});
    EXPECT_EQ(textWidth("", sized, measurer), std::nullopt);
    EXPECT_EQ(textWidth("abc", std::optional<FieldStyle>(), measurer), std::nullopt);
    for (std::optional<double> size : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-3.0),
                                       std::optional<double>(std::numeric_limits<double>::quiet_NaN())}) {
        EXPECT_EQ(textWidth("abc", std::optional<FieldStyle>(FieldStyle{"Menlo", {}, size}), measurer),
                  std::nullopt);
    }
}

TEST_F(TextWidthTest, RejectsWidthsThatAreNotPositiveAndFinite) {
    struct BrokenMeasurer final : TextWidthMeasuring {
        double result;
        explicit BrokenMeasurer(double r) : result(r) {}
        bool fontExists(std::string_view) const override { return true; }
        std::optional<double> singleLineWidth(std::string_view, std::string_view, double) const override {
            return result;
        }
    };
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(textWidth("abc", std::string_view("X"), 12.0, BrokenMeasurer(bad)), std::nullopt);
    }
}

TEST_F(TextWidthTest, FallbackCountsCharactersAndWideCharactersAsOneEm) {
    // "e" + combining accent is one character; each kanji is one em.
    auto width = measurer.singleLineWidth("e\u0301\u6F22\u5B57", "", 10.0);
    ASSERT_TRUE(width);
    EXPECT_DOUBLE_EQ(*width, 5.0 + 20.0);
}

}  // namespace
}  // namespace dravel
