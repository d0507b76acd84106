#include "Dravel/input/KeyRecorderView.h"

#include "Dravel/input/InputEvents.h"
#include "Platform/foundation/Text.h"
#include "Platform/ui/ViewHost.h"

namespace dravel {

namespace ui = platform::ui;
namespace text = platform::text;

KeyRecorderController::KeyRecorderController(LocalKeyEventMonitors& monitors, platform::RunLoop& runLoop,
                                             KeyRecorderViewConfiguration configuration)
    : monitors_(monitors),
      runLoop_(runLoop),
      configuration_(std::move(configuration)) {}

KeyRecorderController::~KeyRecorderController() {
    lifetime_.invalidate();
    stopMonitoring();
}

void KeyRecorderController::startMonitoring() {
    stopMonitoring();
    recorder_.liveModifiers = {};
    revision.set(revision.get() + 1);
    monitor_ = monitors_.addLocalMonitor(
        [this, owner = lifetime_.handle()](const LocalKeyEvent& e) -> std::optional<LocalKeyEvent> {
            if (!owner.isAlive()) return e;
            return handleMonitoredEvent(e);
        });
}

void KeyRecorderController::stopMonitoring() {
    if (!monitor_) return;
    monitors_.removeMonitor(*monitor_);
    monitor_.reset();
}

std::string KeyRecorderController::promptText() const {
    std::optional<std::string_view> label;
    if (configuration_.doubleTapKey) label = configuration_.doubleTapKey->label;
    return recorder_.promptText(label);
}

std::optional<KeyRecorderState::PressedKey> KeyRecorderController::doubleTapPressedKey() const {
    if (!configuration_.doubleTapKey) return std::nullopt;
    return KeyRecorderState::PressedKey{configuration_.doubleTapKey->keyCode, configuration_.doubleTapKey->modifiers};
}

std::optional<LocalKeyEvent> KeyRecorderController::handleMonitoredEvent(const LocalKeyEvent& event) {
    const ShortcutModifierMask mask = shortcutModifierMask(event.modifierFlags);
    if (event.type == LocalKeyEvent::Type::flagsChanged) {
        recorder_.liveModifiers = mask;
        revision.set(revision.get() + 1);
        return std::nullopt;
    }
    // Double taps are recognised only when someone takes them.
    const auto doubleTap = configuration_.onDoubleTapRecorded ? doubleTapPressedKey() : std::nullopt;
    auto outcome = recorder_.handleKeyDown({event.keyCode, mask}, event.isARepeat, doubleTap, event.timestamp,
                                           configuration_.conflictChecker);
    revision.set(revision.get() + 1);
    apply(outcome, event);
    return std::nullopt;
}

void KeyRecorderController::apply(const std::optional<KeyRecorderState::Outcome>& outcome, const LocalKeyEvent& event) {
    using K = KeyRecorderState::Outcome::Kind;
    if (!outcome) return;
    switch (outcome->kind) {
        case K::recorded: {
            std::optional<std::string_view> characters;
            if (event.charactersIgnoringModifiers &&
                !text::allScalars(*event.charactersIgnoringModifiers, text::CharacterSet::whitespacesAndNewlines))
                characters = *event.charactersIgnoringModifiers;
            else if (event.characters)
                characters = *event.characters;
            const std::string label = shortcutLabel(outcome->keyCode, outcome->modifiers, characters);
            stopMonitoring();
            if (configuration_.onKeyRecorded) configuration_.onKeyRecorded(outcome->keyCode, outcome->modifiers, label);
            break;
        }
        case K::cancelled:
            stopMonitoring();
            if (configuration_.onCancelled) configuration_.onCancelled();
            break;
        case K::doubleTapRecorded:
            stopMonitoring();
            if (configuration_.onDoubleTapRecorded) configuration_.onDoubleTapRecorded();
            break;
        case K::awaitingSecondTap: {
            const double t = outcome->firstTapTimestamp;
            runLoop_.postAfter(std::chrono::milliseconds(300), lifetime_, [this, t] { handleDoubleTapTimeout(t); })
                .detach();
            break;
        }
    }
}

void KeyRecorderController::handleDoubleTapTimeout(double firstTapTimestamp) {
    const auto doubleTap = configuration_.onDoubleTapRecorded ? doubleTapPressedKey() : std::nullopt;
    recorder_.handleDoubleTapTimeout(firstTapTimestamp, doubleTap, configuration_.conflictChecker);
    revision.set(revision.get() + 1);
}

ui::Node KeyRecorderView(KeyRecorderController& controller) {
    return ui::View("KeyRecorderView", [&controller](ui::ViewContext& ctx) {
        ctx.read(controller.revision);
        ui::Paint paint = controller.isRejected() ? ui::Paint(ui::Color::red_()) : ui::Paint::secondary();
        return ui::Text(controller.promptText())
            .foregroundStyle(paint)
            .accessibilityIdentifier("key-recorder.prompt")
            .onAppear([&controller] {
                if (!controller.isMonitoring()) controller.startMonitoring();
            })
            .onDisappear([&controller] { controller.stopMonitoring(); });
    });
}

ui::Node KeycapView(std::string label, double fontSize, double minWidth) {
    return ui::View("KeycapView", [label = std::move(label), fontSize, minWidth](ui::ViewContext& ctx) {
        const bool dark = ctx.environment().colorScheme == ui::ColorScheme::dark;
        const auto top = dark ? ui::Color::rgb(0.26, 0.26, 0.26) : ui::Color::rgb(1, 1, 1);
        const auto bottom = dark ? ui::Color::rgb(0.19, 0.19, 0.19) : ui::Color::rgb(0.92, 0.92, 0.92);
        const auto shape = ui::Shape::roundedRectangle(7, true);
        ui::Color edge = ui::Color::primary();
        edge.alpha = 0.12;
        return ui::Text(label)
            .font(ui::Font::system(fontSize, ui::FontWeight::semibold, ui::FontDesign::rounded))
            .foregroundStyle(ui::Paint::primary())
            .padding(ui::Edges::horizontal(), 12)
            .padding(ui::Edges::vertical(), 7)
            .frame(ui::mod::FlexFrame{.minWidth = minWidth})
            .background(ui::RoundedRectangle(7, true)
                            .foregroundStyle(ui::Paint::linearGradient(std::vector<ui::Color>{top, bottom},
                                                                       ui::UnitPoint::top(), ui::UnitPoint::bottom()))
                            .shadow(ui::Color::rgb(0, 0, 0, dark ? 0.55 : 0.22), 0.5, 0, 1.5))
            .overlay(ui::RoundedRectangle(7, true).stroke(ui::Paint(edge), 0.5))
            .clipShape(shape)
            .fixedSize()
            .accessibilityIdentifier("keycap");
    });
}

ui::Node KeybindRow(KeybindRowConfiguration config, LocalKeyEventMonitors& monitors, platform::RunLoop& runLoop) {
    auto shared = std::make_shared<KeybindRowConfiguration>(std::move(config));
    return ui::View("KeybindRow", [shared, &monitors, &runLoop](ui::ViewContext& ctx) {
        const auto& c = *shared;
        const bool recording = c.isRecording && c.isRecording.get();
        std::vector<ui::Node> items;
        items.push_back(KeycapView(c.label, 12, 36));
        if (recording) {
            auto& controller = ctx.model<KeyRecorderController>("recorder", [shared, &monitors, &runLoop] {
                KeyRecorderViewConfiguration rc;
                auto stop = [shared] {
                    if (shared->isRecording) shared->isRecording.set(false);
                };
                rc.onKeyRecorded = [shared, stop](std::uint16_t k, ShortcutModifierMask m, const std::string& l) {
                    if (shared->onRecord) shared->onRecord(k, m, l);
                    stop();
                };
                rc.onCancelled = stop;
                rc.conflictChecker = shared->conflictChecker;
                rc.doubleTapKey = shared->doubleTapKey;
                if (shared->onDoubleTapRecorded)
                    rc.onDoubleTapRecorded = [shared, stop] {
                        shared->onDoubleTapRecorded();
                        stop();
                    };
                return new KeyRecorderController(monitors, runLoop, std::move(rc));
            });
            items.push_back(KeyRecorderView(controller));
        } else {
            items.push_back(ui::Button("Change", [shared] {
                if (shared->isRecording) shared->isRecording.set(true);
            }));
        }
        if (c.onReset && c.shouldShowReset)
            items.push_back(ui::Button(c.resetLabel, [shared] {
                shared->onReset();
                if (shared->isRecording) shared->isRecording.set(false);
            }));
        if (c.isBound)
            items.push_back(ui::Button(c.clearLabel,
                                       [shared] {
                                           if (shared->onClear) shared->onClear();
                                           if (shared->isRecording) shared->isRecording.set(false);
                                       })
                                .help(c.clearHelp));
        return ui::HStack(ui::HStackProps{ui::VerticalAlignment::center, 8}, std::move(items));
    });
}

}  // namespace dravel
