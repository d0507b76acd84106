#pragma once

#include "Platform/atspi/AtspiRoleMapping.h"
#include "Platform/foundation/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

// What is known of the focused text element, kept up to date from its
// text-changed, caret-moved and selection-changed events so that a poll
// reads memory instead of the bus. Offsets are AT-SPI's (Unicode scalars).
// Each part is loaded on first use and dropped when an event makes it
// uncertain. The text of a secure element is never held.
//
// A long document is never held whole: the text is a window of it (all of
// a short one), which events keep as they keep the rest. Between AT-SPI's
// offsets and UTF-16 offsets the window's own characters count as they are;
// characters outside it count one unit each, as nobody has read them. The
// offsets a poll reads and hands back are therefore those of one consistent
// numbering, exact around the caret.
//
// An event that arrives after a part was read from the bus may be older
// than the read (the application sent it before its answer, libatspi passes
// it on after), so applying it could count a change twice: events that
// arrive before `settle` after a read of the text drop that text instead,
// and the next request reads it again.
class AtspiTextView {
public:
    struct ScalarRange {
        long start = 0;
        long end = 0;
        friend bool operator==(const ScalarRange&, const ScalarRange&) = default;
    };

    explicit AtspiTextView(AtspiRoleMapping role) : role_(std::move(role)) {}

    // The most characters an insertion adds to the held text; a larger one
    // drops it (it is read again around the caret when asked).
    static constexpr std::size_t kMostHeldScalars = 32 * 1024;

    const AtspiRoleMapping& role() const { return role_; }
    bool secure() const { return role_.secure; }

    // The held text: all of the element's, or the window of it that begins
    // at `textStart` (a scalar offset).
    const std::optional<std::string>& text() const { return text_; }
    long textStart() const { return text_ ? textStart_ : 0; }
    // Where the held text ends (a scalar offset; `textStart` when none is).
    long textEnd() const { return textStart() + heldScalars(); }
    // Whether the held text covers the scalars [start, end).
    bool holds(long start, long end) const { return text_ && start >= textStart_ && end <= textEnd(); }
    // The held text of the scalars [start, end), when it holds them.
    std::optional<std::string_view> heldText(long start, long end) const;
    // All of the element's text, and its length with it.
    void setText(std::string text);
    // A window of the text from the scalar offset `start`; the length of the
    // whole text is the character count's.
    void setTextWindow(std::string text, long start);
    const std::optional<long>& characterCount() const { return characterCount_; }
    void setCharacterCount(long count) {
        characterCount_ = count;
        textFresh_ = true;
    }
    const std::optional<long>& caret() const { return caret_; }
    void setCaret(long offset) { caret_ = offset; }
    // The first selection, else the caret as an empty range.
    const std::optional<ScalarRange>& selection() const { return selection_; }
    void setSelection(ScalarRange range) { selection_ = range; }
    // The display lines read: the first scalar of each, the number the first
    // of them goes by (its place in the document when they were read from
    // its start; any number that leaves room for the lines before it
    // otherwise), and where the last ends.
    struct Lines {
        std::vector<long> starts;
        long firstNumber = 0;
        long end = 0;
        // Whether the last line is the text's last (`end` its end).
        bool toTextEnd = false;
        bool fromDocumentStart() const { return firstNumber == 0 && !starts.empty() && starts.front() == 0; }
        bool covers(long offset) const {
            return !starts.empty() && offset >= starts.front() && (offset < end || (toTextEnd && offset == end));
        }
    };
    const std::optional<Lines>& lines() const { return lines_; }
    void setLines(Lines lines) {
        lines_ = std::move(lines);
        textFresh_ = true;
    }
    // The element's extents in screen pixels.
    const std::optional<Rect>& frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    // Whether the element's events reach this view (the focused element's
    // does): only then are a range's screen pixels kept (`rangePixels`),
    // until the text, the caret or the geometry changes.
    bool followsEvents() const { return followsEvents_; }
    void setFollowsEvents() { followsEvents_ = true; }
    std::optional<Rect> rangePixels(ScalarRange range) const {
        if (rangePixels_ && rangePixels_->first == range) return rangePixels_->second;
        return std::nullopt;
    }
    void setRangePixels(ScalarRange range, Rect pixels) {
        if (followsEvents_) rangePixels_.emplace(range, pixels);
    }

    // Whether the events' offsets can be applied; where not (GTK 4 reports
    // its insertions and caret moves a character early), an event only
    // says that the text or the caret changed, and they are read again.
    void setEventOffsetsReliable(bool reliable) { eventOffsetsReliable_ = reliable; }
    // Whether the events' inserted text names a line break U+2029 where the
    // text itself reads "\n" (Qt's text edits): held as the text reads.
    void setInsertsParagraphSeparators(bool inserts) { insertsParagraphSeparators_ = inserts; }

    // Events.
    void inserted(long start, long length, std::string_view text);
    void deleted(long start, long length);
    void caretMoved(long offset);
    void selectionChanged() { selection_.reset(); }
    // Something of the element's geometry changed (moved, resized, wrapped).
    void geometryChanged();
    // Every event that had arrived has been applied.
    void settle() { textFresh_ = false; }

    // Between AT-SPI offsets and UTF-16 offsets: through the held text where
    // it is held, one unit per scalar elsewhere (so a secure element's text
    // too). A poll asks the same conversions again and again: the held
    // text's lengths, whether it is ASCII and the last conversions are kept
    // until the text changes.
    long utf16Offset(long scalarOffset) const;
    long scalarOffset(long utf16Offset) const;
    // The text's length in UTF-16 units, in that numbering.
    long utf16Length() const;

private:
    AtspiRoleMapping role_;
    std::optional<std::string> text_;
    long textStart_ = 0;
    std::optional<long> characterCount_;
    std::optional<long> caret_;
    std::optional<ScalarRange> selection_;
    std::optional<Lines> lines_;
    std::optional<Rect> frame_;
    bool followsEvents_ = false;
    bool eventOffsetsReliable_ = true;
    bool insertsParagraphSeparators_ = false;
    std::optional<std::pair<ScalarRange, Rect>> rangePixels_;
    // Read from the bus since the last `settle`: the text (with its length
    // and lines), the caret (with the selection).
    struct Conversions {
        std::optional<long> scalars;       // of the held text
        std::optional<long> utf16Units;    // of the held text
        std::optional<bool> ascii;
        // Scalar offset -> UTF-16 offset, the two most recent.
        std::pair<long, long> recent[2] = {{-1, 0}, {-1, 0}};
        int next = 0;
    };
    mutable Conversions conversions_;
    bool ascii() const;
    long heldScalars() const;
    long heldUTF16Units() const;
    // The held text's units beyond one per scalar.
    long heldExtraUnits() const { return heldUTF16Units() - heldScalars(); }
    // Drops the held text (and what depends on it) when an event does not
    // fit it.
    void dropHeldText();
    void shiftCaret(long start, long delta);
    // Keeps the lines read that an edit at `offset` leaves as they were.
    void keepLinesBefore(long offset);
    bool textFresh_ = false;
    // The text the last event inserted, while no other event came after it.
    std::optional<ScalarRange> lastInsertion_;
    void forgetText();
};

}  // namespace dravel::platform
