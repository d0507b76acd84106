#pragma once

#include "Dravel/ui/settings/SettingsItem.h"

#include "Platform/ui/Node.h"

namespace dravel {

// One line of a search results list: the item's icon tile, title (and in the
// full style its description) and its category, as plain text (compact, the
// sidebar) or as a chip (full, the home pane). The list wraps it in a button.
struct SettingsSearchResultRow {
    enum class Style { compact, full };
    SettingsItem item;
    Style style = Style::compact;

    platform::ui::Node body() const;
};

}  // namespace dravel
