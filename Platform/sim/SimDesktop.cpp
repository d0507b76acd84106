#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimApplicationIcons.h"

#include "Platform/sim/SimAccessibility.h"
#include "Platform/foundation/Text.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace dravel::sim {

std::u16string toUTF16(std::string_view utf8) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

std::string toUTF8(std::u16string_view utf16) {
    icu::UnicodeString s(false, reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()));
    std::string out;
    s.toUTF8String(out);
    return out;
}

// ---- SimElement

SimElement::SimElement(SimDesktop& desktop, std::uint64_t id, std::int32_t pid, std::string r, SimElement* parent)
    : role(std::move(r)), desktop_(desktop), id_(id), pid_(pid), parent_(parent) {
    desktop_.registerElement(this);
}

SimElement& SimElement::addChild(std::string r) {
    children_.push_back(std::make_unique<SimElement>(desktop_, desktop_.nextIdentity(), pid_, std::move(r), this));
    return *children_.back();
}

SimElement& SimElement::addChild(std::string r, Rect f) {
    SimElement& child = addChild(std::move(r));
    child.frame = f;
    return child;
}

SimElement& SimElement::addText(std::string r, Rect f, std::string_view utf8, std::optional<TextRange> selection) {
    SimElement& child = addChild(std::move(r), f);
    SimText text;
    text.value = toUTF16(utf8);
    text.selection = selection;
    text.editable = child.role != "AXStaticText";
    child.text = std::move(text);
    return child;
}

void SimElement::removeChild(SimElement& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) return;
    desktop_.unregisterTree(**it);
    children_.erase(it);
}

SimElement* SimElement::window() {
    for (SimElement* e = this; e; e = e->parent_) {
        if (e->role == "AXWindow") return e;
    }
    return nullptr;
}

void SimElement::setValue(std::string_view utf8) {
    if (!text) text.emplace();
    text->value = toUTF16(utf8);
    const long n = static_cast<long>(text->value.size());
    if (text->selection) {
        long loc = std::clamp(text->selection->location, 0L, n);
        text->selection = TextRange{loc, std::min(text->selection->length, n - loc)};
    }
}

std::string SimElement::valueUTF8() const { return text ? toUTF8(text->value) : std::string(); }

void SimElement::setSelection(TextRange range) {
    if (!text) text.emplace();
    const long n = static_cast<long>(text->value.size());
    const long loc = std::clamp(range.location, 0L, n);
    text->selection = TextRange{loc, std::clamp(range.length, 0L, n - loc)};
}

void SimElement::type(std::string_view utf8) {
    if (!text) text.emplace();
    TextRange sel = text->selection.value_or(TextRange{static_cast<long>(text->value.size()), 0});
    std::u16string insert = toUTF16(utf8);
    text->value.replace(static_cast<std::size_t>(sel.location), static_cast<std::size_t>(sel.length), insert);
    text->selection = TextRange{sel.location + static_cast<long>(insert.size()), 0};
    text->markedRange.reset();
}

void SimElement::deleteBackward() {
    if (!text) return;
    SimText& t = *text;
    const TextRange sel = t.selection.value_or(TextRange{static_cast<long>(t.value.size()), 0});
    TextRange cut = sel;
    if (sel.length == 0) {
        if (sel.location == 0) return;
        cut = platform::text::rangeOfComposedCharacterSequence(toUTF8(t.value), static_cast<std::size_t>(sel.location - 1));
    }
    t.value.erase(static_cast<std::size_t>(cut.location), static_cast<std::size_t>(cut.length));
    t.selection = TextRange{cut.location, 0};
    t.markedRange.reset();
}

// ---- SimApplication

SimElement& SimApplication::addWindow(std::string title, Rect f) {
    SimElement& w = root_->addChild("AXWindow", f);
    w.attributes["AXTitle"] = title;
    return w;
}

SimElement& SimApplication::menuBar() {
    if (!menuBar_) menuBar_ = &root_->addChild("AXMenuBar");
    return *menuBar_;
}

SimElement& SimApplication::addMenuItem(std::string menuTitle, std::string itemTitle, std::string commandCharacter,
                                        int commandModifiers, std::function<AXError()> press) {
    SimElement& barItem = menuBar().addChild("AXMenuBarItem");
    barItem.attributes["AXTitle"] = menuTitle;
    SimElement& menu = barItem.addChild("AXMenu");
    SimElement& item = menu.addChild("AXMenuItem");
    item.attributes["AXTitle"] = itemTitle;
    item.attributes["AXMenuItemCmdChar"] = commandCharacter;
    item.attributes["AXMenuItemCmdModifiers"] = AXAttributeValue::number(commandModifiers);
    if (press) item.actions["AXPress"] = std::move(press);
    return item;
}

// ---- Workspace and screens

namespace {

class SimWorkspace final : public platform::Workspace {
public:
    explicit SimWorkspace(SimDesktop& d) : desktop_(d) {}
    std::optional<platform::RunningApplication> frontmostApplication() const override {
        SimApplication* app = desktop_.frontmost();
        if (!app) return std::nullopt;
        return SimDesktop::describe(*app);
    }
    std::vector<platform::RunningApplication> runningApplications() const override {
        std::vector<platform::RunningApplication> out;
        for (SimApplication* app : desktop_.runningApplications()) out.push_back(SimDesktop::describe(*app));
        return out;
    }
    std::optional<platform::RunningApplication> runningApplication(std::int32_t pid) const override {
        SimApplication* app = desktop_.application(pid);
        if (!app || !app->isRunning()) return std::nullopt;
        return SimDesktop::describe(*app);
    }
    // Installed applications first, then the running ones (whose location
    // is "/Applications/<name>.app").
    std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const override {
        for (const auto& a : desktop_.installedApplications())
            if (a.bundleIdentifier == bundleIdentifier) return a.location;
        for (SimApplication* app : desktop_.runningApplications())
            if (!bundleIdentifier.empty() && app->bundleIdentifier() == bundleIdentifier)
                return std::filesystem::path("/Applications") / (app->name() + ".app");
        return std::nullopt;
    }
    platform::ApplicationIcon iconForFile(const std::filesystem::path& path) const override {
        for (const auto& a : desktop_.installedApplications())
            if (a.location == path) return a.icon;
        for (SimApplication* app : desktop_.runningApplications())
            if (std::filesystem::path("/Applications") / (app->name() + ".app") == path && app->icon())
                return app->icon();
        return genericApplicationIcon();
    }
    platform::ApplicationIcon genericApplicationIcon() const override { return SimApplicationIcons::generic(); }
    bool open(const std::filesystem::path& path) override { return desktop_.openFile(path); }
    platform::Subscription onDidLaunchApplication(std::function<void(const platform::RunningApplication&)> h) override {
        return desktop_.didLaunch.subscribe(std::move(h));
    }
    platform::Subscription onDidActivateApplication(
        std::function<void(const platform::RunningApplication&)> h) override {
        return desktop_.didActivate.subscribe(std::move(h));
    }
    platform::Subscription onDidTerminateApplication(
        std::function<void(const platform::RunningApplication&)> h) override {
        return desktop_.didTerminate.subscribe(std::move(h));
    }
    platform::Subscription onDidWake(std::function<void()> h) override {
        return desktop_.didWake.subscribe([h = std::move(h)](const bool&) { h(); });
    }

private:
    SimDesktop& desktop_;
};

class SimScreenList final : public platform::ScreenList {
public:
    explicit SimScreenList(SimDesktop& d) : desktop_(d) {}
    std::vector<platform::Screen> screens() const override {
        std::vector<platform::Screen> out;
        for (const auto& s : desktop_.screenSpecs())
            out.push_back({s.frame, s.displayNumber, s.backingScaleFactor, s.usableFrame()});
        return out;
    }
    Rect displayBounds(std::uint32_t number) const override {
        const auto& specs = desktop_.screenSpecs();
        if (specs.empty()) return Rect::null();
        // Quartz bounds: the AppKit frame flipped about the primary display's height.
        const double primaryHeight = specs.front().frame.maxY();
        for (const auto& s : specs) {
            if (s.displayNumber == number) {
                return Rect(s.frame.minX(), primaryHeight - s.frame.maxY(), s.frame.width(), s.frame.height());
            }
        }
        return Rect::null();
    }
    platform::Subscription onScreenParametersChanged(std::function<void()> h) override {
        return desktop_.screensChanged.subscribe([h = std::move(h)](const bool&) { h(); });
    }

private:
    SimDesktop& desktop_;
};

}  // namespace

// ---- SimDesktop

SimDesktop::SimDesktop(platform::Clock& clock)
    : clock_(clock),
      layout_(std::make_unique<FixedAdvanceTextLayout>()),
      accessibility_(std::make_unique<SimAccessibility>(*this)),
      workspace_(std::make_unique<SimWorkspace>(*this)),
      screenList_(std::make_unique<SimScreenList>(*this)) {}

SimDesktop::~SimDesktop() = default;

void SimDesktop::setScreens(std::vector<SimScreen> screens) {
    std::uint32_t next = 1;
    for (auto& s : screens) {
        if (!s.displayNumber) s.displayNumber = next;
        next = std::max(next, *s.displayNumber) + 1;
    }
    screens_ = std::move(screens);
    screensChanged.send(true);
}

void SimDesktop::useDefaultScreen() { setScreens({SimScreen{Rect(0, 0, 1440, 900), 2, 1}}); }

platform::RunningApplication SimDesktop::describe(const SimApplication& app) {
    platform::RunningApplication r;
    r.processIdentifier = app.processIdentifier();
    if (!app.bundleIdentifier().empty()) r.bundleIdentifier = app.bundleIdentifier();
    if (!app.name().empty()) r.localizedName = app.name();
    r.activationPolicy = app.activationPolicy();
    r.icon = app.icon();
    return r;
}

SimApplication& SimDesktop::launch(SimApplicationSpec definition) {
    auto app = std::make_unique<SimApplication>();
    app->pid_ = definition.processIdentifier ? *definition.processIdentifier : nextPid_++;
    app->bundleIdentifier_ = std::move(definition.bundleIdentifier);
    app->name_ = std::move(definition.name);
    app->profile_ = definition.profile;
    app->activationPolicy_ = definition.activationPolicy;
    app->icon_ = definition.icon ? std::move(definition.icon)
                 : app->bundleIdentifier_.empty() ? nullptr
                                                  : SimApplicationIcons::iconFor(app->bundleIdentifier_);
    app->root_ = std::make_unique<SimElement>(*this, nextIdentity(), app->pid_, "AXApplication", nullptr);
    app->root_->attributes["AXTitle"] = app->name_;
    SimApplication& ref = *app;
    applications_.push_back(std::move(app));
    didLaunch.send(describe(ref));
    return ref;
}

void SimDesktop::install(const std::string& bundleIdentifier, const std::string& name, platform::ApplicationIcon icon) {
    std::erase_if(installed_, [&](const InstalledApplication& a) { return a.bundleIdentifier == bundleIdentifier; });
    installed_.push_back({bundleIdentifier, std::filesystem::path("/Applications") / (name + ".app"),
                          icon ? std::move(icon) : SimApplicationIcons::iconFor(bundleIdentifier)});
}

void SimDesktop::activate(std::int32_t pid) {
    SimApplication* app = application(pid);
    if (!app || !app->isRunning() || frontmostPid_ == pid) return;
    frontmostPid_ = pid;
    didActivate.send(describe(*app));
}

void SimDesktop::terminate(std::int32_t pid) {
    SimApplication* app = application(pid);
    if (!app || !app->isRunning()) return;
    app->running_ = false;
    unregisterTree(*app->root_);
    if (frontmostPid_ == pid) frontmostPid_ = 0;
    didTerminate.send(describe(*app));
}

void SimDesktop::wake() { didWake.send(true); }

SimApplication* SimDesktop::application(std::int32_t pid) {
    for (auto& app : applications_) {
        if (app->pid_ == pid) return app.get();
    }
    return nullptr;
}

SimApplication* SimDesktop::frontmost() {
    SimApplication* app = application(frontmostPid_);
    return app && app->isRunning() ? app : nullptr;
}

std::vector<SimApplication*> SimDesktop::runningApplications() {
    std::vector<SimApplication*> out;
    for (auto& app : applications_) {
        if (app->running_) out.push_back(app.get());
    }
    return out;
}

SimElement* SimDesktop::windowAt(platform::Point point) {
    std::vector<SimApplication*> apps = runningApplications();
    SimApplication* front = frontmost();
    std::stable_partition(apps.begin(), apps.end(), [&](SimApplication* a) { return a == front; });
    for (SimApplication* app : apps) {
        const auto& children = app->root().children();
        for (auto w = children.rbegin(); w != children.rend(); ++w) {
            if ((*w)->role == "AXWindow" && (*w)->frame && (*w)->frame->standardized().contains(point)) return w->get();
        }
    }
    return nullptr;
}

void SimDesktop::registerURLHandler(std::string prefix, URLHandler handler) {
    urlHandlers_.emplace_back(std::move(prefix), std::move(handler));
}

bool SimDesktop::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    for (const auto& [prefix, handler] : urlHandlers_)
        if (url.starts_with(prefix) && handler) return handler(url);
    return hasWebBrowser_ && (url.starts_with("https://") || url.starts_with("http://"));
}

bool SimDesktop::openFile(const std::filesystem::path& path) {
    openedFiles_.push_back(path);
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void SimDesktop::focus(SimElement& element) {
    SimApplication* app = application(element.processIdentifier());
    if (!app) return;
    if (app->focusedElement) app->focusedElement->focused = false;
    app->focusedElement = &element;
    element.focused = true;
}

SimElement* SimDesktop::element(std::uint64_t id) {
    auto it = elements_.find(id);
    return it == elements_.end() ? nullptr : it->second;
}

void SimDesktop::unregisterTree(SimElement& e) {
    for (const auto& c : e.children()) unregisterTree(*c);
    elements_.erase(e.id());
    for (auto& app : applications_) {
        if (app->focusedElement == &e) app->focusedElement = nullptr;
    }
}

std::size_t SimDesktop::callCount(std::string_view name) const {
    auto it = callsByName_.find(name);
    return it == callsByName_.end() ? 0 : it->second;
}

std::size_t SimDesktop::callCount(const SimCallFilter& filter) const {
    std::size_t n = 0;
    for (const auto& [key, count] : callsByTarget_) {
        if (filter.processIdentifier && key.processIdentifier != *filter.processIdentifier) continue;
        if (filter.elementIdentity && key.identity != *filter.elementIdentity) continue;
        if (filter.attribute && key.name != *filter.attribute) continue;
        n += count;
    }
    return n;
}

void SimDesktop::resetCallCounts() {
    totalCalls_ = 0;
    callsByName_.clear();
    callsByTarget_.clear();
    touched_.clear();
}

void SimDesktop::injectLatency(SimCallFilter filter, platform::Duration latency) {
    latencies_.push_back({std::move(filter), latency});
}

void SimDesktop::injectFailure(SimCallFilter filter, AXError error, int times) {
    failures_.push_back({std::move(filter), error, times});
}

void SimDesktop::clearInjections() {
    latencies_.clear();
    failures_.clear();
}

bool SimDesktop::matches(const SimCallFilter& f, const platform::AXElement& e, std::string_view name) {
    if (f.processIdentifier && (!e.handle() || e.handle()->processIdentifier != *f.processIdentifier)) return false;
    if (f.elementIdentity && e.identity() != *f.elementIdentity) return false;
    if (f.attribute && *f.attribute != name) return false;
    return true;
}

void SimDesktop::spend(platform::Duration d) {
    if (d <= platform::Duration::zero()) return;
    if (auto* manual = dynamic_cast<platform::ManualClock*>(&clock_)) manual->setWithoutFiring(manual->now() + d);
}

void SimDesktop::record(const platform::AXElement& element, std::string_view name) {
    auto it = callsByName_.find(name);
    if (it == callsByName_.end()) it = callsByName_.emplace(std::string(name), 0).first;
    ++it->second;
    const std::int32_t pid = element.handle() ? element.handle()->processIdentifier : 0;
    const CallKeyView view{pid, element.identity(), name};
    auto target = callsByTarget_.find(view);
    if (target == callsByTarget_.end()) target = callsByTarget_.emplace(CallKey{pid, element.identity(), std::string(name)}, 0).first;
    ++target->second;
}

AXError SimDesktop::injectedFailure(const platform::AXElement& element, std::string_view name) {
    for (auto& f : failures_) {
        if (f.remaining != 0 && matches(f.filter, element, name)) {
            if (f.remaining > 0) --f.remaining;
            return f.error;
        }
    }
    return AXError::success;
}

AXError SimDesktop::admitLocalCall(const platform::AXElement& element, std::string_view name) {
    record(element, name);
    platform::Duration latency{0};
    for (const auto& l : latencies_) {
        if (matches(l.filter, element, name)) latency += l.latency;
    }
    spend(latency);
    return injectedFailure(element, name);
}

AXError SimDesktop::admitCall(const platform::AXElement& element, std::string_view name) {
    ++totalCalls_;
    record(element, name);
    touched_.insert(element.identity());

    platform::Duration latency{0};
    if (element.handle()) {
        if (SimApplication* app = application(element.handle()->processIdentifier)) latency += app->profile().perCallLatency;
    }
    for (const auto& l : latencies_) {
        if (matches(l.filter, element, name)) latency += l.latency;
    }
    if (latency > platform::Duration::zero()) {
        float timeout = element.handle() ? element.handle()->messagingTimeout : 0;
        if (timeout <= 0) timeout = processMessagingTimeout;
        if (timeout <= 0) timeout = 6.0f;
        const auto limit = platform::durationFromSeconds(timeout);
        if (latency >= limit) {
            spend(limit);
            return AXError::timedOut;
        }
        spend(latency);
    }
    return injectedFailure(element, name);
}

}  // namespace dravel::sim
