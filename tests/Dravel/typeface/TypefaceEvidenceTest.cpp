#include <gtest/gtest.h>

#include <string>

#include "Dravel/typeface/GhostFontResolver.h"
#include "Dravel/typeface/TypefaceEvidence.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"

namespace dravel {
namespace {

using Evidence = TypefaceEvidence;
using Verdict = TypefaceEvidence::Verdict;

double widthIn(const std::string& family, const std::string& text, double size) {
    auto font = GhostFontResolver::font(family, size);
    EXPECT_TRUE(font) << family;
    return font ? platform::TextLine::width(text, *font) : 0;
}

std::string systemFamily(double size) {
    auto font = platform::FontCatalog::shared().systemFont(size);
    return font ? font->familyName() : std::string();
}

const std::string kA = "Serif faces draw serifs";
const std::string kB = "and wider round letters";

TEST(TypefaceEvidenceTest, SamplesAreDistinctAndRollOver) {
    Evidence e;
    e.record("first text", 50, std::nullopt);
    e.record("first text", 70, std::nullopt);
    ASSERT_EQ(e.samples.size(), 1u);
    EXPECT_EQ(e.samples[0].width, 50);
    for (int i = 2; i <= 9; ++i) e.record("text " + std::to_string(i), 10, std::nullopt);
    ASSERT_EQ(e.samples.size(), 8u);
    EXPECT_EQ(e.samples.front().text, "text 2");
    EXPECT_EQ(e.samples.back().text, "text 9");
}

TEST(TypefaceEvidenceTest, ScalingAdoptionMovesForwardOnly) {
    Evidence e;
    e.record("eleven char", 60, std::nullopt);  // 11
    EXPECT_EQ(e.scalingAdoption, Evidence::ScalingAdoption(Evidence::NoAdoption{}));
    e.record("twelve chars but zero", 0, std::nullopt);
    EXPECT_EQ(e.scalingAdoption, Evidence::ScalingAdoption(Evidence::NoAdoption{}));
    e.record("twelve chars", 70, std::nullopt);  // 12
    EXPECT_EQ(e.scalingAdoption, Evidence::ScalingAdoption(Evidence::Adopted{{"twelve chars", 70}}));
    e.record(std::string(23, 'x'), 100, std::nullopt);
    EXPECT_EQ(e.scalingSample()->text, "twelve chars");
    e.record(std::string(24, 'y'), 120, std::nullopt);
    EXPECT_EQ(e.scalingAdoption, Evidence::ScalingAdoption(Evidence::Refined{{std::string(24, 'y'), 120}}));
    e.record(std::string(80, 'z'), 400, std::nullopt);
    EXPECT_EQ(e.scalingSample()->text, std::string(24, 'y'));
    // Characters are counted as the user sees them.
    Evidence accents;
    accents.record("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", 40, std::nullopt);  // six characters
    accents.record("caf\u00e9 cr\u00e8me", 60, std::nullopt);  // 11
    EXPECT_EQ(accents.scalingSample(), nullptr);
}

TEST(TypefaceEvidenceTest, ResolverChoiceOnlyFromTheFirstSample) {
    Evidence first;
    first.record("one", 10, std::string("Times New Roman"));
    EXPECT_EQ(first.familyDecision, Evidence::FamilyDecision(Evidence::ResolverChoice{"Times New Roman"}));
    Evidence second;
    second.record("one", 10, std::nullopt);
    second.record("two", 10, std::string("Times New Roman"));
    EXPECT_EQ(second.familyDecision, Evidence::FamilyDecision(Evidence::Pending{}));
}

TEST(TypefaceEvidenceTest, VerdictWithoutUsableSamples) {
    Evidence e;
    e.record("short", 20, std::nullopt);
    EXPECT_EQ(e.verdict({"Courier New"}, "", 13).kind, Verdict::Kind::singleSample);
    e.record("tiny", 20, std::nullopt);
    EXPECT_EQ(e.verdict({"Courier New"}, "", 13).kind, Verdict::Kind::singleSample);
    Evidence chosen;
    chosen.record("short", 20, std::string("Verdana"));
    chosen.record("tiny", 20, std::nullopt);
    EXPECT_EQ(chosen.verdict({"Courier New"}, "", 13), (Verdict{Verdict::Kind::family, "Verdana"}));
}

TEST(TypefaceEvidenceTest, FitToleranceIsTwoPercent) {
    for (auto [factor, fits] : {std::pair{1.019, true}, std::pair{0.981, true}, std::pair{1.021, false}}) {
        Evidence e;
        e.record(kA, widthIn("Times New Roman", kA, 13), std::string("Times New Roman"));
        e.record(kB, widthIn("Times New Roman", kB, 13) * factor, std::nullopt);
        const Verdict v = e.verdict({"Arial"}, systemFamily(13), 13);
        if (fits) {
            EXPECT_EQ(v, (Verdict{Verdict::Kind::family, "Times New Roman"})) << factor;
        } else {
            EXPECT_EQ(v.kind, Verdict::Kind::undecidable) << factor;
            EXPECT_EQ(e.familyDecision, Evidence::FamilyDecision(Evidence::Undecidable{"Times New Roman"}));
        }
    }
}

TEST(TypefaceEvidenceTest, ResolverChoiceThatStopsFittingSearchesAndSwitched) {
    Evidence e;
    e.record(kA, widthIn("Times New Roman", kA, 13), std::string("Arial"));
    e.record(kB, widthIn("Times New Roman", kB, 13), std::nullopt);
    const Verdict v = e.verdict({"", "Verdana", "Times New Roman", "Arial"}, systemFamily(13), 13);
    EXPECT_EQ(v, (Verdict{Verdict::Kind::family, "Times New Roman"}));
    EXPECT_EQ(e.familyDecision, Evidence::FamilyDecision(Evidence::Switched{"Times New Roman"}));
    EXPECT_EQ(v.description(), "family(\"Times New Roman\")");

    // A switched family that stops fitting is final, even though another
    // candidate would fit the new sample.
    e.record("Arial text that keeps going", widthIn("Arial", "Arial text that keeps going", 13), std::nullopt);
    EXPECT_EQ(e.verdict({"Arial"}, systemFamily(13), 13).kind, Verdict::Kind::undecidable);
    EXPECT_EQ(e.familyDecision, Evidence::FamilyDecision(Evidence::Undecidable{"Times New Roman"}));
    EXPECT_EQ(e.verdict({"Times New Roman", "Arial"}, systemFamily(13), 13).kind, Verdict::Kind::undecidable);
}

TEST(TypefaceEvidenceTest, PendingSearchUsesTheSystemFontForTheSystemFamily) {
    const std::string system = systemFamily(14);
    ASSERT_FALSE(system.empty());
    auto font = platform::FontCatalog::shared().systemFont(14);
    Evidence e;
    e.record(kA, platform::TextLine::width(kA, *font), std::nullopt);
    e.record(kB, platform::TextLine::width(kB, *font), std::nullopt);
    EXPECT_EQ(e.verdict({system, "Times New Roman"}, system, 14), (Verdict{Verdict::Kind::family, system}));

    Evidence none;
    none.record(kA, 1, std::nullopt);
    none.record(kB, 1, std::nullopt);
    EXPECT_EQ(none.verdict({"Times New Roman", "Not Installed Family"}, system, 14).kind, Verdict::Kind::undecidable);
    EXPECT_EQ(none.familyDecision, Evidence::FamilyDecision(Evidence::Undecidable{std::nullopt}));
}

}  // namespace
}  // namespace dravel
