#include "Dravel/writing/capture/InlineCaptureKey.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

InlineCaptureKey InlineCaptureKey::classify(std::uint16_t keyCode, std::string_view characters,
                                            platform::EventFlags flags,
                                            const InlineCommandInputIntercepting& keySource) {
    if (flags & (platform::kEventFlagMaskCommand | platform::kEventFlagMaskControl)) return make(Kind::other);
    if (keySource.acceptanceKind(keyCode, flags) == CapturedInputEvent::Kind::acceptance) return make(Kind::acceptKey);
    switch (keyCode) {
        case 36:   // Return
        case 76:   // keypad Enter
        case 117:  // forward delete
            return make(Kind::other);
        case 51: return make((flags & platform::kEventFlagMaskAlternate) ? Kind::other : Kind::backspace);
        case 53: return make(Kind::escape);
        case 123: return makeArrow(InlineCaptureArrow::left);
        case 124: return makeArrow(InlineCaptureArrow::right);
        case 125: return makeArrow(InlineCaptureArrow::down);
        case 126: return makeArrow(InlineCaptureArrow::up);
        default: break;
    }
    if (characters.empty() || text::graphemeCount(characters) != 1) return make(Kind::other);
    switch (text::firstScalar(characters)) {
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
            return make(Kind::other);
        default: return makeCharacter(std::string(characters));
    }
}

}  // namespace dravel
