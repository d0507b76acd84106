#include <gtest/gtest.h>

#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Dravel/typeface/TypefaceMatcher.h"

namespace dravel {
namespace {

using platform::Rect;
using Cal = HostBaselineCalibrator;

TEST(HostBaselineCalibratorTest, StripRectangles) {
    const Rect caret(130, 500, 1, 16);
    auto a = Cal::stripRect(caret, 100, std::nullopt);
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->minX(), 100);
    EXPECT_DOUBLE_EQ(a->width(), 28);
    EXPECT_DOUBLE_EQ(a->minY(), 498);
    EXPECT_DOUBLE_EQ(a->height(), 20);
    EXPECT_FALSE(Cal::stripRect(Rect(125, 500, 1, 16), 100, std::nullopt));  // 23 points wide

    const Rect far(400, 500, 1, 16);
    auto b = Cal::stripRect(far, std::nullopt, 410);
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->maxX(), 398);
    EXPECT_DOUBLE_EQ(b->width(), 240);
    auto c = Cal::stripRect(far, std::nullopt, 397);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->maxX(), 396);
    EXPECT_FALSE(Cal::stripRect(Rect(400, 500, 1, 0), std::nullopt, std::nullopt));
}

TEST(HostBaselineCalibratorTest, ReSearchRule) {
    Cal::Request request;
    request.matchTypeface = true;
    auto matched = [](double score, int textLength, int attempts) {
        Cal::TypefaceProgress p;
        p.matched = true;
        p.record = {"ArialMT", 13, score, textLength, attempts};
        return p;
    };
    Cal::TypefaceProgress unmatched12;
    unmatched12.misses = 12;
    Cal::TypefaceProgress unmatched11;
    unmatched11.misses = 11;
    struct Case {
        std::optional<Cal::TypefaceProgress> progress;
        std::string line;
        bool wanted;
    };
    const Case cases[] = {
        {std::nullopt, "abc", true},
        {unmatched11, "abc", true},
        {unmatched12, "abc", false},
        {matched(0.96, 20, 1), std::string(40, 'a'), false},
        {matched(0.9, 20, 1), std::string(25, 'a'), false},
        {matched(0.9, 20, 1), std::string(26, 'a'), true},
        {matched(0.9, 20, 12), std::string(40, 'a'), false},
    };
    for (const auto& c : cases) {
        request.lineText = c.line;
        EXPECT_EQ(Cal::wantsTypefaceAttempt(c.progress, request), c.wanted) << c.line.size();
    }
    request.matchTypeface = false;
    EXPECT_FALSE(Cal::wantsTypefaceAttempt(std::nullopt, request));
}

TEST(HostBaselineCalibratorTest, ReplacementNeedsTwoHundredthsOverTheOldFont) {
    Cal::TypefaceProgress old;
    old.matched = true;
    old.record = {"ArialMT", 13, 0.90, 20, 1};
    for (const auto& [margin, replaced] : {std::pair{0.01, false}, std::pair{0.03, true}}) {
        Cal::Analysis a;
        a.baselineAccepted = true;
        a.typefaceAttempted = true;
        a.typefaceRanking = {{"Georgia", "Georgia", 13, 0.91 + margin}, {"ArialMT", "Arial", 13, 0.91}};
        a.typefaceMatch = TypefaceMatcher::Match{"Georgia", "Georgia", 13.5, 0.91 + margin, 0.91, -1, 1.0};
        const auto next = Cal::updatedProgress(old, a, 30);
        ASSERT_TRUE(next.matched);
        EXPECT_EQ(next.record.fontName, replaced ? "Georgia" : "ArialMT") << margin;
        EXPECT_EQ(next.record.textLength, 30);
        EXPECT_EQ(next.record.attempts, 2);
    }
    // A miss only counts when a ranking was made on an accepted baseline.
    Cal::Analysis miss;
    miss.typefaceAttempted = true;
    miss.baselineAccepted = true;
    miss.typefaceRanking = {{"ArialMT", "Arial", 13, 0.5}};
    EXPECT_EQ(Cal::updatedProgress(std::nullopt, miss, 5).misses, 1);
    miss.baselineAccepted = false;
    EXPECT_EQ(Cal::updatedProgress(std::nullopt, miss, 5).misses, 0);
}

TEST(TypefaceMatcherTest, SizeCandidates) {
    TypefaceMatcher::Input in;
    in.pointSize = 13;
    in.sizeIsReported = true;
    EXPECT_EQ(TypefaceMatcher::sizeCandidates(in), (std::vector<double>{12.25, 12.5, 13.0, 13.5, 13.75}));
    in.sizeIsReported = false;
    in.sizeIsMeasured = true;
    EXPECT_EQ(TypefaceMatcher::sizeCandidates(in), (std::vector<double>{12.5, 12.75, 13.0, 13.25, 13.5}));
    in.sizeIsMeasured = false;
    in.pointSize = 0;
    EXPECT_TRUE(TypefaceMatcher::sizeCandidates(in).empty());
}

TEST(TypefaceMatcherTest, TailsAndVariants) {
    EXPECT_EQ(TypefaceMatcher::lineTail("first line\nhello world"), "hello world");
    EXPECT_EQ(TypefaceMatcher::lineTail(std::string(60, 'x')), std::string(48, 'x'));
    EXPECT_EQ(TypefaceMatcher::textVariants("two words").size(), 1u);
    EXPECT_EQ(TypefaceMatcher::textVariants("one two three"), (std::vector<std::string>{"one two three", "two three"}));
    EXPECT_EQ(TypefaceMatcher::textVariants("one two three "),
              (std::vector<std::string>{"one two three ", "three "}));
}

TEST(TypefaceMatcherTest, MatchDecision) {
    const std::string sys = TypefaceMatcher::systemFamilyName();
    using S = TypefaceMatcher::Score;
    EXPECT_FALSE(TypefaceMatcher::match({{"A", "Georgia", 13, 0.879}}, {}));
    EXPECT_TRUE(TypefaceMatcher::match({{"A", "Georgia", 13, 0.88}}, {}));
    const std::vector<S> near{{"Helvetica", "Helvetica", 13, 0.95}, {".SFNS-Regular", sys, 13, 0.925}};
    EXPECT_EQ(TypefaceMatcher::match(near, {})->familyName, sys);
    EXPECT_EQ(TypefaceMatcher::match(near, {"Helvetica"})->familyName, "Helvetica");
    const std::vector<S> pair{{"ArialMT", "Arial", 13, 0.93}, {"Helvetica", "Helvetica", 13, 0.92}};
    EXPECT_TRUE(TypefaceMatcher::match(pair, {}));
    const std::vector<S> clash{{"Georgia", "Georgia", 13, 0.93}, {"Verdana", "Verdana", 13, 0.92}};
    EXPECT_FALSE(TypefaceMatcher::match(clash, {}));
}

TEST(HostPixelCaptureTest, PixelAlignment) {
    const Rect r = HostPixelCapture::pixelAligned(Rect(10.3, 20.2, 5.1, 3.05), 2);
    EXPECT_DOUBLE_EQ(r.minX(), 10.0);
    EXPECT_DOUBLE_EQ(r.minY(), 20.0);
    EXPECT_DOUBLE_EQ(r.maxX(), 15.5);
    EXPECT_DOUBLE_EQ(r.maxY(), 23.5);
    EXPECT_EQ(HostPixelCapture::pixelAligned(Rect(1.3, 2, 3, 4), 0), Rect(1.3, 2, 3, 4));
}

}  // namespace
}  // namespace dravel
