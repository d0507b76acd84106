#include "Platform/ui/UIRuntime.h"

#include "Platform/ui/NativeTextView.h"
#include "Platform/ui/PangoTextMeasurer.h"
#include "Platform/ui/RuntimeAlerts.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"

#include <algorithm>

namespace dravel::platform::ui {

UIRuntime::UIRuntime(RunLoop& loop, std::unique_ptr<TextMeasurer> measurer)
    : loop_(loop), measurer_(measurer ? std::move(measurer) : std::make_unique<PangoTextMeasurer>()) {}

UIRuntime::~UIRuntime() = default;

NativeTextViewHost& UIRuntime::nativeTextViewHost() {
    if (nativeTextViews_) return *nativeTextViews_;
    if (!inMemoryTextViews_) inMemoryTextViews_ = std::make_unique<InMemoryTextViewHost>();
    return *inMemoryTextViews_;
}

void UIRuntime::setEnvironment(EnvironmentValues values) {
    if (values == environment_) return;
    environment_ = std::move(values);
    for (ViewHost* h : hosts_) h->invalidateAll();
}

void UIRuntime::setWording(DesktopWording wording) {
    wording_ = std::move(wording);
    for (ViewHost* h : hosts_) h->invalidateAll();
}

void UIRuntime::setColorScheme(ColorScheme scheme) {
    auto e = environment_;
    e.colorScheme = scheme;
    setEnvironment(std::move(e));
}

void UIRuntime::setReduceMotion(bool reduce) {
    auto e = environment_;
    e.reduceMotion = reduce;
    setEnvironment(std::move(e));
}

void UIRuntime::setHighlightedItem(std::optional<std::string> item) {
    auto e = environment_;
    e.highlightedItem = std::move(item);
    setEnvironment(std::move(e));
}

void UIRuntime::withAnimation(const Animation& animation, const std::function<void()>& changes) {
    auto previous = currentAnimation_;
    currentAnimation_ = animation;
    changes();
    currentAnimation_ = previous;
}

void UIRuntime::addTransaction(TransactionRecord record) {
    record.sequence = nextTransaction_++;
    transactions_.push_back(std::move(record));
}

std::optional<Size> UIRuntime::imageSize(const std::string& name) const {
    auto it = images_.find(name);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

void UIRuntime::openURL(const std::string& url) {
    opened_.push_back(url);
    if (!openURL_) return;
    // The window the link was followed from, by number: it may be gone by
    // the time the desktop says no application took the address.
    std::optional<std::uint64_t> from;
    if (Window* key = registry_.keyWindow()) from = key->windowNumber();
    openURL_(url, [this, from](std::optional<std::string> failure) {
        if (failure) alerts().show("Couldn\u2019t Open the Link", *failure, from);
    });
}

RuntimeAlerts& UIRuntime::alerts() {
    if (!alerts_) alerts_ = std::make_unique<RuntimeAlerts>(*this);
    return *alerts_;
}

void UIRuntime::advance(Duration delta) {
    if (auto* manual = dynamic_cast<ManualClock*>(&loop_.clock())) manual->advance(delta);
    loop_.drain();
}

void UIRuntime::addHost(ViewHost* host) { hosts_.push_back(host); }
void UIRuntime::removeHost(ViewHost* host) { std::erase(hosts_, host); }

std::uint64_t UIRuntime::addKeyMonitor(KeyMonitor monitor) {
    const std::uint64_t token = nextKeyMonitor_++;
    keyMonitors_.emplace_back(token, std::move(monitor));
    return token;
}

void UIRuntime::removeKeyMonitor(std::uint64_t token) {
    std::erase_if(keyMonitors_, [token](const auto& m) { return m.first == token; });
}

bool UIRuntime::monitorKey(Window& window, const KeyPress& key) {
    // A monitor may remove itself (or another) while it runs: each one is
    // called by its token while it is still there.
    std::vector<std::uint64_t> tokens;
    for (const auto& m : keyMonitors_) tokens.push_back(m.first);
    for (std::uint64_t token : tokens) {
        const auto it = std::find_if(keyMonitors_.begin(), keyMonitors_.end(),
                                     [token](const auto& m) { return m.first == token; });
        if (it == keyMonitors_.end()) continue;
        const KeyMonitor monitor = it->second;
        if (monitor(window, key)) return true;
    }
    return false;
}

}  // namespace dravel::platform::ui
