#include "Dravel/onboarding/ui/CustomRulesEditor.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/TagListEditor.h"
#include "Dravel/ui/controls/ViewObservation.h"

#include "Platform/foundation/Text.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <set>

namespace dravel {

using namespace platform::ui;

std::vector<std::string> CustomRulesEditor::suggestions(const std::vector<std::string>& rules) {
    std::set<std::string> taken;
    for (const auto& rule : rules) taken.insert(platform::text::lowercased(rule));
    std::vector<std::string> out;
    for (const char* rule : builtInSuggestions)
        if (!taken.contains(platform::text::lowercased(rule))) out.emplace_back(rule);
    return out;
}

Node CustomRulesEditor::body() const {
    SuggestionSettingsModel* m = &suggestionSettings;
    const bool header = showsTitleHeader;
    return View("CustomRulesEditor", [m, header](ViewContext& ctx) {
        const std::vector<std::string> rules = ui::observe(ctx, m->customRules());
        ui::TagListEditor editor;
        editor.title = "Rules";
        editor.showsTitleHeader = header;
        editor.items = rules;
        editor.isAtCap = rules.size() >= maximumRules;
        editor.placeholder = "Add a rule, e.g. Use British spelling";
        editor.atCapPlaceholder = "Rule limit reached";
        for (auto& rule : suggestions(rules)) editor.suggestions.push_back({rule, rule});
        editor.canReset = !rules.empty();
        editor.onAdd = [m](const std::string& rule) { m->addCustomRule(rule); };
        editor.onRemove = [m](const std::string& rule) { m->removeCustomRule(rule); };
        editor.onReset = [m] { m->setCustomRules({}); };
        return editor.body();
    });
}

}  // namespace dravel
