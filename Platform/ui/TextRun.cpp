#include "Platform/ui/TextRun.h"

namespace dravel::platform::ui {

std::string joinedText(const std::vector<TextRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.text;
    return out;
}

Font runFont(const TextRun& run, const Font& base) {
    Font f = base;
    if (run.weight) f.weight = *run.weight;
    f.italic = base.italic || run.italic;
    if (run.code) f.design = FontDesign::monospaced;
    return f;
}

namespace {
std::size_t backquoteRun(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && text[end] == '`') ++end;
    return end - at;
}
}  // namespace

std::vector<TextRun> inlineMarkdownRuns(std::string_view text) {
    std::vector<TextRun> runs;
    std::string plain;
    auto flushPlain = [&] {
        if (!plain.empty()) runs.push_back(TextRun{.text = std::move(plain)});
        plain.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '`') {
            plain += '`';
            i += 2;
            continue;
        }
        if (c != '`') {
            plain += c;
            ++i;
            continue;
        }
        const std::size_t opening = backquoteRun(text, i);
        // The closing run: the next run of exactly as many backquotes.
        std::size_t close = i + opening;
        std::size_t closing = std::string_view::npos;
        while (close < text.size()) {
            if (text[close] != '`') {
                ++close;
                continue;
            }
            const std::size_t length = backquoteRun(text, close);
            if (length == opening) {
                closing = close;
                break;
            }
            close += length;
        }
        if (closing == std::string_view::npos) {
            plain.append(text.substr(i, opening));
            i += opening;
            continue;
        }
        std::string code(text.substr(i + opening, closing - i - opening));
        for (char& ch : code)
            if (ch == '\n') ch = ' ';
        if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
            code.find_first_not_of(' ') != std::string::npos)
            code = code.substr(1, code.size() - 2);
        flushPlain();
        runs.push_back(TextRun{.text = std::move(code), .code = true});
        i = closing + opening;
    }
    flushPlain();
    return runs;
}

}  // namespace dravel::platform::ui
