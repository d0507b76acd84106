// The focused field's text as its events keep it.

#include "Platform/atspi/AtspiTextView.h"
#include "Platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace dravel::platform {
namespace {

AtspiTextView settledView(std::string text) {
    AtspiTextView view(AtspiRoleMapping::of(0, false));
    view.setText(std::move(text));
    view.settle();
    return view;
}

TEST(AtspiTextViewTest, EventsEditTheHeldTextInCharactersOutsideTheBasicPlane) {
    struct Case {
        const char* name;
        std::string before;
        bool insert;
        long start, length;
        std::string inserted;
        std::optional<std::string> after;
    };
    const std::string face = "\U0001F600";
    for (const Case& c : {
             Case{"insert after an emoji", "a" + face + "b", true, 2, 1, "x", "a" + face + "xb"},
             Case{"insert an emoji", "ab", true, 1, 1, face, "a" + face + "b"},
             Case{"delete an emoji and a combining mark", "e\u0301" + face + "z", false, 1, 2, "", "ez"},
             // An event that does not fit what is held: read again.
             Case{"insert past the end", "ab", true, 5, 1, "x", std::nullopt},
             Case{"length not the text's", "ab", true, 1, 2, "x", std::nullopt},
             Case{"delete past the end", "ab", false, 1, 4, "", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        AtspiTextView view = settledView(c.before);
        if (c.insert) {
            view.inserted(c.start, c.length, c.inserted);
        } else {
            view.deleted(c.start, c.length);
        }
        EXPECT_EQ(view.text(), c.after);
        if (c.after) {
            EXPECT_EQ(view.utf16Offset(3), static_cast<long>(text::utf16OffsetForScalarOffset(*c.after, 3)));
        }
    }
}

// FeatherPad (Qt 5): Return then "/2" arrive as inserts of "\u2029" and
// "/2", while the text reads "sunny\n/2"; a macro's text before its "/" must
// read the same from the events as from a read.
TEST(AtspiTextViewTest, InsertedParagraphSeparatorsAreHeldAsTheTextReadsThem) {
    AtspiTextView view = settledView("sunny");
    view.setInsertsParagraphSeparators(true);
    view.inserted(5, 1, "\u2029");
    view.inserted(6, 2, "/2");
    view.inserted(8, 3, "a\u2029b");
    EXPECT_EQ(view.text(), "sunny\n/2a\nb");
    EXPECT_EQ(view.characterCount(), 11);

    // Elsewhere a paragraph separator typed is one.
    AtspiTextView other = settledView("ab");
    other.inserted(1, 1, "\u2029");
    EXPECT_EQ(other.text(), "a\u2029b");
}

TEST(AtspiTextViewTest, AnEventArrivingRightAfterAReadDropsTheReadInsteadOfCountingTwice) {
    AtspiTextView view(AtspiRoleMapping::of(0, false));
    // The read already holds the inserted "c"; the insert event comes after.
    view.setText("abc");
    view.inserted(2, 1, "c");
    EXPECT_EQ(view.text(), std::nullopt);
    EXPECT_EQ(view.characterCount(), std::nullopt);

    // Once settled, events apply.
    view.setText("abc");
    view.settle();
    view.inserted(3, 1, "d");
    EXPECT_EQ(view.text(), "abcd");
    EXPECT_EQ(view.characterCount(), 4);
}

TEST(AtspiTextViewTest, AnEmptySelectionFollowsTheCaretAndASelectionIsReadAgain) {
    using Range = AtspiTextView::ScalarRange;
    AtspiTextView view = settledView("abcdef");
    view.setSelection({2, 2});
    view.inserted(1, 2, "xy");
    EXPECT_EQ(view.selection(), (Range{4, 4}));
    view.deleted(0, 3);
    EXPECT_EQ(view.selection(), (Range{1, 1}));
    view.caretMoved(5);
    EXPECT_EQ(view.selection(), (Range{5, 5}));
    view.inserted(6, 1, "z");
    EXPECT_EQ(view.selection(), (Range{5, 5}));

    view.setSelection({1, 3});
    view.caretMoved(4);
    EXPECT_EQ(view.selection(), std::nullopt);
    view.setSelection({1, 3});
    view.inserted(0, 1, "q");
    EXPECT_EQ(view.selection(), std::nullopt);
}

// GTK 4 reports its insertions and caret moves a character early: its
// events only say that the text and the caret changed, and both are read
// again instead of being moved to a wrong place.
TEST(AtspiTextViewTest, EventsWhoseOffsetsAreUnreliableDropWhatTheyChange) {
    using Range = AtspiTextView::ScalarRange;
    AtspiTextView view = settledView("is");
    view.setEventOffsetsReliable(false);
    view.setCaret(2);
    view.setSelection({2, 2});
    view.setRangePixels({2, 2}, Rect(10, 10, 0, 17));
    view.inserted(1, 1, " ");
    EXPECT_EQ(view.text(), std::nullopt);
    EXPECT_EQ(view.characterCount(), std::nullopt);
    EXPECT_EQ(view.selection(), std::nullopt);

    view.setText("is ");
    view.settle();
    view.setCaret(3);
    view.setSelection({3, 3});
    view.caretMoved(2);
    EXPECT_EQ(view.caret(), std::nullopt);
    EXPECT_EQ(view.selection(), std::nullopt);
    EXPECT_EQ(view.text(), "is ") << "a caret move leaves the text";
    view.setSelection({3, 3});
    view.deleted(1, 1);
    EXPECT_EQ(view.text(), std::nullopt);
    EXPECT_NE(view.selection(), (Range{2, 2}));
}

// A typed character's caret event, as each toolkit sends it after the
// insertion at the caret: GTK 3 and Qt name the caret after the character;
// Scintilla (Geany) names where the caret stood before it, or sends none.
// The caret is where the character put it, or read again: never a
// character late, so that "The weather " does not read as "The weather".
TEST(AtspiTextViewTest, ACaretEventNamingTheStartOfTheInsertionIsReadAgain) {
    using Range = AtspiTextView::ScalarRange;
    struct Case {
        const char* name;
        std::vector<long> caretEvents;  // after inserting " " at 11 of "The weather"
        std::optional<long> caret;      // as the view holds it then
    };
    for (const Case& c : {
             Case{"after the character", {12}, 12},
             Case{"no event", {}, 12},
             Case{"where the character begins", {11}, std::nullopt},
             // Moved away and back by the person's keys: taken as told.
             Case{"elsewhere, then back", {3, 11}, 11},
         }) {
        SCOPED_TRACE(c.name);
        AtspiTextView view = settledView("The weather");
        view.setCaret(11);
        view.setSelection({11, 11});
        view.inserted(11, 1, " ");
        for (const long offset : c.caretEvents) view.caretMoved(offset);
        EXPECT_EQ(view.caret(), c.caret);
        EXPECT_EQ(view.selection(), c.caret ? std::optional<Range>(Range{*c.caret, *c.caret}) : std::nullopt);
        EXPECT_EQ(view.text(), "The weather ");
    }
}

// A long document is held as a window around the caret: events before it
// move it, events in it edit it, events after it leave it, and offsets count
// the window's characters in UTF-16 units and the others one unit each.
TEST(AtspiTextViewTest, AWindowOfALongTextFollowsEventsAroundIt) {
    const std::string face = "\U0001F600";
    struct Case {
        const char* name;
        bool insert;
        long start, length;
        std::string inserted;
        long textStart;
        std::optional<std::string> held;
        long count;
    };
    // Scalars 100 to 104 of 1000: "a", the emoji, "bcd".
    for (const Case& c : {
             Case{"insert before", true, 10, 2, "xy", 102, "a" + face + "bcd", 1002},
             Case{"insert at its start", true, 100, 1, "x", 100, "xa" + face + "bcd", 1001},
             Case{"insert inside", true, 102, 1, "x", 100, "a" + face + "xbcd", 1001},
             Case{"insert at its end", true, 105, 1, "x", 100, "a" + face + "bcdx", 1001},
             Case{"insert after", true, 500, 1, "x", 100, "a" + face + "bcd", 1001},
             Case{"delete before", false, 10, 5, "", 95, "a" + face + "bcd", 995},
             Case{"delete across its start", false, 98, 4, "", 98, "bcd", 996},
             Case{"delete inside", false, 101, 1, "", 100, "abcd", 999},
             Case{"delete across its end", false, 103, 10, "", 100, "a" + face + "b", 990},
             Case{"delete after", false, 600, 10, "", 100, "a" + face + "bcd", 990},
         }) {
        SCOPED_TRACE(c.name);
        AtspiTextView view(AtspiRoleMapping::of(0, false));
        view.setCharacterCount(1000);
        view.setTextWindow("a" + face + "bcd", 100);
        view.settle();
        EXPECT_EQ(view.utf16Offset(102), 103);
        EXPECT_EQ(view.utf16Length(), 1001);
        if (c.insert) {
            view.inserted(c.start, c.length, c.inserted);
        } else {
            view.deleted(c.start, c.length);
        }
        EXPECT_EQ(view.text(), c.held);
        EXPECT_EQ(view.textStart(), c.textStart);
        EXPECT_EQ(view.characterCount(), c.count);
        // One unit per scalar before the window; the emoji's two in it.
        EXPECT_EQ(view.utf16Offset(c.textStart), c.textStart);
        EXPECT_EQ(view.scalarOffset(view.utf16Offset(c.textStart + 2)), c.textStart + 2);
        const bool holdsFace = c.held->find(face) != std::string::npos;
        EXPECT_EQ(view.utf16Length(), c.count + (holdsFace ? 1 : 0));
    }
}

TEST(AtspiTextViewTest, TheHeldTextOfARangeIsOnlyWhatTheWindowHolds) {
    AtspiTextView view(AtspiRoleMapping::of(0, false));
    view.setCharacterCount(50);
    view.setTextWindow("h\u00E9llo", 20);
    EXPECT_EQ(view.heldText(21, 23), "\u00E9l");
    EXPECT_EQ(view.heldText(20, 25), "h\u00E9llo");
    EXPECT_EQ(view.heldText(19, 21), std::nullopt);
    EXPECT_EQ(view.heldText(24, 26), std::nullopt);
    EXPECT_TRUE(view.holds(20, 25));
    EXPECT_FALSE(view.holds(0, 50));
}

// An edit may wrap its own line and the one before it anew; the lines
// before those stand, and the next request reads on from them.
TEST(AtspiTextViewTest, AnEditKeepsTheLinesReadBeforeItsLine) {
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert);
        AtspiTextView view = settledView(std::string(50, 'x'));
        view.setLines({{0, 10, 20, 30, 40}, 0, 50, true});
        view.settle();
        if (insert)
            view.inserted(25, 1, "y");
        else
            view.deleted(25, 1);
        ASSERT_TRUE(view.lines());
        EXPECT_EQ(view.lines()->starts, (std::vector<long>{0}));
        EXPECT_EQ(view.lines()->end, 10);
        EXPECT_FALSE(view.lines()->covers(10));
        EXPECT_TRUE(view.lines()->covers(9));
        view.inserted(5, 1, "y");
        EXPECT_FALSE(view.lines()) << "an edit on the first line keeps none";
    }
}

// A document loaded or pasted whole is not held whole, and a caret past the
// held text's end tells of a change that went by untold: either way the text
// is read again, around the caret, when asked.
TEST(AtspiTextViewTest, ALongInsertionOrACaretPastTheEndDropsTheHeldText) {
    AtspiTextView view = settledView("");
    view.setSelection({0, 0});
    view.inserted(0, 40'000, std::string(40'000, 'x'));
    EXPECT_EQ(view.text(), std::nullopt);
    EXPECT_EQ(view.characterCount(), std::nullopt);
    EXPECT_EQ(view.selection(), (AtspiTextView::ScalarRange{40'000, 40'000}));

    AtspiTextView stale = settledView("ab");
    stale.caretMoved(500);
    EXPECT_EQ(stale.text(), std::nullopt);
    EXPECT_EQ(stale.characterCount(), std::nullopt);
    EXPECT_EQ(stale.caret(), 500);
}

TEST(AtspiTextViewTest, SecureTextIsNeverHeld) {
    AtspiTextView view(AtspiRoleMapping{"AXTextField", "AXSecureTextField", true});
    view.setText("secret");
    view.setCharacterCount(6);
    view.settle();
    view.inserted(6, 1, "!");
    EXPECT_EQ(view.text(), std::nullopt);
    EXPECT_EQ(view.characterCount(), 7);
}

}  // namespace
}  // namespace dravel::platform
