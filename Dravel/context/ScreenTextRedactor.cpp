#include "Dravel/context/ScreenTextRedactor.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

namespace {

bool names(std::string_view line, std::string_view marker) {
    return line.find(marker) != std::string_view::npos && line.find("PRIVATE KEY") != std::string_view::npos;
}

}  // namespace

std::vector<OCRLine> ScreenTextRedactor::collapsingPrivateKeyBlocks(std::vector<OCRLine> lines) {
    std::vector<OCRLine> out;
    bool inBlock = false;
    for (OCRLine& line : lines) {
        if (inBlock) {
            if (names(line.text, "END")) inBlock = false;
            continue;
        }
        if (names(line.text, "BEGIN")) {
            inBlock = !names(line.text.substr(line.text.find("BEGIN")), "END");
            line.text = std::string(SensitiveTextRedactor::kReplacement);
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::optional<std::vector<OCRLine>> ScreenTextRedactor::redactedLines(const SensitiveTextRedactor& redactor,
                                                                      std::vector<OCRLine> lines) {
    if (!redactor.isUsable()) return std::nullopt;
    lines = collapsingPrivateKeyBlocks(std::move(lines));
    std::string whole;
    std::vector<std::int64_t> starts;  // UTF-16 offset of each line in `whole`
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            whole += '\n';
            offset += 1;
        }
        starts.push_back(offset);
        whole += lines[i].text;
        offset += static_cast<std::int64_t>(text::utf16Length(lines[i].text));
    }
    // Where each line starts in the redacted text: a start inside a replaced
    // secret moves to just after its replacement.
    const auto redacted = redactor.redactSensitiveTextKeepingOffsets(whole, starts);
    if (!redacted) return std::nullopt;
    if (redacted->text == whole) return lines;
    std::vector<std::size_t> mapped;
    mapped.reserve(starts.size());
    for (const std::int64_t start : redacted->offsets)
        mapped.push_back(text::byteOffsetForUTF16Offset(redacted->text, static_cast<std::size_t>(start)));
    std::vector<OCRLine> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t begin = mapped[i];
        const std::size_t end = i + 1 < mapped.size() ? mapped[i + 1] : redacted->text.size();
        std::string_view piece =
            begin < end ? std::string_view(redacted->text).substr(begin, end - begin) : std::string_view();
        piece = text::trimmingWhitespace(piece);  // the line feed before the next line
        if (piece.empty()) continue;
        OCRLine line = std::move(lines[i]);
        line.text = std::string(piece);
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace dravel
