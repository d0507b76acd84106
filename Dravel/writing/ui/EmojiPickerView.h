#pragma once

#include "Dravel/writing/emoji/EmojiEntry.h"
#include "Platform/runloop/Published.h"
#include "Platform/ui/Node.h"

#include <functional>
#include <string>
#include <vector>

namespace dravel {

// What the emoji ribbon shows; the view observes every field.
struct EmojiPickerViewModel {
    platform::Published<std::string> query;
    platform::Published<std::vector<EmojiMatch>> matches;
    platform::Published<int> selectedIndex{0};
};

// The ribbon: a header with ":" and the query, then one cell per match in a
// horizontally scrolling row (the selected cell scrolled to the centre when
// the selection changes), "No emoji" for a query without matches, in the
// popup chrome, exactly the ribbon's width. A click on a cell calls
// `onSelect` with its index. `model` must outlive the view.
platform::ui::Node EmojiPickerView(EmojiPickerViewModel& model, std::function<void(int)> onSelect);

// One cell: the glyph at 20 points centred in 30 x 30 points, on a rounded
// fill when selected.
platform::ui::Node EmojiRibbonCell(const std::string& glyph, bool isSelected);

}  // namespace dravel
