#include "Dravel/session/ExpectedPostInsertSnapshot.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {

namespace text = platform::text;

FocusedInputSnapshot withPrecedingText(const FocusedInputSnapshot& snapshot, std::string precedingText,
                                       long caretLocation) {
    FocusedInputSnapshot copy = snapshot;
    copy.precedingText = std::move(precedingText);
    copy.selection = TextRange{caretLocation, 0};
    return copy;
}

std::optional<FocusedInputSnapshot> afterReplacing(const FocusedInputSnapshot& snapshot, long n,
                                                   std::string_view replacement) {
    if (n <= 0) return std::nullopt;
    const std::string_view before = snapshot.precedingText;
    const std::size_t units = text::utf16Length(before);
    if (units < static_cast<std::size_t>(n) || snapshot.selection.location < n) return std::nullopt;
    const std::size_t cutUnits = units - static_cast<std::size_t>(n);
    const std::size_t cut = text::byteOffsetForUTF16Offset(before, cutUnits);
    // The conversion moves back to a character's start; a cut that moved, or
    // that falls inside a composed character, is refused.
    if (text::utf16OffsetForByteOffset(before, cut) != cutUnits || !text::isGraphemeBoundary(before, cut)) {
        return std::nullopt;
    }
    std::string updated(before.substr(0, cut));
    updated.append(replacement);
    const long caret = snapshot.selection.location - n + static_cast<long>(text::utf16Length(replacement));
    return withPrecedingText(snapshot, std::move(updated), caret);
}

FocusedInputSnapshot afterInserting(const FocusedInputSnapshot& snapshot, std::string_view inserted) {
    std::string updated = snapshot.precedingText;
    updated.append(inserted);
    const long caret = std::max(0L, snapshot.selection.location + static_cast<long>(text::utf16Length(inserted)));
    return withPrecedingText(snapshot, std::move(updated), caret);
}

}  // namespace dravel
