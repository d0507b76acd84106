#include "Dravel/writing/capture/MacroTriggerStateMachine.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

namespace {

bool belongsToQuery(std::string_view character) {
    if (character.size() == 1 && std::string_view("+-*/^%(),.=>").find(character[0]) != std::string_view::npos)
        return true;
    const char32_t first = text::firstScalar(character);
    return text::isLetterScalar(first) || text::isNumericScalar(first);
}

using Action = MacroTriggerAction;
using Input = MacroTriggerInput;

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
        if (input.kind != Input::Kind::character) {
            state = MacroTriggerState::idle();
            return {};
        }
        const auto& previous = state.previousCharacter;
        if (input.character == "/" && (!previous || text::isWhiteSpaceScalar(text::firstScalar(*previous)))) {
            state = MacroTriggerState::capturing({});
            return {{Action::make(Action::Kind::open)}, false};
        }
        state = MacroTriggerState::idle(input.character);
        return {};
    }

    const std::string query = state.query;
    switch (input.kind) {
        case Input::Kind::character:
            if (belongsToQuery(input.character)) {
                state = MacroTriggerState::capturing(query + input.character);
                return {{Action::updateQuery(state.query)}, false};
            }
            state = MacroTriggerState::idle(input.character);
            return {{Action::make(Action::Kind::cancel)}, false};
        case Input::Kind::backspace:
            if (!query.empty()) {
                state = MacroTriggerState::capturing(std::string(text::dropLastGraphemes(query, 1)));
                return {{Action::updateQuery(state.query)}, false};
            }
            state = MacroTriggerState::idle();
            return {{Action::make(Action::Kind::cancel)}, false};
        case Input::Kind::acceptKey:
            state = MacroTriggerState::idle();
            if (hasResult) return {{Action::make(Action::Kind::commit)}, true};
            return {{Action::make(Action::Kind::cancel)}, false};
        case Input::Kind::escape:
            state = MacroTriggerState::idle();
            return {{Action::make(Action::Kind::cancel)}, true};
        case Input::Kind::navigation:
        case Input::Kind::other:
            state = MacroTriggerState::idle();
            return {{Action::make(Action::Kind::cancel)}, false};
    }
    return {};
}

}  // namespace dravel
