#include "Platform/ui/TextRun.h"

namespace dravel::platform::ui {

std::string joinedText(const std::vector<TextRun>& runs) {
    std::string out;
    for (const auto& r : runs) out += r.text;
    return out;
}

Font runFont(const TextRun& run, const Font& base) {
    Font f = base;
    if (run.weight) f.weight = *run.weight;
    f.italic = base.italic || run.italic;
    return f;
}

}  // namespace dravel::platform::ui
