#include "Dravel/onboarding/permissions/SystemSettingsWindowLocator.h"

#include "Dravel/overlay/NonActivatingPanel.h"

namespace dravel {

namespace {

double area(const Rect& r) { return r.width() * r.height(); }

}  // namespace

SystemSettingsWindowLocator::SystemSettingsWindowLocator(const platform::Workspace& workspace,
                                                         const platform::ScreenList& screens,
                                                         const platform::ScreenCapture& windowList)
    : workspace_(workspace), screens_(screens), windowList_(windowList) {}

bool SystemSettingsWindowLocator::isSystemSettingsFrontmost() const {
    const auto front = workspace_.frontmostApplication();
    return front && front->bundleIdentifier && *front->bundleIdentifier == bundleIdentifier;
}

std::vector<SystemSettingsWindowLocator::ScreenGeometry> SystemSettingsWindowLocator::screenGeometries() const {
    const std::vector<platform::Screen> screens = screens_.screens();
    const std::vector<DisplayScreen> visible = displayScreens(screens_);
    std::vector<ScreenGeometry> out;
    out.reserve(screens.size());
    for (std::size_t i = 0; i < screens.size() && i < visible.size(); ++i) {
        if (!screens[i].displayNumber) continue;
        out.push_back({visible[i].frame, visible[i].visibleFrame, screens_.displayBounds(*screens[i].displayNumber)});
    }
    return out;
}

std::optional<SystemSettingsWindowSnapshot> SystemSettingsWindowLocator::locateSettingsWindow() const {
    if (!isSystemSettingsFrontmost()) return std::nullopt;

    // The first System Settings process that may have windows, else the
    // first of them.
    std::optional<platform::RunningApplication> owner;
    for (const auto& app : workspace_.runningApplications()) {
        if (!app.bundleIdentifier || *app.bundleIdentifier != bundleIdentifier) continue;
        if (!owner) owner = app;
        if (app.activationPolicy != platform::ApplicationActivationPolicy::prohibited) {
            owner = app;
            break;
        }
    }
    if (!owner) return std::nullopt;

    const std::vector<ScreenGeometry> screens = screenGeometries();
    std::optional<SystemSettingsWindowSnapshot> best;
    for (const auto& entry : windowList_.windowList(true, true)) {
        auto candidate = candidateSnapshot(entry, owner->processIdentifier, screens);
        if (candidate && (!best || area(candidate->frame) > area(best->frame))) best = candidate;
    }
    return best;
}

std::optional<SystemSettingsWindowSnapshot> SystemSettingsWindowLocator::candidateSnapshot(
    const platform::WindowListEntry& entry, std::int32_t ownerProcessIdentifier,
    const std::vector<ScreenGeometry>& screens) {
    if (!entry.ownerProcessID || *entry.ownerProcessID != ownerProcessIdentifier) return std::nullopt;
    if (!entry.layer || *entry.layer != 0) return std::nullopt;
    if (!entry.bounds) return std::nullopt;
    auto converted = snapshot(*entry.bounds, screens);
    if (!converted) return std::nullopt;
    if (!(converted->frame.width() > minimumWidth) || !(converted->frame.height() > minimumHeight))
        return std::nullopt;
    return converted;
}

std::optional<SystemSettingsWindowSnapshot> SystemSettingsWindowLocator::snapshot(
    Rect windowBounds, const std::vector<ScreenGeometry>& screens) {
    if (!windowBounds.isFinite()) return std::nullopt;
    const Rect w = windowBounds.standardized();
    const ScreenGeometry* chosen = nullptr;
    double chosenArea = -1;
    for (const auto& screen : screens) {
        const Rect overlap = screen.displayBounds.intersection(w);
        if (overlap.isNull() || overlap.isEmpty()) continue;
        if (area(overlap) > chosenArea) {
            chosen = &screen;
            chosenArea = area(overlap);
        }
    }
    // A rectangle on no screen cannot be placed in screen space: reading it
    // as if it were already there would put the card somewhere unrelated.
    if (!chosen) return std::nullopt;
    const ScreenGeometry& s = *chosen;
    SystemSettingsWindowSnapshot out;
    out.frame = Rect(s.frame.minX() + (w.minX() - s.displayBounds.minX()),
                     s.frame.maxY() - (w.minY() - s.displayBounds.minY()) - w.height(), w.width(), w.height());
    out.visibleFrame = s.visibleFrame;
    return out;
}

}  // namespace dravel
