#pragma once

#include "Platform/accessibility/AXValue.h"
#include "Platform/atspi/AtspiCallGuard.h"
#include "Platform/atspi/AtspiCaretPlacement.h"
#include "Platform/atspi/AtspiFlatBoxPlacement.h"
#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace dravel::platform {

class AtspiTextView;

// A toplevel window as AT-SPI names it, for finding it on the display: its
// process, and where the process has several windows, its size in pixels
// as the toolkit reports it, then its title.
struct AtspiToplevel {
    std::int32_t processIdentifier = 0;
    std::optional<Size> size;
    std::optional<std::string> title;
};

// How a toolkit's geometry answers depart from AT-SPI's: one entry per
// toolkit that needs one, looked up by the application's toolkit name and
// version.
struct AtspiToolkitGeometry {
    // Extents come relative to the toplevel window whatever coordinate type
    // is asked for: GTK 4 cannot know where its windows are, answers text
    // extents in screen coordinates with an error and component extents in
    // window coordinates.
    bool windowRelative = false;
    // Qt's text widgets give character boxes off their places: a plain-text
    // edit's as if every paragraph were the first one in view (its line's
    // place within the paragraph, on the view's top, less the scroll bar's
    // position in lines), a line edit's from the widget's corner instead of
    // its text's.
    bool qtTextWidgets = false;
    // A range's extents take in the character at its end as well (Qt 5
    // unites the boxes of start through end, inclusive): a range's box is
    // made of its characters' own boxes instead.
    bool rangeTakesInItsEnd = false;
    // Font sizes in text attributes are pixels, not points (GTK 4 sizes its
    // fonts in pixels).
    bool fontSizesInPixels = false;
    // Font sizes are points at the display's own resolution (Qt: Xft.dpi,
    // else the screen's pixels over its millimetres), not at 96 pixels per
    // inch.
    bool fontSizesAtDisplayResolution = false;
    // The offsets of text and caret events are not where the change is
    // (GTK 4 reports them a character early): the events say only that
    // something changed.
    bool eventOffsetsUnreliable = false;
    // Inserted text in events names a line break U+2029 where the text
    // reads "\n" (Qt's text edits give a cursor's selected text there).
    bool insertsParagraphSeparators = false;
    // The toolkit counts its screen coordinates from where its toplevel
    // window was made, not from where the window manager put it
    // (LibreOffice's, whose frame keeps the place and size it asked for):
    // they are off by the difference.
    bool toplevelPlacementStale = false;

    // `processName` is the application's process (its /proc comm), where
    // the departure is the application's rather than its toolkit's.
    static AtspiToolkitGeometry of(std::string_view toolkitName, std::string_view toolkitVersion,
                                   std::string_view processName = {});
    friend bool operator==(const AtspiToolkitGeometry&, const AtspiToolkitGeometry&) = default;
};

// The geometry of elements in root-window pixels, whatever the toolkit
// answers in: screen coordinates where it gives them; window coordinates plus
// the position of the element's toplevel window on the display where it does
// not (the display side finds that window from what AT-SPI names: the
// process, the title, the size); and the caret from the characters around
// it (`AtspiCaretPlacement`), never from the window alone.
//
// Main thread, like the requests it makes through the call guard.
class AtspiGeometry {
public:
    // Where a toplevel window's content stands on the root window (inside
    // any margin the window names for its shadow), when the display knows
    // the window and no other of the process fits what is given.
    using ToplevelLocator = std::function<std::optional<Rect>(const AtspiToplevel&)>;
    using ProcessOf = std::function<std::optional<std::int32_t>(AtspiAccessible*)>;

    AtspiGeometry(AtspiCallGuard& guard, ToplevelLocator locator, ProcessOf processOf)
        : guard_(guard), locator_(std::move(locator)), processOf_(std::move(processOf)), flatBoxes_(guard) {}
    ~AtspiGeometry();
    AtspiGeometry(const AtspiGeometry&) = delete;
    AtspiGeometry& operator=(const AtspiGeometry&) = delete;

    // The margin a window on the display keeps around a toolkit's window of
    // `toolkit` size, evenly on every side: GTK 4's client-side decorations
    // without a compositor keep a border for resizing inside the window
    // that they name nowhere, and count their coordinates from inside it.
    // None when the two do not differ so (a window manager's own doing).
    static std::optional<Point> evenMargin(Size display, Size toolkit);

    // The element's extents.
    std::expected<Rect, AXError> component(AtspiAccessible* object, float timeout);
    // Extents the element's toolkit gave for a component (asked in screen
    // coordinates, which some toolkits answer relative to their windows),
    // on the root.
    std::expected<Rect, AXError> placeComponent(AtspiAccessible* object, Rect box, float timeout);
    // The first character of each display line, loaded when asked for
    // (none when they cannot be read).
    using LineStarts = std::function<const std::vector<long>*()>;
    // The extents of the characters [start, end), end > start.
    std::expected<Rect, AXError> range(AtspiAccessible* object, const AtspiTextView& view, long start, long end,
                                       float timeout, const LineStarts& lines);
    // The caret before the character at `offset` (a zero-width rectangle);
    // `view` holds the text, or its length for a secure element.
    std::expected<Rect, AXError> caret(AtspiAccessible* object, const AtspiTextView& view, long offset, float timeout,
                                       const LineStarts& lines);

    // The toolkit entry of the element's application, asked once per
    // application.
    AtspiToolkitGeometry toolkitOf(AtspiAccessible* object, float timeout);

private:
    enum class Space { screen, window };
    // One character's extents in root pixels; an empty box where the toolkit
    // gives none.
    std::expected<Rect, AXError> character(AtspiAccessible* object, const AtspiTextView& view, long offset,
                                           float timeout);
    // Turns a toolkit's box into root pixels.
    std::expected<Rect, AXError> toRoot(AtspiAccessible* object, Rect box, Space space, float timeout);
    // Where the element's toplevel window's content starts on the root.
    std::expected<Point, AXError> windowOrigin(AtspiAccessible* object, float timeout);
    // How far the toolkit's screen coordinates of the element's toplevel
    // stand from where the display shows it (`toplevelPlacementStale`).
    std::expected<Point, AXError> toplevelDisplacement(AtspiAccessible* object, float timeout);
    // The size of the element's toplevel window as its toolkit gives it.
    std::expected<Size, AXError> toplevelSize(AtspiAccessible* object, float timeout);
    // The margin the display's window keeps around the element's toplevel
    // window (`placed`: that window's content on the root; `size`: the
    // toolkit's size of it, when already read).
    Point windowMargin(AtspiAccessible* object, const Rect& placed, std::optional<Size> size, float timeout);
    std::expected<AtspiAccessible*, AXError> toplevelOf(AtspiAccessible* object, float timeout);
    // The character at a scalar offset of the held text, when it is held.
    static std::optional<std::string_view> characterAt(const AtspiTextView& view, long offset);

    // Moves a character's box (its offset, the toolkit's box in its own
    // space) to where the toolkit draws the character.
    using Placer = std::function<Rect(long offset, Rect box)>;
    // The placer for the element's quirks (none for most toolkits).
    Placer placerFor(AtspiAccessible* object, const AtspiTextView& view, float timeout, const LineStarts& lines);

    // A plain-text edit that places its paragraphs at the top of its view:
    // where the view starts and how far it is scrolled.
    struct ParagraphPlacement {
        double viewTop = 0;
        long firstLineInView = 0;
    };
    std::optional<ParagraphPlacement> paragraphPlacement(AtspiAccessible* object, const AtspiTextView& view,
                                                         float timeout);
    // How far down a character's box belongs (pixels), in its paragraph's
    // real place; `box` is one the toolkit gave.
    static double paragraphShift(const ParagraphPlacement& placement, const AtspiTextView& view,
                                 const std::vector<long>& lineStarts, long offset, const Rect& box);
    // How far a line edit that measures from its corner draws its text
    // inside it: two pixels of frame and two of margin across, centred down.
    std::optional<Point> lineEditShift(AtspiAccessible* object, const AtspiTextView& view, float timeout);

    AtspiCallGuard& guard_;
    ToplevelLocator locator_;
    ProcessOf processOf_;
    // KTextEditor's views, which give their characters flat boxes.
    AtspiFlatBoxPlacement flatBoxes_;
    // Bus name -> the toolkit entry of that application.
    std::unordered_map<std::string, AtspiToolkitGeometry> toolkits_;
    // The element last asked whether it places paragraphs at the top of its
    // view (identity), with its view, the scroll bars of its children
    // (references held; Qt names no bar's orientation, and a bar's container
    // moves among the edit's children when the bar shows) and how many
    // children it had when they were looked for.
    struct PlainTextParts {
        AtspiAccessible* view = nullptr;
        std::vector<AtspiAccessible*> scrollBars;
        int childCount = 0;
    };
    std::uint64_t plainTextFor_ = 0;
    std::optional<PlainTextParts> plainText_;
    void dropPlainTextParts();
    // The toplevel last found (a reference held), for the element it was
    // found for.
    std::uint64_t toplevelFor_ = 0;
    AtspiAccessible* toplevel_ = nullptr;
    // The margin last found, for the element and the display's window size
    // it was found at (read again when the window changes size).
    std::uint64_t marginFor_ = 0;
    Size marginAt_;
    std::optional<Point> margin_;
};

}  // namespace dravel::platform
