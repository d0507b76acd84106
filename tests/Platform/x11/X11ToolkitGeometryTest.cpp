// The caret and the field's frame through AT-SPI2 in every toolkit of our
// test applications, placed on the display as the program places them: GTK 3
// answers in screen coordinates, GTK 4 only relative to its windows (found on
// the display through the window's process, title and size), Qt 5 with an
// empty box at the end of the text.

#include "Platform/atspi/AtspiAccessibility.h"
#include "Platform/atspi/AtspiConnection.h"
#include "Platform/foundation/Text.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ScreenCapture.h"
#include "Platform/x11/X11ScreenList.h"
#include "Platform/x11/X11ToplevelLocator.h"
#include "Platform/x11/X11Workspace.h"

#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace dravel::testing {
namespace {

using namespace platform;
using namespace platform::x11;
using Toolkit = TextFieldsApp::Toolkit;

class X11ToolkitGeometryTest : public AccessibleDesktopTest, public ::testing::WithParamInterface<Toolkit> {
protected:
    void SetUp() override {
        AccessibleDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        // Not at the display's origin: a window's own coordinates differ from
        // the screen's.
        app = TextFieldsApp::launch(desktop().launcher(), GetParam(), 130, 90);
        ASSERT_TRUE(app) << TextFieldsApp::name(GetParam()) << " application did not start";
        auto opened = X11Connection::open(loop);
        ASSERT_TRUE(opened) << opened.error();
        connection = std::move(*opened);
        screens = std::make_unique<X11ScreenList>(*connection);
        workspace = std::make_unique<X11Workspace>(*connection);
        capture = std::make_unique<X11ScreenCapture>(*connection, *screens, *workspace);
        locator = std::make_unique<X11ToplevelLocator>(*connection, *capture);
        ax = std::make_unique<AtspiAccessibility>(
            desktop().clock(), AtspiAccessibility::ScreenSpaceSource{},
            [this](const AtspiToplevel& t) { return locator->contentFrame(t); },
            [this] { return screens->toolkitDotsPerInch(); });
        systemWide = ax->createSystemWide();
    }
    void TearDown() override {
        ax.reset();
        locator.reset();
        capture.reset();
        workspace.reset();
        screens.reset();
        connection.reset();
        app.reset();
    }

    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
        return testing::waitForAccessibility(*ax, condition, limit);
    }

    std::optional<AXElement> focusedText() {
        const std::optional<AXElement> focused = testing::focusedElement(*ax);
        if (!focused) return std::nullopt;
        const AXElement& e = *focused;
        if (ax->processIdentifier(e).value_or(0) != app->processIdentifier()) return std::nullopt;
        auto role = ax->copyAttributeValue(e, "AXRole");
        if (!role || !role->is<std::string>() || role->get<std::string>()->find("Text") == std::string::npos)
            return std::nullopt;
        return e;
    }

    std::string debugFocus() {
        const std::optional<AXElement> focused = testing::focusedElement(*ax);
        if (!focused) return " (no focused element)";
        const AXElement& e = *focused;
        std::string out = " (focused pid " + std::to_string(ax->processIdentifier(e).value_or(-1));
        auto role = ax->copyAttributeValue(e, "AXRole");
        if (role && role->is<std::string>()) out += " role " + *role->get<std::string>();
        auto r = ax->copyAttributeValue(e, "AXSelectedTextRange");
        if (r && r->is<TextRange>())
            out += " range " + std::to_string(r->get<TextRange>()->location) + "+" +
                   std::to_string(r->get<TextRange>()->length);
        else
            out += " no range";
        auto val = ax->copyAttributeValue(e, "AXValue");
        if (val && val->is<std::string>()) out += " value '" + *val->get<std::string>() + "'";
        return out + ")";
    }

    std::optional<Rect> rect(const AXElement& e, std::string_view attribute,
                             std::optional<AXAttributeValue> parameter = std::nullopt) {
        auto v = parameter ? ax->copyParameterizedAttributeValue(e, attribute, *parameter)
                           : ax->copyAttributeValue(e, attribute);
        if (!v || !v->is<Rect>()) return std::nullopt;
        return *v->get<Rect>();
    }

    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    std::unique_ptr<TextFieldsApp> app;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11ScreenList> screens;
    std::unique_ptr<X11Workspace> workspace;
    std::unique_ptr<X11ScreenCapture> capture;
    std::unique_ptr<X11ToplevelLocator> locator;
    std::unique_ptr<AtspiAccessibility> ax;
    AXElement systemWide;
};

// The caret's bounds stand where the application draws its caret, within a
// pixel, at the start, in the middle and at the end of a line, at the end of
// the text and on the empty line after a final line break; and the field's
// frame holds the caret.
TEST_P(X11ToolkitGeometryTest, CaretBoundsAreWhereTheApplicationDrawsItsCaret) {
    struct Case {
        const char* widget;
        std::string text;
        int caret;
    };
    std::vector<Case> cases = {
        {"entry", "hello w\u00f6rld", 3},
        {"entry", "hello", 5},
        {"view", "Dear Ann,\nthanks for the tea", 0},
        {"view", "Dear Ann,\nthanks for the tea", 4},
        {"view", "Dear Ann,\nthanks for the tea", 9},
        {"view", "Dear Ann,\nthanks for the tea", 28},
        {"view", "Dear Ann,\n", 10},
    };
    if (GetParam() == Toolkit::gtk4) {
        // A window that draws its own title bar: without a compositor, GTK
        // keeps a border for resizing inside its X window and counts its
        // coordinates from inside that.
        cases.push_back({"titled", "Dear Ann,\nthanks for the tea", 4});
        cases.push_back({"titled", "Dear Ann,\nthanks for the tea", 28});
    }
    if (GetParam() == Toolkit::qt5) {
        // Qt moves its boxes up by the scroll bar's value as if it counted
        // pixels (it counts lines), in an edit whose bars sit among other
        // widgets of its own (a margin for line numbers).
        std::string lines;
        for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + " of the text\n";
        const int lastLine = static_cast<int>(lines.size());
        cases.push_back({"mono", lines + "The weather is ", lastLine + 15});
        cases.push_back({"mono", lines + "The weather is ", lastLine - 10});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " at " + std::to_string(c.caret));
        ASSERT_TRUE(app->focus(c.widget));
        ASSERT_TRUE(app->setText(c.widget, c.text));
        ASSERT_TRUE(app->select(c.widget, c.caret, c.caret));
        std::optional<AXElement> field;
        const long location = static_cast<long>(text::utf16OffsetForScalarOffset(c.text, c.caret));
        ASSERT_TRUE(waitUntil([&] {
            field = focusedText();
            if (!field) return false;
            auto v = ax->copyAttributeValue(*field, "AXSelectedTextRange");
            return v && v->is<TextRange>() && *v->get<TextRange>() == TextRange{location, 0};
        })) << "the program never saw the caret there"
            << debugFocus();
        const auto frame = rect(*field, "AXFrame");
        ASSERT_TRUE(frame);
        if (GetParam() == Toolkit::gtk4 && std::string_view(c.widget) == "entry") {
            // GTK 4.8's entries give no character extents at all: the caret
            // is left to the program's estimate within the field's frame.
            EXPECT_FALSE(rect(*field, "AXBoundsForRange", AXAttributeValue(TextRange{location, 0})));
            const auto drawn = app->caret(c.widget);
            ASSERT_TRUE(drawn);
            EXPECT_TRUE(frame->contains(Point{double(drawn->x), drawn->y + drawn->height / 2.0}))
                << "frame " << frame->minX() << "," << frame->minY() << " " << frame->width() << "x" << frame->height();
            continue;
        }
        // Toolkits lay text out in idle time: both sides are asked until they
        // agree or time runs out.
        std::optional<CaretRect> expected;
        std::optional<Rect> bounds;
        const auto near = [](double a, double b) { return std::abs(a - b) <= 1.0; };
        const bool agreed = waitUntil([&] {
            expected = app->caret(c.widget);
            bounds = rect(*field, "AXBoundsForRange", AXAttributeValue(TextRange{location, 0}));
            return expected && bounds && near(bounds->minX(), expected->x) && near(bounds->minY(), expected->y) &&
                   near(bounds->height(), expected->height);
        });
        ASSERT_TRUE(expected);
        ASSERT_TRUE(bounds) << "no bounds for the caret";
        EXPECT_TRUE(agreed) << "bounds " << bounds->minX() << "," << bounds->minY() << " height " << bounds->height()
                            << "; the application's caret " << expected->x << "," << expected->y << " height "
                            << expected->height;
        EXPECT_TRUE(frame->insetBy(-1, -1).contains(Point{bounds->minX(), bounds->midY()}))
            << "frame " << frame->minX() << "," << frame->minY() << " " << frame->width() << "x" << frame->height();
        // The character before the caret (not a line break) is one character
        // wide and ends where the caret stands: the program's first choice
        // for the caret. Qt's own range extents also take in the character
        // after the range.
        const std::string before =
            c.caret > 0 ? std::string(text::substringUTF16(c.text, TextRange{location - 1, 1})) : std::string();
        if (before.empty() || before == "\n") continue;
        const auto character = rect(*field, "AXBoundsForRange", AXAttributeValue(TextRange{location - 1, 1}));
        ASSERT_TRUE(character) << "no bounds for the character before the caret";
        EXPECT_TRUE(near(character->maxX(), expected->x) && near(character->minY(), expected->y) &&
                    near(character->height(), expected->height))
            << "character " << character->minX() << "," << character->minY() << " " << character->width() << "x"
            << character->height() << "; the application's caret " << expected->x << "," << expected->y << " height "
            << expected->height;
    }
}

// At the end of a long document, shown scrolled to its end as an editor
// shows a file, the caret's bounds stand where the application draws its
// caret, read in a few requests whatever the document's length. Paragraphs
// wrap over several lines; the last case ends with a line break.
TEST_P(X11ToolkitGeometryTest, TheCaretAtTheEndOfALongDocumentIsWhereItIsDrawn) {
    // GTK 4 gives a scrolled view's character boxes where they stand in the
    // whole text rather than in the view, and Qt's plain-text edit each
    // paragraph's as if it were the first in view: the caret there has no
    // bounds rather than bounds far from it.
    const bool placed = GetParam() == Toolkit::gtk3;
    ASSERT_TRUE(app->openDocument());
    ASSERT_TRUE(app->focus("document"));
    // The window list is read as it is made (the fixture's loop never runs
    // to follow the display): made again, it holds the document's window.
    locator.reset();
    capture = std::make_unique<X11ScreenCapture>(*connection, *screens, *workspace);
    locator = std::make_unique<X11ToplevelLocator>(*connection, *capture);
    std::string document;
    for (int paragraph = 0; document.size() < 200'000; ++paragraph) {
        document += "Paragraph " + std::to_string(paragraph) + " of the report.";
        if (paragraph % 7 == 0)
            document += " It runs on for a while, long enough to wrap over more than one line of the window that "
                        "shows it, and then a little further still.";
        document += "\n";
    }
    struct Case {
        const char* name;
        std::string text;
        int fromEnd;
    };
    const std::vector<Case> cases{
        {"at the end", document + "The weather is ", 0},
        {"a few lines before it", document + "The weather is ", 300},
        {"after a final line break", document + "The weather is\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(app->setText("document", c.text));
        const int caret = static_cast<int>(c.text.size()) - c.fromEnd;
        ASSERT_TRUE(app->select("document", caret, caret));
        std::optional<AXElement> field;
        ASSERT_TRUE(waitUntil([&] {
            field = focusedText();
            if (!field) return false;
            auto v = ax->copyAttributeValue(*field, "AXSelectedTextRange");
            return v && v->is<TextRange>() && *v->get<TextRange>() == TextRange{caret, 0};
        })) << "the program never saw the caret there";
        std::optional<CaretRect> expected;
        std::optional<Rect> bounds;
        std::uint64_t requests = 0;
        const auto near = [](double a, double b) { return std::abs(a - b) <= 1.0; };
        const bool agreed = waitUntil([&] {
            expected = app->caret("document");
            const std::uint64_t before = ax->requestsSent();
            bounds = rect(*field, "AXBoundsForRange", AXAttributeValue(TextRange{caret, 0}));
            requests = ax->requestsSent() - before;
            return expected && (bounds || !placed) &&
                   (!bounds || (near(bounds->minX(), expected->x) && near(bounds->minY(), expected->y) &&
                                near(bounds->height(), expected->height)));
        });
        ASSERT_TRUE(expected);
        ASSERT_TRUE(bounds || !placed) << "no bounds for the caret";
        if (bounds) {
            EXPECT_TRUE(agreed) << "bounds " << bounds->minX() << "," << bounds->minY() << " height "
                                << bounds->height() << "; the application's caret " << expected->x << ","
                                << expected->y << " height " << expected->height;
        }
        // (Counting the lines from the document's start would take thousands.)
        EXPECT_LT(requests, 400u);
    }
}

// What a person types reaches the program as the application holds it:
// the text and the caret after it (GTK 4's events place both a character
// early; they are read again rather than moved there).
TEST_P(X11ToolkitGeometryTest, TypedTextAndCaretAreTheApplications) {
    testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    ASSERT_TRUE(app->focus("view"));
    ASSERT_TRUE(app->setText("view", ""));
    std::optional<AXElement> field;
    ASSERT_TRUE(waitUntil([&] { return (field = focusedText()).has_value(); }));
    probe.type("is it ");
    ASSERT_TRUE(waitUntil([&] { return app->text("view") == "is it "; }));
    std::string value;
    std::optional<TextRange> selection;
    EXPECT_TRUE(waitUntil([&] {
        auto v = ax->copyAttributeValue(*field, "AXValue");
        auto r = ax->copyAttributeValue(*field, "AXSelectedTextRange");
        value = v && v->is<std::string>() ? *v->get<std::string>() : "";
        selection = r && r->is<TextRange>() ? std::optional(*r->get<TextRange>()) : std::nullopt;
        return value == "is it " && selection == TextRange{6, 0};
    })) << "the program holds '"
        << value << "' with the caret at " << (selection ? std::to_string(selection->location) : "none");
}

// The field's font as the application set it, in the screens' points, in
// every toolkit's words for it (GTK 4 in pixels, Qt with its family quoted,
// its weight in words and its points at the display's resolution).
TEST_P(X11ToolkitGeometryTest, TheFontOfTheTextIsTheFontTheApplicationSet) {
    ASSERT_TRUE(app->focus("view"));
    ASSERT_TRUE(app->setText("view", "Serif text"));
    std::optional<AXElement> field;
    ASSERT_TRUE(waitUntil([&] {
        field = focusedText();
        if (!field) return false;
        auto v = ax->copyAttributeValue(*field, "AXValue");
        return v && v->is<std::string>() && *v->get<std::string>() == "Serif text";
    }));
    const auto font = app->font("view");
    ASSERT_TRUE(font);
    auto styled = ax->copyParameterizedAttributeValue(*field, "AXAttributedStringForRange", TextRange{2, 3});
    ASSERT_TRUE(styled && styled->is<AXAttributedString>());
    const AXDictionary* attributes = styled->get<AXAttributedString>()->attributes(0);
    ASSERT_TRUE(attributes);
    const AXAttributeValue* f = attributes->find("AXFont");
    ASSERT_TRUE(f && f->is<AXDictionary>());
    const auto& dict = *f->get<AXDictionary>();
    EXPECT_EQ(*dict.find("AXFontFamily")->get<std::string>(), font->family);
    // Qt sizes its points at the display's resolution (Xvfb's is not 96 per
    // inch), the others at 96.
    const double dotsPerInch = GetParam() == Toolkit::qt5 ? screens->toolkitDotsPerInch() : 96;
    ASSERT_NE(screens->toolkitDotsPerInch(), 96) << "the display's resolution tells nothing apart";
    EXPECT_NEAR(dict.find("AXFontSize")->get<AXNumber>()->value, font->pointSize * dotsPerInch / 72, 0.5);
    EXPECT_EQ(*dict.find("AXVisibleName")->get<std::string>(), font->family + " Bold");
}

INSTANTIATE_TEST_SUITE_P(Toolkits, X11ToolkitGeometryTest,
                         ::testing::Values(Toolkit::gtk3, Toolkit::gtk4, Toolkit::qt5), TextFieldsApp::testName);

}  // namespace
}  // namespace dravel::testing
