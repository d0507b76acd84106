#pragma once

#include "Dravel/ui/settings/SettingsAttentionEvaluator.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/ui/Node.h"

#include <memory>
#include <set>

namespace dravel {

class SettingsNavigationModel;

// The root view of the settings window: the sidebar beside the pane of the
// selected category. It owns the navigation model, persists the selected
// category, computes the categories that need attention, publishes the
// highlighted item to every pane and answers Command-F.
struct SettingsContainerView {
    static constexpr const char* selectedCategoryKey = "dravelSettingsSelectedCategoryV2";
    static constexpr const char* navigationModelName = "navigation";

    std::shared_ptr<SettingsWindowServices> services;

    platform::ui::Node body() const;

    // The facts the attention evaluator reads, gathered from the services.
    static SettingsAttentionEvaluator::Inputs attentionInputs(const SettingsWindowServices& services);
    // The navigation title, which the window's title bar shows: "Dravel
    // Settings" on Home, else the category's followed by " — Dravel
    // Settings", so that a desktop's window lists say whose window it is.
    static std::string navigationTitle(SettingsCategory selection);
};

}  // namespace dravel
