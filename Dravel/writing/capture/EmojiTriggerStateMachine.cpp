#include "Dravel/writing/capture/EmojiTriggerStateMachine.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace text = platform::text;

namespace {

using EmojiAction = EmojiTriggerAction;
using EmojiInput = EmojiTriggerInput;

bool belongsToEmojiQuery(std::string_view character) {
    if (character == "_" || character == "+" || character == "-") return true;
    const char32_t first = text::firstScalar(character);
    return text::isLetterScalar(first) || text::isNumericScalar(first);
}

}  // namespace

EmojiTriggerInput EmojiTriggerInput::from(const InlineCaptureKey& key) {
    switch (key.kind) {
        case InlineCaptureKey::Kind::character: return makeCharacter(key.character);
        case InlineCaptureKey::Kind::arrow:
            return makeMove(key.arrow == InlineCaptureArrow::up || key.arrow == InlineCaptureArrow::left
                                ? EmojiSelectionMove::previous
                                : EmojiSelectionMove::next);
        case InlineCaptureKey::Kind::backspace: return make(Kind::backspace);
        case InlineCaptureKey::Kind::acceptKey: return make(Kind::acceptKey);
        case InlineCaptureKey::Kind::escape: return make(Kind::escape);
        case InlineCaptureKey::Kind::other: return make(Kind::other);
    }
    return {};
}

EmojiTriggerOutcome EmojiTriggerStateMachine::handle(const EmojiTriggerInput& input, int matchCount) {
    if (!state.isCapturing()) {
        if (input.kind != EmojiInput::Kind::character) {
            state = EmojiTriggerState::idle();
            return {};
        }
        const auto& previous = state.previousCharacter;
        if (input.character == ":" && (!previous || text::isWhiteSpaceScalar(text::firstScalar(*previous)))) {
            state = EmojiTriggerState::capturing({});
            return {{EmojiAction::make(EmojiAction::Kind::open)}, false};
        }
        state = EmojiTriggerState::idle(input.character);
        return {};
    }

    const std::string query = state.query;
    switch (input.kind) {
        case EmojiInput::Kind::character:
            if (input.character == ":") {
                state = EmojiTriggerState::idle();
                return {{EmojiAction::commit(EmojiCommitMode::closingColon)}, false};
            }
            if (belongsToEmojiQuery(input.character)) {
                state = EmojiTriggerState::capturing(query + input.character);
                return {{EmojiAction::updateQuery(state.query)}, false};
            }
            state = EmojiTriggerState::idle(input.character);
            return {{EmojiAction::make(EmojiAction::Kind::cancel)}, false};
        case EmojiInput::Kind::move:
            if (matchCount > 0) return {{EmojiAction::moveSelection(input.move)}, true};
            state = EmojiTriggerState::idle();
            return {{EmojiAction::make(EmojiAction::Kind::cancel)}, false};
        case EmojiInput::Kind::backspace:
            if (!query.empty()) {
                state = EmojiTriggerState::capturing(std::string(text::dropLastGraphemes(query, 1)));
                return {{EmojiAction::updateQuery(state.query)}, false};
            }
            state = EmojiTriggerState::idle();
            return {{EmojiAction::make(EmojiAction::Kind::cancel)}, false};
        case EmojiInput::Kind::acceptKey:
            state = EmojiTriggerState::idle();
            if (matchCount > 0) return {{EmojiAction::commit(EmojiCommitMode::key)}, true};
            return {{EmojiAction::make(EmojiAction::Kind::cancel)}, false};
        case EmojiInput::Kind::escape:
            state = EmojiTriggerState::idle();
            return {{EmojiAction::make(EmojiAction::Kind::cancel)}, true};
        case EmojiInput::Kind::other:
            state = EmojiTriggerState::idle();
            return {{EmojiAction::make(EmojiAction::Kind::cancel)}, false};
    }
    return {};
}

}  // namespace dravel
