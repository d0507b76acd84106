#include "Dravel/context/SecretShapes.h"

#include <algorithm>
#include <string>

namespace dravel {

using platform::text::ByteRange;
using platform::text::isASCIIAlphanumeric;
using platform::text::isASCIIDigit;
using platform::text::isASCIILetter;
using platform::text::isASCIILower;
using platform::text::isASCIIUpper;

namespace {

bool isBreak(char c) { return c == '\n' || c == '\t'; }

constexpr std::size_t kShortestOpaqueRun = 24;
constexpr std::size_t kShortestJoinedPiece = 4;
constexpr std::size_t kShortestUnnumberedPiece = 16;
constexpr std::size_t kFullLine = 16;
constexpr std::size_t kShortestWrappedToken = 20;
constexpr std::size_t kShortestGroupedToken = 18;

// The maximal runs of characters that satisfy `member`.
template <class Member>
std::vector<ByteRange> runs(std::string_view s, Member member) {
    std::vector<ByteRange> out;
    for (std::size_t i = 0; i < s.size();) {
        if (!member(s[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < s.size() && member(s[i])) ++i;
        out.push_back({begin, i});
    }
    return out;
}

// The pieces of a candidate parted by breaks, each without the line number
// that an editor's gutter puts before a line ("5 " after "\n").
std::vector<ByteRange> piecesOf(std::string_view candidate) {
    std::vector<ByteRange> out = runs(candidate, [](char c) { return !isBreak(c); });
    for (ByteRange& piece : out) {
        if (piece.begin == 0 || candidate[piece.begin - 1] != '\n') continue;
        std::size_t at = piece.begin;
        while (at < piece.end && at - piece.begin < 5 && isASCIIDigit(candidate[at])) ++at;
        if (at > piece.begin && at + 1 < piece.end && candidate[at] == ' ') piece.begin = at + 1;
    }
    return out;
}

// A digit, or a capital right after a small letter: what a piece of a
// random string has and a word of prose has not.
bool looksOpaquePiece(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (isASCIIDigit(piece[i])) return true;
        if (i > 0 && isASCIIUpper(piece[i]) && isASCIILower(piece[i - 1])) return true;
    }
    return false;
}

// A piece of a random string broken over lines or cells: four characters
// or more with a digit, or sixteen or more with a capital after a small
// letter (so that camel-case names in neighbouring cells stay apart).
bool joinsOpaqueRun(std::string_view piece) {
    if (piece.size() < kShortestJoinedPiece) return false;
    if (std::any_of(piece.begin(), piece.end(), isASCIIDigit)) return true;
    return piece.size() >= kShortestUnnumberedPiece && looksOpaquePiece(piece);
}

bool isOpaque(std::string_view s) {
    return SecretShapes::holdsLetterAndDigit(s) || SecretShapes::looksRandomWithoutDigits(s);
}

// The letters and digits a service token's form needs after a prefix
// group ("sk", "ghp", "xoxb", "github"), or 0 for any other group.
std::size_t neededAfterPrefix(std::string_view group) {
    if (group == "sk") return 16;
    if (group == "github") return 20;
    if (group.size() == 3 && group.starts_with("gh") && std::string_view("pousr").find(group[2]) != std::string_view::npos)
        return 20;
    if (group.size() == 4 && group.starts_with("xox") &&
        std::string_view("baprs").find(group[3]) != std::string_view::npos)
        return 10;
    return 0;
}

}  // namespace

bool SecretShapes::holdsLetterAndDigit(std::string_view s) {
    return std::any_of(s.begin(), s.end(), isASCIILetter) && std::any_of(s.begin(), s.end(), isASCIIDigit);
}

bool SecretShapes::looksRandomWithoutDigits(std::string_view s) {
    if (s.size() < 32 || std::any_of(s.begin(), s.end(), isASCIIDigit)) return false;
    std::size_t upper = 0, lower = 0, lowerThenUpper = 0, upperPairs = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        upper += isASCIIUpper(s[i]);
        lower += isASCIILower(s[i]);
        if (i == 0 || !isASCIIUpper(s[i])) continue;
        lowerThenUpper += isASCIILower(s[i - 1]);
        upperPairs += isASCIIUpper(s[i - 1]);
    }
    return upper >= 8 && lower >= 8 && lowerThenUpper >= 5 && upperPairs >= 3;
}

SecretShapes::Spans SecretShapes::evenGroups(std::string_view candidate) {
    const std::vector<ByteRange> groups = runs(candidate, isASCIIAlphanumeric);
    if (groups.empty()) return {};
    // The groups from the first while those between the first and the last
    // are of one length; the last (of the candidate, or a shorter one that
    // ends them) goes with them when it is of that length too or looks
    // random itself, so that a word after the token stays.
    std::size_t kept = groups.size();
    if (groups.size() > 2) {
        const std::size_t length = groups[1].length();
        std::size_t k = 2;
        while (k + 1 < groups.size() && groups[k].length() == length) ++k;
        const std::string_view last = groups[k].of(candidate);
        const bool endsThem = k + 1 == groups.size() || last.size() < length;
        kept = endsThem && (last.size() == length || looksOpaquePiece(last)) ? k + 1 : k;
    }
    const ByteRange span{groups.front().begin, groups[kept - 1].end};
    const std::string_view text = span.of(candidate);
    const auto alphanumerics = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return isASCIILetter(c) || isASCIIDigit(c); }));
    if (alphanumerics < kShortestGroupedToken) return {};
    return {span};
}

SecretShapes::Spans SecretShapes::wrappedToken(std::string_view candidate) {
    const std::vector<ByteRange> pieces = piecesOf(candidate);
    if (pieces.empty()) return {};
    std::size_t kept = 1;
    std::size_t length = pieces[0].length();
    for (; kept < pieces.size(); ++kept) {
        if (length >= kShortestWrappedToken && pieces[kept - 1].length() < kFullLine) break;
        length += pieces[kept].length();
    }
    return {{pieces.front().begin, pieces[kept - 1].end}};
}

SecretShapes::Spans SecretShapes::opaqueRuns(std::string_view candidate) {
    const std::vector<ByteRange> pieces = piecesOf(candidate);
    Spans out;
    // Pieces that may join their neighbours, from `first` up to the current.
    std::size_t first = 0;
    std::string joined;
    auto close = [&](std::size_t end) {
        if (end - first > 1) {
            joined.clear();
            for (std::size_t k = first; k < end; ++k) joined += pieces[k].of(candidate);
            if (joined.size() >= kShortestOpaqueRun && isOpaque(joined))
                out.push_back({pieces[first].begin, pieces[end - 1].end});
        } else if (end - first == 1) {
            const std::string_view piece = pieces[first].of(candidate);
            if (piece.size() >= kShortestOpaqueRun && isOpaque(piece)) out.push_back(pieces[first]);
        }
    };
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::string_view piece = pieces[k].of(candidate);
        if (joinsOpaqueRun(piece)) continue;
        close(k);
        if (piece.size() >= kShortestOpaqueRun && isOpaque(piece)) out.push_back(pieces[k]);
        first = k + 1;
    }
    close(pieces.size());
    return out;
}

SecretShapes::Spans SecretShapes::separatedToken(std::string_view candidate) {
    const std::vector<ByteRange> groups = runs(candidate, isASCIIAlphanumeric);
    if (groups.empty()) return {};
    // The prefix's groups and the letters and digits its form needs.
    const std::string_view first = groups[0].of(candidate);
    const std::size_t needed = neededAfterPrefix(first);
    if (needed == 0) return {};
    std::size_t body = 1;
    if (first == "github") {
        if (groups.size() < 2 || groups[1].of(candidate) != "pat") return {};
        body = 2;
    }
    if (body >= groups.size()) return {};
    const std::size_t length = groups[body].length();
    std::size_t taken = 0;  // letters and digits of the groups taken
    std::size_t even = 0;   // groups of the first's length, from the first on
    std::size_t last = body;
    for (std::size_t k = body; k < groups.size(); ++k) {
        const std::string_view group = groups[k].of(candidate);
        // Another token's prefix begins a token of its own.
        if (k > body && neededAfterPrefix(group) > 0) break;
        const bool sameLength = group.size() == length;
        if (sameLength && even == k - body) ++even;
        else if (!sameLength && !looksOpaquePiece(group)) break;
        taken += group.size();
        last = k;
    }
    if (taken < needed) return {};
    return {{groups.front().begin, groups[last].end}};
}

}  // namespace dravel
