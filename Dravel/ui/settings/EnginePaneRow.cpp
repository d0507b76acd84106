#include "Dravel/ui/settings/EnginePaneRow.h"

#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node EnginePaneRow::body() && {
    return settingsItemAnchor(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                                     label.body(), Spacer(), std::move(control)),
                              item);
}

}  // namespace dravel
