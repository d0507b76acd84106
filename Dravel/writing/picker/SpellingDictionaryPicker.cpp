#include "Dravel/writing/picker/SpellingDictionaryPicker.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/writing/SpellingDictionaryLanguageInfo.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <string>
#include <vector>

namespace dravel {

using namespace platform::ui;

Node SpellingDictionaryPicker::body() const {
    SuggestionSettingsModel* model = &suggestionSettings;
    return View("SpellingDictionaryPicker", [model](ViewContext& ctx) {
        ui::observe(ctx, model->enabledSpellingDictionaryCodes());
        std::vector<Node> toggles;
        for (SpellingDictionaryLanguage language : kAllSpellingDictionaryLanguages) {
            const bool on = model->isSpellingDictionaryEnabled(language);
            toggles.push_back(Toggle(std::string(pickerLabel(language)),
                                     Binding<bool>{[on] { return on; },
                                                   [model, language](const bool& enabled) {
                                                       model->setSpellingDictionary(language, enabled);
                                                   }})
                                  .toggleStyle(ToggleStyle::checkbox)
                                  .accessibilityIdentifier("settings.writing.dictionary." +
                                                           std::string(code(language))));
        }
        return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 10},
                      Text(explanation)
                          .font(Font::caption())
                          .foregroundStyle(Paint::secondary())
                          .lineLimit(std::nullopt)
                          .fixedSize(false, true),
                      VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8}, std::move(toggles)),
                      Text(footnote)
                          .font(Font::caption2())
                          .foregroundStyle(Paint::tertiary())
                          .lineLimit(std::nullopt)
                          .fixedSize(false, true))
            .padding(Edges::vertical(), 6);
    });
}

}  // namespace dravel
