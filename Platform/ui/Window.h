#pragma once

#include "Platform/runloop/Published.h"
#include "Platform/ui/Node.h"
#include "Platform/ui/WindowRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class ViewHost;

// Window style flags.
namespace WindowStyle {
inline constexpr unsigned borderless = 0;
inline constexpr unsigned titled = 1u << 0;
inline constexpr unsigned closable = 1u << 1;
inline constexpr unsigned miniaturizable = 1u << 2;
inline constexpr unsigned resizable = 1u << 3;
inline constexpr unsigned utility = 1u << 4;
inline constexpr unsigned nonactivatingPanel = 1u << 7;
inline constexpr unsigned hud = 1u << 13;
inline constexpr unsigned fullSizeContentView = 1u << 15;
}  // namespace WindowStyle

// Window levels, higher in front.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int modalPanel = 8;
inline constexpr int mainMenu = 24;
inline constexpr int statusBar = 25;
inline constexpr int popUpMenu = 101;
inline constexpr int screenSaver = 1000;
}  // namespace WindowLevel

// Why a window is asked to go: Escape, or (popovers) a click outside it, the
// keyboard focus moving to another window, or its owner going away.
enum class CancelReason { escape, clickedOutside, focusLeft, ownerWent };

// Whether the title bar shows the window's title.
enum class TitleVisibility { visible, hidden };

struct WindowConfig {
    std::string title;
    unsigned style = WindowStyle::titled | WindowStyle::closable;
    Rect contentRect{0, 0, 480, 320};  // screen coordinates, origin bottom-left, y up
    int level = WindowLevel::normal;
    bool isPanel = false;
    bool canBecomeKey = true;
    bool canBecomeMain = true;
    bool hidesOnDeactivate = false;
    // The window's height (and width) follow the content's fitting size.
    bool fitsContentHeight = false;
    bool fitsContentWidth = false;
    // Title bar chrome: a hidden title, and a title bar that draws nothing of
    // its own so the content (under it with `fullSizeContentView`) shows
    // through; and whether dragging anywhere on the background moves the
    // window.
    TitleVisibility titleVisibility = TitleVisibility::visible;
    bool titlebarAppearsTransparent = false;
    bool isMovableByWindowBackground = false;
    // The window is the button of a status item in the menu bar: a desktop
    // with a status area of its own shows the item there instead.
    bool isStatusItem = false;
    // A transient window shown at what opened it (a popover, a pop-up
    // menu): undecorated, above the others while it shows, taking the
    // keyboard, and asked to go (see cancelOperation) when the person turns
    // elsewhere.
    bool isPopover = false;
};

// The layer behind one of a window's views (the content view, or the frame
// view that holds it): drawn through a layer or not, and the layer's
// background, border, shadow and clipping.
struct WindowLayer {
    bool isLayerBacked = false;
    Color backgroundColor = Color::clear();
    double borderWidth = 0;
    double shadowOpacity = 0;
    bool masksToBounds = true;
    friend bool operator==(const WindowLayer&, const WindowLayer&) = default;
};

// A window or panel hosting a view tree. Kept in the runtime's registry from
// construction to destruction; the simulated desktop reads the registry.
class Window {
public:
    static constexpr double titleBarHeight = 28;

    Window(UIRuntime& runtime, WindowConfig config);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    std::uint64_t windowNumber() const { return number_; }
    UIRuntime& runtime() const { return runtime_; }

    const std::string& title() const { return config_.title; }
    void setTitle(std::string title);
    unsigned styleMask() const { return config_.style; }
    void setStyleMask(unsigned style);
    bool isPanel() const { return config_.isPanel; }
    bool isNonActivating() const { return (config_.style & WindowStyle::nonactivatingPanel) != 0; }
    bool canBecomeKey() const { return config_.canBecomeKey; }
    bool canBecomeMain() const { return config_.canBecomeMain && !config_.isPanel; }
    bool hidesOnDeactivate() const { return config_.hidesOnDeactivate; }

    TitleVisibility titleVisibility() const { return config_.titleVisibility; }
    void setTitleVisibility(TitleVisibility visibility);
    bool titlebarAppearsTransparent() const { return config_.titlebarAppearsTransparent; }
    void setTitlebarAppearsTransparent(bool transparent);
    bool isMovableByWindowBackground() const { return config_.isMovableByWindowBackground; }
    bool isStatusItem() const { return config_.isStatusItem; }
    void setMovableByWindowBackground(bool movable) { config_.isMovableByWindowBackground = movable; }

    // Frames in screen coordinates (origin bottom-left, y up). The content
    // rectangle is where the content is laid out: below the title bar of a
    // titled window. With `fullSizeContentView` the content view itself
    // spans the whole frame (its background runs under the title bar).
    Rect frame() const { return frame_; }
    Rect contentRect() const;
    Rect contentViewFrame() const;
    void setFrame(Rect frame);
    // Sets the frame as a user would see it change: with `animate`, a
    // backend that draws resizes the window smoothly to it. The frame is the
    // new one at once either way.
    void setFrame(Rect frame, bool animate);
    // Whether the last frame change asked to be animated.
    bool lastFrameChangeAnimated() const { return lastFrameChangeAnimated_; }
    // The screen that holds most of the window; none when it lies on no screen.
    std::optional<WindowScreen> screen() const;
    // A drag that starts on the window's background (no control under the
    // pointer) and moves by `delta` (y up): moves the window when it is
    // movable by its background, else does nothing. Returns whether it moved.
    bool dragBackground(Point delta);
    void setContentRect(Rect content);
    void setFrameTopLeft(Point topLeft);
    Rect frameForContentRect(Rect content) const;

    int level() const { return config_.level; }
    void setLevel(int level);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // Compositing: an opaque window covers its whole frame; one that is not
    // lets what lies behind show wherever its background colour and content
    // are clear. The shadow follows the window's shape, recomputed on
    // request.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool hasShadow);
    void invalidateShadow() { ++shadowRevision_; }
    // How often the shadow was recomputed on request.
    int shadowRevision() const { return shadowRevision_; }
    // The layers of the content view and of the frame view around it; the
    // content view exists once the window has content.
    WindowLayer& contentViewLayer() { return contentViewLayer_; }
    WindowLayer& frameViewLayer() { return frameViewLayer_; }

    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores) { ignoresMouse_ = ignores; }

    bool isVisible() const { return visible_; }
    bool isKey() const;
    bool isMain() const;
    bool isClosed() const { return closed_; }
    void orderFront();
    void orderFrontRegardless() { orderFront(); }
    void orderBack();
    void orderOut();
    void makeKey();
    void makeKeyAndOrderFront();
    void resignKey();
    void makeMain();
    // A miniaturised window sits in the Dock: ordered out until it is
    // deminiaturised, which orders it in again.
    bool isMiniaturized() const { return miniaturized_; }
    void miniaturize();
    void deminiaturize();
    // The smallest frame size; later frames are kept at least this big.
    Size minSize() const { return minSize_; }
    void setMinSize(Size size);
    // Runs the close callbacks, orders out and leaves the registry's window
    // list. Closing twice does nothing.
    void close();
    Subscription onClose(std::function<void()> callback);
    Subscription onResignKey(std::function<void()> callback);
    // The person asked the window to go without acting on it: whoever
    // listens decides what that means; a sheet nobody listens for closes.
    // Whether anything answered.
    bool cancelOperation(CancelReason reason = CancelReason::escape);
    Subscription onCancel(std::function<void(CancelReason)> callback);
    bool isPopover() const { return config_.isPopover; }
    // The window a popover or pop-up menu belongs to, if any: its key focus
    // going there does not send the popover away.
    Window* popoverOwner() const { return popoverOwner_; }
    void setPopoverOwner(Window* owner) { popoverOwner_ = owner; }

    // The window that this one is a sheet of, if any.
    Window* sheetParent() const { return sheetParent_; }
    void setSheetParent(Window* parent) { sheetParent_ = parent; }

    // Content.
    void setContent(Node root);
    ViewHost* host() const { return host_.get(); }
    // Lays the content out again for the current size (called by the host).
    void contentChanged();
    // What the window shows changed without a change of layout (a focus
    // ring moved): it is drawn again.
    void setNeedsDisplay() { changed(); }
    // Bumps whenever what the window shows changes (content, size, alpha).
    std::uint64_t displayRevision() const { return displayRevision_; }

    // Rendering bookkeeping: the revision last drawn and how often it was.
    std::uint64_t renderedRevision() const { return renderedRevision_; }
    int renderCount() const { return renderCount_; }
    void noteRendered() {
        renderedRevision_ = displayRevision_;
        ++renderCount_;
    }
    bool needsDisplay() const { return renderedRevision_ != displayRevision_; }

private:
    void relayout();
    void changed();

    UIRuntime& runtime_;
    WindowConfig config_;
    std::uint64_t number_;
    Rect frame_;
    double alpha_ = 1;
    bool visible_ = false;
    bool closed_ = false;
    bool ignoresMouse_ = false;
    bool opaque_ = true;
    Color backgroundColor_ = Color::windowBackground();
    bool hasShadow_ = true;
    int shadowRevision_ = 0;
    WindowLayer contentViewLayer_;
    WindowLayer frameViewLayer_;
    bool miniaturized_ = false;
    Size minSize_{0, 0};
    Window* sheetParent_ = nullptr;
    std::unique_ptr<ViewHost> host_;
    PassthroughSubject<int> closeSubject_;
    PassthroughSubject<int> resignKeySubject_;
    PassthroughSubject<CancelReason> cancelSubject_;
    Window* popoverOwner_ = nullptr;
    std::uint64_t displayRevision_ = 1;
    std::uint64_t renderedRevision_ = 0;
    int renderCount_ = 0;
    bool inLayout_ = false;
    bool lastFrameChangeAnimated_ = false;
};

}  // namespace dravel::platform::ui
