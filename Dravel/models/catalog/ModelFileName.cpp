#include "Dravel/models/catalog/ModelFileName.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

bool ModelFileName::hasHiddenCharacter(std::string_view name) {
    for (std::size_t offset = 0; offset < name.size();) {
        const char32_t scalar = text::decodeNext(name, offset);
        // Ill-formed bytes decode as U+FFFD.
        if (scalar == 0xFFFD || text::contains(text::CharacterSet::controlCharacters, scalar) ||
            text::contains(text::CharacterSet::newlines, scalar))
            return true;
    }
    return false;
}

bool ModelFileName::isValid(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    return !hasHiddenCharacter(name);
}

}  // namespace dravel
