#pragma once

// A text view of the platform's own (a plain-text text view in a scroll
// view) placed among the views of a window. It keeps its text, selection and
// undo history itself, takes typed keys while it has the focus, and is an
// element of the accessibility tree under the identifier it is given, so
// that accessibility clients read it as they read any other application's
// field. The runtime's host makes them: on the simulated desktop they are
// fields of this program's windows there; without a host they keep their
// text in memory only.

#include "Platform/foundation/Geometry.h"
#include "Platform/ui/Node.h"
#include "Platform/ui/Style.h"

#include <memory>
#include <string>

namespace dravel::platform::ui {

class Canvas;
class Window;

struct NativeTextViewConfiguration {
    std::string accessibilityIdentifier;
    std::string accessibilityLabel;
    Font font = Font::system(13, FontWeight::regular, FontDesign::monospaced);
    // Between the view's edges and its text.
    Size textContainerInset{8, 8};
};

class NativeTextView {
public:
    virtual ~NativeTextView() = default;

    virtual std::string text() const = 0;
    // Where the view lies, in screen coordinates (origin bottom-left, y up).
    virtual void setScreenFrame(Rect frame) = 0;
    // Becomes the first responder of its window (the application comes to
    // the front): typed keys go to it.
    virtual void focus() = 0;
    virtual void resignFocus() = 0;
    virtual bool isFocused() const = 0;
    // Draws the text, wrapped as the view wraps it, and the caret while it
    // has the focus, into `bounds` (window coordinates, y down).
    virtual void draw(Canvas& canvas, Rect bounds) const = 0;
};

struct KeyPress;

class NativeTextViewHost {
public:
    virtual ~NativeTextViewHost() = default;
    // A new text view in `window` (none: not on screen).
    virtual std::unique_ptr<NativeTextView> makeTextView(Window* window,
                                                         const NativeTextViewConfiguration& configuration) = 0;
    // A key the desktop delivered to `window`: typed into the window's
    // focused text view, if it has one. True when a view took it. Hosts
    // whose keyboard reaches their views by itself take none.
    virtual bool keyPressed(Window* window, const KeyPress& key) {
        (void)window;
        (void)key;
        return false;
    }
};

// The host used when the runtime is given none: views that keep their text
// in memory and draw it, which no accessibility client sees.
class InMemoryTextViewHost final : public NativeTextViewHost {
public:
    std::unique_ptr<NativeTextView> makeTextView(Window* window,
                                                 const NativeTextViewConfiguration& configuration) override;
};

// The text view as a node: made once through the runtime's host when the
// view first shows, kept while its identity lasts, focused by a click, and
// resigning the focus when the window's keyboard focus moves to another
// control. It fills the space it is offered.
Node NativeTextEditor(NativeTextViewConfiguration configuration);

}  // namespace dravel::platform::ui
