#include "Dravel/writing/capture/MacroTriggerStateMachine.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

namespace {

bool belongsToMacroQuery(std::string_view character) {
    if (character.size() == 1 && std::string_view("+-*/^%(),.=>").find(character[0]) != std::string_view::npos)
        return true;
    const char32_t first = text::firstScalar(character);
    return text::isLetterScalar(first) || text::isNumericScalar(first);
}

using MacroAction = MacroTriggerAction;
using MacroInput = MacroTriggerInput;

}  // namespace

MacroTriggerInput MacroTriggerInput::from(const InlineCaptureKey& key) {
    switch (key.kind) {
        case InlineCaptureKey::Kind::character: return {Kind::character, key.character};
        case InlineCaptureKey::Kind::arrow: return {Kind::navigation, {}};
        case InlineCaptureKey::Kind::backspace: return {Kind::backspace, {}};
        case InlineCaptureKey::Kind::acceptKey: return {Kind::acceptKey, {}};
        case InlineCaptureKey::Kind::escape: return {Kind::escape, {}};
        case InlineCaptureKey::Kind::other: return {Kind::other, {}};
    }
    return {};
}

MacroTriggerOutcome MacroTriggerStateMachine::handle(const MacroTriggerInput& input, bool hasResult) {
    if (!state.isCapturing()) {
        if (input.kind != MacroInput::Kind::character) {
            state = MacroTriggerState::idle();
            return {};
        }
        const auto& previous = state.previousCharacter;
        if (input.character == "/" && (!previous || text::isWhiteSpaceScalar(text::firstScalar(*previous)))) {
            state = MacroTriggerState::capturing({});
            return {{MacroAction::make(MacroAction::Kind::open)}, false};
        }
        state = MacroTriggerState::idle(input.character);
        return {};
    }

    const std::string query = state.query;
    switch (input.kind) {
        case MacroInput::Kind::character:
            if (belongsToMacroQuery(input.character)) {
                state = MacroTriggerState::capturing(query + input.character);
                return {{MacroAction::updateQuery(state.query)}, false};
            }
            state = MacroTriggerState::idle(input.character);
            return {{MacroAction::make(MacroAction::Kind::cancel)}, false};
        case MacroInput::Kind::backspace:
            if (!query.empty()) {
                state = MacroTriggerState::capturing(std::string(text::dropLastGraphemes(query, 1)));
                return {{MacroAction::updateQuery(state.query)}, false};
            }
            state = MacroTriggerState::idle();
            return {{MacroAction::make(MacroAction::Kind::cancel)}, false};
        case MacroInput::Kind::acceptKey:
            state = MacroTriggerState::idle();
            if (hasResult) return {{MacroAction::make(MacroAction::Kind::commit)}, true};
            return {{MacroAction::make(MacroAction::Kind::cancel)}, false};
        case MacroInput::Kind::escape:
            state = MacroTriggerState::idle();
            return {{MacroAction::make(MacroAction::Kind::cancel)}, true};
        case MacroInput::Kind::navigation:
        case MacroInput::Kind::other:
            state = MacroTriggerState::idle();
            return {{MacroAction::make(MacroAction::Kind::cancel)}, false};
    }
    return {};
}

}  // namespace dravel
