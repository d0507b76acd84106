#include "Dravel/focus/SystemFontMetrics.h"

#include "Platform/foundation/Text.h"

namespace dravel {

double FixedAdvanceFontMetrics::lineWidth(std::string_view text, double pointSize) const {
    return static_cast<double>(platform::text::graphemeCount(text)) * pointSize * 0.55;
}

}  // namespace dravel
