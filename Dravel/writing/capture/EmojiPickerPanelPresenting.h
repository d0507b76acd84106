#pragma once

#include "Dravel/writing/emoji/EmojiEntry.h"
#include "Platform/foundation/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace dravel {

// The emoji ribbon at the caret, as the emoji picker drives it. Main thread.
class EmojiPickerPanelPresenting {
public:
    virtual ~EmojiPickerPanelPresenting() = default;

    std::function<void(int)> onSelectIndex;  // the user clicked the cell with this index
    std::function<void()> onClickOutside;    // a mouse-down elsewhere while it is shown

    // `caretRect` in screen coordinates, bottom-left origin.
    virtual void show(const std::string& query, const std::vector<EmojiMatch>& matches, int selectedIndex,
                      const platform::Rect& caretRect) = 0;
    virtual void updateSelection(int index) = 0;
    virtual void hide() = 0;
};

}  // namespace dravel
