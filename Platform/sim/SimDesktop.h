#pragma once

#include <filesystem>

#include "Platform/accessibility/Accessibility.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Published.h"
#include "Platform/screens/Screens.h"
#include "Platform/sim/TextLayout.h"
#include "Platform/workspace/Workspace.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace dravel::sim {

using platform::AXAttributeValue;
using platform::AXError;
using platform::Rect;
using platform::TextRange;

// What the host reports for bounds of text ranges.
enum class CaretBoundsQuirk {
    normal,
    missing,   // "AXBoundsForRange" is not offered
    zeroSize,  // answers the zero rectangle
    stale,     // answers where the range was `staleLag` units earlier
    nonFinite  // answers a rectangle with not-a-number components
};

// The quirks of one host application.
struct HostProfile {
    // Chromium and Electron: the windows show no content until the manual
    // accessibility switch (or the enhanced user interface switch) is on.
    bool treeRequiresManualAccessibility = false;
    bool manualAccessibilitySupported = true;
    bool enhancedUserInterfaceSupported = true;
    // Writing the enhanced switch reports failure although the value sticks.
    bool enhancedUserInterfaceWriteFails = false;
    // Latency of every Accessibility call to this host (virtual time).
    platform::Duration perCallLatency{0};

    static HostProfile standard() { return {}; }
    static HostProfile chromium() {
        HostProfile p;
        p.treeRequiresManualAccessibility = true;
        return p;
    }
    static HostProfile electron() {
        HostProfile p;
        p.treeRequiresManualAccessibility = true;
        p.enhancedUserInterfaceSupported = false;
        return p;
    }
    static HostProfile slow(platform::Duration latency) {
        HostProfile p;
        p.perCallLatency = latency;
        return p;
    }
};

struct SimFont {
    std::string name = "Helvetica";
    std::string family = "Helvetica";
    double pointSize = 13;
    std::optional<platform::AXColor> color = platform::AXColor{0, 0, 0, 1, true};
    // Attributed strings carry a font object and a colour object (application
    // kit keys) instead of the Accessibility font dictionary and colour.
    bool asFontObject = false;
};

// The text model of a field or static text. Offsets are UTF-16.
struct SimText {
    std::u16string value;
    std::optional<TextRange> selection;
    std::optional<TextRange> markedRange;
    SimFont font;
    bool secure = false;
    bool editable = true;
    std::optional<std::string> placeholder;
    // Range-based text attributes ("AXSelectedTextRange", "AXStringForRange",
    // "AXBoundsForRange", lines) and text markers.
    bool rangeAttributes = true;
    bool textMarkers = false;
    CaretBoundsQuirk caretBounds = CaretBoundsQuirk::normal;
    long staleLag = 1;
    // Text inset from the frame.
    double insetLeft = 4;
    double insetTop = 3;
    bool wraps = true;
    // How far the text is scrolled up inside the frame, in points; kept by
    // the text geometry, which moves it to show the caret's line.
    mutable double scrollOffset = 0;
};

class SimDesktop;

// One element of the simulated user interface. Rectangles are in
// Accessibility space (origin at the top left of the primary display).
class SimElement {
public:
    SimElement(SimDesktop& desktop, std::uint64_t id, std::int32_t pid, std::string role, SimElement* parent);
    SimElement(const SimElement&) = delete;
    SimElement& operator=(const SimElement&) = delete;

    std::uint64_t id() const { return id_; }
    std::int32_t processIdentifier() const { return pid_; }
    SimElement* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SimElement>>& children() const { return children_; }

    SimElement& addChild(std::string role);
    SimElement& addChild(std::string role, Rect frame);
    // A text field, area or static text with a text model.
    SimElement& addText(std::string role, Rect frame, std::string_view utf8, std::optional<TextRange> selection);
    void removeChild(SimElement& child);

    // The window that holds this element (itself for a window).
    SimElement* window();

    std::string role;
    std::optional<std::string> subrole;
    std::optional<Rect> frame;
    // Further attributes answered as they stand ("AXTitle", "AXIdentifier",
    // "AXDOMIdentifier", "AXURL", "AXPlaceholderValue", "AXEditable", ...).
    std::map<std::string, AXAttributeValue, std::less<>> attributes;
    std::set<std::string, std::less<>> settableAttributes;
    std::map<std::string, std::function<AXError()>, std::less<>> actions;
    std::optional<SimText> text;
    // A static-text run that shows [location, end) of the text of its
    // nearest ancestor with a text model (for text markers).
    std::optional<TextRange> runRange;
    bool focused = false;
    // For a window: its layer in the window server (0: an ordinary window).
    int windowLayer = 0;

    // Text helpers (UTF-8 in and out).
    void setValue(std::string_view utf8);
    std::string valueUTF8() const;
    void setSelection(TextRange range);
    // Types at the selection, replacing it; the marked range is dropped.
    void type(std::string_view utf8);
    // Deletes the selection, else the character before the caret (as the
    // Delete key does).
    void deleteBackward();

    SimDesktop& desktop() const { return desktop_; }

private:
    SimDesktop& desktop_;
    std::uint64_t id_;
    std::int32_t pid_;
    SimElement* parent_;
    std::vector<std::unique_ptr<SimElement>> children_;
};

struct SimApplicationSpec {
    std::string bundleIdentifier;
    std::string name;
    HostProfile profile;
    platform::ApplicationActivationPolicy activationPolicy = platform::ApplicationActivationPolicy::regular;
    // Null: an icon drawn for the bundle identifier (none without one).
    platform::ApplicationIcon icon;
    // The process identifier of a process that exists already (this
    // program's own); none: the desktop picks the next one.
    std::optional<std::int32_t> processIdentifier;
};

class SimApplication {
public:
    std::int32_t processIdentifier() const { return pid_; }
    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    const std::string& name() const { return name_; }
    HostProfile& profile() { return profile_; }
    SimElement& root() { return *root_; }
    bool isRunning() const { return running_; }
    platform::ApplicationActivationPolicy activationPolicy() const { return activationPolicy_; }
    const platform::ApplicationIcon& icon() const { return icon_; }

    SimElement& addWindow(std::string title, Rect frame);
    SimElement& menuBar();
    // A menu-bar item with one menu holding one item.
    SimElement& addMenuItem(std::string menuTitle, std::string itemTitle, std::string commandCharacter,
                            int commandModifiers, std::function<AXError()> press);

    // The switches that Chromium hosts honour.
    bool manualAccessibility = false;
    bool enhancedUserInterface = false;
    bool treeExposed() const {
        return !profile_.treeRequiresManualAccessibility || manualAccessibility || enhancedUserInterface;
    }

    SimElement* focusedElement = nullptr;

private:
    friend class SimDesktop;
    std::int32_t pid_ = 0;
    std::string bundleIdentifier_;
    std::string name_;
    HostProfile profile_;
    platform::ApplicationActivationPolicy activationPolicy_ = platform::ApplicationActivationPolicy::regular;
    platform::ApplicationIcon icon_;
    std::unique_ptr<SimElement> root_;
    SimElement* menuBar_ = nullptr;
    bool running_ = true;
};

struct SimScreen {
    Rect frame;  // AppKit space
    double backingScaleFactor = 1;
    std::optional<std::uint32_t> displayNumber;
    // The part windows may use; without one, the frame less the menu bar
    // along its top.
    std::optional<Rect> visibleFrame;
    static constexpr double menuBarHeight = 24;
    Rect usableFrame() const {
        return visibleFrame ? *visibleFrame
                            : Rect(frame.minX(), frame.minY(), frame.width(), std::max(0.0, frame.height() - menuBarHeight));
    }
};

// Which calls an injected latency or failure applies to; an absent member
// matches every call.
struct SimCallFilter {
    std::optional<std::int32_t> processIdentifier;
    std::optional<std::uint64_t> elementIdentity;
    // Attribute, parameterized attribute or action name, or the name of a
    // call this process answers itself: "processIdentifier",
    // "setMessagingTimeout".
    std::optional<std::string> attribute;
};

// The simulated desktop: screens, applications with their windows and
// element trees, the frontmost application and the focus, and the facilities
// that read them (Accessibility, workspace, screens). Tests script it.
class SimDesktop {
public:
    explicit SimDesktop(platform::Clock& clock);
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    platform::Clock& clock() { return clock_; }
    const TextLayout& layout() const { return *layout_; }
    void setLayout(std::unique_ptr<TextLayout> layout) { layout_ = std::move(layout); }

    // Screens (the first is the primary display).
    void setScreens(std::vector<SimScreen> screens);
    const std::vector<SimScreen>& screenSpecs() const { return screens_; }
    // A 1440 × 900 primary display at scale 2.
    void useDefaultScreen();

    // Applications.
    SimApplication& launch(SimApplicationSpec definition);
    // An application installed in "/Applications" (running or not): the
    // workspace finds its location and icon by bundle identifier.
    void install(const std::string& bundleIdentifier, const std::string& name,
                 platform::ApplicationIcon icon = nullptr);
    struct InstalledApplication {
        std::string bundleIdentifier;
        std::filesystem::path location;
        platform::ApplicationIcon icon;
    };
    const std::vector<InstalledApplication>& installedApplications() const { return installed_; }
    void activate(std::int32_t pid);
    void terminate(std::int32_t pid);
    void wake();
    SimApplication* application(std::int32_t pid);
    SimApplication* frontmost();

    // The frontmost window at a point (Accessibility space): the frontmost
    // application's windows first, then the others', each application's
    // last window in front.
    SimElement* windowAt(platform::Point point);

    // Addresses: the first handler whose prefix starts the address opens
    // it; a web address no handler takes goes to the default browser, which
    // the desktop has unless told otherwise; every address opened is kept.
    using URLHandler = std::function<bool(const std::string& url)>;
    void registerURLHandler(std::string prefix, URLHandler handler);
    bool openURL(const std::string& url);
    void setHasWebBrowser(bool has) { hasWebBrowser_ = has; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Files and folders: every path opened is kept; opening succeeds when
    // something is there.
    bool openFile(const std::filesystem::path& path);
    const std::vector<std::filesystem::path>& openedFiles() const { return openedFiles_; }

    // Focus: makes the element the focused element of its application.
    void focus(SimElement& element);
    SimElement* element(std::uint64_t id);

    // Trust (the Accessibility permission).
    void setTrusted(bool trusted) { trusted_ = trusted; }
    bool trusted() const { return trusted_; }

    // Instrumentation: every Accessibility call is counted by attribute (or
    // action) name; the operation names count "copyAttributeNames",
    // "copyParameterizedAttributeNames", "copyElementAtPosition".
    std::size_t callCount() const { return totalCalls_; }
    std::size_t callCount(std::string_view name) const;
    // Calls that match the filter (process, element and name as injected).
    std::size_t callCount(const SimCallFilter& filter) const;
    std::size_t elementsTouched() const { return touched_.size(); }
    void resetCallCounts();
    void injectLatency(SimCallFilter filter, platform::Duration latency);
    // Fails matching calls with `error`, `times` times (-1: always).
    void injectFailure(SimCallFilter filter, AXError error, int times = -1);
    void clearInjections();

    // Builds a subtree from the small JSON format (see SimTreeLoader.h).
    std::expected<SimElement*, std::string> load(SimElement& parent, const nlohmann::json& definition);

    platform::Accessibility& accessibility() { return *accessibility_; }
    platform::Workspace& workspace() { return *workspace_; }
    platform::ScreenList& screenList() { return *screenList_; }

    // For the facilities.
    std::uint64_t nextIdentity() { return nextId_++; }
    // Elements made from now on take identities from `first` up, so that
    // they never equal those of another accessibility tree the program reads.
    void startIdentitiesAt(std::uint64_t first) { nextId_ = std::max(nextId_, first); }
    void registerElement(SimElement* element) { elements_[element->id()] = element; }
    void unregisterTree(SimElement& element);
    // Accounts for one call: counts it, applies latency (and the time-out)
    // and injected failures. Returns success or the error to answer.
    AXError admitCall(const platform::AXElement& element, std::string_view name);
    // Accounts for a call that this process answers itself without asking
    // the host ("processIdentifier", "setMessagingTimeout"): counted by name
    // and by filter but not in `callCount()`, which counts host requests;
    // injected latency and failures apply as to any call, the messaging
    // time-out does not (nothing waits on the host).
    AXError admitLocalCall(const platform::AXElement& element, std::string_view name);
    float processMessagingTimeout = 0;

    platform::PassthroughSubject<platform::RunningApplication> didLaunch;
    platform::PassthroughSubject<platform::RunningApplication> didActivate;
    platform::PassthroughSubject<platform::RunningApplication> didTerminate;
    platform::PassthroughSubject<bool> didWake;
    platform::PassthroughSubject<bool> screensChanged;

    static platform::RunningApplication describe(const SimApplication& app);
    std::vector<SimApplication*> runningApplications();
    static constexpr std::uint64_t systemWideIdentity = 1;

private:
    struct Latency {
        SimCallFilter filter;
        platform::Duration latency;
    };
    struct Failure {
        SimCallFilter filter;
        AXError error;
        int remaining;
    };
    static bool matches(const SimCallFilter& f, const platform::AXElement& e, std::string_view name);
    struct CallKey {
        std::int32_t processIdentifier = 0;
        std::uint64_t identity = 0;
        std::string name;
    };
    struct CallKeyLess {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return std::tie(a.processIdentifier, a.identity, a.name) < std::tie(b.processIdentifier, b.identity, b.name);
        }
    };
    struct CallKeyView {
        std::int32_t processIdentifier = 0;
        std::uint64_t identity = 0;
        std::string_view name;
    };
    void record(const platform::AXElement& element, std::string_view name);
    AXError injectedFailure(const platform::AXElement& element, std::string_view name);
    void spend(platform::Duration d);

    platform::Clock& clock_;
    std::unique_ptr<TextLayout> layout_;
    std::vector<SimScreen> screens_;
    std::vector<std::unique_ptr<SimApplication>> applications_;
    std::vector<InstalledApplication> installed_;
    std::vector<std::pair<std::string, URLHandler>> urlHandlers_;
    std::vector<std::string> openedURLs_;
    bool hasWebBrowser_ = true;
    std::vector<std::filesystem::path> openedFiles_;
    std::int32_t frontmostPid_ = 0;
    std::int32_t nextPid_ = 400;
    std::uint64_t nextId_ = 2;
    std::unordered_map<std::uint64_t, SimElement*> elements_;
    bool trusted_ = true;
    std::size_t totalCalls_ = 0;
    std::map<std::string, std::size_t, std::less<>> callsByName_;
    std::map<CallKey, std::size_t, CallKeyLess> callsByTarget_;
    std::set<std::uint64_t> touched_;
    std::vector<Latency> latencies_;
    std::vector<Failure> failures_;
    std::unique_ptr<platform::Accessibility> accessibility_;
    std::unique_ptr<platform::Workspace> workspace_;
    std::unique_ptr<platform::ScreenList> screenList_;
};

// UTF-8 / UTF-16 conversion for the simulation.
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

}  // namespace dravel::sim
