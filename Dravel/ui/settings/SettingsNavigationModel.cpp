#include "Dravel/ui/settings/SettingsNavigationModel.h"

namespace dravel {

void SettingsNavigationModel::navigate(SettingsItem item) {
    selection.setIfChanged(category(item));
    highlightedItem.set(item);
    highlightClearTask_.cancel();
    highlightClearTask_ =
        runLoop_.postAfter(highlightDuration, lifetime_, [this] { highlightedItem.setIfChanged(std::nullopt); });
}

void SettingsNavigationModel::requestSearchFocus() {
    if (selection.get() != SettingsCategory::home) {
        clearHighlight();
        selection.setIfChanged(SettingsCategory::home);
    }
    pendingSearchFocus.set(true);
}

void SettingsNavigationModel::clearHighlight() {
    highlightClearTask_.cancel();
    highlightedItem.setIfChanged(std::nullopt);
}

void SettingsNavigationModel::open(SettingsCategory category) {
    clearHighlight();
    selection.setIfChanged(category);
}

}  // namespace dravel
