// The Accessibility API over AT-SPI2, against the GTK test application on a
// private X server with its own session and accessibility buses.

#include "Platform/atspi/AtspiAccessibility.h"
#include "Platform/atspi/AtspiCallGuard.h"
#include "Platform/atspi/AtspiConnection.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/Text.h"
#include "Platform/screens/ScreenPixelSpace.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace dravel::platform {
namespace {

using testing::AccessibleDesktopTest;
using testing::TextFieldsApp;
using namespace std::chrono_literals;

constexpr auto kEventLimit = 10s;

template <typename T>
AXError errorOf(const std::expected<T, AXError>& result) {
    return result ? AXError::success : result.error();
}

class AtspiAccessibilityTest : public AccessibleDesktopTest {
protected:
    void SetUp() override {
        AccessibleDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        app = TextFieldsApp::launch(desktop().launcher());
        ASSERT_TRUE(app) << "the GTK test application did not start";
        ax = std::make_unique<AtspiAccessibility>(desktop().clock(), [this] { return screenSpace; });
        systemWide = ax->createSystemWide();
    }

    // Lets events arrive until `condition` holds, at most `limit`.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = kEventLimit) {
        return testing::waitForAccessibility(*ax, condition, limit);
    }

    std::optional<AXElement> focusedElement() { return testing::focusedElement(*ax); }

    std::optional<std::string> string(const AXElement& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v || !v->is<std::string>()) return std::nullopt;
        return *v->get<std::string>();
    }

    std::optional<TextRange> range(const AXElement& e, std::string_view attribute) {
        auto v = ax->copyAttributeValue(e, attribute);
        if (!v || !v->is<TextRange>()) return std::nullopt;
        return *v->get<TextRange>();
    }

    // Focuses a widget of `target` and waits until the focus is seen there
    // (on an element of that role and subrole); the focused element.
    AXElement focus(TextFieldsApp& target, std::string_view widget, std::string_view role,
                    std::optional<std::string> subrole = std::nullopt) {
        EXPECT_TRUE(target.focus(widget));
        std::optional<AXElement> focused;
        const bool seen = waitUntil([&] {
            focused = focusedElement();
            return focused && ax->processIdentifier(*focused).value_or(0) == target.processIdentifier() &&
                   string(*focused, "AXRole") == role && string(*focused, "AXSubrole") == subrole;
        });
        EXPECT_TRUE(seen) << "focus did not reach the " << widget;
        return focused.value_or(AXElement());
    }

    std::unique_ptr<TextFieldsApp> app;
    std::unique_ptr<AtspiAccessibility> ax;
    AXElement systemWide;
    // How the screens map pixels to points; the tests change it as a change
    // of the screens would.
    ScreenPixelSpace screenSpace;
};

TEST_F(AtspiAccessibilityTest, FocusFollowsTheEntryTheTextViewAndThePasswordEntry) {
    struct Case {
        const char* widget;
        const char* role;
        std::optional<std::string> subrole;
    };
    for (const Case& c : {Case{"entry", "AXTextField", std::nullopt}, Case{"view", "AXTextArea", std::nullopt},
                          Case{"password", "AXTextField", "AXSecureTextField"}, Case{"entry", "AXTextField", std::nullopt}}) {
        SCOPED_TRACE(c.widget);
        const AXElement focused = focus(*app, c.widget, c.role, c.subrole);
        EXPECT_TRUE(focused.isValid());
        auto application = ax->copyAttributeValue(systemWide, "AXFocusedApplication");
        ASSERT_TRUE(application && application->is<AXElement>());
        EXPECT_EQ(ax->processIdentifier(*application->get<AXElement>()), app->processIdentifier());
        EXPECT_EQ(string(*application->get<AXElement>(), "AXRole"), "AXApplication");
        // A toolkit's own field is no web page's: it has no DOM to name.
        auto names = ax->copyAttributeNames(focused);
        ASSERT_TRUE(names);
        EXPECT_EQ(std::ranges::count(*names, "AXDOMIdentifier"), 0);
        EXPECT_EQ(std::ranges::count(*names, "AXValue"), 1);
    }
    EXPECT_EQ(ax->createApplication(app->processIdentifier()),
              *ax->copyAttributeValue(systemWide, "AXFocusedApplication")->get<AXElement>());
}

TEST_F(AtspiAccessibilityTest, SnapshotMatchesTheApplicationsTextSelectionAndCaret) {
    // Selections in characters (scalars) as GTK counts them, and the same in
    // UTF-16 units.
    struct Case {
        const char* widget;
        const char* role;
        std::string text;
        int start, end;
        TextRange utf16;
    };
    const std::string mixed = "caf\u00e9 e\u0301t\u00e9 \U0001F44B\U0001F3FD ok";  // 16 scalars, 18 units
    for (const Case& c : {Case{"entry", "AXTextField", mixed, 10, 12, {10, 4}},
                          Case{"view", "AXTextArea", mixed + "\nsecond \U0001F600 line", 16, 16, {18, 0}},
                          Case{"view", "AXTextArea", "\U0001D11E\U0001D11E abc", 1, 4, {2, 4}}}) {
        SCOPED_TRACE(c.widget + (" " + c.text));
        const AXElement field = focus(*app, c.widget, c.role);
        ASSERT_TRUE(app->setText(c.widget, c.text));
        ASSERT_TRUE(app->select(c.widget, c.start, c.end));
        EXPECT_TRUE(waitUntil([&] { return string(field, "AXValue") == app->text(c.widget); }));
        EXPECT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == c.utf16; }))
            << "selection " << range(field, "AXSelectedTextRange").value_or(TextRange{-1, -1}).location;
        auto count = ax->copyAttributeValue(field, "AXNumberOfCharacters");
        ASSERT_TRUE(count && count->is<AXNumber>());
        EXPECT_EQ(count->get<AXNumber>()->value, static_cast<double>(text::utf16Length(c.text)));

        // Typing goes through the events: the held text follows the
        // application's without a new read.
        ASSERT_TRUE(app->select(c.widget, c.end, c.end));
        ASSERT_TRUE(app->type(c.widget, "\U0001F642!"));
        const auto typed = app->text(c.widget);
        EXPECT_TRUE(waitUntil([&] { return string(field, "AXValue") == typed; }));
        EXPECT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{c.utf16.end() + 3, 0}; }));
        auto piece = ax->copyParameterizedAttributeValue(field, "AXStringForRange", TextRange{c.utf16.end(), 3});
        ASSERT_TRUE(piece && piece->is<std::string>());
        EXPECT_EQ(*piece->get<std::string>(), "\U0001F642!");
    }
}

TEST_F(AtspiAccessibilityTest, PasswordEntryReadsAsSecureAndItsTextNeverComesOut) {
    const std::string secret = "hunter2-\U0001F510";
    const AXElement field = focus(*app, "password", "AXTextField", "AXSecureTextField");
    ASSERT_TRUE(app->setText("password", secret));
    ASSERT_TRUE(app->type("password", "xyz"));
    EXPECT_EQ(string(field, "AXSubrole"), "AXSecureTextField");
    EXPECT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{12, 0}; }));
    // Its value is what a secure field shows: a bullet per character, here
    // and in any range of it.
    std::string bullets;
    for (int i = 0; i < 12; ++i) bullets += "\u2022";
    EXPECT_EQ(string(field, "AXValue"), bullets);
    auto piece = ax->copyParameterizedAttributeValue(field, "AXStringForRange", TextRange{8, 4});
    ASSERT_TRUE(piece && piece->is<std::string>());
    EXPECT_EQ(*piece->get<std::string>(), bullets.substr(0, 4 * 3));

    // Whatever is asked, nothing of the secret comes back.
    std::function<bool(const AXAttributeValue&)> leaks = [&](const AXAttributeValue& v) {
        if (auto s = v.get<std::string>()) {
            return s->find("hunter") != std::string::npos || s->find("xyz") != std::string::npos;
        }
        if (auto a = v.get<AXAttributedString>()) return a->string.find("hunter") != std::string::npos;
        return false;
    };
    auto names = ax->copyAttributeNames(field);
    ASSERT_TRUE(names);
    for (const auto& name : *names) {
        auto v = ax->copyAttributeValue(field, name);
        if (v) {
            EXPECT_FALSE(leaks(*v)) << name;
        }
    }
    auto parameterized = ax->copyParameterizedAttributeNames(field);
    ASSERT_TRUE(parameterized);
    for (const auto& name : *parameterized) {
        for (const AXAttributeValue& p : {AXAttributeValue(TextRange{0, 5}), AXAttributeValue::number(1)}) {
            auto v = ax->copyParameterizedAttributeValue(field, name, p);
            if (v) {
                EXPECT_FALSE(leaks(*v)) << name;
            }
        }
    }
}

TEST_F(AtspiAccessibilityTest, CaretBoundsMatchTheApplicationsCaretRectangle) {
    struct Case {
        const char* widget;
        const char* role;
        std::string text;
        int caret;
    };
    const std::string paragraph = "The quick brown fox jumps over the lazy dog, then naps in the warm afternoon sun.";
    for (const Case& c : {Case{"entry", "AXTextField", "hello w\u00f6rld", 3}, Case{"entry", "AXTextField", "hello", 5},
                          Case{"view", "AXTextArea", paragraph + "\nAnd \U0001F600 more.", 0},
                          Case{"view", "AXTextArea", paragraph + "\nAnd \U0001F600 more.", 60},
                          Case{"view", "AXTextArea", paragraph + "\nAnd \U0001F600 more.", 86}}) {
        SCOPED_TRACE(std::string(c.widget) + " at " + std::to_string(c.caret));
        const AXElement field = focus(*app, c.widget, c.role);
        ASSERT_TRUE(app->setText(c.widget, c.text));
        ASSERT_TRUE(app->select(c.widget, c.caret, c.caret));
        const long location = static_cast<long>(text::utf16OffsetForScalarOffset(c.text, c.caret));
        ASSERT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{location, 0}; }));
        // A text view lays its lines out in idle time after the text
        // changes, so both sides are asked again until that has settled.
        std::optional<dravel::testing::CaretRect> expected;
        Rect r;
        AXError error = AXError::success;
        const auto near = [](double a, double b) { return std::abs(a - b) <= 1.0; };
        const bool agreed = waitUntil([&] {
            expected = app->caret(c.widget);
            auto bounds = ax->copyParameterizedAttributeValue(field, "AXBoundsForRange", TextRange{location, 0});
            error = errorOf(bounds);
            if (!expected || !bounds || !bounds->is<Rect>()) return false;
            r = *bounds->get<Rect>();
            return near(r.origin.x, expected->x) && near(r.origin.y, expected->y) &&
                   near(r.size.height, expected->height);
        });
        ASSERT_TRUE(expected);
        ASSERT_EQ(error, AXError::success) << toString(error);
        EXPECT_TRUE(agreed) << "bounds " << r.origin.x << "," << r.origin.y << " height " << r.size.height
                            << "; the application's caret " << expected->x << "," << expected->y << " height "
                            << expected->height;
    }
}

TEST_F(AtspiAccessibilityTest, LineRangesFollowTheWrappedParagraph) {
    const AXElement field = focus(*app, "view", "AXTextArea");
    std::string text;
    for (int i = 0; i < 6; ++i) text += "Words wrap around the edge of the text view here. ";
    text += "\nA short line.";
    ASSERT_TRUE(app->setText("view", text));
    ASSERT_TRUE(waitUntil([&] { return string(field, "AXValue") == text; }));
    const std::vector<long> starts = app->lineStarts("view");
    ASSERT_GT(starts.size(), 4u) << "the paragraph should wrap";
    for (std::size_t line = 0; line < starts.size(); ++line) {
        SCOPED_TRACE(line);
        const long end = line + 1 < starts.size() ? starts[line + 1] : static_cast<long>(text.size());
        auto r = ax->copyParameterizedAttributeValue(field, "AXRangeForLine", AXAttributeValue::number(line));
        ASSERT_TRUE(r && r->is<TextRange>());
        EXPECT_EQ(*r->get<TextRange>(), (TextRange{starts[line], end - starts[line]}));
        for (long index : {starts[line], end - 1}) {
            auto n = ax->copyParameterizedAttributeValue(field, "AXLineForIndex", AXAttributeValue::number(index));
            ASSERT_TRUE(n && n->is<AXNumber>());
            EXPECT_EQ(n->get<AXNumber>()->value, static_cast<double>(line)) << index;
        }
    }
}

// A long document is read around the caret: what a snapshot takes there
// comes in a few requests, whatever the document's length, and reads as the
// application's text. Offsets count the characters around the caret in
// UTF-16 units and those far from it (unread) one unit each.
TEST_F(AtspiAccessibilityTest, ALongDocumentIsReadAroundTheCaretInAFewRequests) {
    const AXElement field = focus(*app, "view", "AXTextArea");
    std::string document = "\U0001F600 far above.\n";
    while (document.size() < 1'000'000) document += "A short line.\n";
    const std::string last = "The weather is \U0001F642 nice";
    document += last;
    const auto scalars = static_cast<long>(text::scalarCount(document));
    ASSERT_TRUE(app->setText("view", document));
    ASSERT_TRUE(app->select("view", static_cast<int>(scalars), static_cast<int>(scalars)));
    // The smile near the caret counts two units; the face far above, one.
    const long caret = scalars + 1;
    ASSERT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{caret, 0}; }));

    const std::uint64_t before = ax->requestsSent();
    auto count = ax->copyAttributeValue(field, "AXNumberOfCharacters");
    ASSERT_TRUE(count && count->is<AXNumber>());
    EXPECT_EQ(count->get<AXNumber>()->value, static_cast<double>(caret));
    auto preceding = ax->copyParameterizedAttributeValue(field, "AXStringForRange", TextRange{caret - 4096, 4096});
    ASSERT_TRUE(preceding && preceding->is<std::string>());
    EXPECT_TRUE(preceding->get<std::string>()->ends_with("\n" + last));
    EXPECT_EQ(text::utf16Length(*preceding->get<std::string>()), 4096u);
    auto line = ax->copyParameterizedAttributeValue(field, "AXLineForIndex", AXAttributeValue::number(caret));
    ASSERT_TRUE(line && line->is<AXNumber>());
    const double number = line->get<AXNumber>()->value;
    for (const auto& [at, expected] : {std::pair{number, last}, std::pair{number - 1, std::string()}}) {
        auto lineRange = ax->copyParameterizedAttributeValue(field, "AXRangeForLine", AXAttributeValue::number(at));
        ASSERT_TRUE(lineRange && lineRange->is<TextRange>());
        auto lineText = ax->copyParameterizedAttributeValue(field, "AXStringForRange", *lineRange->get<TextRange>());
        ASSERT_TRUE(lineText && lineText->is<std::string>());
        if (!expected.empty()) EXPECT_EQ(*lineText->get<std::string>(), expected);
        else EXPECT_TRUE(lineText->get<std::string>()->starts_with("A short line."));
    }
    auto caretBounds = ax->copyParameterizedAttributeValue(field, "AXBoundsForRange", TextRange{caret - 1, 1});
    EXPECT_TRUE(caretBounds && caretBounds->is<Rect>());
    // (Reading every line of it would take some 75,000.)
    EXPECT_LT(ax->requestsSent() - before, 150u) << "requests for the caret's surroundings";

    // Typing there goes through the events into what is held.
    ASSERT_TRUE(app->type("view", "!"));
    EXPECT_TRUE(waitUntil([&] {
        auto s = ax->copyParameterizedAttributeValue(field, "AXStringForRange", TextRange{caret - 5, 6});
        return s && s->is<std::string>() && *s->get<std::string>() == " nice!";
    }));
    // Text far from the caret is read for the asking.
    auto top = ax->copyParameterizedAttributeValue(field, "AXStringForRange", TextRange{0, 12});
    ASSERT_TRUE(top && top->is<std::string>());
    EXPECT_EQ(*top->get<std::string>(), "\U0001F600 far above.");
}

// A document that arrives in an empty field (an editor loading its file; the
// toolkit may leave so long an insertion unannounced): once the caret moves
// into it, the text around the caret reads there, and back at its start.
TEST_F(AtspiAccessibilityTest, ALongDocumentLoadedIntoAFieldReadsAtItsStartAndEnd) {
    const AXElement field = focus(*app, "view", "AXTextArea");
    ASSERT_TRUE(app->setText("view", ""));
    ASSERT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{0, 0}; }));
    EXPECT_EQ(string(field, "AXValue"), "");
    std::string document;
    while (document.size() < 1'000'000) document += "A short line.\n";
    ASSERT_TRUE(app->setText("view", document));
    const auto length = static_cast<long>(document.size());
    for (const long caret : {length, 0L}) {
        SCOPED_TRACE(caret);
        ASSERT_TRUE(app->select("view", static_cast<int>(caret), static_cast<int>(caret)));
        ASSERT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{caret, 0}; }))
            << range(field, "AXSelectedTextRange").value_or(TextRange{-1, -1}).location;
        auto count = ax->copyAttributeValue(field, "AXNumberOfCharacters");
        ASSERT_TRUE(count && count->is<AXNumber>());
        EXPECT_EQ(count->get<AXNumber>()->value, static_cast<double>(length));
        const TextRange around = caret == 0 ? TextRange{0, 4096} : TextRange{length - 4096, 4096};
        auto piece = ax->copyParameterizedAttributeValue(field, "AXStringForRange", around);
        ASSERT_TRUE(piece && piece->is<std::string>()) << static_cast<int>(errorOf(piece));
        EXPECT_EQ(*piece->get<std::string>(), document.substr(static_cast<std::size_t>(around.location), 4096));
    }
}

TEST_F(AtspiAccessibilityTest, FontAtARangeIsTheFontTheApplicationSet) {
    const AXElement field = focus(*app, "view", "AXTextArea");
    ASSERT_TRUE(app->setText("view", "Serif text"));
    const auto font = app->font("view");
    ASSERT_TRUE(font);
    ASSERT_TRUE(waitUntil([&] { return string(field, "AXValue") == "Serif text"; }));
    auto styled = ax->copyParameterizedAttributeValue(field, "AXAttributedStringForRange", TextRange{2, 3});
    ASSERT_TRUE(styled && styled->is<AXAttributedString>());
    const auto& s = *styled->get<AXAttributedString>();
    EXPECT_EQ(s.string, "rif");
    const AXDictionary* attributes = s.attributes(0);
    ASSERT_TRUE(attributes);
    const AXAttributeValue* f = attributes->find("AXFont");
    ASSERT_TRUE(f && f->is<AXDictionary>());
    const auto& dict = *f->get<AXDictionary>();
    EXPECT_EQ(*dict.find("AXFontFamily")->get<std::string>(), font->family);
    // The application's typographic points, 96 pixels to the inch, as the
    // screens' points; the name is that of the installed face.
    EXPECT_DOUBLE_EQ(dict.find("AXFontSize")->get<AXNumber>()->value, font->pointSize * 96 / 72);
    EXPECT_EQ(*dict.find("AXVisibleName")->get<std::string>(), font->family + (font->weight == 700 ? " Bold" : ""));
    const auto face = FontCatalog::shared().font(
        font->family, FaceRequest{.weight = font->weight == 700 ? FontWeight::bold() : FontWeight::regular()}, 12);
    ASSERT_TRUE(face) << font->family << " is installed";
    EXPECT_EQ(*dict.find("AXFontName")->get<std::string>(), face->fontName());
    EXPECT_EQ(FontCatalog::shared().font(face->fontName(), 12)->fontName(), face->fontName());
}

TEST_F(AtspiAccessibilityTest, WindowPlaceholderHitTestAndWritesReachTheApplication) {
    const AXElement field = focus(*app, "entry", "AXTextField");
    EXPECT_EQ(string(field, "AXPlaceholderValue"), "Say something");
    auto window = ax->copyAttributeValue(field, "AXWindow");
    ASSERT_TRUE(window && window->is<AXElement>());
    EXPECT_EQ(string(*window->get<AXElement>(), "AXRole"), "AXWindow");
    EXPECT_EQ(string(*window->get<AXElement>(), "AXTitle"), "Text fields");

    auto frame = ax->copyAttributeValue(field, "AXFrame");
    ASSERT_TRUE(frame && frame->is<Rect>());
    const Rect r = *frame->get<Rect>();
    EXPECT_GT(r.size.width, 0);
    auto hit = ax->copyElementAtPosition(systemWide, static_cast<float>(r.origin.x + r.size.width / 2),
                                         static_cast<float>(r.origin.y + r.size.height / 2));
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, field);

    EXPECT_EQ(ax->isAttributeSettable(field, "AXValue"), true);
    EXPECT_EQ(ax->setAttributeValue(field, "AXValue", AXAttributeValue("new \U0001F600 text")), AXError::success);
    EXPECT_EQ(app->text("entry"), "new \U0001F600 text");
    // UTF-16 [4, 7) is the emoji and the space after it: characters 4..6.
    EXPECT_EQ(ax->setAttributeValue(field, "AXSelectedTextRange", AXAttributeValue(TextRange{4, 3})), AXError::success);
    EXPECT_EQ(app->send("selection entry"), "selection 4 6");
    EXPECT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{4, 3}; }));
}

TEST_F(AtspiAccessibilityTest, CoordinatesAreTheScreensPointsAndFollowTheirChanges) {
    const AXElement field = focus(*app, "entry", "AXTextField");
    ASSERT_TRUE(app->setText("entry", "hello w\u00f6rld"));
    ASSERT_TRUE(app->select("entry", 4, 4));
    ASSERT_TRUE(waitUntil([&] { return range(field, "AXSelectedTextRange") == TextRange{4, 0}; }));
    // The entry's extents in pixels, while pixels are points.
    auto pixelFrame = ax->copyAttributeValue(field, "AXFrame");
    ASSERT_TRUE(pixelFrame && pixelFrame->is<Rect>());
    const Rect pixels = *pixelFrame->get<Rect>();
    ASSERT_GT(pixels.size.width, 0);

    struct Case {
        ScreenPixelSpace space;
    };
    // The primary display at the root's corner or elsewhere on it (a monitor
    // left of it, or above), at scale 1 and 2.
    for (const Case& c : {Case{{{0, 0}, 1}}, Case{{{0, 0}, 2}}, Case{{{-300, 40}, 1}}, Case{{{120, -64}, 2}}}) {
        SCOPED_TRACE(std::to_string(c.space.primaryOrigin.x) + "," + std::to_string(c.space.primaryOrigin.y) +
                     " scale " + std::to_string(c.space.scale));
        screenSpace = c.space;
        const double s = c.space.scale;
        const Rect expected((pixels.origin.x - c.space.primaryOrigin.x) / s,
                            (pixels.origin.y - c.space.primaryOrigin.y) / s, pixels.size.width / s,
                            pixels.size.height / s);
        auto frame = ax->copyAttributeValue(field, "AXFrame");
        ASSERT_TRUE(frame && frame->is<Rect>());
        EXPECT_EQ(*frame->get<Rect>(), expected);
        auto position = ax->copyAttributeValue(field, "AXPosition");
        ASSERT_TRUE(position && position->is<Point>());
        EXPECT_EQ(*position->get<Point>(), expected.origin);
        auto size = ax->copyAttributeValue(field, "AXSize");
        ASSERT_TRUE(size && size->is<Size>());
        EXPECT_EQ(*size->get<Size>(), expected.size);

        // The caret's bounds against the application's own caret rectangle
        // (pixels), within a pixel.
        const auto caret = app->caret("entry");
        ASSERT_TRUE(caret);
        auto bounds = ax->copyParameterizedAttributeValue(field, "AXBoundsForRange", TextRange{4, 0});
        ASSERT_TRUE(bounds && bounds->is<Rect>());
        const Rect b = *bounds->get<Rect>();
        EXPECT_NEAR(b.origin.x, (caret->x - c.space.primaryOrigin.x) / s, 1 / s);
        EXPECT_NEAR(b.origin.y, (caret->y - c.space.primaryOrigin.y) / s, 1 / s);
        EXPECT_NEAR(b.size.height, caret->height / s, 1 / s);

        // A point inside the entry finds it; the same numbers taken as
        // pixels do not, where the spaces differ.
        const Point middle{expected.origin.x + expected.size.width / 2, expected.origin.y + expected.size.height / 2};
        auto hit = ax->copyElementAtPosition(systemWide, static_cast<float>(middle.x), static_cast<float>(middle.y));
        ASSERT_TRUE(hit);
        EXPECT_EQ(*hit, field);
        if (c.space != ScreenPixelSpace{}) {
            const Point asPixels{pixels.origin.x + pixels.size.width / 2, pixels.origin.y + pixels.size.height / 2};
            auto miss = ax->copyElementAtPosition(systemWide, static_cast<float>(asPixels.x), static_cast<float>(asPixels.y));
            EXPECT_TRUE(!miss || *miss != field);
        }
    }
}

TEST_F(AtspiAccessibilityTest, HungApplicationCostsTheTimeOutOnceThenTrackingCarriesOn) {
    auto other = TextFieldsApp::launch(desktop().launcher(), 600, 30);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->setText("entry", "still here"));
    const AXElement field = focus(*app, "entry", "AXTextField");
    ASSERT_EQ(ax->setMessagingTimeout(systemWide, 0.5f), AXError::success);

    ASSERT_TRUE(app->setText("entry", "typed \U0001F600"));
    ASSERT_TRUE(waitUntil([&] {
        return string(field, "AXValue") == "typed \U0001F600" && range(field, "AXSelectedTextRange") == TextRange{8, 0};
    }));

    ASSERT_TRUE(app->hang(4s));
    // A poll of the unchanged field reads what is held: the application is
    // not asked, so its silence costs nothing.
    const auto polled = std::chrono::steady_clock::now();
    EXPECT_EQ(string(field, "AXRole"), "AXTextField");
    EXPECT_EQ(string(field, "AXValue"), "typed \U0001F600");
    EXPECT_EQ(range(field, "AXSelectedTextRange"), (TextRange{8, 0}));
    EXPECT_EQ(errorOf(ax->copyAttributeValue(field, "AXNumberOfCharacters")), AXError::success);
    EXPECT_LT(std::chrono::steady_clock::now() - polled, 250ms);

    // Not held in memory, so it goes to the application, which does not answer.
    const auto started = std::chrono::steady_clock::now();
    auto first = ax->copyAttributeValue(field, "AXFrame");
    const auto firstCost = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(errorOf(first), AXError::cannotComplete);
    EXPECT_LT(firstCost, 2s);
    // Further requests to it fail at once instead of waiting again.
    const auto again = std::chrono::steady_clock::now();
    for (const char* attribute : {"AXFrame", "AXTitle", "AXDescription"}) {
        EXPECT_EQ(errorOf(ax->copyAttributeValue(field, attribute)), AXError::cannotComplete);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - again, 250ms);

    // The other application's focus is followed meanwhile.
    const AXElement otherField = focus(*other, "entry", "AXTextField");
    EXPECT_EQ(string(otherField, "AXValue"), "still here");

    // The hang ends within the quiet period: the application that was only
    // busy answers its ping and is asked again from then on, not only once
    // the quiet period has passed.
    EXPECT_TRUE(waitUntil([&] { return ax->copyAttributeValue(field, "AXFrame").has_value(); }, 5s))
        << "still left alone after the hang";
    EXPECT_LT(std::chrono::steady_clock::now() - started, AtspiCallGuard::quietPeriod);
}

}  // namespace
}  // namespace dravel::platform
