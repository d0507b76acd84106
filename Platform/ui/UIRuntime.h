#pragma once

#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/DesktopWording.h"
#include "Platform/ui/Environment.h"
#include "Platform/ui/MouseEventMonitor.h"
#include "Platform/ui/TextMeasurer.h"
#include "Platform/ui/Transaction.h"
#include "Platform/ui/WindowRegistry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class NativeTextViewHost;
class RuntimeAlerts;
class ViewHost;
class DragAndDrop;
struct KeyPress;

// The UI's shared surroundings: the run loop everything runs on, the text
// measurer, the window registry, the root environment, the named images,
// URL opening and the animated transactions recorded so far.
class UIRuntime {
public:
    // Uses the pango measurer when none is given.
    explicit UIRuntime(RunLoop& loop, std::unique_ptr<TextMeasurer> measurer = nullptr);
    ~UIRuntime();
    UIRuntime(const UIRuntime&) = delete;
    UIRuntime& operator=(const UIRuntime&) = delete;

    RunLoop& runLoop() const { return loop_; }
    Clock& clock() const { return loop_.clock(); }
    TextMeasurer& measurer() const { return *measurer_; }
    WindowRegistry& windows() { return registry_; }
    const WindowRegistry& windows() const { return registry_; }
    // The application's mouse-down monitors; the desktop reports clicks to them.
    MouseEventMonitors& mouseEventMonitors() { return mouseEventMonitors_; }
    // The application's local key monitors: each sees a key delivered to
    // one of its windows before the window does, and swallows it by
    // returning true (a key recorder listening for a shortcut).
    using KeyMonitor = std::function<bool(Window&, const KeyPress&)>;
    std::uint64_t addKeyMonitor(KeyMonitor monitor);
    void removeKeyMonitor(std::uint64_t token);
    // True when a monitor swallowed the key.
    bool monitorKey(Window& window, const KeyPress& key);
    // Whether the display reports every click to the monitors itself. When
    // it does not (the simulated desktop), the application passes on the
    // clicks its event tap sees.
    bool displayReportsMouseDowns() const { return displayReportsMouseDowns_; }
    void setDisplayReportsMouseDowns(bool reports) { displayReportsMouseDowns_ = reports; }

    const EnvironmentValues& environment() const { return environment_; }
    // Changes the root environment and re-evaluates every window.
    void setEnvironment(EnvironmentValues values);
    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool reduce);
    void setHighlightedItem(std::optional<std::string> item);

    // Runs `changes` in an animated transaction: the re-evaluations they cause
    // are recorded with `animation`.
    void withAnimation(const Animation& animation, const std::function<void()>& changes);
    const std::optional<Animation>& currentAnimation() const { return currentAnimation_; }
    const std::vector<TransactionRecord>& transactions() const { return transactions_; }
    void clearTransactions() { transactions_.clear(); }
    void addTransaction(TransactionRecord record);

    // How often the display shows a new frame, per second: what display
    // links tick at. The desktop backend sets it from the screen's mode.
    double displayRefreshRate() const { return refreshRate_; }
    void setDisplayRefreshRate(double framesPerSecond) { refreshRate_ = framesPerSecond > 1 ? framesPerSecond : 60; }

    // The desktop's words for the texts the views show (see DesktopWording);
    // empty unless the world installs a table. Setting it re-evaluates
    // every window.
    const DesktopWording& wording() const { return wording_; }
    void setWording(DesktopWording wording);

    // Named images (the asset catalogue): name and natural size.
    void registerImage(std::string name, Size size) { images_[std::move(name)] = size; }
    std::optional<Size> imageSize(const std::string& name) const;

    // Links open through this handler, which tells `done` once it knows
    // whether an application took the address: nothing, or why none could
    // (in sentences for the person who clicked: what happened and what to
    // do). Every address opened is kept. A link that could not open is said
    // in an alert over the window it was opened from.
    using OpenURLDone = OnceCallback<void(std::optional<std::string> failure)>;
    using OpenURLHandler = std::function<void(const std::string& url, OpenURLDone done)>;
    void setOpenURLHandler(OpenURLHandler handler) { openURL_ = std::move(handler); }
    void openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // The alerts the program shows of its own accord (see RuntimeAlerts).
    RuntimeAlerts& alerts();

    // Whether the desktop shows the program's status item where one clicks
    // it (a menu bar, a panel's status area): unknown until the desktop
    // says, and kept current by the world as that changes.
    Published<std::optional<bool>>& statusAreaShown() { return statusAreaShown_; }
    // Opens the status item's window at the pointer, or closes it where it
    // shows, as a click on the item there would: the way to the window
    // where no status area shows the item. False when there is no status
    // item. The world installs how; without it, nothing opens.
    void setStatusItemWindowAtPointer(std::function<bool()> toggle) { statusItemAtPointer_ = std::move(toggle); }
    bool toggleStatusItemWindowAtPointer() { return statusItemAtPointer_ && statusItemAtPointer_(); }

    // Where the platform's own text views come from; without one set, views
    // that keep their text in memory. The host outlives the runtime's use.
    void setNativeTextViewHost(NativeTextViewHost* host) { nativeTextViews_ = host; }
    NativeTextViewHost& nativeTextViewHost();

    // The desktop's drag server; none: views cannot start drags.
    void setDragAndDrop(DragAndDrop* server) { dragAndDrop_ = server; }
    DragAndDrop* dragAndDrop() const { return dragAndDrop_; }

    // Runs posted work (pending re-evaluations included) until none is left.
    void flush() { loop_.drain(); }
    // Moves a manual clock forward, running timers and tasks that fall due.
    void advance(Duration delta);

    // Hosts register themselves so environment changes reach them.
    void addHost(ViewHost* host);
    void removeHost(ViewHost* host);

private:
    RunLoop& loop_;
    std::unique_ptr<TextMeasurer> measurer_;
    WindowRegistry registry_;
    bool displayReportsMouseDowns_ = false;
    MouseEventMonitors mouseEventMonitors_{registry_};
    std::vector<std::pair<std::uint64_t, KeyMonitor>> keyMonitors_;
    std::uint64_t nextKeyMonitor_ = 1;
    EnvironmentValues environment_;
    std::optional<Animation> currentAnimation_;
    std::vector<TransactionRecord> transactions_;
    std::uint64_t nextTransaction_ = 1;
    double refreshRate_ = 60;
    DesktopWording wording_;
    std::map<std::string, Size> images_;
    OpenURLHandler openURL_;
    std::unique_ptr<RuntimeAlerts> alerts_;
    Published<std::optional<bool>> statusAreaShown_{std::nullopt};
    std::function<bool()> statusItemAtPointer_;
    std::vector<std::string> opened_;
    DragAndDrop* dragAndDrop_ = nullptr;
    std::vector<ViewHost*> hosts_;
    NativeTextViewHost* nativeTextViews_ = nullptr;
    std::unique_ptr<NativeTextViewHost> inMemoryTextViews_;
};

}  // namespace dravel::platform::ui
