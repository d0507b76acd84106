#include "tools/terminal-host/TerminalFrame.h"

#include <gtest/gtest.h>

#include <clocale>

namespace dravel::terminal {
namespace {

TerminalView baseView() {
    TerminalView view;
    view.header = "header";
    view.engineStatus = "Engine: local model";
    view.suggestionStatus = "Suggestions: on";
    view.rows = 12;
    view.columns = 20;
    return view;
}

// The last cursor position the frame leaves: row and column, 1-based.
std::pair<int, int> finalCursor(const std::string& frame) {
    const auto end = frame.rfind("\x1b[?25h");
    const auto at = frame.rfind("\x1b[", end - 1);
    int row = 0, column = 0;
    std::sscanf(frame.c_str() + at, "\x1b[%d;%dH", &row, &column);
    return {row, column};
}

TEST(TerminalFrameTest, DrawsTheGhostTextFaintAtTheCaretAndLeavesTheCursorThere) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    TerminalView view = baseView();
    view.fieldText = "Hello world";
    view.selectionStart = 5;
    view.ghostText = " there";
    std::string frame;
    composeFrame(view, frame);

    EXPECT_NE(frame.find("Hello\x1b[0;2m there\x1b[0m world"), std::string::npos) << frame;
    // Header, rule, then the body's first row; the caret after "Hello".
    EXPECT_EQ(finalCursor(frame), std::make_pair(3, 6));
    EXPECT_NE(frame.find("Engine: local model"), std::string::npos);
    EXPECT_NE(frame.find("Suggestions: on"), std::string::npos);
}

TEST(TerminalFrameTest, AWritingAidsPanelFloatsBelowTheCaretsLineEvenOnTheLastRow) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    TerminalView view = baseView();
    view.fieldText = "Total /2+2";
    view.selectionStart = view.fieldText.size();
    view.panel = {"= 4  [Tab]", "\x1b[31mred"};
    std::string frame;
    composeFrame(view, frame);
    // The caret's line is row 3 (after the header and the rule).
    EXPECT_NE(frame.find("\x1b[4;1H\x1b[0;7m = 4  [Tab] \x1b[0m"), std::string::npos) << frame;
    EXPECT_NE(frame.find("\x1b[5;1H\x1b[0;7m ?[31mred \x1b[0m"), std::string::npos) << frame;
    EXPECT_EQ(finalCursor(frame), std::make_pair(3, 11));

    // With the caret on the body's last row, the text scrolls up by the
    // panel's rows and the panel stays below the caret's line, never over
    // the line above it.
    view.fieldText = "1\n2\n3\n4\n5\n6\n7\n8";
    view.selectionStart = view.fieldText.size();
    view.panel = {"= 4  [Tab]", ":smile:"};
    TerminalScreen screen;
    composeScreen(view, screen);
    EXPECT_EQ(screen.caretRow, 7);
    EXPECT_NE(screen.rows[6].find('8'), std::string::npos) << screen.rows[6];
    EXPECT_NE(screen.rows[5].find('7'), std::string::npos) << screen.rows[5];
    EXPECT_NE(screen.rows[7].find("= 4  [Tab]"), std::string::npos) << screen.rows[7];
    EXPECT_NE(screen.rows[8].find(":smile:"), std::string::npos) << screen.rows[8];
    // Without the panel the text fills the body again.
    view.panel.clear();
    composeScreen(view, screen);
    EXPECT_EQ(screen.caretRow, 9);
}

TEST(TerminalFrameTest, ControlCharactersOfTheTextNeverReachTheTerminal) {
    TerminalView view = baseView();
    view.fieldText = "a\x1b]0;title\x07" "b";
    view.selectionStart = view.fieldText.size();
    view.ghostText = "\x1b[2Jx\xc2\x9b" "y";
    view.suggestionStatus = "hidden: \x1b[31mred";
    std::string frame;
    composeFrame(view, frame);

    EXPECT_EQ(frame.find("\x1b]"), std::string::npos);
    EXPECT_EQ(frame.find('\x07'), std::string::npos);
    EXPECT_EQ(frame.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(frame.find("\x1b[31m"), std::string::npos);
    EXPECT_NE(frame.find("a?]0;title?b"), std::string::npos) << frame;
    EXPECT_NE(frame.find("?[2Jx?y"), std::string::npos) << frame;
}

TEST(TerminalFrameTest, WrapsLongLinesAndKeepsTheCaretRowVisibleWhenTheTextIsTall) {
    TerminalView view = baseView();
    view.rows = 8;  // header, rule, four body rows, rule... and two status lines
    view.columns = 10;
    std::string text;
    for (int line = 0; line < 9; ++line) text += "line" + std::to_string(line) + "\n";
    text += "0123456789abc";  // wraps after ten cells
    view.fieldText = text;
    view.selectionStart = text.size();
    std::string frame;
    composeFrame(view, frame);

    EXPECT_EQ(frame.find("line0"), std::string::npos);
    EXPECT_NE(frame.find("0123456789"), std::string::npos);
    EXPECT_NE(frame.find("abc"), std::string::npos);
    const auto [row, column] = finalCursor(frame);
    EXPECT_EQ(column, 4);
    EXPECT_LT(row, view.rows - 2);  // above the bottom rule and status lines
}

TEST(TerminalFrameTest, ShowsTheSelectionInReverseVideo) {
    TerminalView view = baseView();
    view.fieldText = "pick this word";
    view.selectionStart = 5;
    view.selectionLength = 4;
    std::string frame;
    composeFrame(view, frame);
    EXPECT_NE(frame.find("pick \x1b[0;7mthis\x1b[0m word"), std::string::npos) << frame;
    EXPECT_EQ(finalCursor(frame), std::make_pair(3, 10));
}

TEST(TerminalFrameTest, AKeystrokeRewritesOnlyTheRowsThatChanged) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    TerminalView view = baseView();
    view.rows = 30;
    view.columns = 40;
    for (int line = 0; line < 20; ++line) view.fieldText += "paragraph " + std::to_string(line) + " of the text\n";
    view.fieldText += "last line";
    view.selectionStart = view.fieldText.size();
    TerminalScreen shown;
    composeScreen(view, shown);

    struct Case {
        const char* name;
        std::string typed;
        std::string ghost;
        bool statusChanges;
    };
    const Case cases[] = {
        {"a typed letter", "s", "", false},
        {"a suggestion appears", "", " of the day", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalView next = view;
        next.fieldText += c.typed;
        next.selectionStart = next.fieldText.size();
        next.ghostText = c.ghost;
        if (c.statusChanges) next.suggestionStatus = "Suggestions: on | ghost text shown";
        TerminalScreen screen;
        composeScreen(next, screen);
        std::string update;
        composeUpdate(&shown, screen, update);
        // No clearing of the screen, nothing of the unchanged rows.
        EXPECT_EQ(update.find("\x1b[J"), std::string::npos) << update;
        EXPECT_EQ(update.find("header"), std::string::npos) << update;
        EXPECT_EQ(update.find("paragraph"), std::string::npos) << update;
        EXPECT_EQ(update.find("Engine:"), std::string::npos) << update;
        EXPECT_NE(update.find("last line" + c.typed), std::string::npos) << update;
        EXPECT_EQ(update.find("Suggestions:") != std::string::npos, c.statusChanges) << update;
        EXPECT_EQ(finalCursor(update), std::make_pair(screen.caretRow, screen.caretColumn));
    }

    // A new size, or nothing shown yet, draws everything.
    TerminalView resized = view;
    resized.columns = 50;
    TerminalScreen screen;
    composeScreen(resized, screen);
    std::string update;
    composeUpdate(&shown, screen, update);
    EXPECT_NE(update.find("\x1b[H\x1b[J"), std::string::npos);
    EXPECT_NE(update.find("header"), std::string::npos);
}

// The rows' text without escape sequences, joined by line breaks.
std::string plainRows(const TerminalScreen& screen, std::size_t from = 0) {
    std::string out;
    for (std::size_t r = from; r < screen.rows.size(); ++r) {
        const std::string& row = screen.rows[r];
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] == '\x1b') {
                while (i < row.size() && row[i] != 'm') ++i;
                continue;
            }
            out += row[i];
        }
        out += '\n';
    }
    return out;
}

TEST(TerminalFrameTest, ALongEngineStatusAndNoticeShowWholeAtAnyWidth) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const std::string reason =
        "Engine: OpenAI-compatible server http://203.0.113.7:8080/v1 (tiny) | Plain HTTP is only allowed for servers "
        "on this computer or the local network: an API key or your text would cross the Internet unencrypted. Use an "
        "https:// address for this server, or run it on this computer.";
    const std::string notice = "The settings file /home/someone/.local/share/Dravel/Preferences/com.dravel.app.json "
                               "could not be read: it is a pipe. Dravel started with default settings.";
    for (const int columns : {80, 120}) {
        SCOPED_TRACE(columns);
        TerminalView view = baseView();
        view.rows = 24;
        view.columns = columns;
        view.engineStatus = reason;
        view.notice = {notice, "  /an/indented/path"};
        view.fieldText = "Hello";
        view.selectionStart = 5;
        TerminalScreen screen;
        composeScreen(view, screen);
        const std::string shown = plainRows(screen);
        // Every word is there, none cut at the edge.
        std::string words;
        for (char c : shown) words += c == '\n' ? ' ' : c;
        for (const std::string& text : {reason, notice}) {
            std::size_t start = 0;
            while (start < text.size()) {
                const std::size_t end = std::min(text.find(' ', start), text.size());
                const std::string word = " " + text.substr(start, end - start) + " ";
                EXPECT_NE((" " + words + " ").find(word), std::string::npos) << word << "\n" << shown;
                start = end + 1;
            }
        }
        // A line's indentation stays.
        EXPECT_NE(shown.find("\n  /an/indented/path\n"), std::string::npos) << shown;
        // The suggestions' line stays last, the field's text on the body.
        EXPECT_EQ(plainRows(screen, 23), "Suggestions: on\n");
        EXPECT_NE(shown.find("Hello"), std::string::npos);
    }
}

TEST(TerminalFrameTest, ALongSuggestionStatusShowsWholeBelowTheEnginesAtAnyWidth) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const std::string reason =
        "Suggestions: on | ghost text hidden: the suggestion no longer fits what is typed, so it waits for the next "
        "one, which the local model is writing now";
    for (const int columns : {60, 80, 120}) {
        SCOPED_TRACE(columns);
        TerminalView view = baseView();
        view.rows = 24;
        view.columns = columns;
        view.suggestionStatus = reason;
        view.fieldText = "Hello";
        view.selectionStart = 5;
        TerminalScreen screen;
        composeScreen(view, screen);
        const std::string shown = plainRows(screen);
        std::string words;
        for (char c : shown) words += c == '\n' ? ' ' : c;
        std::size_t start = 0;
        while (start < reason.size()) {
            const std::size_t end = std::min(reason.find(' ', start), reason.size());
            const std::string word = " " + reason.substr(start, end - start) + " ";
            EXPECT_NE((" " + words + " ").find(word), std::string::npos) << word << "\n" << shown;
            start = end + 1;
        }
        // It ends on the last row, under the engine's line.
        EXPECT_TRUE(plainRows(screen, 23).ends_with("now\n")) << shown;
        EXPECT_NE(shown.find("Engine: local model\nSuggestions: on"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Hello"), std::string::npos);
    }
}

}  // namespace
}  // namespace dravel::terminal
