#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace dravel {
namespace {

using namespace std::chrono_literals;

// The resolver on the simulated desktop, measuring the fields it reads.
class FieldMeasurementScenarioTest : public ::testing::Test {
protected:
    FieldMeasurementScenarioTest() : desktop(clock), coordinates(desktop.screenList()) {
        desktop.setScreens({{Rect(0, 0, 1440, 900), 1, 1}});
        desktop.setTrusted(true);
        app = &desktop.launch({"com.example.editor", "Editor", {}});
        window = &app->addWindow("Doc", Rect(0, 0, 1000, 800));
        resolver = std::make_unique<FocusSnapshotResolver>(desktop.accessibility(), coordinates, fonts, clock);
    }
    sim::SimElement& load(const std::string& json) {
        auto r = desktop.load(*window, nlohmann::json::parse(json));
        EXPECT_TRUE(r) << r.error();
        return **r;
    }
    FocusSnapshot resolve(sim::SimElement& field, std::uint64_t sequence = 1) {
        AXUIElement focused(desktop.accessibility(),
                            static_cast<sim::SimAccessibility&>(desktop.accessibility()).reference(field));
        return resolver->resolveSnapshot(focused, {app->processIdentifier(), "com.example.editor", "Editor"}, sequence);
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    ScreenCoordinates coordinates;
    FixedAdvanceFontMetrics fonts;
    std::unique_ptr<FocusSnapshotResolver> resolver;
    sim::SimApplication* app = nullptr;
    sim::SimElement* window = nullptr;
};

TEST_F(FieldMeasurementScenarioTest, MultiLineFieldCarriesLineEdgeMetricsAndStyle) {
    auto& field = load(R"({"role": "AXTextArea", "frame": [100, 100, 600, 300],
        "value": "First line of text\nsecond line here", "selection": [30, 0],
        "font": {"name": "Helvetica", "family": "Helvetica", "size": 13}})");
    const auto s = resolve(field);
    ASSERT_EQ(s.capability, FocusCapability::supported()) << s.capability.reason;
    ASSERT_TRUE(s.context);
    ASSERT_TRUE(s.context->observedContentEdges);
    EXPECT_GE(s.context->observedContentEdges->leftX, 100);
    EXPECT_LT(s.context->observedContentEdges->leftX, 700);
    ASSERT_TRUE(s.context->hostTextMetrics);
    ASSERT_TRUE(s.context->hostTextMetrics->lineRect);
    ASSERT_TRUE(s.context->hostTextMetrics->linePitch);
    EXPECT_GT(*s.context->hostTextMetrics->linePitch, 2);
    ASSERT_TRUE(s.context->hostTextMetrics->sampleText);
    EXPECT_EQ(*s.context->hostTextMetrics->sampleText, "second line");
    ASSERT_TRUE(s.context->resolvedFieldStyle);
    EXPECT_EQ(s.context->resolvedFieldStyle->fontPointSize, 13);

    // A second resolution right away reuses what was measured.
    const auto again = resolve(field);
    ASSERT_TRUE(again.context);
    EXPECT_EQ(again.context->hostTextMetrics, s.context->hostTextMetrics);
    EXPECT_EQ(again.context->observedContentEdges, s.context->observedContentEdges);
}

// A line with a tab before the caret is drawn wider than any font draws its
// characters: it gives no width sample (the line's pitch is still measured).
TEST_F(FieldMeasurementScenarioTest, TextWithATabGivesNoWidthSample) {
    auto& field = load(R"({"role": "AXTextArea", "frame": [100, 100, 600, 300],
        "value": "First line of text\nKill test \txyz", "selection": [33, 0],
        "font": {"name": "Helvetica", "family": "Helvetica", "size": 13}})");
    const auto s = resolve(field);
    ASSERT_EQ(s.capability, FocusCapability::supported()) << s.capability.reason;
    ASSERT_TRUE(s.context);
    ASSERT_TRUE(s.context->hostTextMetrics);
    EXPECT_FALSE(s.context->hostTextMetrics->sampleText) << *s.context->hostTextMetrics->sampleText;
    EXPECT_TRUE(s.context->hostTextMetrics->linePitch);
}

TEST_F(FieldMeasurementScenarioTest, AFieldLeftEmptyForAWhileStillHasItsStyleReadOnceTextArrives) {
    // The person focuses an empty field and pauses before typing: the field
    // is resolved again and again meanwhile, with nothing to read a style
    // from. Its first text is then read for its style all the same.
    auto& field = load(R"({"role": "AXTextArea", "frame": [100, 100, 600, 300], "value": "", "selection": [0, 0],
        "font": {"name": "Helvetica", "family": "Helvetica", "size": 13}})");
    for (int poll = 0; poll < 12; ++poll) {
        const auto idle = resolve(field);
        ASSERT_TRUE(idle.context);
        EXPECT_FALSE(idle.context->resolvedFieldStyle);
        clock.advance(300ms);
    }
    field.type("The weather is ");
    const auto typed = resolve(field);
    ASSERT_TRUE(typed.context);
    ASSERT_TRUE(typed.context->resolvedFieldStyle);
    EXPECT_EQ(typed.context->resolvedFieldStyle->fontPointSize, 13);
}

TEST_F(FieldMeasurementScenarioTest, RefusedFieldsAreNeverMeasured) {
    auto& secure = load(R"({"role": "AXTextField", "subrole": "AXSecureTextField", "frame": [100, 100, 300, 24],
        "value": "hunter22", "selection": [8, 0]})");
    const auto s = resolve(secure);
    ASSERT_TRUE(s.context);
    EXPECT_EQ(s.capability, FocusCapability::blocked("Secure text input is active."));
    EXPECT_FALSE(s.context->hostTextMetrics);
    EXPECT_FALSE(s.context->resolvedFieldStyle);

    auto& selected = load(R"({"role": "AXTextArea", "frame": [100, 300, 600, 200],
        "value": "Some words here", "selection": [5, 5]})");
    const auto t = resolve(selected, 2);
    ASSERT_TRUE(t.context);
    EXPECT_EQ(t.capability, FocusCapability::blocked("Text is currently selected."));
    EXPECT_FALSE(t.context->hostTextMetrics);
}

TEST_F(FieldMeasurementScenarioTest, DeepSearchFindsTheInnerCaretAndIsReusedBriefly) {
    auto& outer = load(R"({"role": "AXTextArea", "frame": [100, 100, 600, 300], "caretBounds": "missing",
        "value": "abc", "selection": [3, 0],
        "children": [{"role": "AXGroup", "frame": [100, 100, 600, 300], "children": [
            {"role": "AXTextArea", "frame": [110, 110, 500, 40], "value": "inner", "selection": [5, 0]}]}]})");
    const auto s = resolve(outer);
    ASSERT_TRUE(s.context) << s.capability.reason;
    EXPECT_EQ(s.context->caretSource, "exact deep (previous-character)");
    EXPECT_EQ(s.context->caretQuality, CaretGeometryQuality::exact);

    // An exact primary caret never walks.
    auto& plain = load(R"({"role": "AXTextArea", "frame": [100, 500, 600, 100], "value": "xyz",
        "selection": [1, 0]})");
    const auto p = resolve(plain, 2);
    ASSERT_TRUE(p.context);
    EXPECT_TRUE(p.context->caretSource.starts_with("exact primary")) << p.context->caretSource;

    // Without any inner caret the estimate stays, marked as a fallback.
    auto& lone = load(R"({"role": "AXTextField", "frame": [100, 650, 300, 24], "caretBounds": "missing",
        "value": "abc", "selection": [3, 0]})");
    const auto l = resolve(lone, 3);
    ASSERT_TRUE(l.context);
    EXPECT_NE(l.context->caretSource.find("primary-fallback"), std::string::npos) << l.context->caretSource;
}

TEST_F(FieldMeasurementScenarioTest, DeepSearchStopsBelowLevelTen) {
    for (int depth : {10, 11}) {
        nlohmann::json node = nlohmann::json::parse(
            R"({"role": "AXTextArea", "frame": [110, 110, 500, 40], "value": "inner", "selection": [5, 0]})");
        for (int level = depth - 1; level >= 0; --level)
            node = nlohmann::json{{"role", "AXGroup"}, {"frame", {100, 100, 600, 300}}, {"children", {node}}};
        auto& root = load(node.dump());
        AXUIElement start(desktop.accessibility(),
                          static_cast<sim::SimAccessibility&>(desktop.accessibility()).reference(root));
        AXTextGeometryResolver geometry(coordinates, fonts, clock);
        DeepCaretSearch search(coordinates, geometry);
        const auto found = search.deepCaretSearch(start, Rect(100, 400, 600, 300));
        EXPECT_EQ(found.has_value(), depth == 10) << depth;
        if (found) { EXPECT_EQ(found->sourceDetail, CaretSourceDetail::previousCharacter); }
    }
}

}  // namespace
}  // namespace dravel
