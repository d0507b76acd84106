#include "Dravel/context/RedactionView.h"

#include "Dravel/context/CharacterEscapes.h"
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
    std::vector<EscapedScalar> escaped;
    Break pending;
    auto closeBreak = [&] {
        if (!pending.open) return;
        const char shown = pending.shownAs();
        append(std::string_view(&shown, 1), pending.start);
        pending.open = false;
    };
    auto appendPrintableASCII = [&](char c, std::size_t start) {
        closeBreak();
        text_.push_back(c);
        originalStart_.push_back(static_cast<std::uint32_t>(start));
    };
    auto take = [&](char32_t scalar, std::size_t start) {
        FoldedScalar folded;
        if (scalar < 0x80) {
            folded = ScalarFolder::fold(scalar);
        } else {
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
                if (folded.letter != FoldedScalar::Letter::none)
                    foreignLetters_.push_back({static_cast<std::uint32_t>(text_.size()), folded.length,
                                               folded.letter == FoldedScalar::Letter::mayStandForASCII,
                                               folded.upper});
                append(folded.text(), start);
                break;
        }
    };
    for (std::size_t offset = 0; offset < original.size();) {
        const std::size_t start = offset;
        const char c = original[offset];
        if (CharacterEscapes::mayStartAt(c)) {
            escaped.clear();
            const CharacterEscapes::Read read = CharacterEscapes::read(original, offset, escaped);
            if (read.decoded) {
                for (const EscapedScalar& e : escaped) take(e.scalar, e.start);
                offset = read.end;
                continue;
            }
            // Escaped bytes that spell no text stay as written.
            for (; offset < read.end; ++offset) appendPrintableASCII(original[offset], offset);
            if (offset > start) continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte < 0x7F && c != '|' && c != '>') {
            // Printable ASCII that no break takes: the common case.
            ++offset;
            appendPrintableASCII(c, start);
            continue;
        }
        take(text::decodeNext(original, offset), start);
    }
    closeBreak();
    originalStart_.push_back(static_cast<std::uint32_t>(original.size()));
    seeLookAlikesInASCIIWords();
}

void RedactionView::seeLookAlikesInASCIIWords() {
    if (std::none_of(foreignLetters_.begin(), foreignLetters_.end(),
                     [](const ForeignLetter& l) { return l.mayStandForASCII; }))
        return;
    // Words: runs of ASCII letters and digits and foreign letters. A word
    // with more ASCII letters and digits than foreign letters sees each
    // letter that may stand for an ASCII one as such.
    std::vector<bool> seenAsASCII(foreignLetters_.size(), false);
    bool any = false;
    std::size_t next = 0;  // the first foreign letter at or after `at`
    for (std::size_t at = 0; at < text_.size();) {
        const bool foreignHere = next < foreignLetters_.size() && foreignLetters_[next].at == at;
        if (!foreignHere && !text::isASCIIAlphanumeric(text_[at])) {
            ++at;
            continue;
        }
        std::size_t ascii = 0, upper = 0, lower = 0, standing = 0, others = 0;
        const std::size_t firstLetter = next;
        while (at < text_.size()) {
            if (next < foreignLetters_.size() && foreignLetters_[next].at == at) {
                (foreignLetters_[next].mayStandForASCII ? standing : others) += 1;
                at += foreignLetters_[next].length;
                ++next;
            } else if (text::isASCIIAlphanumeric(text_[at])) {
                ++ascii;
                upper += text::isASCIIUpper(text_[at]);
                lower += text::isASCIILower(text_[at]);
                ++at;
            } else {
                break;
            }
        }
        if (standing > 0 && ascii > standing + others) {
            for (std::size_t k = firstLetter; k < next; ++k) {
                if (!foreignLetters_[k].mayStandForASCII) continue;
                // In the case of the word's ASCII letters where they share one.
                seenAsASCII[k] = true;
                if (upper > 0 && lower == 0) foreignLetters_[k].upper = true;
                if (lower > 0 && upper == 0) foreignLetters_[k].upper = false;
                any = true;
            }
        }
    }
    if (!any) return;
    std::string seen;
    std::vector<std::uint32_t> starts;
    seen.reserve(text_.size());
    starts.reserve(originalStart_.size());
    std::size_t from = 0;
    for (std::size_t k = 0; k < foreignLetters_.size(); ++k) {
        if (!seenAsASCII[k]) continue;
        const ForeignLetter& letter = foreignLetters_[k];
        seen.append(text_, from, letter.at - from);
        starts.insert(starts.end(), originalStart_.begin() + static_cast<std::ptrdiff_t>(from),
                      originalStart_.begin() + letter.at);
        seen.push_back(letter.upper ? 'X' : 'x');
        starts.push_back(originalStart_[letter.at]);
        from = letter.at + letter.length;
    }
    seen.append(text_, from);
    starts.insert(starts.end(), originalStart_.begin() + static_cast<std::ptrdiff_t>(from), originalStart_.end());
    text_ = std::move(seen);
    originalStart_ = std::move(starts);
}

text::ByteRange RedactionView::originalRange(text::ByteRange viewRange) const {
    const std::size_t last = originalStart_.size() - 1;
    return {originalStart_[std::min(viewRange.begin, last)], originalStart_[std::min(viewRange.end, last)]};
}

}  // namespace dravel
