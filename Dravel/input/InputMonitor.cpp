#include "Dravel/input/InputMonitor.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <chrono>

namespace dravel {

using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::LogLevel;
using Kind = CapturedInputEvent::Kind;
using PhaseKind = AcceptTapLifecycle::Phase::Kind;

namespace {

constexpr std::uint64_t kObserverMask = platform::eventMaskBit(EventType::keyDown) |
                                        platform::eventMaskBit(EventType::leftMouseDown) |
                                        platform::eventMaskBit(EventType::rightMouseDown);  // 0x40A
constexpr std::uint64_t kKeyDownMask = platform::eventMaskBit(EventType::keyDown);      // 0x400

bool isTapDisabledNotice(EventType type) {
    return type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput;
}

std::uint16_t keyCodeOf(const Event& event) {
    return static_cast<std::uint16_t>(event.integerValueField(EventField::keyboardEventKeycode));
}

constexpr bool isNavigationKey(std::uint16_t k) { return k >= 123 && k <= 126; }
constexpr bool isDeletionKey(std::uint16_t k) { return k == 51 || k == 117; }
constexpr bool isDismissalKey(std::uint16_t k) { return k == 53 || k == 36 || k == 76; }
constexpr bool isEditingShortcutKey(std::uint16_t k) { return k == 0 || k == 6 || k == 7 || k == 9; }

// The event flags of a shortcut's modifiers.
platform::EventFlags eventFlags(ShortcutModifierMask mask) {
    platform::EventFlags flags = 0;
    if (mask.contains(ShortcutModifierMask::command())) flags |= platform::kEventFlagMaskCommand;
    if (mask.contains(ShortcutModifierMask::shift())) flags |= platform::kEventFlagMaskShift;
    if (mask.contains(ShortcutModifierMask::option())) flags |= platform::kEventFlagMaskAlternate;
    if (mask.contains(ShortcutModifierMask::control())) flags |= platform::kEventFlagMaskControl;
    return flags;
}

void addKey(std::vector<platform::InterceptedKey>& keys, const KeyBinding& binding) {
    if (binding.keyCode == kUnassignedKeyCode) return;
    const platform::InterceptedKey key{binding.keyCode, eventFlags(binding.modifiers)};
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

// The tap callbacks: the user pointer is the monitor's lifetime cell.
bool observerCallback(EventType type, Event& event, void* info) {
    auto* cell = static_cast<InputMonitor**>(info);
    if (cell && *cell) (*cell)->handleObserverTap(type, event);
    return true;
}
bool acceptCallback(EventType type, Event& event, void* info) {
    auto* cell = static_cast<InputMonitor**>(info);
    if (!cell || !*cell) return true;
    return (*cell)->handleAcceptTap(type, event);
}
bool toggleCallback(EventType type, Event& event, void* info) {
    auto* cell = static_cast<InputMonitor**>(info);
    if (!cell || !*cell) return true;
    return (*cell)->handleToggleTap(type, event);
}

}  // namespace

InputMonitor::InputMonitor(platform::EventSystem& events, platform::RunLoop& runLoop,
                           std::function<bool()> permissionProvider, InputSuppressionController& suppressionController,
                           platform::Logger logger)
    : events_(events),
      runLoop_(runLoop),
      permissionProvider_(std::move(permissionProvider)),
      suppression_(suppressionController),
      logger_(std::move(logger)),
      self_(std::make_shared<InputMonitor*>(this)) {}

InputMonitor::~InputMonitor() {
    *self_ = nullptr;
    lifetime_.invalidate();
    removeTap(acceptTap_);
    removeTap(toggleTap_);
    removeTap(observerTap_);
}

// ---- Lifecycle

void InputMonitor::start() {
    logger_.info("Input monitor starting");
    reconcileTaps();
}

void InputMonitor::stop() {
    logger_.info("Input monitor stopping");
    lifecycle_.phase = AcceptTapLifecycle::Phase::absent();
    invalidateAcceptTap();
    destroyToggleTap();
    removeObserverTap();
}

void InputMonitor::reconcileTaps() {
    if (permissionProvider_()) {
        installObserverTapIfNeeded();
        refreshToggleTap();
    } else {
        lifecycle_.phase = AcceptTapLifecycle::Phase::absent();
        invalidateAcceptTap();
        destroyToggleTap();
        removeObserverTap();
    }
}

void InputMonitor::refreshToggleTap() {
    if (permissionProvider_() && globalToggleKeyCodeProvider() != kUnassignedKeyCode) {
        installToggleTapIfNeeded();
        updateToggleTapKeys();
    } else {
        destroyToggleTap();
    }
}

void InputMonitor::updateToggleTapKeys() {
    if (!toggleTap_) return;
    std::vector<platform::InterceptedKey> keys;
    addKey(keys, KeyBinding{globalToggleKeyCodeProvider(), globalToggleKeyModifiersProvider()});
    events_.tapSetInterceptedKeys(toggleTap_->port, std::move(keys));
}

// ---- Tap management

std::optional<InputMonitor::EventTap> InputMonitor::createTap(Which which) {
    using platform::EventTapOptions;
    using platform::EventTapPlacement;
    std::optional<platform::EventTapPort> port;
    switch (which) {
        case Which::observer:
            port = events_.tapCreate(platform::EventTapLocation::session, EventTapPlacement::headInsert,
                                     EventTapOptions::listenOnly, kObserverMask, observerCallback, self_.get());
            break;
        case Which::accept:
            port = events_.tapCreate(platform::EventTapLocation::session, EventTapPlacement::tailAppend,
                                     EventTapOptions::defaultTap, kKeyDownMask, acceptCallback, self_.get());
            break;
        case Which::toggle:
            port = events_.tapCreate(platform::EventTapLocation::session, EventTapPlacement::headInsert,
                                     EventTapOptions::defaultTap, kKeyDownMask, toggleCallback, self_.get());
            break;
    }
    if (!port) return std::nullopt;
    EventTap tap{*port, events_.createRunLoopSource(*port)};
    if (tap.runLoopSource) events_.addSourceToMainRunLoop(*tap.runLoopSource);
    events_.tapEnable(*port, true);
    return tap;
}

void InputMonitor::removeTap(std::optional<EventTap>& tap) {
    if (!tap) return;
    if (tap->runLoopSource) events_.removeSourceFromMainRunLoop(*tap->runLoopSource);
    events_.invalidate(tap->port);
    tap.reset();
}

void InputMonitor::installObserverTapIfNeeded() {
    if (observerTap_) return;
    observerTap_ = createTap(Which::observer);
    if (!observerTap_)
        logger_.warning("Failed to create CGEvent observer tap — Accessibility permission may be missing");
    else
        logger_.info("CGEvent observer tap installed (listen-only)");
}

void InputMonitor::installToggleTapIfNeeded() {
    if (toggleTap_) return;
    toggleTap_ = createTap(Which::toggle);
    if (!toggleTap_)
        logger_.warning("Failed to create CGEvent toggle tap");
    else
        logger_.info("CGEvent toggle tap installed (active, toggle-hotkey only)");
}

void InputMonitor::ensureAcceptTapIntercepting(bool reenableParkedTap) {
    if (acceptTap_) {
        if (reenableParkedTap) {
            events_.tapEnable(acceptTap_->port, true);
            logger_.debug("CGEvent accept tap re-enabled");
        }
        return;
    }
    acceptTap_ = createTap(Which::accept);
    if (!acceptTap_)
        logger_.warning("Failed to create CGEvent accept tap");
    else
        logger_.info("CGEvent accept tap installed (active, accept-key only)");
}

void InputMonitor::invalidateAcceptTap() {
    if (!acceptTap_) return;
    removeTap(acceptTap_);
    acceptTapKeys_.clear();
    logger_.info("CGEvent accept tap removed");
}

void InputMonitor::destroyToggleTap() {
    if (!toggleTap_) return;
    removeTap(toggleTap_);
    logger_.info("CGEvent toggle tap removed");
}

void InputMonitor::removeObserverTap() { removeTap(observerTap_); }

// ---- The accept-tap lifecycle

void InputMonitor::setSuggestionAcceptKeyNeeded(bool needed) {
    apply(lifecycle_.setReason(AcceptTapLifecycle::Reasons::suggestion(), needed, permissionProvider_()));
    updateAcceptTapKeys();
}

void InputMonitor::setInlineCommandAcceptKeyNeeded(bool needed) {
    apply(lifecycle_.setReason(AcceptTapLifecycle::Reasons::inlineCommand(), needed, permissionProvider_()));
    updateAcceptTapKeys();
}

std::vector<platform::InterceptedKey> InputMonitor::acceptTapKeys() const {
    std::vector<platform::InterceptedKey> keys;
    if (lifecycle_.reasons.isEmpty() || !permissionProvider_()) return keys;
    addKey(keys, acceptanceBindingProvider());
    addKey(keys, fullAcceptanceBindingProvider());
    if (lifecycle_.reasons.contains(AcceptTapLifecycle::Reasons::inlineCommand())) {
        for (std::uint16_t k : {std::uint16_t{53}, std::uint16_t{123}, std::uint16_t{124}, std::uint16_t{125},
                                std::uint16_t{126}})
            addKey(keys, KeyBinding{k, {}});
    }
    return keys;
}

// The accept tap lingers after its reasons end (so that it need not be made
// again between two suggestions) but swallows nothing then: the keys it may
// take follow the reasons in the same turn.
void InputMonitor::updateAcceptTapKeys() {
    std::vector<platform::InterceptedKey> keys = acceptTapKeys();
    if (!acceptTap_) {
        acceptTapKeys_.clear();
        return;
    }
    if (keys == acceptTapKeys_) return;
    acceptTapKeys_ = keys;
    events_.tapSetInterceptedKeys(acceptTap_->port, std::move(keys));
}

void InputMonitor::apply(AcceptTapLifecycle::Effect effect) {
    using EK = AcceptTapLifecycle::Effect::Kind;
    switch (effect.kind) {
        case EK::intercept:
            ensureAcceptTapIntercepting(effect.flag);
            break;
        case EK::lingerCheck:
            schedule(effect.delay, true, effect.generation);
            break;
        case EK::park:
            if (effect.flag && acceptTap_) {
                events_.tapEnable(acceptTap_->port, false);
                logger_.debug("CGEvent accept tap disabled");
            }
            schedule(effect.delay, false, effect.generation);
            break;
        case EK::nothing:
            break;
        case EK::invalidate:
            invalidateAcceptTap();
            break;
    }
}

// Delayed checks are never cancelled: a stale one finds another generation
// or phase. The monitor's lifetime drops those that outlive it.
void InputMonitor::schedule(platform::Duration delay, bool linger, std::uint64_t generation) {
    runLoop_.postAfter(delay, lifetime_, [this, linger, generation] {
        if (linger)
            handleLingerTimeout(generation);
        else
            handleParkTimeout(generation);
    }).detach();
}

void InputMonitor::handleLingerTimeout(std::uint64_t generation) {
    apply(lifecycle_.lingerExpired(generation, permissionProvider_(), lastKeyDownUptime_, runLoop_.clock().now()));
}

void InputMonitor::handleParkTimeout(std::uint64_t generation) {
    apply(lifecycle_.parkExpired(generation, permissionProvider_()));
}

bool InputMonitor::acceptTapOwnsAcceptanceKeys() const {
    return lifecycle_.phase.kind == PhaseKind::intercepting &&
           lifecycle_.reasons.contains(AcceptTapLifecycle::Reasons::suggestion()) &&
           !lifecycle_.reasons.contains(AcceptTapLifecycle::Reasons::inlineCommand());
}

bool InputMonitor::deliverPendingEvents() { return observerTap_ && events_.deliverPendingEvents(); }

std::optional<Kind> InputMonitor::acceptanceKind(std::uint16_t keyCode, platform::EventFlags flags) const {
    const ShortcutModifierMask mask = shortcutModifierMask(flags);
    const KeyBinding full = fullAcceptanceBindingProvider();
    const KeyBinding word = acceptanceBindingProvider();
    if (full.matches(keyCode, mask)) return Kind::fullAcceptance;
    if (word.matches(keyCode, mask)) return Kind::acceptance;
    return std::nullopt;
}

// ---- Observer tap

std::string InputMonitor::keyboardCharacters(const Event& event) {
    if (event.keyboardUnicodeStringLength() < 1) return {};
    return platform::text::fromUTF16(event.keyboardUnicodeString());
}

void InputMonitor::handleObserverTap(EventType type, const Event& event) {
    if (isTapDisabledNotice(type)) {
        logger_.warning("Observer tap was disabled by system, re-enabling");
        if (observerTap_) events_.tapEnable(observerTap_->port, true);
        return;
    }
    if (type == EventType::leftMouseDown || type == EventType::rightMouseDown) {
        if (onPointerDown) onPointerDown(event.location());
        return;
    }
    if (type != EventType::keyDown) return;
    lastKeyDownUptime_ = runLoop_.clock().now();
    const bool marked = suppression_.isSynthetic(event);
    const bool expected = suppression_.consumeExpectedSyntheticKeyDown();
    if (marked || expected) {
        if (onSuppressedSyntheticInput) onSuppressedSyntheticInput();
        return;
    }
    if (!shouldProcessEventsProvider()) return;
    InputMonitorKeyEvent key{keyCodeOf(event), keyboardCharacters(event), event.flags(), false};
    routeObserverKeyDown(key);
}

std::optional<CapturedInputEvent> InputMonitor::routeObserverKeyDown(const InputMonitorKeyEvent& key) {
    CapturedInputEvent event = classifyObservedKeyDown(key, acceptTapOwnsAcceptanceKeys());
    if (logger_.enabled(LogLevel::trace)) {
        platform::LogMetadata metadata;
        metadata.emplace_back("stage", "input-event");
        metadata.emplace_back("kind", rawValue(event.kind));
        metadata.emplace_back("char_count", platform::text::graphemeCount(event.characters));
        if (event.kind != Kind::textMutation) metadata.emplace_back("key_code", event.keyCode);
        logger_.trace("Observed key", std::move(metadata));
    }
    if (event.kind == Kind::acceptance || event.kind == Kind::fullAcceptance) return std::nullopt;
    if (onEvent) onEvent(event);
    return event;
}

CapturedInputEvent InputMonitor::classifyObservedKeyDown(const InputMonitorKeyEvent& key,
                                                         bool acceptTapOwnsKeys) const {
    CapturedInputEvent event{Kind::other, key.keyCode, {}, key.flags, false};
    if (acceptTapOwnsKeys) {
        if (auto kind = acceptanceKind(key.keyCode, key.flags)) {
            event.kind = *kind;
            return event;
        }
    }
    const bool command = (key.flags & platform::kEventFlagMaskCommand) != 0;
    if (isNavigationKey(key.keyCode))
        event.kind = Kind::navigation;
    else if (isDeletionKey(key.keyCode))
        event.kind = Kind::textMutation;
    else if (isDismissalKey(key.keyCode))
        event.kind = Kind::dismissal;
    else if (command && isEditingShortcutKey(key.keyCode))
        event.kind = Kind::shortcutMutation;
    else if (command)
        event.kind = Kind::dismissal;
    else if (!platform::text::trimming(key.characters, platform::text::CharacterSet::controlCharacters).empty()) {
        event.kind = Kind::textMutation;
        event.characters = key.characters;
    }
    return event;
}

// ---- Accept tap

bool InputMonitor::handleAcceptTap(EventType type, const Event& event) {
    if (isTapDisabledNotice(type)) {
        const auto& phase = lifecycle_.phase;
        const bool wanted = phase.kind == PhaseKind::intercepting ||
                            (phase.kind == PhaseKind::lingering && phase.tapEnabled);
        if (acceptTap_ && wanted) {
            logger_.warning("Accept tap was disabled by system, re-enabling");
            events_.tapEnable(acceptTap_->port, true);
        }
        return true;
    }
    if (type != EventType::keyDown) return true;
    if (suppression_.isSynthetic(event)) return true;
    if (!shouldProcessEventsProvider()) return true;
    InputMonitorKeyEvent key{keyCodeOf(event), {}, event.flags(),
                             event.integerValueField(EventField::keyboardEventAutorepeat) != 0,
                             event.integerValueField(EventField::keyboardEventLaterKeysDelivered) != 0};
    if (inlineCommandKeyDecider) {
        const auto decision = inlineCommandKeyDecider(key);
        if (decision == InputMonitorAcceptTapDecision::consume) return false;
        if (decision == InputMonitorAcceptTapDecision::passThrough) return true;
    }
    return handleAcceptKeyDown(key) != InputMonitorAcceptTapDecision::consume;
}

InputMonitorAcceptTapDecision InputMonitor::handleAcceptKeyDown(const InputMonitorKeyEvent& key) {
    if (!shouldProcessEventsProvider()) return InputMonitorAcceptTapDecision::passThrough;
    const auto kind = acceptanceKind(key.keyCode, key.flags);
    if (!kind) return InputMonitorAcceptTapDecision::notHandled;
    const bool debug = logger_.enabled(LogLevel::debug);
    if (!shouldConsumeAcceptKeyProvider()) {
        if (debug)
            logger_.debug("Accept tap declining to consume keyCode=" + std::to_string(key.keyCode) + ": " +
                          "coordinator reports no visible suggestion");
        return InputMonitorAcceptTapDecision::passThrough;
    }
    if (!onEvent) {
        if (debug)
            logger_.debug("Accept tap declining to consume keyCode=" + std::to_string(key.keyCode) +
                          ": no event handler");
        return InputMonitorAcceptTapDecision::passThrough;
    }
    CapturedInputEvent event{*kind, key.keyCode, {}, key.flags, key.isAutorepeat, key.laterKeysDelivered};
    if (onEvent(event)) {
        if (debug)
            logger_.debug("Accept tap consumed keyCode=" + std::to_string(key.keyCode) +
                          " modifiers=" + std::to_string(shortcutModifierMask(key.flags).rawValue));
        return InputMonitorAcceptTapDecision::consume;
    }
    if (debug)
        logger_.debug("Accept tap passed keyCode=" + std::to_string(key.keyCode) +
                      " through because coordinator declined acceptance");
    return InputMonitorAcceptTapDecision::passThrough;
}

// ---- Toggle tap

bool InputMonitor::handleToggleTap(EventType type, const Event& event) {
    if (isTapDisabledNotice(type)) {
        logger_.warning("Toggle tap was disabled by system, re-enabling");
        if (toggleTap_) events_.tapEnable(toggleTap_->port, true);
        return true;
    }
    if (type != EventType::keyDown || suppression_.isSynthetic(event)) return true;
    const std::uint16_t toggleKey = globalToggleKeyCodeProvider();
    if (toggleKey == kUnassignedKeyCode) return true;
    const std::uint16_t keyCode = keyCodeOf(event);
    if (keyCode != toggleKey) return true;
    const ShortcutModifierMask mask = shortcutModifierMask(event.flags());
    if (mask != globalToggleKeyModifiersProvider()) return true;
    if (onGlobalToggleHotkey) onGlobalToggleHotkey();
    if (logger_.enabled(LogLevel::debug))
        logger_.debug("Toggle tap consumed keyCode=" + std::to_string(keyCode) +
                      " modifiers=" + std::to_string(mask.rawValue));
    return false;
}

}  // namespace dravel
