#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/CandidateTextReader.h"
#include "Dravel/focus/CaretRange.h"
#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using platform::AXAttributeValue;

// A desktop with one 1440 × 900 display and one frontmost application.
class ScriptedTreeTest : public ::testing::Test {
protected:
    ScriptedTreeTest()
        : desktop(clock),
          coordinates(desktop.screenList()),
          resolver(coordinates, fonts, clock) {
        desktop.setScreens({{Rect(0, 0, 1440, 900), 2, 1}});
        app = &desktop.launch({"com.example.editor", "Editor", {}});
        desktop.activate(app->processIdentifier());
        window = &app->addWindow("Doc", Rect(0, 0, 1000, 800));
    }

    AXUIElement wrap(const sim::SimElement& e) {
        return AXUIElement(desktop.accessibility(), sim::SimAccessibility(desktop).reference(e));
    }
    sim::SimElement& load(const char* json) {
        auto r = desktop.load(*window, nlohmann::json::parse(json));
        EXPECT_TRUE(r) << r.error();
        return **r;
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    ScreenCoordinates coordinates;
    FixedAdvanceFontMetrics fonts;
    AXTextGeometryResolver resolver;
    sim::SimApplication* app = nullptr;
    sim::SimElement* window = nullptr;
};

TEST_F(ScriptedTreeTest, RangeValuesListBulletsAndConversions) {
    EXPECT_FALSE(rangeValue(AXAttributeValue(TextRange{0, -1})));
    EXPECT_FALSE(rangeValue(AXAttributeValue(TextRange{std::numeric_limits<long>::max() - 10, 20})));
    EXPECT_EQ(rangeValue(AXAttributeValue(TextRange{0, 0})), (TextRange{0, 0}));
    EXPECT_FALSE(rangeValue(AXAttributeValue("x")));

    const std::pair<const char*, std::optional<long>> bullets[] = {
        {"\u2022 word", 2}, {"\u2022  word", 3}, {"\u2022word", std::nullopt}, {"\u2022", std::nullopt},
        {"\u2022        text", std::nullopt}, {"- word", std::nullopt}, {"\u2022 ", std::nullopt}};
    for (auto [t, expected] : bullets) EXPECT_EQ(listMarkerPrefixLength(t), expected) << t;

    EXPECT_EQ(coordinates.appKitRect(Rect(std::nan(""), 0, 1, 1)), Rect::zero());
    EXPECT_EQ(coordinates.appKitRect(Rect::zero()), Rect::zero());
    EXPECT_EQ(coordinates.appKitRect(Rect(100, 100, 2, 18)), Rect(100, 782, 2, 18));
    // Backing pixels: 200 points away from the reference, halved before the flip.
    const Rect pixels(400, 400, 4, 36);
    EXPECT_EQ(coordinates.appKitRect(pixels, Rect(190, 680, 20, 20)), Rect(200, 682, 2, 18));
    EXPECT_EQ(coordinates.appKitRect(pixels, Rect(1200, 100, 20, 20)), Rect(400, 464, 4, 36));
    // Off every display: flipped about the primary display's height.
    EXPECT_EQ(coordinates.appKitRect(Rect(5000, 100, 10, 10)), Rect(5000, 790, 10, 10));
    // A display unplugged: the next conversion sees the new list.
    desktop.setScreens({{Rect(0, 0, 800, 600), 1, 7}});
    EXPECT_EQ(coordinates.cachedDisplayGeometries().size(), 1u);
    EXPECT_EQ(coordinates.appKitRect(Rect(100, 100, 2, 18)), Rect(100, 482, 2, 18));
}

TEST_F(ScriptedTreeTest, FieldStyleReadsTheCharacterBeforeTheCaretThenTheFirst) {
    auto& field = load(R"({"role": "AXTextArea", "frame": [10, 10, 300, 100], "value": "0123456789",
                           "font": {"name": "Menlo-Regular", "family": "Menlo", "size": 12, "color": "FF8000"}})");
    const AXUIElement e = wrap(field);
    desktop.resetCallCounts();
    auto style = e.fieldStyle(50, 10);
    ASSERT_TRUE(style);
    EXPECT_EQ(*style, (ResolvedFieldStyle{"Menlo-Regular", "Menlo", 12.0, "FF8000"}));
    EXPECT_EQ(desktop.callCount("AXAttributedStringForRange"), 1u);
    desktop.injectFailure({.attribute = "AXAttributedStringForRange"}, platform::AXError::cannotComplete, 1);
    desktop.resetCallCounts();
    EXPECT_TRUE(e.fieldStyle(5, 10));
    EXPECT_EQ(desktop.callCount("AXAttributedStringForRange"), 2u);
    desktop.resetCallCounts();
    EXPECT_FALSE(e.fieldStyle(0, 0));
    EXPECT_EQ(desktop.callCount(), 0u);

    platform::AXDictionary font;
    font.entries = {{"AXFontName", "Helvetica-Bold"}, {"AXFontFamily", "Helvetica"}};
    EXPECT_EQ(preferredFontName(font), "Helvetica-Bold");
    font.entries = {{"AXFontName", "NoSuchFace"}, {"AXFontFamily", "Helvetica"}};
    EXPECT_EQ(preferredFontName(font), "Helvetica");
}

TEST_F(ScriptedTreeTest, TextMarkerContextKeepsTheLast4096UnitsBeforeTheCaret) {
    std::string value(5000, 'a');
    value += "é after";
    auto& field = window->addText("AXTextArea", Rect(10, 10, 300, 300), value, TextRange{5000, 0});
    field.text->textMarkers = true;
    field.text->rangeAttributes = false;
    const AXUIElement e = wrap(field);
    auto context = e.textMarkerContext(nameSet(e.parameterizedAttributeNames()), false);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->selectionLocation, 4096);
    EXPECT_EQ(context->text.substr(4096), "é after");
    EXPECT_FALSE(context->trailingTextUnavailable);

    desktop.injectFailure({.attribute = "AXStringForTextMarkerRange"}, platform::AXError::cannotComplete, -1);
    EXPECT_FALSE(e.textMarkerContext(nameSet(e.parameterizedAttributeNames()), false));
    desktop.clearInjections();
}

TEST_F(ScriptedTreeTest, ElementIdentifierPasteMenuAndWalks) {
    auto& field = load(R"({"role": "AXTextField", "frame": [10, 10, 300, 22], "value": "x",
                           "url": "https://example.com/page"})");
    const AXUIElement e = wrap(field);
    EXPECT_EQ(e.elementIdentifier(), std::to_string(app->processIdentifier()) + "-" + std::to_string(e.reference().hash()));
    const AXUIElement orphan(desktop.accessibility(), platform::AXElement(std::make_shared<platform::AXElementHandle>(
                                                          platform::AXElementHandle{999999, 0, 0})));
    EXPECT_TRUE(orphan.elementIdentifier().starts_with("0-"));

    app->addMenuItem("Edit", "Paste and Match Style", "v", 1, nullptr);
    auto& paste = app->addMenuItem("Edit", "Paste", "v", 0, nullptr);
    auto found = pasteMenuItem(desktop.accessibility(), app->processIdentifier());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, wrap(paste));
    EXPECT_FALSE(pasteMenuItem(desktop.accessibility(), 0));

    auto& area = load(R"({"role": "AXWebArea", "frame": [0, 0, 500, 500], "url": "https://web.example/",
                          "children": [{"role": "AXGroup", "children": [{"role": "AXStaticText", "value": "t"}]}]})");
    const AXUIElement text = wrap(*area.children()[0]->children()[0]);
    EXPECT_TRUE(text.isInsideWebArea(2));
    EXPECT_FALSE(text.isInsideWebArea(1));
    EXPECT_FALSE(text.isInsideWebArea(0));
    EXPECT_EQ(text.urlString(2), "https://web.example/");
    EXPECT_FALSE(text.urlString(1));
    EXPECT_EQ(text.windowTitle(), "Doc");
    EXPECT_EQ(text.textInputAncestor(5), text);
    EXPECT_EQ(wrap(field).textInputAncestor(0), wrap(field));
}

TEST_F(ScriptedTreeTest, CaretRangeAsksTheElementOnlyAtALineFeed) {
    // A content-editable field whose paragraphs are separate runs.
    auto& field = load(R"({"role": "AXGroup", "frame": [10, 10, 300, 100], "value": "a\nb", "selection": [2, 0],
                           "textMarkers": true, "rangeAttributes": false,
                           "children": [{"role": "AXStaticText", "runRange": [0, 1], "value": "a"},
                                        {"role": "AXStaticText", "runRange": [2, 1], "value": "b"}]})");
    const AXUIElement e = wrap(field);
    const auto names = nameSet(e.parameterizedAttributeNames());
    const struct {
        const char* value;
        const char* preceding;
        const char* selected;
        std::optional<TextRange> expected;
    } cases[] = {
        {"a\nb", "ab", "", TextRange{3, 0}},
        {"a\nb", "a", "", TextRange{2, 0}},
        {"a\n\nb", "a", "b", TextRange{3, 1}},
        {"ba", "ab", "", std::nullopt},
        {"a", "abc", "", std::nullopt},
        {"a\rb", "ab", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = caretRange(c.value, c.preceding, c.selected, e, names);
        EXPECT_EQ(r ? std::optional(r->second) : std::nullopt, c.expected) << c.value << "|" << c.preceding;
    }
    // Without text markers the boundary question answers false.
    auto& plain = window->addText("AXTextArea", Rect(10, 200, 300, 100), "a\nb", TextRange{1, 0});
    EXPECT_EQ(caretRange("a\nb", "a", "", wrap(plain), {})->second, (TextRange{1, 0}));
}

TEST_F(ScriptedTreeTest, CaretLineProbeAndZeroLengthResult) {
    auto& field = window->addText("AXTextArea", Rect(100, 100, 400, 200), "hello\nworld", TextRange{6, 0});
    const AXUIElement e = wrap(field);
    const auto frame = resolver.cocoaFrame(e);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, Rect(100, 600, 400, 200));
    // Caret at the end of line 0 after its line feed: the box moves down a line.
    auto first = resolver.caretLineRect(e, 6, frame);
    ASSERT_TRUE(first);
    auto atBreak = resolver.caretLineRect(e, 5, frame);
    ASSERT_TRUE(atBreak);
    EXPECT_EQ(first->minY(), atBreak->minY() - 17);  // offset 6 is line 1, a line lower
    // Far from the field frame: refused.
    EXPECT_FALSE(resolver.caretLineRect(e, 6, Rect(900, 100, 50, 50)));

    const Rect fallback(110, 700, 2, 17);
    auto withLine = resolver.zeroLengthResult({e, 6, true, frame, false}, fallback);
    EXPECT_EQ(withLine.sourceDetail, CaretSourceDetail::zeroLengthWithLine);
    EXPECT_EQ(withLine.rect.origin.x, 110);
    auto afterBreak = resolver.zeroLengthResult({e, 6, false, frame, true}, fallback);
    EXPECT_EQ(afterBreak.rect, fallback);
    EXPECT_EQ(afterBreak.quality, CaretGeometryQuality::estimated);
    EXPECT_EQ(afterBreak.sourceDetail, CaretSourceDetail::zeroLengthAfterBreak);
    EXPECT_TRUE(afterBreak.allowsDeepSearch);

    EXPECT_FALSE(AXTextGeometryResolver::character(0, std::string("a")));
    EXPECT_FALSE(AXTextGeometryResolver::character(2, std::string("a")));
    EXPECT_EQ(AXTextGeometryResolver::character(3, std::string("a😀")), "😀");
    EXPECT_EQ(AXTextGeometryResolver::character(2, std::string("a😀")), "😀");
    EXPECT_EQ(AXTextGeometryResolver::character(1, std::string("a😀")), "a");

    EXPECT_DOUBLE_EQ(resolver.estimatedCaretX("abc", 3, Rect(100, 0, 300, 20)),
                     100 + std::min(3 * 14.630000000000003, 1.1 * fonts.lineWidth("abc", 15)));
    EXPECT_DOUBLE_EQ(resolver.estimatedCaretX("abcdefgh\nij", 11, Rect(0, 0, 300, 20)),
                     std::min(2 * 14.630000000000003, 1.1 * fonts.lineWidth("ij", 15)));
    EXPECT_EQ(resolver.fallbackCaretRect("one", Rect(0, 100, 300, 10), 50), Rect(50, 100, 2, 10));
    const Rect tall(0, 100, 300, 100);
    EXPECT_EQ(resolver.fallbackCaretRect("one", tall, 5).midY(), tall.midY());
    EXPECT_EQ(resolver.fallbackCaretRect("a\nb", tall, 5).minY(), tall.minY());
}

TEST_F(ScriptedTreeTest, StaticRunsAreWalkedWithinBoundsAndReusedForOneSession) {
    auto& field = load(R"({"role": "AXTextArea", "frame": [100, 100, 400, 60], "value": "see the cat", "selection": [9, 0],
                           "children": [{"role": "AXStaticText", "frame": [104, 103, 60, 16], "value": "see the "},
                                        {"role": "AXStaticText", "frame": [164, 103, 30, 16], "value": "cat"}]})");
    const AXUIElement e = wrap(field);
    AXTextGeometryResolver::WalkThrottle throttle;
    desktop.resetCallCounts();
    auto result = resolver.resolve(e, 9, "see the cat", resolver.cocoaFrame(e), &throttle, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sourceDetail, CaretSourceDetail::runsAligned);
    EXPECT_EQ(result->quality, CaretGeometryQuality::derived);
    EXPECT_DOUBLE_EQ(result->rect.origin.x, 164 + 30.0 / 3);
    ASSERT_TRUE(result->observedContentEdges);
    EXPECT_EQ(result->observedContentEdges->leftX, 104);
    EXPECT_EQ(result->observedCharWidth, 60.0 / 8);  // "cat" is too short to count
    const auto walked = desktop.callCount("AXRole");
    clock.setWithoutFiring(clock.now() + 50ms);
    resolver.resolve(e, 9, "see the cat", std::nullopt, &throttle, 1);
    EXPECT_EQ(desktop.callCount("AXRole"), walked);
    clock.setWithoutFiring(clock.now() + 100ms);
    resolver.resolve(e, 9, "see the cat", std::nullopt, &throttle, 1);
    EXPECT_EQ(desktop.callCount("AXRole"), 2 * walked);
    resolver.resolve(e, 9, "see the cat", std::nullopt, &throttle, 2);
    EXPECT_EQ(desktop.callCount("AXRole"), 3 * walked);
    EXPECT_FALSE(resolver.resolve(e, 12, "see the cat", std::nullopt, nullptr, 0));
}

TEST_F(ScriptedTreeTest, RunWalkStopsAtDepthEightAndThreeHundredElements) {
    auto& root = window->addChild("AXGroup", Rect(0, 0, 500, 500));
    sim::SimElement* level = &root;
    for (int d = 1; d <= 9; ++d) {
        level = &level->addChild("AXGroup", Rect(0, 0, 500, 500));
        auto& run = level->addText("AXStaticText", Rect(0, 0, 400, 20), "level " + std::to_string(d), std::nullopt);
        (void)run;
    }
    auto runs = resolver.staticTextRuns(wrap(root));
    // Group at level 1 holds a run at level 2; the deepest run collected sits at level 8.
    EXPECT_EQ(runs.size(), 7u);
    EXPECT_EQ(runs.back().text, "level 7");

    auto& wide = window->addChild("AXGroup", Rect(0, 0, 500, 500));
    for (int i = 0; i < 500; ++i) wide.addText("AXStaticText", Rect(0, 0, 400, 20), "run", std::nullopt);
    desktop.resetCallCounts();
    EXPECT_EQ(resolver.staticTextRuns(wrap(wide)).size(), 300u);
    EXPECT_EQ(desktop.callCount("AXRole"), 300u);
}

TEST_F(ScriptedTreeTest, WrappedRunsUseCharacterBoundsNearTheFieldOrTheEstimate) {
    const char* definition = R"({"role": "AXTextArea", "frame": [100, 100, 100, 60], "value": "a long paragraph that wraps",
        "selection": [10, 0],
        "children": [{"role": "AXStaticText", "frame": [104, 103, 90, 40], "value": "a long paragraph that wraps",
                      "selection": [10, 0]}]})";
    auto& field = load(definition);
    const AXUIElement e = wrap(field);
    auto near = resolver.resolve(e, 10, "a long paragraph that wraps", resolver.cocoaFrame(e), nullptr, 0);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->sourceDetail, CaretSourceDetail::wrappedRunCharacterBounds);
    // Character bounds 100 points away from the field: the estimate instead.
    field.children()[0]->frame = Rect(104, 103, 90, 40);
    field.children()[0]->text->insetLeft = 600;
    auto far = resolver.resolve(e, 10, "a long paragraph that wraps", resolver.cocoaFrame(e), nullptr, 0);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->sourceDetail, CaretSourceDetail::wrappedRun);
    EXPECT_FALSE(far->allowsDeepSearch);
    auto noFrame = resolver.resolve(e, 10, "a long paragraph that wraps", std::nullopt, nullptr, 0);
    ASSERT_TRUE(noFrame);
    EXPECT_EQ(noFrame->sourceDetail, CaretSourceDetail::wrappedRunCharacterBounds);
    field.children()[0]->text->selection.reset();
    EXPECT_FALSE(resolver.resolve(e, 10, "a long paragraph that wraps", std::nullopt, nullptr, 0));
}

TEST_F(ScriptedTreeTest, RunLineMetricsTakeUpperMedians) {
    // AppKit tops 500, 482 and 464 on a 900-point display: Quartz y = 900 − top.
    std::vector<StaticTextRun> runs{{"aaaa", Rect(0, 400, 100, 18), std::nullopt, true},
                                    {"bbbb", Rect(0, 418, 100, 18), std::nullopt, true},
                                    {"cccc", Rect(0, 436, 100, 20), std::nullopt, true}};
    auto [pitch, box] = resolver.runLineMetrics(runs);
    EXPECT_EQ(pitch, 18.0);
    EXPECT_EQ(box, 18.0);
    auto [onePitch, oneBox] = resolver.runLineMetrics({runs[2]});
    EXPECT_FALSE(onePitch);
    EXPECT_EQ(oneBox, 20.0);
}

TEST_F(ScriptedTreeTest, CandidateTextWindowAndFallbacks) {
    auto& field = window->addText("AXTextArea", Rect(10, 10, 300, 300), std::string(9000, 'x'), TextRange{5000, 0});
    const AXUIElement e = wrap(field);
    auto read = readCandidateText(e, e.attributeNames(), e.parameterizedAttributeNames(), "AXTextArea", std::nullopt);
    ASSERT_TRUE(read.textValue);
    EXPECT_EQ(read.textValue->size(), 4096u + 4000u);
    EXPECT_EQ(read.selection, (TextRange{4096, 0}));
    EXPECT_EQ(read.documentCaretLocation, 5000);

    desktop.injectFailure({.attribute = "AXStringForRange"}, platform::AXError::cannotComplete, 1);
    read = readCandidateText(e, e.attributeNames(), e.parameterizedAttributeNames(), "AXTextArea", std::nullopt);
    EXPECT_EQ(read.textValue->size(), 9000u);  // the whole value
    EXPECT_EQ(read.selection, (TextRange{5000, 0}));

    auto& marked = window->addText("AXTextField", Rect(10, 400, 300, 22), "hello wor", TextRange{5, 0});
    marked.text->markedRange = TextRange{6, 3};
    const AXUIElement m = wrap(marked);
    read = readCandidateText(m, m.attributeNames(), m.parameterizedAttributeNames(), "AXTextField", std::nullopt);
    EXPECT_EQ(read.textValue, "hello ");
    EXPECT_EQ(read.selection, (TextRange{5, 0}));

    auto& web = load(R"({"role": "AXGroup", "frame": [10, 500, 300, 60], "value": "caf\u00e9\u00a0ok", "selection": [6, 0],
                         "textMarkers": true, "rangeAttributes": false})");
    const AXUIElement w = wrap(web);
    read = readCandidateText(w, w.attributeNames(), w.parameterizedAttributeNames(), "AXGroup", std::string("com.apple.mail"));
    EXPECT_TRUE(read.usesMarkerSelection);
    // The plain space no longer matches the full value, so the marker text stands.
    EXPECT_EQ(read.textValue, "café ok");
    EXPECT_EQ(read.selection, (TextRange{6, 0}));
    EXPECT_FALSE(read.documentCaretLocation);
    read = readCandidateText(w, w.attributeNames(), w.parameterizedAttributeNames(), "AXGroup", std::string("com.apple.Notes"));
    EXPECT_EQ(read.textValue, "café\u00a0ok");
}

}  // namespace
}  // namespace dravel
