#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Dravel/typeface/HostAdvanceFit.h"
#include "Dravel/typeface/HostZoomLadder.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"

namespace dravel {
namespace {

using Capture = HostAdvanceFit::Capture;
using Fit = HostAdvanceFit::Fit;

// Texts "0".."n" measure the widths given in the table.
HostAdvanceFit::WidthOf widths(std::vector<double> table) {
    return [table](std::string_view text) { return table.at(std::stoul(std::string(text))); };
}

std::vector<Capture> captures(const std::vector<double>& carets) {
    std::vector<Capture> out;
    for (std::size_t i = 0; i < carets.size(); ++i) out.push_back({std::to_string(i), carets[i]});
    return out;
}

TEST(HostAdvanceFitTest, FitsTheMedianRatio) {
    const auto fit = HostAdvanceFit::fit(captures({100, 133, 166, 199, 232}), 12, widths({0, 30, 60, 90, 120}), 0);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->pointSize, 13.2, 1e-9);
    EXPECT_NEAR(fit->span, 132, 1e-9);
    EXPECT_EQ(fit->captures, 5);
    EXPECT_FALSE(HostAdvanceFit::fit(captures({100, 133, 166, 199, 232}), 12, widths({0, 30, 60, 90, 120}), 133));
}

TEST(HostAdvanceFitTest, RefusesTooFewCapturesOrRatios) {
    EXPECT_FALSE(HostAdvanceFit::fit(captures({0, 30, 60, 90}), 12, widths({0, 30, 60, 90}), 0));
    EXPECT_FALSE(HostAdvanceFit::fit(captures({0, 5, 10, 15, 20}), 12, widths({0, 5, 10, 15, 20}), 0));
    EXPECT_FALSE(HostAdvanceFit::fit(captures({0, 30, 60, 90, 120}), 0, widths({0, 30, 60, 90, 120}), 0));
    // Carets moving left give a negative median.
    EXPECT_FALSE(HostAdvanceFit::fit(captures({120, 90, 60, 30, 0}), 12, widths({0, 30, 60, 90, 120}), 0));
}

TEST(HostAdvanceFitTest, EvenRatioCountTakesTheUpperMiddle) {
    // Six captures within 24 points of each other never pair among
    // themselves; each pairs with a seventh far one, giving one ratio each.
    const std::vector<double> w{0, 1, 2, 3, 4, 5, 100};
    const std::vector<double> ratios{1.0, 1.2, 1.1, 1.2, 1.0, 1.2};
    std::vector<double> carets(7, 0);
    for (std::size_t i = 0; i < 6; ++i) carets[i] = -ratios[i] * (100 - w[i]);
    const auto fit = HostAdvanceFit::fit(captures(carets), 10, widths(w), 0);
    ASSERT_TRUE(fit);
    // Sorted 1.0 1.0 1.1 1.2 1.2 1.2: index 3.
    EXPECT_NEAR(fit->pointSize, 12, 1e-9);
    EXPECT_EQ(fit->captures, 7);
    EXPECT_NEAR(fit->span, 100 * 1.2, 1e-9);
}

TEST(HostAdvanceFitTest, FitsAGrownRenderingInARealFont) {
    auto reference = platform::FontCatalog::shared().font("Liberation Sans", platform::FaceRequest{}, 12);
    ASSERT_TRUE(reference);
    auto host = reference->withSize(12.6);
    const std::string line = "The quick brown fox jumps over the lazy dog";
    std::vector<Capture> caps;
    for (std::size_t n : {3u, 9u, 15u, 19u, 25u, 30u, 34u, 39u, 43u}) {
        const std::string text = line.substr(0, n);
        caps.push_back({text, 200 + platform::TextLine::width(text, *host)});
    }
    const auto fit = HostAdvanceFit::fit(caps, *reference, 50);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->pointSize, 12.6, 0.05);
}

TEST(HostAdvanceFitTest, AdoptionLimits) {
    struct Case {
        double fitted;
        double shrink;
        bool adopted;
    };
    for (const Case& c : {Case{12.84, 0, false}, Case{12.7, 0, true}, Case{11.04, 0, false}, Case{11.05, 0.08, true}, Case{11.05, 0.0, false},
                          Case{11.3, 0, true}}) {
        HostAdvanceFit model;
        EXPECT_EQ(model.consider(Fit{c.fitted, 100, 5}, 12, c.shrink), c.adopted) << c.fitted << " " << c.shrink;
    }
    HostAdvanceFit model;
    EXPECT_FALSE(model.consider(Fit{12, 100, 5}, 0, 0));
}

TEST(HostAdvanceFitTest, RefinesAtMostTwiceOnDoubledSpans) {
    HostAdvanceFit model;
    ASSERT_TRUE(model.consider(Fit{12.1, 100, 5}, 12, 0));
    EXPECT_FALSE(model.consider(Fit{12.2, 190, 6}, 12, 0));
    EXPECT_TRUE(model.consider(Fit{12.2, 200, 6}, 12, 0));
    EXPECT_EQ(model.adoption->refinements, 1);
    EXPECT_TRUE(model.consider(Fit{12.3, 400, 7}, 12, 0));
    EXPECT_FALSE(model.consider(Fit{12.3, 1000, 8}, 12, 0));
    EXPECT_EQ(model.adoption, (HostAdvanceFit::Adoption{Fit{12.3, 400, 7}, 2}));
}

TEST(HostAdvanceFitTest, RecordingResetsByFaceAndLine) {
    HostAdvanceFit model;
    model.record({"a", 1}, "ArialMT", "10|20");
    model.record({"ab", 2}, "ArialMT", "10|20");
    model.consider(Fit{12, 100, 5}, 12, 0);
    model.record({"abc", 3}, "ArialMT", "10|40");
    EXPECT_EQ(model.captures, (std::vector<Capture>{{"abc", 3}}));
    EXPECT_TRUE(model.adoption.has_value());
    model.record({"x", 4}, "Georgia", "10|40");
    EXPECT_EQ(model.captures, (std::vector<Capture>{{"x", 4}}));
    EXPECT_FALSE(model.adoption.has_value());
    EXPECT_EQ(model.faceName, "Georgia");

    HostAdvanceFit rolling;
    for (int i = 0; i < 41; ++i) rolling.record({std::to_string(i), double(i)}, "F", "L");
    ASSERT_EQ(rolling.captures.size(), 40u);
    EXPECT_EQ(rolling.captures.front().text, "1");
}

struct SnapCase {
    HostZoomLadder::Kind kind;
    double measured;
    double reported;
    std::optional<double> expected;
};

TEST(HostZoomLadderTest, SnapsWithinOnePercentOfAStep) {
    using K = HostZoomLadder::Kind;
    for (const SnapCase& c : {SnapCase{K::chromeBrowser, 16.25, 13, 16.25}, SnapCase{K::chromeBrowser, 15.6, 13, std::nullopt},
                              SnapCase{K::electron, 15.6, 13, 15.6}, SnapCase{K::electron, 16.25, 13, std::nullopt},
                              SnapCase{K::chromeBrowser, 16.3, 13, 16.25}, SnapCase{K::chromeBrowser, 13, 0, std::nullopt},
                              SnapCase{K::chromeBrowser, std::nan(""), 13, std::nullopt},
                              SnapCase{K::chromeBrowser, 13.0 / 3.0, 13, 13.0 / 3.0}}) {
        const auto snapped = HostZoomLadder::snappedPointSize(c.kind, c.measured, c.reported);
        ASSERT_EQ(snapped.has_value(), c.expected.has_value()) << c.measured << "/" << c.reported;
        if (snapped) { EXPECT_NEAR(*snapped, *c.expected, 1e-9); }
    }
    ASSERT_EQ(HostZoomLadder::electronFactors().size(), 35u);
    EXPECT_NEAR(HostZoomLadder::electronFactors().front(), 0.2326, 1e-4);
    EXPECT_NEAR(HostZoomLadder::electronFactors().back(), 5.1598, 1e-4);
    EXPECT_EQ(HostZoomLadder::chromeFactors().size(), 17u);
}

TEST(HostZoomLadderTest, ResolverClassifiesAndCachesOnlyRunningHosts) {
    const auto root = std::filesystem::temp_directory_path() / ("zoom-ladder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Slack.app/Contents/Frameworks/Electron Framework.framework");
    std::filesystem::create_directories(root / "Notes.app/Contents");
    std::map<std::string, std::filesystem::path> running{{"com.tinyspeck.slackmacgap", root / "Slack.app"},
                                                         {"com.apple.Notes", root / "Notes.app"}};
    int lookups = 0;
    HostZoomLadderResolver resolver([&](const std::string& id) -> std::optional<std::filesystem::path> {
        ++lookups;
        auto it = running.find(id);
        if (it == running.end()) return std::nullopt;
        return it->second;
    });
    using K = HostZoomLadder::Kind;
    EXPECT_EQ(resolver.kind(std::nullopt), std::nullopt);
    EXPECT_EQ(resolver.kind("COM.Google.Chrome.beta"), K::chromeBrowser);
    EXPECT_EQ(resolver.kind("com.microsoft.edgemac"), K::chromeBrowser);
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(resolver.kind("com.tinyspeck.slackmacgap"), K::electron);
    EXPECT_EQ(resolver.kind("com.apple.Notes"), std::nullopt);
    EXPECT_EQ(resolver.kind("com.apple.Notes"), std::nullopt);
    EXPECT_EQ(lookups, 2);  // the second answer came from the cache
    EXPECT_EQ(resolver.kind("com.example.later"), std::nullopt);
    running["com.example.later"] = root / "Slack.app";
    EXPECT_EQ(resolver.kind("com.example.later"), K::electron);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace dravel
