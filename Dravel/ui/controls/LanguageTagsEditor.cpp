#include "Dravel/ui/controls/LanguageTagsEditor.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/settings/LanguageOption.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <algorithm>
#include <unordered_set>

namespace dravel {

using namespace platform::ui;

ui::TagListEditor LanguageTagsEditor::makeEditor(const std::vector<std::string>& languages,
                                                 SuggestionSettingsModel& settings, bool showsTitleHeader) {
    std::unordered_set<std::string> chosen;
    for (const auto& language : languages) chosen.insert(identity_text::lowercased(language));

    ui::TagListEditor editor;
    editor.title = title;
    editor.showsTitleHeader = showsTitleHeader;
    editor.items = languages;
    editor.isAtCap = languages.size() > kResponseLanguageLimit - 1;
    editor.placeholder = placeholder;
    editor.atCapPlaceholder = atCapPlaceholder;
    for (const auto& option : LanguageOption::catalog())
        if (!chosen.contains(identity_text::lowercased(option.name))) editor.suggestions.push_back({option.name, option.nativeLabel});
    editor.footnote = footnote;
    editor.canReset = languages != std::vector<std::string>{defaultLanguage};
    SuggestionSettingsModel* model = &settings;
    editor.onAdd = [model](const std::string& language) { model->addResponseLanguage(language); };
    editor.onRemove = [model](const std::string& language) {
        // The last language stays.
        if (model->responseLanguages()->size() > 1) model->removeResponseLanguage(language);
    };
    editor.onReset = [model] { model->setResponseLanguages({defaultLanguage}); };
    return editor;
}

Node LanguageTagsEditor::body() const {
    SuggestionSettingsModel* model = &suggestionSettings;
    bool header = showsTitleHeader;
    return View("LanguageTagsEditor", [model, header](ViewContext& ctx) {
        const auto& languages = ui::observe(ctx, model->responseLanguages());
        return makeEditor(languages, *model, header).body();
    });
}

}  // namespace dravel
