#include "tools/terminal-host/TerminalFrame.h"

#include <algorithm>
#include <cwchar>
#include <string_view>

namespace dravel::terminal {

namespace {

enum class Style : unsigned char { normal, selected, ghost };

struct Cell {
    std::size_t offset;  // into the segment's text
    std::size_t length;
    int width;
    Style style;
    const std::string* source;
};

struct Line {
    std::vector<Cell> cells;
};

// The next code point of `text` at `i`: its length in bytes and its value
// (U+FFFD for a broken sequence, length 1).
std::pair<std::size_t, char32_t> nextCodePoint(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return {1, U'\uFFFD'};
    char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {1, U'\uFFFD'};
        value = (value << 6) | (next & 0x3F);
    }
    return {length, value};
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

int cellWidth(char32_t c) {
    const int w = ::wcwidth(static_cast<wchar_t>(c));
    return w < 0 ? 1 : w;
}

const std::string kQuestionMark = "?";
// The engine's status line wraps onto at most this many rows, and onto more
// than one only while the field keeps this many.
constexpr int kMaxEngineStatusRows = 6;
constexpr int kMaxSuggestionStatusRows = 3;
constexpr int kMinBodyRows = 3;
const std::string kSpace = " ";

class LineBuilder {
public:
    explicit LineBuilder(int columns) : columns_(std::max(columns, 1)) { lines_.emplace_back(); }

    // Appends `text[from, to)` in a style; newlines break lines, tabs become
    // spaces, other control characters "?".
    void append(const std::string& text, std::size_t from, std::size_t to, Style style) {
        for (std::size_t i = from; i < to;) {
            auto [length, c] = nextCodePoint(text, i);
            length = std::min(length, to - i);
            if (c == U'\n') {
                lines_.emplace_back();
                column_ = 0;
            } else if (c == U'\t') {
                for (int k = 0; k < 4; ++k) put(Cell{0, 1, 1, style, &kSpace});
            } else if (isControl(c) || c == U'\uFFFD') {
                put(Cell{0, 1, 1, style, &kQuestionMark});
            } else {
                const int w = cellWidth(c);
                if (w == 0 && !lines_.back().cells.empty() && lines_.back().cells.back().source == &text &&
                    lines_.back().cells.back().offset + lines_.back().cells.back().length == i) {
                    lines_.back().cells.back().length += length;  // a combining mark joins its base
                } else {
                    put(Cell{i, length, std::max(w, 1), style, &text});
                }
            }
            i += length;
        }
    }

    void markCaret() {
        caretLine_ = lines_.size() - 1;
        caretColumn_ = column_;
        if (caretColumn_ >= columns_) {
            caretLine_ += 1;
            caretColumn_ = 0;
        }
    }

    std::vector<Line>& lines() { return lines_; }
    std::size_t caretLine() const { return caretLine_; }
    int caretColumn() const { return caretColumn_; }

private:
    void put(Cell cell) {
        if (column_ + cell.width > columns_) {
            lines_.emplace_back();
            column_ = 0;
        }
        lines_.back().cells.push_back(cell);
        column_ += cell.width;
    }

    int columns_;
    int column_ = 0;
    std::vector<Line> lines_;
    std::size_t caretLine_ = 0;
    int caretColumn_ = 0;
};

// Appends `text` cut to `columns` cells, its control characters as "?".
void appendClipped(std::string& out, const std::string& text, int columns) {
    int used = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto [length, c] = nextCodePoint(text, i);
        const int w = isControl(c) ? 1 : cellWidth(c);
        if (used + w > columns) break;
        if (isControl(c) || c == U'\uFFFD') out += '?';
        else out.append(text, i, length);
        used += w;
        i += length;
    }
}

// Text cut into lines of at most `columns` cells at its spaces (a word
// longer than a line is cut where the line ends), so that every word shows;
// its indentation starts every line.
std::vector<std::string> wrapped(const std::string& text, int columns) {
    std::size_t i = std::min(text.find_first_not_of(' '), text.size());
    const std::string indent(i < static_cast<std::size_t>(columns / 2) ? i : 0, ' ');
    const int start = static_cast<int>(indent.size());
    std::vector<std::string> lines(1, indent);
    int used = start;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', i), text.size());
        int width = 0;
        for (std::size_t k = i; k < end;) {
            auto [length, c] = nextCodePoint(text, k);
            width += isControl(c) ? 1 : cellWidth(c);
            k += length;
        }
        if (used > start && used + 1 + width > columns) {
            lines.emplace_back(indent);
            used = start;
        }
        if (used > start) {
            lines.back() += ' ';
            ++used;
        }
        for (std::size_t k = i; k < end;) {
            auto [length, c] = nextCodePoint(text, k);
            const int w = isControl(c) ? 1 : cellWidth(c);
            if (used > start && used + w > columns) {
                lines.emplace_back(indent);
                used = start;
            }
            lines.back().append(text, k, length);
            used += w;
            k += length;
        }
        i = end;
    }
    return lines;
}

void moveTo(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

const char* styleCode(Style style) {
    switch (style) {
        case Style::normal: return "\x1b[0m";
        case Style::selected: return "\x1b[0;7m";
        case Style::ghost: return "\x1b[0;2m";
    }
    return "\x1b[0m";
}

}  // namespace

void composeFrame(const TerminalView& view, std::string& out) {
    TerminalScreen screen;
    composeScreen(view, screen);
    composeUpdate(nullptr, screen, out);
}

void composeScreen(const TerminalView& view, TerminalScreen& screen) {
    const int rows = std::max(view.rows, 1);
    const int columns = std::max(view.columns, 1);
    screen.columns = columns;
    screen.rows.assign(static_cast<std::size_t>(rows), std::string());
    auto rowText = [&](int row) -> std::string& { return screen.rows[static_cast<std::size_t>(row - 1)]; };

    // Top: header, notice, a rule.
    int row = 1;
    auto topLine = [&](const std::string& text, const char* style) {
        if (row > rows) return;
        std::string& out = rowText(row++);
        out += style;
        appendClipped(out, text, columns);
        out += "\x1b[0m";
    };
    topLine(view.header, "\x1b[1m");
    for (const auto& notice : view.notice)
        for (const auto& line : wrapped(notice, columns)) topLine(line, "\x1b[33m");
    const std::string rule(static_cast<std::size_t>(std::min(columns, 200)), '-');
    topLine(rule, "\x1b[2m");

    // Bottom: a rule, the engine's status and then the suggestions', each
    // wrapped whole (a reason for a refusal or for hidden ghost text can be
    // long) as far as the body keeps its rows.
    const int bodyTop = row;
    std::vector<std::string> suggestionLines = wrapped(view.suggestionStatus, columns);
    if (suggestionLines.empty()) suggestionLines.emplace_back();
    const auto suggestionRows = static_cast<std::size_t>(
        std::max(1, std::min(rows - bodyTop - 2 - kMinBodyRows, kMaxSuggestionStatusRows)));
    if (suggestionLines.size() > suggestionRows) suggestionLines.resize(suggestionRows);
    std::vector<std::string> engineLines = wrapped(view.engineStatus, columns);
    const auto engineRows = static_cast<std::size_t>(std::max(
        1, std::min(rows - bodyTop - 1 - static_cast<int>(suggestionLines.size()) - kMinBodyRows, kMaxEngineStatusRows)));
    if (engineLines.size() > engineRows) engineLines.resize(engineRows);
    const int statusRows = 1 + static_cast<int>(engineLines.size() + suggestionLines.size());
    const int bodyRows = std::max(1, rows - statusRows - bodyTop + 1);

    // The field: text before the selection, the selection, the ghost text at
    // the caret (the selection's end, where typing goes), the rest.
    const std::string& text = view.fieldText;
    const std::size_t start = std::min(view.selectionStart, text.size());
    const std::size_t end = std::min(start + view.selectionLength, text.size());
    LineBuilder builder(columns);
    builder.append(text, 0, start, Style::normal);
    builder.append(text, start, end, Style::selected);
    builder.markCaret();
    builder.append(view.ghostText, 0, view.ghostText.size(), Style::ghost);
    builder.append(text, end, text.size(), Style::normal);

    auto& lines = builder.lines();
    const std::size_t caretLine = builder.caretLine();
    while (lines.size() <= caretLine) lines.emplace_back();
    // A panel goes on the rows below the caret's line: the text scrolls up
    // to leave them, as far as the body allows (it keeps the caret's line).
    const int panelRows = static_cast<int>(view.panel.size());
    const int textRows = std::max(1, bodyRows - panelRows);
    std::size_t first = 0;
    if (caretLine >= static_cast<std::size_t>(textRows)) first = caretLine - static_cast<std::size_t>(textRows) + 1;
    for (int r = 0; r < bodyRows && first + static_cast<std::size_t>(r) < lines.size(); ++r) {
        if (bodyTop + r > rows) break;
        std::string& out = rowText(bodyTop + r);
        Style current = Style::normal;
        for (const Cell& cell : lines[first + static_cast<std::size_t>(r)].cells) {
            if (cell.style != current) {
                out += styleCode(cell.style);
                current = cell.style;
            }
            out.append(*cell.source, cell.offset, cell.length);
        }
        out += "\x1b[0m";
    }

    if (rows - statusRows + 1 >= bodyTop) {
        std::string& out = rowText(rows - statusRows + 1);
        out = "\x1b[2m";
        out += rule;
        out += "\x1b[0m";
    }
    std::vector<const std::string*> statusLines;
    for (const auto& line : engineLines) statusLines.push_back(&line);
    for (const auto& line : suggestionLines) statusLines.push_back(&line);
    for (std::size_t k = 0; k < statusLines.size(); ++k) {
        const int at = rows - static_cast<int>(statusLines.size()) + 1 + static_cast<int>(k);
        if (at < 1) continue;
        std::string& out = rowText(at);
        out.clear();
        appendClipped(out, *statusLines[k], columns);
    }

    const int caretRow = bodyTop + static_cast<int>(caretLine - first);
    const int lastBodyRow = std::min(rows - statusRows, bodyTop + bodyRows - 1);
    const int panelTop = caretRow + 1;
    for (int k = 0; k < panelRows && panelTop + k <= lastBodyRow; ++k) {
        std::string& out = rowText(panelTop + k);
        out.assign("\x1b[0;7m ");
        appendClipped(out, view.panel[static_cast<std::size_t>(k)], columns - 2);
        out += " \x1b[0m";
    }
    screen.caretRow = std::min(caretRow, rows);
    screen.caretColumn = builder.caretColumn() + 1;
}

void composeUpdate(const TerminalScreen* shown, const TerminalScreen& next, std::string& out) {
    out.clear();
    const bool whole = shown == nullptr || shown->columns != next.columns || shown->rows.size() != next.rows.size();
    if (!whole && shown->rows == next.rows) {
        if (shown->caretRow == next.caretRow && shown->caretColumn == next.caretColumn) return;
        moveTo(out, next.caretRow, next.caretColumn);
        return;
    }
    out += "\x1b[?25l\x1b[0m";
    if (whole) out += "\x1b[H\x1b[J";
    for (std::size_t r = 0; r < next.rows.size(); ++r) {
        const std::string& row = next.rows[r];
        if (whole ? row.empty() : row == shown->rows[r]) continue;
        moveTo(out, static_cast<int>(r) + 1, 1);
        out += row;
        if (!whole) out += "\x1b[0m\x1b[K";
    }
    moveTo(out, next.caretRow, next.caretColumn);
    out += "\x1b[?25h";
}

}  // namespace dravel::terminal
