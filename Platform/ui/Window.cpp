#include "Platform/ui/Window.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"

namespace dravel::platform::ui {

Window::Window(UIRuntime& runtime, WindowConfig config)
    : runtime_(runtime), config_(std::move(config)), number_(0) {
    frame_ = frameForContentRect(config_.contentRect);
    runtime_.windows().add(this);
    number_ = runtime_.windows().nextNumber_++;
    runtime_.windows().emit(WindowEvent::Kind::created, this);
}

Window::~Window() {
    host_.reset();
    runtime_.windows().remove(this);
}

Rect Window::frameForContentRect(Rect content) const {
    if (config_.style & WindowStyle::titled)
        return Rect(content.minX(), content.minY(), content.width(), content.height() + titleBarHeight);
    return content.standardized();
}

Rect Window::contentRect() const {
    if (config_.style & WindowStyle::titled)
        return Rect(frame_.minX(), frame_.minY(), frame_.width(), std::max(0.0, frame_.height() - titleBarHeight));
    return frame_;
}

Rect Window::contentViewFrame() const {
    return (config_.style & WindowStyle::fullSizeContentView) ? frame_ : contentRect();
}

void Window::setTitleVisibility(TitleVisibility visibility) {
    config_.titleVisibility = visibility;
    changed();
}

void Window::setTitlebarAppearsTransparent(bool transparent) {
    config_.titlebarAppearsTransparent = transparent;
    changed();
}

void Window::setFrame(Rect frame, bool animate) {
    setFrame(frame);
    lastFrameChangeAnimated_ = animate;
}

std::optional<WindowScreen> Window::screen() const { return runtime_.windows().screenHolding(frame_); }

bool Window::dragBackground(Point delta) {
    if (!config_.isMovableByWindowBackground || closed_) return false;
    setFrame(Rect(frame_.minX() + delta.x, frame_.minY() + delta.y, frame_.width(), frame_.height()));
    return true;
}

void Window::setTitle(std::string title) {
    config_.title = std::move(title);
    changed();
}

void Window::setStyleMask(unsigned style) {
    Rect content = contentRect();
    config_.style = style;
    frame_ = frameForContentRect(content);
    changed();
}

void Window::setFrame(Rect frame) {
    lastFrameChangeAnimated_ = false;
    Rect old = frame_;
    frame_ = frame.standardized();
    if (frame_.width() < minSize_.width || frame_.height() < minSize_.height)
        frame_ = Rect(frame_.minX(), frame_.minY(), std::max(frame_.width(), minSize_.width),
                      std::max(frame_.height(), minSize_.height));
    if (old.size != frame_.size) relayout();
    if (host_ && old != frame_) host_->reportFrames();
    runtime_.windows().emit(WindowEvent::Kind::moved, this);
    changed();
}

void Window::setMinSize(Size size) {
    minSize_ = size;
    if (frame_.width() < size.width || frame_.height() < size.height) setFrame(frame_);
}

void Window::miniaturize() {
    if (closed_ || miniaturized_) return;
    miniaturized_ = true;
    orderOut();
}

void Window::deminiaturize() {
    if (!miniaturized_) return;
    miniaturized_ = false;
    orderFront();
}

void Window::setContentRect(Rect content) { setFrame(frameForContentRect(content)); }

void Window::setFrameTopLeft(Point topLeft) {
    setFrame(Rect(topLeft.x, topLeft.y - frame_.height(), frame_.width(), frame_.height()));
}

void Window::setLevel(int level) {
    config_.level = level;
    if (visible_) runtime_.windows().bringToFront(this);
    changed();
}

void Window::setAlpha(double alpha) {
    const double clamped = std::clamp(alpha, 0.0, 1.0);
    const bool differs = clamped != alpha_;
    alpha_ = clamped;
    if (differs) runtime_.windows().emit(WindowEvent::Kind::alphaChanged, this);
    changed();
}

void Window::setOpaque(bool opaque) {
    opaque_ = opaque;
    changed();
}

void Window::setBackgroundColor(Color color) {
    backgroundColor_ = color;
    changed();
}

void Window::setHasShadow(bool hasShadow) {
    hasShadow_ = hasShadow;
    changed();
}

bool Window::isKey() const { return runtime_.windows().keyWindow() == this; }
bool Window::isMain() const { return runtime_.windows().mainWindow() == this; }

void Window::orderFront() {
    if (closed_) return;
    const bool was = visible_;
    visible_ = true;
    runtime_.windows().bringToFront(this);
    runtime_.windows().emit(was ? WindowEvent::Kind::reordered : WindowEvent::Kind::orderedIn, this);
    changed();
}

void Window::orderBack() {
    if (closed_) return;
    visible_ = true;
    runtime_.windows().sendToBack(this);
    runtime_.windows().emit(WindowEvent::Kind::reordered, this);
    changed();
}

void Window::orderOut() {
    if (!visible_) return;
    visible_ = false;
    if (isKey()) resignKey();
    if (isMain()) runtime_.windows().setMain(nullptr);
    runtime_.windows().sendToBack(this);
    runtime_.windows().emit(WindowEvent::Kind::orderedOut, this);
    changed();
}

void Window::makeKey() {
    if (closed_ || !config_.canBecomeKey || isKey()) return;
    Window* previous = runtime_.windows().keyWindow();
    if (previous) previous->resignKey();
    runtime_.windows().setKey(this);
    runtime_.windows().emit(WindowEvent::Kind::becameKey, this);
    if (!isNonActivating() && canBecomeMain()) makeMain();
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKey();
}

void Window::resignKey() {
    if (!isKey()) return;
    runtime_.windows().setKey(nullptr);
    runtime_.windows().emit(WindowEvent::Kind::resignedKey, this);
    resignKeySubject_.send(0);
}

void Window::makeMain() {
    if (closed_ || !canBecomeMain()) return;
    runtime_.windows().setMain(this);
    runtime_.windows().emit(WindowEvent::Kind::becameMain, this);
}

void Window::close() {
    if (closed_) return;
    closeSubject_.send(0);
    if (host_) host_->unmount();
    orderOut();
    closed_ = true;
    runtime_.windows().emit(WindowEvent::Kind::closed, this);
}

Subscription Window::onClose(std::function<void()> callback) {
    return closeSubject_.subscribe([cb = std::move(callback)](const int&) { cb(); });
}

bool Window::cancelOperation(CancelReason reason) {
    if (closed_) return false;
    if (cancelSubject_.subscriberCount() > 0) {
        cancelSubject_.send(reason);
        return true;
    }
    if (!sheetParent_) return false;
    close();
    return true;
}

Subscription Window::onCancel(std::function<void(CancelReason)> callback) {
    return cancelSubject_.subscribe(std::move(callback));
}

Subscription Window::onResignKey(std::function<void()> callback) {
    return resignKeySubject_.subscribe([cb = std::move(callback)](const int&) { cb(); });
}

void Window::setContent(Node root) {
    if (host_) {
        host_->setRoot(std::move(root));
        host_->flush();
        return;
    }
    host_ = std::make_unique<ViewHost>(runtime_, this, std::move(root));
    host_->flush();
}

void Window::relayout() {
    if (!host_ || inLayout_) return;
    inLayout_ = true;
    Rect content = contentRect();
    std::optional<double> w = config_.fitsContentWidth ? std::nullopt : std::optional(content.width());
    std::optional<double> h = config_.fitsContentHeight ? std::nullopt : std::optional(content.height());
    Size used = host_->layout(w, h);
    if ((config_.fitsContentWidth || config_.fitsContentHeight) && used != content.size) {
        // Keep the top-left corner where it is (y grows up on screen).
        Rect fitted(content.minX(), content.maxY() - used.height, used.width, used.height);
        frame_ = frameForContentRect(fitted);
        runtime_.windows().emit(WindowEvent::Kind::moved, this);
    }
    inLayout_ = false;
}

void Window::contentChanged() {
    relayout();
    runtime_.windows().emit(WindowEvent::Kind::contentChanged, this);
    changed();
}

void Window::changed() { ++displayRevision_; }

}  // namespace dravel::platform::ui
