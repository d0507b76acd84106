#include "Dravel/input/SystemInlinePredictionMonitor.h"

namespace dravel {

namespace {
KeyboardSettingsLookup& installedLookup() {
    static KeyboardSettingsLookup lookup;
    return lookup;
}
}  // namespace

SystemInlinePredictionMonitor::SystemInlinePredictionMonitor(std::function<bool()> readIsEnabled,
                                                             const ObserveApplicationActivation& observeActivation)
    : readIsEnabled_(std::move(readIsEnabled)),
      enabled_(readIsEnabled_()) {
    if (observeActivation) {
        activationObserver_ = observeActivation(lifetime_.bind([this] { refresh(); }));
    }
}

SystemInlinePredictionMonitor::SystemInlinePredictionMonitor(const platform::InlinePredictionSetting& setting,
                                                             const ObserveApplicationActivation& observeActivation)
    : SystemInlinePredictionMonitor([&setting] { return setting.isAutomaticInlinePredictionEnabled(); },
                                    observeActivation) {}

SystemInlinePredictionMonitor::~SystemInlinePredictionMonitor() {
    lifetime_.invalidate();
    activationObserver_.cancel();
}

void SystemInlinePredictionMonitor::refresh() { enabled_.setIfChanged(readIsEnabled_()); }

KeyboardSettingNames SystemInlinePredictionMonitor::resolveSettingNames(const KeyboardSettingsLookup& lookup) {
    KeyboardSettingNames names;
    auto resolve = [&](std::string& field) {
        if (!lookup) return;
        if (auto found = lookup(field); found && !found->empty()) field = *found;
    };
    resolve(names.sectionName);
    resolve(names.buttonName);
    resolve(names.settingName);
    return names;
}

void SystemInlinePredictionMonitor::setSettingsLookup(KeyboardSettingsLookup lookup) {
    installedLookup() = std::move(lookup);
}

const KeyboardSettingNames& SystemInlinePredictionMonitor::settingNames() {
    static const KeyboardSettingNames names = resolveSettingNames(installedLookup());
    return names;
}

std::string SystemInlinePredictionMonitor::disableInstructions(const KeyboardSettingNames& names) {
    return "In Keyboard settings, choose " + names.sectionName + " › " + names.buttonName + " and turn off " + "“" +
           names.settingName + "” so only Dravel suggests.";
}

}  // namespace dravel
