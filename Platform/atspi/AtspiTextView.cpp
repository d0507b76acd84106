#include "Platform/atspi/AtspiTextView.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel::platform {

void AtspiTextView::setText(std::string text) {
    if (secure()) return;
    characterCount_ = static_cast<long>(text::scalarCount(text));
    text_ = std::move(text);
    textFresh_ = true;
}

void AtspiTextView::forgetText() {
    text_.reset();
    characterCount_.reset();
    lineStarts_.reset();
    selection_.reset();
}

void AtspiTextView::inserted(long start, long length, std::string_view inserted) {
    if (textFresh_) return forgetText();
    lineStarts_.reset();
    selection_.reset();
    if (characterCount_) *characterCount_ += length;
    if (!text_) return;
    const long held = static_cast<long>(text::scalarCount(*text_));
    // An event that does not fit what is held: read the text again when asked.
    if (start < 0 || start > held || static_cast<long>(text::scalarCount(inserted)) != length) {
        text_.reset();
        characterCount_.reset();
        return;
    }
    text_->insert(text::byteOffsetForScalarOffset(*text_, static_cast<std::size_t>(start)), inserted);
}

void AtspiTextView::deleted(long start, long length) {
    if (textFresh_) return forgetText();
    lineStarts_.reset();
    selection_.reset();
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

void AtspiTextView::caretMoved(long offset) {
    selection_.reset();
    if (caretFresh_) {
        caret_.reset();
        return;
    }
    caret_ = offset;
}

void AtspiTextView::geometryChanged() {
    lineStarts_.reset();
    frame_.reset();
}

long AtspiTextView::utf16Offset(long scalarOffset) const {
    if (!text_ || scalarOffset <= 0) return std::max(0L, scalarOffset);
    return static_cast<long>(text::utf16OffsetForScalarOffset(*text_, static_cast<std::size_t>(scalarOffset)));
}

long AtspiTextView::scalarOffset(long utf16Offset) const {
    if (!text_ || utf16Offset <= 0) return std::max(0L, utf16Offset);
    return static_cast<long>(text::scalarOffsetForUTF16Offset(*text_, static_cast<std::size_t>(utf16Offset)));
}

}  // namespace dravel::platform
