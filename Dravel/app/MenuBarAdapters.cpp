#include "Dravel/app/MenuBarAdapters.h"

#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

namespace dravel {

namespace {

template <typename T>
void mirror(platform::Published<T>& source, platform::Published<T>& target, platform::SubscriptionSet& subscriptions) {
    subscriptions.insert(source.subscribe([&target](const T& value) {
        if (!(target.get() == value)) target.set(value);
    }));
}

std::vector<std::string> filenames(const std::vector<RuntimeModelOption>& options) {
    std::vector<std::string> names;
    names.reserve(options.size());
    for (const auto& option : options) names.push_back(option.filename);
    return names;
}

}  // namespace

PermissionStatusAdapter::PermissionStatusAdapter(PermissionManager& manager) : manager_(manager) {
    subscriptions_.insert(manager_.accessibilityGrantedPublisher([this](bool granted) {
        if (accessibilityGranted.get() != granted) accessibilityGranted.set(granted);
    }));
    subscriptions_.insert(manager_.screenRecordingGrantedPublisher([this](bool granted) {
        if (screenRecordingGranted.get() != granted) screenRecordingGranted.set(granted);
    }));
}

void PermissionStatusAdapter::refresh() { manager_.refresh(); }

RuntimeStatusAdapter::RuntimeStatusAdapter(RuntimeBootstrapModel& model, LlamaRuntimeManager& manager)
    : model_(model), manager_(manager) {
    mirror(model_.state(), state, subscriptions_);
    mirror(model_.selectedModelFilename(), selectedModelFilename, subscriptions_);
    subscriptions_.insert(model_.availableModels().subscribe([this](const std::vector<RuntimeModelOption>& options) {
        auto names = filenames(options);
        if (availableModels.get() != names) availableModels.set(std::move(names));
    }));
}

void RuntimeStatusAdapter::selectModel(const std::string& filename) { model_.selectModel(filename); }

void RuntimeStatusAdapter::refreshAvailableModels() { manager_.refreshAvailableModels(); }

std::string ModelFilesAdapter::displayName(const std::string& filename) const {
    return DownloadableRuntimeModel::displayNameForFilename(filename);
}

PowerSourceAdapter::PowerSourceAdapter(PowerSourceMonitor& monitor) {
    mirror(monitor.isPluggedInPublisher(), isPluggedIn, subscriptions_);
}

InlinePredictionStatusAdapter::InlinePredictionStatusAdapter(SystemInlinePredictionMonitor& monitor)
    : monitor_(monitor) {
    mirror(monitor_.isEnabledPublisher(), isEnabled, subscriptions_);
}

void InlinePredictionStatusAdapter::refresh() { monitor_.refresh(); }

std::string InlinePredictionStatusAdapter::keyboardSettingsURL() const {
    return std::string(SystemInlinePredictionMonitor::keyboardSettingsURL);
}

SystemInlinePredictionStatus::KeyboardSettingsLabels InlinePredictionStatusAdapter::keyboardSettingsLabels() const {
    const auto& names = SystemInlinePredictionMonitor::settingNames();
    return {names.sectionName, names.buttonName, names.settingName};
}

AcceptedWordCountAdapter::AcceptedWordCountAdapter(platform::Published<std::int64_t>& total) {
    mirror(total, totalTabAcceptedWordCount, subscriptions_);
}

}  // namespace dravel
