#pragma once

#include "Dravel/input/AcceptTapLifecycle.h"
#include "Dravel/input/InputEvents.h"
#include "Dravel/input/InputSuppressionController.h"
#include "Platform/events/Events.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dravel {

// The suggestion coordinator's view of the input monitor.
class SuggestionInputMonitoring {
public:
    virtual ~SuggestionInputMonitoring() = default;
    std::function<bool(const CapturedInputEvent&)> onEvent;
    std::function<void()> onSuppressedSyntheticInput;
    std::function<bool()> shouldConsumeAcceptKeyProvider = [] { return false; };
    virtual void setSuggestionAcceptKeyNeeded(bool needed) = 0;
};

// The writing aids' view of the input monitor.
class InlineCommandInputIntercepting {
public:
    virtual ~InlineCommandInputIntercepting() = default;
    std::function<InputMonitorAcceptTapDecision(const InputMonitorKeyEvent&)> inlineCommandKeyDecider;
    virtual void setInlineCommandAcceptKeyNeeded(bool needed) = 0;
    virtual std::optional<CapturedInputEvent::Kind> acceptanceKind(std::uint16_t keyCode,
                                                                   platform::EventFlags flags) const = 0;
};

// The program's one window on the keyboard of every application: the
// listen-only observer tap, the accept tap (under `AcceptTapLifecycle`) and
// the on/off-shortcut toggle tap. Main thread only.
class InputMonitor final : public SuggestionInputMonitoring, public InlineCommandInputIntercepting {
public:
    struct EventTap {
        platform::EventTapPort port;
        std::optional<platform::RunLoopSourceRef> runLoopSource;
    };

    // `logger` is the "com.dravel.app" logger.
    InputMonitor(platform::EventSystem& events, platform::RunLoop& runLoop, std::function<bool()> permissionProvider,
                 InputSuppressionController& suppressionController, platform::Logger logger);
    ~InputMonitor() override;
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // Hooks assigned by their owners (the shell and the writing aids; the
    // coordinator's are in `SuggestionInputMonitoring`).
    std::function<void(platform::Point)> onPointerDown;
    std::function<KeyBinding()> acceptanceBindingProvider = [] { return KeyBinding{48, {}}; };
    std::function<KeyBinding()> fullAcceptanceBindingProvider = [] { return KeyBinding{kUnassignedKeyCode, {}}; };
    std::function<std::uint16_t()> globalToggleKeyCodeProvider = [] { return kUnassignedKeyCode; };
    std::function<ShortcutModifierMask()> globalToggleKeyModifiersProvider = [] { return ShortcutModifierMask{}; };
    std::function<void()> onGlobalToggleHotkey;
    std::function<bool()> shouldProcessEventsProvider = [] { return true; };

    void start();
    void stop();
    void reconcileTaps();
    void refreshToggleTap();
    // Hands the taps the key events that have already happened and not
    // reached them yet (before the program reads an application's text);
    // whether an accept key was among them.
    bool deliverPendingEvents();

    void setSuggestionAcceptKeyNeeded(bool needed) override;
    void setInlineCommandAcceptKeyNeeded(bool needed) override;
    std::optional<CapturedInputEvent::Kind> acceptanceKind(std::uint16_t keyCode,
                                                           platform::EventFlags flags) const override;

    // Handlers (public for the benchmarks and the tap callbacks).
    void handleObserverTap(platform::EventType type, const platform::Event& event);
    bool handleAcceptTap(platform::EventType type, const platform::Event& event);
    bool handleToggleTap(platform::EventType type, const platform::Event& event);
    InputMonitorAcceptTapDecision handleAcceptKeyDown(const InputMonitorKeyEvent& event);
    std::optional<CapturedInputEvent> routeObserverKeyDown(const InputMonitorKeyEvent& event);
    CapturedInputEvent classifyObservedKeyDown(const InputMonitorKeyEvent& event,
                                               bool acceptTapOwnsAcceptanceKeys) const;
    static std::string keyboardCharacters(const platform::Event& event);

    // The keys the accept tap may swallow for the reasons that hold now: the
    // acceptance shortcuts while a suggestion needs them, and Escape and the
    // arrow keys too while an inline command captures; none without a reason.
    std::vector<platform::InterceptedKey> acceptTapKeys() const;

    const AcceptTapLifecycle& acceptTapLifecycle() const { return lifecycle_; }
    bool acceptTapOwnsAcceptanceKeys() const;
    const std::optional<EventTap>& observerTap() const { return observerTap_; }
    const std::optional<EventTap>& acceptTap() const { return acceptTap_; }
    const std::optional<EventTap>& toggleTap() const { return toggleTap_; }
    std::optional<platform::MonotonicTime> lastObservedKeyDownUptime() const { return lastKeyDownUptime_; }

private:
    enum class Which { observer, accept, toggle };
    void installObserverTapIfNeeded();
    void installToggleTapIfNeeded();
    void ensureAcceptTapIntercepting(bool reenableParkedTap);
    void invalidateAcceptTap();
    void destroyToggleTap();
    void removeObserverTap();
    std::optional<EventTap> createTap(Which which);
    void removeTap(std::optional<EventTap>& tap);
    void apply(AcceptTapLifecycle::Effect effect);
    void schedule(platform::Duration delay, bool linger, std::uint64_t generation);
    void handleLingerTimeout(std::uint64_t generation);
    void handleParkTimeout(std::uint64_t generation);
    void updateAcceptTapKeys();
    void updateToggleTapKeys();

    platform::EventSystem& events_;
    platform::RunLoop& runLoop_;
    std::function<bool()> permissionProvider_;
    InputSuppressionController& suppression_;
    platform::Logger logger_;
    std::optional<EventTap> observerTap_;
    std::optional<EventTap> acceptTap_;
    std::vector<platform::InterceptedKey> acceptTapKeys_;
    AcceptTapLifecycle lifecycle_;
    std::optional<EventTap> toggleTap_;
    std::optional<platform::MonotonicTime> lastKeyDownUptime_;
    // The event taps' user pointer: cleared first thing on destruction.
    std::shared_ptr<InputMonitor*> self_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
