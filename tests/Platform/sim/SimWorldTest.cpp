#include "Platform/sim/SimWorld.h"

#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimRenderer.h"

#include "Platform/keychain/InMemoryKeychain.h"
#include "Platform/linux/Cld2LanguageRecognizer.h"
#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/linux/HunspellSpellChecker.h"
#include "Platform/linux/SecretServiceKeychain.h"
#include "Platform/ui/UIRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel::sim {
namespace {

using namespace std::chrono_literals;

TEST(SimWorldTest, ServicesReferToTheWorldsOwnParts) {
    SimWorld world;
    const auto services = world.services(4242);
    struct Case {
        const char* facility;
        const void* handedOut;
        const void* part;
    };
    const Case cases[] = {
        {"accessibility", &services.accessibility, &world.desktop().accessibility()},
        {"workspace", &services.workspace, &world.desktop().workspace()},
        {"screens", &services.screens, &world.desktop().screenList()},
        {"events", &services.events, static_cast<platform::EventSystem*>(&world.keyboard())},
        {"pasteboard", &services.pasteboard, static_cast<platform::Pasteboard*>(&world.pasteboard())},
        {"inputSources", &services.inputSources, static_cast<platform::InputSources*>(&world.inputSources())},
        {"power", &services.power, static_cast<platform::PowerSources*>(&world.power())},
        {"inlinePrediction", &services.inlinePrediction,
         static_cast<platform::InlinePredictionSetting*>(&world.power())},
        {"permissions", &services.permissions, static_cast<platform::PrivacyPermissions*>(&world.permissions())},
        {"keychain", &services.keychain, &world.keychain()},
        {"http", &services.http, static_cast<platform::HTTPClient*>(&world.http())},
        {"capture", &services.capture, static_cast<platform::ScreenCapture*>(&world.capture())},
        {"spellChecker", &services.spellChecker, static_cast<platform::SpellChecker*>(&world.spellChecker())},
        {"languageRecognizer", &services.languageRecognizer,
         static_cast<platform::LanguageRecognizing*>(&world.languageRecognizer())},
        {"ui", &services.ui, &world.ui()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.facility);
        EXPECT_EQ(c.handedOut, c.part);
    }
    EXPECT_EQ(services.processIdentifier, 4242);
    EXPECT_EQ(world.services(77).processIdentifier, 77);
}

TEST(SimWorldTest, TheKeyboardPastesWhatTheServicesCopiedIntoTheFocusedField) {
    SimWorld world;
    auto& app = world.desktop().launch({"com.example.writer", "Writer", {}});
    auto& field = app.addWindow("Draft", platform::Rect(100, 100, 400, 300))
                      .addText("AXTextField", platform::Rect(110, 130, 200, 24), "", platform::TextRange{0, 0});
    world.desktop().activate(app.processIdentifier());
    world.desktop().focus(field);

    auto services = world.services(1);
    platform::PasteboardItem item;
    item.setData(platform::kPasteboardTypeString, "copied");
    services.pasteboard.clearContents();
    ASSERT_TRUE(services.pasteboard.writeObjects({item}));
    world.keyboard().press(9, "v", platform::kEventFlagMaskCommand);
    EXPECT_EQ(field.valueUTF8(), "copied");
}

TEST(SimWorldTest, TheEditingKeysMoveTheCaretByLinesAndTabIsTextInATextArea) {
    // "|" marks the caret before and after the key.
    struct Case {
        const char* name;
        const char* role;
        std::uint16_t keyCode;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"home goes to the line's start", "AXTextArea", 115, "first\nsec|ond\nthird", "first\n|second\nthird"},
        {"end goes to the line's end", "AXTextArea", 119, "first\nsec|ond\nthird", "first\nsecond|\nthird"},
        {"up keeps the column", "AXTextArea", 126, "first\nsec|ond\nthird", "fir|st\nsecond\nthird"},
        {"up on the first line goes to the start", "AXTextArea", 126, "fi|rst\nsecond", "|first\nsecond"},
        {"down is cut to a shorter line", "AXTextArea", 125, "first\nseco|nd\nab", "first\nsecond\nab|"},
        {"down on the last line goes to the end", "AXTextArea", 125, "first\nse|cond", "first\nsecond|"},
        {"up never lands inside a composed character", "AXTextArea", 126, "a\xf0\x9f\x98\x80" "b\nab|c",
         "a|\xf0\x9f\x98\x80" "b\nabc"},
        {"tab is text in a text area", "AXTextArea", 48, "a|b", "a\t|b"},
        {"tab is no text in a one-line field", "AXTextField", 48, "a|b", "a|b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld world;
        auto& app = world.desktop().launch({"com.example.writer", "Writer", {}});
        std::string value = c.before;
        const auto bar = value.find('|');
        value.erase(bar, 1);
        const auto caret = static_cast<long>(toUTF16(value.substr(0, bar)).size());
        auto& field = app.addWindow("Draft", platform::Rect(100, 100, 400, 300))
                          .addText(c.role, platform::Rect(110, 130, 300, 200), value, platform::TextRange{caret, 0});
        world.desktop().activate(app.processIdentifier());
        world.desktop().focus(field);
        world.keyboard().press(c.keyCode, c.keyCode == 48 ? "\t" : "");
        std::string shown = field.valueUTF8();
        const auto selection = field.text->selection.value_or(platform::TextRange{0, 0});
        shown.insert(toUTF8(field.text->value.substr(0, static_cast<std::size_t>(selection.location))).size(), "|");
        EXPECT_EQ(shown, c.after);
    }
}

TEST(SimWorldTest, TheTextIsDrawnWhereAccessibilitySaysAndTheFieldScrollsToTheCaret) {
    // A text area with more text than it can show, caret at the end: the
    // character before the caret is inside the field, by Accessibility, and
    // there is ink where Accessibility says it is.
    struct Case {
        const char* name;
        std::string text;
    };
    std::string paragraph;
    for (int i = 0; i < 40; ++i) paragraph += "The quick brown fox jumps over the lazy dog. ";
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += "Line number " + std::to_string(i) + " of the letter\n";
    const Case cases[] = {
        {"one long paragraph that wraps", paragraph + "end"},
        {"many short lines", lines + "last line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld world;
        auto& app = world.desktop().launch({"com.example.writer", "Writer", {}});
        const platform::Rect frame(110, 130, 400, 120);
        const auto n = static_cast<long>(toUTF16(c.text).size());
        auto& field = app.addWindow("Draft", platform::Rect(100, 100, 500, 300))
                          .addText("AXTextArea", frame, c.text, platform::TextRange{n, 0});
        world.desktop().activate(app.processIdentifier());
        world.desktop().focus(field);

        auto& accessibility = world.desktop().accessibility();
        const auto element = SimAccessibility(world.desktop()).reference(field);
        const auto answer = accessibility.copyParameterizedAttributeValue(element, "AXBoundsForRange",
                                                                         platform::AXAttributeValue(platform::TextRange{n - 1, 1}));
        ASSERT_TRUE(answer);
        const platform::Rect* bounds = answer->get<platform::Rect>();
        ASSERT_NE(bounds, nullptr);
        EXPECT_TRUE(frame.contains(platform::Point{bounds->midX(), bounds->midY()}))
            << bounds->minX() << "," << bounds->minY();

        // The character's box without its right edge, where the caret is drawn.
        const platform::Rect glyph(bounds->minX(), bounds->minY(), bounds->width() - 1.5, bounds->height());
        const platform::Bitmap pixels = SimRenderer(world.desktop())
                                            .render(glyph, static_cast<int>(glyph.width() * 2),
                                                    static_cast<int>(glyph.height() * 2));
        int ink = 0;
        for (int row = 0; row < pixels.height; ++row) {
            for (int column = 0; column < pixels.width; ++column) {
                if (pixels.pixel(column, row)[0] < 128) ++ink;
            }
        }
        EXPECT_GT(ink, 10);
    }
}

TEST(SimWorldTest, ManualClockAdvancesRunTheRunLoopsTimersInOrder) {
    SimWorld world;
    std::vector<std::string> fired;
    auto late = world.runLoop().postAfter(250ms, [&] { fired.push_back("late"); });
    auto early = world.runLoop().postAfter(100ms, [&] {
        fired.push_back("early");
        // Work a timer posts runs within the same advance.
        world.runLoop().post([&] { fired.push_back("posted by early"); });
    });
    auto repeating = world.runLoop().scheduleRepeating(150ms, [&] { fired.push_back("tick"); });

    world.manualClock().advance(99ms);
    EXPECT_TRUE(fired.empty());
    world.manualClock().advance(1ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "posted by early"}));
    world.manualClock().advance(200ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "posted by early", "tick", "late", "tick"}));
    repeating.cancel();
    world.manualClock().advance(1s);
    EXPECT_EQ(fired.size(), 5u);
}

TEST(SimWorldTest, OptionsChooseScreenTrustClockAndKeychain) {
    struct Case {
        const char* name;
        SimWorld::Options options;
        bool hasScreen;
        bool trusted;
        bool manualClock;
        bool secretService;
    };
    const Case cases[] = {
        {"defaults", {}, true, true, true, false},
        {"no screen", {.defaultScreen = false}, false, true, true, false},
        {"not trusted", {.accessibilityGranted = false}, true, false, true, false},
        {"launcher",
         {.clock = SimWorld::ClockKind::system, .keychain = SimWorld::KeychainKind::secretService},
         true,
         true,
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld world(c.options);
        const auto screens = world.desktop().screenList().screens();
        EXPECT_EQ(!screens.empty(), c.hasScreen);
        // This program's windows lie on the desktop's primary display.
        if (!screens.empty()) {
            EXPECT_EQ(world.ui().windows().screenFrame(), screens.front().frame);
        }
        EXPECT_EQ(world.permissions().isProcessTrusted(), c.trusted);
        EXPECT_EQ(world.services(1).permissions.isProcessTrusted(), c.trusted);
        EXPECT_EQ(world.hasManualClock(), c.manualClock);
        EXPECT_EQ(dynamic_cast<platform::ManualClock*>(&world.clock()) != nullptr, c.manualClock);
        EXPECT_EQ(dynamic_cast<platform::SecretServiceKeychain*>(&world.keychain()) != nullptr, c.secretService);
        EXPECT_EQ(dynamic_cast<platform::InMemoryKeychain*>(&world.keychain()) != nullptr, !c.secretService);
    }
}

TEST(SimWorldTest, AWorldWithoutScreensTakesTheScreensTheCallerSets) {
    SimWorld world({.defaultScreen = false});
    // The second screen has a dock along its bottom.
    world.desktop().setScreens({{platform::Rect(0, 0, 1280, 800), 1, 1},
                                {platform::Rect(1280, 0, 1920, 1080), 1, 2, platform::Rect(1280, 70, 1920, 986)}});
    const auto screens = world.services(1).screens.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, platform::Rect(0, 0, 1280, 800));
    // Without a visible frame of its own, a screen loses its menu bar.
    EXPECT_EQ(screens[0].visibleFrame, platform::Rect(0, 0, 1280, 776));
    EXPECT_EQ(screens[1].visibleFrame, platform::Rect(1280, 70, 1920, 986));
}

TEST(SimWorldTest, InMemoryKeychainKeepsItsItemsForTheWorldsLifetime) {
    SimWorld world;
    auto services = world.services(1);
    ASSERT_TRUE(services.keychain.add("com.example.service", "account", "secret"));
    EXPECT_EQ(world.keychain().copy("com.example.service", "account"), std::string("secret"));
}

}  // namespace
}  // namespace dravel::sim
