#include "Platform/ui/NativeTextView.h"

#include "Platform/ui/Canvas.h"
#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <cmath>

namespace dravel::platform::ui {

namespace {

class InMemoryTextView final : public NativeTextView {
public:
    explicit InMemoryTextView(NativeTextViewConfiguration configuration) : configuration_(std::move(configuration)) {}

    std::string text() const override { return text_; }
    void setScreenFrame(Rect) override {}
    void focus() override { focused_ = true; }
    void resignFocus() override { focused_ = false; }
    bool isFocused() const override { return focused_; }
    void draw(Canvas& canvas, Rect bounds) const override {
        double y = bounds.minY() + configuration_.textContainerInset.height;
        std::size_t start = 0;
        while (start <= text_.size() && y < bounds.maxY()) {
            const std::size_t end = std::min(text_.find('\n', start), text_.size());
            const Size line = canvas.drawText(std::string_view(text_).substr(start, end - start),
                                              Point(bounds.minX() + configuration_.textContainerInset.width, y),
                                              configuration_.font, Paint::primary());
            y += std::max(line.height, configuration_.font.pointSize() * 1.2);
            start = end + 1;
        }
    }

private:
    NativeTextViewConfiguration configuration_;
    std::string text_;
    bool focused_ = false;
};

// What the node keeps for its lifetime: the view and its watch on the
// window's keyboard focus.
struct NativeTextViewSlot {
    std::shared_ptr<NativeTextView> view;
    Subscription keyboardFocus;
};

}  // namespace

std::unique_ptr<NativeTextView> InMemoryTextViewHost::makeTextView(Window*,
                                                                   const NativeTextViewConfiguration& configuration) {
    return std::make_unique<InMemoryTextView>(configuration);
}

Node NativeTextEditor(NativeTextViewConfiguration configuration) {
    return View("NativeTextView", [configuration](ViewContext& ctx) {
        Window* window = ctx.window();
        auto& slot = ctx.model<NativeTextViewSlot>("view", [&] {
            auto* made = new NativeTextViewSlot();
            made->view = ctx.runtime().nativeTextViewHost().makeTextView(window, configuration);
            if (window) {
                NativeTextView* view = made->view.get();
                const std::string identifier = configuration.accessibilityIdentifier;
                made->keyboardFocus = KeyboardFocus::of(*window).published().subscribe(
                    [view, identifier](const std::optional<std::string>& focused) {
                        // Tab reaching the view puts the keyboard in it, as a click does.
                        if (focused == identifier && !view->isFocused()) view->focus();
                        else if (focused != identifier && view->isFocused()) view->resignFocus();
                    },
                    false);
            }
            return made;
        });
        // The node's actions may outlive the view (a tree being replaced):
        // they reach it only while it lives.
        std::weak_ptr<NativeTextView> view = slot.view;
        const std::string identifier = configuration.accessibilityIdentifier;
        Node node = CanvasView(
                        [view](Canvas& canvas, Rect bounds) {
                            if (auto v = view.lock()) v->draw(canvas, bounds);
                        },
                        [](std::optional<double> width, std::optional<double> height) {
                            auto finite = [](std::optional<double> v, double fallback) {
                                return v && std::isfinite(*v) ? *v : fallback;
                            };
                            return Size{finite(width, 200), finite(height, 120)};
                        })
                        .onFrameChange([view](Rect screen) {
                            if (auto v = view.lock()) v->setScreenFrame(screen);
                        })
                        .onTapGesture([view, window, identifier] {
                            auto v = view.lock();
                            if (!v) return;
                            if (window) KeyboardFocus::of(*window).focus(identifier);
                            v->focus();
                        })
                        .accessibilityIdentifier(identifier);
        if (!configuration.accessibilityLabel.empty())
            node = std::move(node).accessibilityLabel(configuration.accessibilityLabel);
        return node;
    });
}

}  // namespace dravel::platform::ui
