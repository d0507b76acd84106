#include "Platform/sim/SimTextViewHost.h"

#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Text.h"
#include "Platform/sim/SimTextGeometry.h"
#include "Platform/ui/Canvas.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowInput.h"

#include <algorithm>

namespace dravel::sim {

namespace {

// The face the program's views draw a font in, as the simulated desktop
// names it.
SimFont simFont(const platform::ui::Font& font) {
    SimFont out;
    const char* family = font.design == platform::ui::FontDesign::monospaced ? "DejaVu Sans Mono"
                         : font.design == platform::ui::FontDesign::serif    ? "DejaVu Serif"
                                                                             : "DejaVu Sans";
    out.name = family;
    out.family = family;
    out.pointSize = font.pointSize();
    return out;
}

}  // namespace

class SimTextViewHost::View final : public platform::ui::NativeTextView {
public:
    View(SimTextViewHost& host, platform::ui::Window* window, const platform::ui::NativeTextViewConfiguration& c)
        : host_(host), alive_(host.alive_), window_(window), font_(c.font) {
        SimElement& parent = host.windowElement(window);
        scrollArea_ = &parent.addChild("AXScrollArea", Rect(0, 0, 0, 0));
        text_ = &scrollArea_->addText("AXTextArea", Rect(0, 0, 0, 0), "", TextRange{0, 0});
        text_->text->font = simFont(c.font);
        text_->text->insetLeft = c.textContainerInset.width;
        text_->text->insetTop = c.textContainerInset.height;
        if (!c.accessibilityIdentifier.empty()) text_->attributes["AXIdentifier"] = c.accessibilityIdentifier;
        if (!c.accessibilityLabel.empty()) text_->attributes["AXDescription"] = c.accessibilityLabel;
        elementId_ = text_->id();
        host_.views_.insert(this);
    }
    ~View() override {
        if (!*alive_) return;
        host_.views_.erase(this);
        if (!element()) return;
        scrollArea_->parent()->removeChild(*scrollArea_);
        host_.release(window_);
    }

    std::string text() const override {
        const SimElement* e = element();
        return e ? e->valueUTF8() : std::string();
    }
    void setScreenFrame(Rect frame) override {
        SimElement* e = element();
        if (!e) return;
        const Rect display = host_.displayRect(frame);
        scrollArea_->frame = display;
        e->frame = display;
        if (window_) {
            SimElement* w = e->window();
            w->frame = host_.displayRect(window_->frame());
            w->attributes["AXTitle"] = window_->title();
        }
    }
    void focus() override {
        SimElement* e = element();
        if (!e) return;
        host_.desktop_.activate(host_.processIdentifier_);
        host_.desktop_.focus(*e);
    }
    void resignFocus() override {
        SimElement* e = element();
        if (!e || !isFocused()) return;
        host_.desktop_.focus(*e->window());
    }
    bool isFocused() const override {
        const SimElement* e = element();
        SimApplication* app = host_.desktop_.application(host_.processIdentifier_);
        return e && app && app->focusedElement == e;
    }
    void draw(platform::ui::Canvas& canvas, Rect bounds) const override {
        const SimElement* e = element();
        if (!e || !e->text) return;
        const SimText& t = *e->text;
        const SimTextGeometry geometry(t, host_.desktop_.layout(), bounds);
        for (std::size_t i = 0; i < geometry.lines().size(); ++i) {
            if (!geometry.isLineVisible(i)) continue;
            if (geometry.lineTop(i) < bounds.minY()) continue;
            // Character by character at the layout's own positions, so that
            // what shows matches the caret bounds Accessibility reports.
            const TextRange range = geometry.lineRangeWithoutBreak(i);
            const std::string line =
                toUTF8(std::u16string_view(t.value).substr(static_cast<std::size_t>(range.location),
                                                           static_cast<std::size_t>(range.length)));
            long offset = 0;
            while (offset < range.length) {
                const TextRange cluster = platform::text::rangeOfComposedCharacterSequence(
                    line, static_cast<std::size_t>(offset));
                const long length = std::max(1L, cluster.location + cluster.length - offset);
                const std::string piece = toUTF8(std::u16string_view(t.value).substr(
                    static_cast<std::size_t>(range.location + offset), static_cast<std::size_t>(length)));
                if (piece != " ")
                    canvas.drawText(piece,
                                    platform::Point(geometry.xAt(i, range.location + offset), geometry.lineTop(i)),
                                    font_, platform::ui::Paint::primary());
                offset += length;
            }
        }
        if (isFocused() && t.selection && t.selection->length == 0) {
            const Rect caret = geometry.caretAt(t.selection->location);
            if (caret.minY() >= bounds.minY() && caret.maxY() <= bounds.maxY())
                canvas.line(platform::Point(caret.minX(), caret.minY()), platform::Point(caret.minX(), caret.maxY()),
                            platform::ui::Paint::primary(), 1);
        }
    }

    platform::ui::Window* window() const { return window_; }

    // Types the key into the text area; false when it is no key of typing.
    bool type(const platform::ui::KeyPress& key) {
        SimElement* e = element();
        if (!e || !e->text) return false;
        using Special = platform::ui::KeyPress::Special;
        switch (key.special) {
            case Special::backspace: e->deleteBackward(); break;
            case Special::enter: e->type("\n"); break;
            case Special::escape:
            case Special::tab: return false;
            case Special::none:
                if (key.text.empty()) return false;
                e->type(key.text);
                break;
        }
        if (window_) window_->contentChanged();
        return true;
    }

private:
    // The text area, while the desktop still has it.
    SimElement* element() const { return *alive_ ? host_.desktop_.element(elementId_) : nullptr; }

    SimTextViewHost& host_;
    std::shared_ptr<bool> alive_;
    platform::ui::Window* window_;
    platform::ui::Font font_;
    SimElement* scrollArea_ = nullptr;
    SimElement* text_ = nullptr;
    std::uint64_t elementId_ = 0;
};

SimTextViewHost::SimTextViewHost(SimDesktop& desktop, std::int32_t processIdentifier)
    : desktop_(desktop), processIdentifier_(processIdentifier) {}

SimTextViewHost::~SimTextViewHost() { *alive_ = false; }

std::unique_ptr<platform::ui::NativeTextView> SimTextViewHost::makeTextView(
    platform::ui::Window* window, const platform::ui::NativeTextViewConfiguration& configuration) {
    return std::make_unique<View>(*this, window, configuration);
}

bool SimTextViewHost::keyPressed(platform::ui::Window* window, const platform::ui::KeyPress& key) {
    for (View* view : views_)
        if (view->window() == window && view->isFocused()) return view->type(key);
    return false;
}

SimApplication& SimTextViewHost::application() {
    if (SimApplication* app = desktop_.application(processIdentifier_); app && app->isRunning()) return *app;
    const platform::BundleInfo bundle = platform::BundleInfo::main();
    return desktop_.launch({.bundleIdentifier = bundle.bundleIdentifier,
                            .name = bundle.infoValue(platform::BundleInfo::nameKey).value_or("Dravel"),
                            .processIdentifier = processIdentifier_});
}

SimElement& SimTextViewHost::windowElement(platform::ui::Window* window) {
    WindowEntry& entry = windows_[window];
    if (!entry.element) {
        const std::string title = window ? window->title() : std::string();
        const Rect frame = window ? displayRect(window->frame()) : Rect(0, 0, 0, 0);
        entry.element = &application().addWindow(title, frame);
    }
    ++entry.views;
    return *entry.element;
}

void SimTextViewHost::release(platform::ui::Window* window) {
    auto it = windows_.find(window);
    if (it == windows_.end() || --it->second.views > 0) return;
    SimElement* element = it->second.element;
    windows_.erase(it);
    if (desktop_.element(element->id()) && element->parent()) element->parent()->removeChild(*element);
}

Rect SimTextViewHost::displayRect(Rect screen) const {
    const auto& screens = desktop_.screenSpecs();
    const double primaryHeight = screens.empty() ? 0 : screens.front().frame.maxY();
    return Rect(screen.minX(), primaryHeight - screen.maxY(), screen.width(), screen.height());
}

}  // namespace dravel::sim
