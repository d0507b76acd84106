#include "Platform/atspi/AtspiTextView.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <utility>

namespace dravel::platform {

void AtspiTextView::setText(std::string text) {
    if (secure()) return;
    characterCount_ = static_cast<long>(text::scalarCount(text));
    text_ = std::move(text);
    textFresh_ = true;
    conversions_ = {};
}

void AtspiTextView::forgetText() {
    rangePixels_.reset();
    conversions_ = {};
    text_.reset();
    characterCount_.reset();
    lineStarts_.reset();
    selection_.reset();
}

void AtspiTextView::inserted(long start, long length, std::string_view inserted) {
    lastInsertion_.reset();
    // GTK 4's text views can report an insertion at a negative offset.
    if (textFresh_ || start < 0 || length < 0 || !eventOffsetsReliable_) return forgetText();
    lastInsertion_ = ScalarRange{start, start + length};
    conversions_ = {};
    lineStarts_.reset();
    rangePixels_.reset();
    shiftCaret(start, length);
    if (characterCount_) *characterCount_ += length;
    if (!text_) return;
    const long held = static_cast<long>(text::scalarCount(*text_));
    // An event that does not fit what is held: read the text again when asked.
    if (start < 0 || start > held || static_cast<long>(text::scalarCount(inserted)) != length) {
        text_.reset();
        characterCount_.reset();
        return;
    }
    const std::size_t at = text::byteOffsetForScalarOffset(*text_, static_cast<std::size_t>(start));
    if (!insertsParagraphSeparators_) {
        text_->insert(at, inserted);
        return;
    }
    // One scalar for another: the offsets stay as they are.
    static constexpr std::string_view paragraphSeparator = "\u2029";
    std::string asRead(inserted);
    for (auto found = asRead.find(paragraphSeparator); found != std::string::npos;
         found = asRead.find(paragraphSeparator, found + 1))
        asRead.replace(found, paragraphSeparator.size(), "\n");
    text_->insert(at, asRead);
}

void AtspiTextView::deleted(long start, long length) {
    lastInsertion_.reset();
    // GTK 4 reports a whole entry's text going as a length of -1.
    if (textFresh_ || length < 0 || !eventOffsetsReliable_) return forgetText();
    conversions_ = {};
    lineStarts_.reset();
    rangePixels_.reset();
    shiftCaret(start, -length);
    if (characterCount_) *characterCount_ = std::max(0L, *characterCount_ - length);
    if (!text_) return;
    const long held = static_cast<long>(text::scalarCount(*text_));
    if (start < 0 || length < 0 || start + length > held) {
        text_.reset();
        characterCount_.reset();
        return;
    }
    const std::size_t from = text::byteOffsetForScalarOffset(*text_, static_cast<std::size_t>(start));
    const std::size_t to = text::byteOffsetForScalarOffset(*text_, static_cast<std::size_t>(start + length));
    text_->erase(from, to - from);
}

void AtspiTextView::shiftCaret(long start, long delta) {
    // An empty selection moves as the caret does, which stays after text
    // inserted at it (a caret-moved event normally follows and settles it);
    // a selection is read again.
    if (!selection_ || selection_->start != selection_->end) {
        selection_.reset();
        return;
    }
    long caret = selection_->start;
    if (delta > 0 && caret >= start) caret += delta;
    if (delta < 0 && caret > start) caret = std::max(start, caret + delta);
    selection_ = ScalarRange{caret, caret};
    caret_ = caret;
}

void AtspiTextView::caretMoved(long offset) {
    // A caret that moves from an empty selection leaves an empty one (a
    // selection that changes also sends its own event, which drops this).
    const bool wasEmpty = selection_ && selection_->start == selection_->end;
    selection_.reset();
    rangePixels_.reset();
    const std::optional<ScalarRange> insertion = std::exchange(lastInsertion_, std::nullopt);
    // A caret said to stand where the text just inserted begins: either the
    // application put it back before that text (an editor closing a
    // bracket), or its event tells where the caret stood before the
    // insertion (Scintilla's do, and Geany's caret then reads a character
    // late). Only the application can tell: it is read again.
    const bool beforeInsertion = insertion && insertion->end > insertion->start && offset == insertion->start;
    if (!eventOffsetsReliable_ || beforeInsertion) {
        caret_.reset();
        return;
    }
    caret_ = offset;
    if (wasEmpty) selection_ = ScalarRange{offset, offset};
}

void AtspiTextView::geometryChanged() {
    lineStarts_.reset();
    frame_.reset();
    rangePixels_.reset();
}

bool AtspiTextView::ascii() const {
    if (!conversions_.ascii) conversions_.ascii = text_ && text::isASCII(*text_);
    return *conversions_.ascii;
}

long AtspiTextView::utf16Offset(long scalarOffset) const {
    if (!text_ || scalarOffset <= 0) return std::max(0L, scalarOffset);
    if (ascii()) return std::min(scalarOffset, static_cast<long>(text_->size()));
    for (const auto& [scalars, units] : conversions_.recent) {
        if (scalars == scalarOffset) return units;
    }
    const long units =
        static_cast<long>(text::utf16OffsetForScalarOffset(*text_, static_cast<std::size_t>(scalarOffset)));
    conversions_.recent[conversions_.next] = {scalarOffset, units};
    conversions_.next = 1 - conversions_.next;
    return units;
}

long AtspiTextView::scalarOffset(long utf16Offset) const {
    if (!text_ || utf16Offset <= 0) return std::max(0L, utf16Offset);
    if (ascii()) return std::min(utf16Offset, static_cast<long>(text_->size()));
    return static_cast<long>(text::scalarOffsetForUTF16Offset(*text_, static_cast<std::size_t>(utf16Offset)));
}

long AtspiTextView::utf16Length() const {
    if (!text_) return characterCount_.value_or(0);
    if (!conversions_.utf16Length) conversions_.utf16Length = static_cast<long>(text::utf16Length(*text_));
    return *conversions_.utf16Length;
}

}  // namespace dravel::platform
