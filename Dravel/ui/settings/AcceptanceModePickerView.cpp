#include "Dravel/ui/settings/AcceptanceModePickerView.h"

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node AcceptanceModePickerView::body() const {
    SuggestionSettingsModel* m = &suggestionSettings;
    return View("AcceptanceModePickerView", [m](ViewContext& ctx) {
        const AcceptanceGranularity current = ui::observe(ctx, m->acceptanceGranularity());
        Binding<AcceptanceGranularity> selection{[current] { return current; },
                                                 [m](const AcceptanceGranularity& g) { m->setAcceptanceGranularity(g); }};
        return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                      SettingsRowLabel{"Acceptance Mode",
                                       "What the Accept Word key takes per press. Word inserts one word at a time; "
                                       "Phrase inserts up to the next sentence break.",
                                       std::string("textformat.abc")}
                          .body(),
                      Spacer(),
                      Picker("Acceptance Mode", selection,
                             {Text("Word").tag(AnyValue(AcceptanceGranularity::word)),
                              Text("Phrase").tag(AnyValue(AcceptanceGranularity::phrase))})
                          .pickerStyle(PickerStyle::menu)
                          .labelsHidden()
                          .fixedSize()
                          .accessibilityIdentifier(pickerIdentifier));
    });
}

}  // namespace dravel
