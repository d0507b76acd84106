#include "Platform/atspi/AtspiTextView.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <utility>

namespace dravel::platform {

void AtspiTextView::setText(std::string text) {
    if (secure()) return;
    characterCount_ = static_cast<long>(text::scalarCount(text));
    text_ = std::move(text);
    textStart_ = 0;
    textFresh_ = true;
    conversions_ = {};
}

void AtspiTextView::setTextWindow(std::string text, long start) {
    if (secure()) return;
    text_ = std::move(text);
    textStart_ = std::max(0L, start);
    textFresh_ = true;
    conversions_ = {};
}

std::optional<std::string_view> AtspiTextView::heldText(long start, long end) const {
    if (end < start || !holds(start, end)) return std::nullopt;
    const std::string_view held = *text_;
    if (ascii()) return held.substr(static_cast<std::size_t>(start - textStart_), static_cast<std::size_t>(end - start));
    const std::size_t from = text::byteOffsetForScalarOffset(held, static_cast<std::size_t>(start - textStart_));
    const std::size_t to = text::byteOffsetForScalarOffset(held, static_cast<std::size_t>(end - textStart_));
    return held.substr(from, to - from);
}

void AtspiTextView::forgetText() {
    rangePixels_.reset();
    conversions_ = {};
    text_.reset();
    textStart_ = 0;
    characterCount_.reset();
    lines_.reset();
    selection_.reset();
}

void AtspiTextView::dropHeldText() {
    conversions_ = {};
    text_.reset();
    textStart_ = 0;
    characterCount_.reset();
}

void AtspiTextView::inserted(long start, long length, std::string_view inserted) {
    lastInsertion_.reset();
    // GTK 4's text views can report an insertion at a negative offset.
    if (textFresh_ || start < 0 || length < 0 || !eventOffsetsReliable_) return forgetText();
    lastInsertion_ = ScalarRange{start, start + length};
    // Whether the held text ran to the text's end before the event.
    const bool heldToEnd = text_ && characterCount_ && textEnd() == *characterCount_;
    const long heldEnd = textEnd();
    conversions_ = {};
    keepLinesBefore(start);
    rangePixels_.reset();
    shiftCaret(start, length);
    if (characterCount_) *characterCount_ += length;
    if (!text_) return;
    if (start < textStart_) {
        textStart_ += length;
        return;
    }
    // Past the held window: nothing of it changes, unless it held the text
    // to its end, which the event then does not fit.
    if (start > heldEnd && !heldToEnd) return;
    // An event that does not fit what is held: read the text again when asked.
    if (start > heldEnd || static_cast<long>(text::scalarCount(inserted)) != length) return dropHeldText();
    // A window that the insertion would make a long text's whole (a
    // document pasted or loaded into the field): read again around the
    // caret when asked.
    if (static_cast<std::size_t>(length) > kMostHeldScalars || text_->size() + inserted.size() > 4 * kMostHeldScalars)
        return dropHeldText();
    const std::size_t at = text::byteOffsetForScalarOffset(*text_, static_cast<std::size_t>(start - textStart_));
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
    const bool heldToEnd = text_ && characterCount_ && textEnd() == *characterCount_;
    const long heldEnd = textEnd();
    conversions_ = {};
    keepLinesBefore(start);
    rangePixels_.reset();
    shiftCaret(start, -length);
    if (characterCount_) *characterCount_ = std::max(0L, *characterCount_ - length);
    if (!text_) return;
    const long end = start + length;
    if (start < 0 || (heldToEnd && end > heldEnd)) return dropHeldText();
    // The part of the held text that went, then the part before it.
    const long from = std::max(start, textStart_), to = std::min(end, heldEnd);
    if (from < to) {
        const std::size_t a = text::byteOffsetForScalarOffset(*text_, static_cast<std::size_t>(from - textStart_));
        const std::size_t b = text::byteOffsetForScalarOffset(*text_, static_cast<std::size_t>(to - textStart_));
        text_->erase(a, b - a);
    }
    textStart_ -= std::max(0L, std::min(end, textStart_) - start);
}

void AtspiTextView::keepLinesBefore(long offset) {
    if (!lines_) return;
    // The edited line and the one before it may wrap anew (a word can move
    // back up); the lines before those stand as they were.
    auto& starts = lines_->starts;
    const auto edited = std::upper_bound(starts.begin(), starts.end(), offset);
    const auto kept = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (edited - starts.begin()) - 2));
    if (kept == 0) {
        lines_.reset();
        return;
    }
    lines_->end = starts[kept];
    lines_->toTextEnd = false;
    starts.resize(kept);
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
    // A caret past the text's end as held: a change went by untold (a
    // toolkit may leave a very long insertion unannounced); read it again.
    if (characterCount_ && offset > *characterCount_) {
        forgetText();
        caret_ = offset;
        return;
    }
    caret_ = offset;
    if (wasEmpty) selection_ = ScalarRange{offset, offset};
}

void AtspiTextView::geometryChanged() {
    lines_.reset();
    frame_.reset();
    rangePixels_.reset();
}

bool AtspiTextView::ascii() const {
    if (!conversions_.ascii) conversions_.ascii = text_ && text::isASCII(*text_);
    return *conversions_.ascii;
}

long AtspiTextView::heldScalars() const {
    if (!text_) return 0;
    if (!conversions_.scalars)
        conversions_.scalars = ascii() ? static_cast<long>(text_->size()) : static_cast<long>(text::scalarCount(*text_));
    return *conversions_.scalars;
}

long AtspiTextView::heldUTF16Units() const {
    if (!text_) return 0;
    if (!conversions_.utf16Units)
        conversions_.utf16Units = ascii() ? static_cast<long>(text_->size()) : static_cast<long>(text::utf16Length(*text_));
    return *conversions_.utf16Units;
}

long AtspiTextView::utf16Offset(long scalarOffset) const {
    // Past the text's end: its end.
    if (characterCount_) scalarOffset = std::min(scalarOffset, std::max(*characterCount_, textEnd()));
    if (!text_ || scalarOffset <= textStart_) return std::max(0L, scalarOffset);
    if (ascii()) return scalarOffset;
    const long inside = scalarOffset - textStart_;
    if (inside >= heldScalars()) return scalarOffset + heldExtraUnits();
    for (const auto& [scalars, units] : conversions_.recent) {
        if (scalars == scalarOffset) return units;
    }
    const long units =
        textStart_ + static_cast<long>(text::utf16OffsetForScalarOffset(*text_, static_cast<std::size_t>(inside)));
    conversions_.recent[conversions_.next] = {scalarOffset, units};
    conversions_.next = 1 - conversions_.next;
    return units;
}

long AtspiTextView::scalarOffset(long utf16Offset) const {
    if (!text_ || utf16Offset <= textStart_) return std::max(0L, utf16Offset);
    if (ascii()) return utf16Offset;
    const long inside = utf16Offset - textStart_;
    if (inside >= heldUTF16Units()) return utf16Offset - heldExtraUnits();
    return textStart_ + static_cast<long>(text::scalarOffsetForUTF16Offset(*text_, static_cast<std::size_t>(inside)));
}

long AtspiTextView::utf16Length() const {
    const long scalars = characterCount_.value_or(textEnd());
    return std::max(utf16Offset(scalars), text_ ? textStart_ + heldUTF16Units() : 0L);
}

}  // namespace dravel::platform
