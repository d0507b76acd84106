#include "Dravel/session/ContextBuffer.h"

#include "SuggestionTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using testing_support::field;

TEST(ContextBufferTest, FirstUpdateIsGenerationOneAndRepeatsKeepIt) {
    ContextBuffer buffer;
    EXPECT_EQ(buffer.update(field("Hi")).generation, 1u);
    EXPECT_EQ(buffer.update(field("Hi")).generation, 1u);
    EXPECT_EQ(buffer.currentContext()->precedingText, "Hi");
}

TEST(ContextBufferTest, GenerationAdvancesOnTextStateOrSessionChange) {
    const std::vector<std::function<void(FocusedInputSnapshot&)>> changes{
        [](auto& s) { s.selection.location -= 1; },
        [](auto& s) { s.selection.length = 1; },
        [](auto& s) { s.precedingText += "!"; },
        [](auto& s) { s.trailingText = "after"; },
        [](auto& s) { s.isSecure = true; },
        [](auto& s) { s.focusChangeSequence += 1; },
        [](auto& s) { s.processIdentifier += 1; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ContextBuffer buffer;
        FocusedInputSnapshot s = field("Hello");
        buffer.update(s);
        changes[i](s);
        EXPECT_EQ(buffer.update(s).generation, 2u) << "change " << i;
    }
}

TEST(ContextBufferTest, GenerationKeepsThroughEverythingElse) {
    const std::vector<std::function<void(FocusedInputSnapshot&)>> changes{
        [](auto& s) { s.caretRect = Rect(1, 2, 2, 17); },
        [](auto& s) { s.trailingTextUnavailable = true; },
        [](auto& s) { s.elementIdentifier = "other"; },
        [](auto& s) { s.fieldPlaceholder = "Message"; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ContextBuffer buffer;
        FocusedInputSnapshot s = field("Hello", " there");
        buffer.update(s);
        changes[i](s);
        const FocusedInputContext copied = buffer.update(s);
        EXPECT_EQ(copied.generation, 1u) << "change " << i;
        // A snapshot moved in gives the same context, and the current context
        // fed back in changes nothing.
        EXPECT_EQ(buffer.update(FocusedInputSnapshot(s)), copied) << "change " << i;
        EXPECT_EQ(buffer.update(*buffer.currentContext()), copied) << "change " << i;
        EXPECT_EQ(buffer.currentContext(), copied) << "change " << i;
    }
}

TEST(ContextBufferTest, AddressAndTitleRules) {
    ContextBuffer buffer;
    FocusedInputSnapshot s = field("Hello");
    buffer.update(s);
    s.focusedURLString = "https://example.com/";
    EXPECT_EQ(buffer.update(s).generation, 1u);

    FocusedInputSnapshot titled = field("Hello");
    titled.windowTitle = "One";
    ContextBuffer second;
    second.update(titled);
    titled.windowTitle = "Two";
    EXPECT_EQ(second.update(titled).generation, 2u);
}

TEST(ContextBufferTest, ResetMakesEverythingStale) {
    ContextBuffer buffer;
    buffer.update(field("Hello"));
    buffer.reset();
    EXPECT_FALSE(buffer.currentContext());
    EXPECT_EQ(buffer.update(field("Hello")).generation, 3u);
}

TEST(ContextBufferTest, IdentitiesMatchLeniently) {
    FocusedInputSessionIdentity a{1, "b", 2, std::nullopt, std::string("T")};
    FocusedInputSessionIdentity b = a;
    b.windowTitle.reset();
    b.focusedURLString = "u";
    EXPECT_TRUE(identitiesMatch(a, b));
    b.windowTitle = "U";
    EXPECT_FALSE(identitiesMatch(a, b));
    b = a;
    b.bundleIdentifier = "c";
    EXPECT_FALSE(identitiesMatch(a, b));
}

TEST(FocusedInputContextTest, DerivedValues) {
    FocusedInputSnapshot s = field("Hi", " \t\n");
    s.trailingTextUnavailable = true;
    FocusedInputSnapshot t = s;
    t.trailingTextUnavailable = false;
    EXPECT_EQ(FocusedInputContext(s, 4), FocusedInputContext(t, 4));
    const FocusedInputContext four(s, 4), five(s, 5);
    EXPECT_NE(four, five);
    EXPECT_EQ(four.textState(), five.textState());
    EXPECT_EQ(four.focusedInputIdentityKey(), five.focusedInputIdentityKey());
    EXPECT_FALSE(four.hasTrailingContent());
    EXPECT_TRUE(FocusedInputContext(field("Hi", "  x"), 1).hasTrailingContent());

    FocusedInputSnapshot typed = s;
    typed.precedingText = "Hi!";
    typed.selection.location = 3;
    EXPECT_NE(FocusedInputContext(typed, 4).textState(), four.textState());
    EXPECT_EQ(FocusedInputContext(typed, 4).focusedInputIdentityKey(), four.focusedInputIdentityKey());

    FocusedInputSnapshot retitled = s;
    retitled.windowTitle = "Other";
    EXPECT_NE(FocusedInputContext(retitled, 4).focusedInputIdentityKey(), four.focusedInputIdentityKey());
}

}  // namespace
}  // namespace dravel
