#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dravel::terminal {

// Everything the terminal shows at one moment. The host fills one each poll
// (reusing its buffers) and redraws only when it differs from the last.
struct TerminalView {
    std::string header;
    std::vector<std::string> notice;  // lines under the header (the missing-model help)
    std::string fieldText;            // UTF-8
    std::size_t selectionStart = 0;   // byte offsets into fieldText
    std::size_t selectionLength = 0;
    std::string ghostText;            // shown dim right after the caret; empty when none
    // A writing aid's panel (the macro preview, the emoji list), drawn on
    // the rows below the caret's line; empty when none is shown.
    std::vector<std::string> panel;
    std::string engineStatus;
    std::string suggestionStatus;
    int rows = 24;
    int columns = 80;

    friend bool operator==(const TerminalView&, const TerminalView&) = default;
};

// The escape sequences that draw the view on a whole screen: the header and
// notice (wrapped at spaces to the width) at the top, the field's text
// wrapped to the width with the selection in reverse video and the ghost
// text faint after the caret, and the status lines at the bottom (the
// engine's and the suggestions', each wrapped at spaces too, so that a
// reason shows whole), and a panel over the rows below the
// caret's line (the text scrolls up to make room for it when the caret is
// near the bottom); the terminal's cursor ends at the caret. When the text is
// taller than its space, the rows around the caret are shown. Control characters of the text (a model's output included) are
// shown as "?" and never reach the terminal.
void composeFrame(const TerminalView& view, std::string& out);

// A composed screen: each row's text with its styles, and where the cursor
// ends. Rows past the text are empty.
struct TerminalScreen {
    std::vector<std::string> rows;
    int columns = 0;
    int caretRow = 1;     // 1-based
    int caretColumn = 1;  // 1-based

    friend bool operator==(const TerminalScreen&, const TerminalScreen&) = default;
};

// The view laid out as `composeFrame` draws it.
void composeScreen(const TerminalView& view, TerminalScreen& out);

// The escape sequences that turn the terminal from `shown` into `next`:
// only the rows that differ are rewritten (each cleared to its end); the
// whole screen is cleared and drawn when nothing was shown or the size
// changed.
void composeUpdate(const TerminalScreen* shown, const TerminalScreen& next, std::string& out);

}  // namespace dravel::terminal
