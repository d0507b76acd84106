#include "Dravel/context/RedactionView.h"

#include "Dravel/context/ScalarFolder.h"

#include <algorithm>
#include <unordered_map>

namespace dravel {

namespace text = platform::text;

namespace {

// A run of blanks, tabs, line breaks, bars and (after a line break) quote
// markers, seen as one character.
struct Break {
    bool open = false;
    std::size_t start = 0;  // original byte offset of its first character
    std::size_t blanks = 0;
    bool tabOrBar = false;
    bool lineBreak = false;

    void note(FoldedScalar::Kind kind, std::string_view seen, std::size_t at) {
        if (!open) *this = Break{true, at};
        if (kind == FoldedScalar::Kind::blank) ++blanks;
        else if (kind == FoldedScalar::Kind::lineBreak) lineBreak = true;
        else if (kind == FoldedScalar::Kind::tab || seen == "|") tabOrBar = true;
    }
    // Whether a character of the text continues the run rather than ending it.
    bool takes(std::string_view seen) const { return seen == "|" || (seen == ">" && open && lineBreak); }
    char shownAs() const { return lineBreak ? '\n' : (tabOrBar || blanks > 1) ? '\t' : ' '; }
};

}  // namespace

void RedactionView::append(std::string_view seen, std::size_t originalStart) {
    text_.append(seen);
    originalStart_.insert(originalStart_.end(), seen.size(), static_cast<std::uint32_t>(originalStart));
}

RedactionView::RedactionView(std::string_view original) {
    text_.reserve(original.size());
    originalStart_.reserve(original.size() + 1);
    // Texts repeat their characters: each distinct non-ASCII scalar is
    // folded once per view.
    std::unordered_map<char32_t, FoldedScalar> folds;
    Break pending;
    auto closeBreak = [&] {
        if (!pending.open) return;
        const char shown = pending.shownAs();
        append(std::string_view(&shown, 1), pending.start);
        pending.open = false;
    };
    for (std::size_t offset = 0; offset < original.size();) {
        const std::size_t start = offset;
        const auto byte = static_cast<unsigned char>(original[offset]);
        FoldedScalar folded;
        if (byte >= 0x21 && byte < 0x7F && byte != '|' && byte != '>') {
            // Printable ASCII that no break takes: the common case.
            ++offset;
            closeBreak();
            text_.push_back(static_cast<char>(byte));
            originalStart_.push_back(static_cast<std::uint32_t>(start));
            continue;
        }
        if (byte < 0x80) {
            ++offset;
            folded = ScalarFolder::fold(byte);
        } else {
            const char32_t scalar = text::decodeNext(original, offset);
            auto it = folds.find(scalar);
            if (it == folds.end()) it = folds.emplace(scalar, ScalarFolder::fold(scalar)).first;
            folded = it->second;
        }
        switch (folded.kind) {
            case FoldedScalar::Kind::hidden:
                break;
            case FoldedScalar::Kind::blank:
            case FoldedScalar::Kind::tab:
            case FoldedScalar::Kind::lineBreak:
                pending.note(folded.kind, {}, start);
                break;
            case FoldedScalar::Kind::text:
                if (pending.takes(folded.text())) {
                    pending.note(folded.kind, folded.text(), start);
                    break;
                }
                closeBreak();
                append(folded.text(), start);
                break;
        }
    }
    closeBreak();
    originalStart_.push_back(static_cast<std::uint32_t>(original.size()));
}

text::ByteRange RedactionView::originalRange(text::ByteRange viewRange) const {
    const std::size_t last = originalStart_.size() - 1;
    return {originalStart_[std::min(viewRange.begin, last)], originalStart_[std::min(viewRange.end, last)]};
}

}  // namespace dravel
