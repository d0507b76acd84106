#pragma once

#include "Dravel/writing/capture/InlineCaptureKey.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

// Idle (with the last character typed, absent after any other key) or
// capturing a query after "/".
struct MacroTriggerState {
    enum class Kind { idle, capturing };
    Kind kind = Kind::idle;
    std::optional<std::string> previousCharacter;  // `idle`
    std::string query;                             // `capturing`

    static MacroTriggerState idle(std::optional<std::string> previous = std::nullopt) {
        return {Kind::idle, std::move(previous), {}};
    }
    static MacroTriggerState capturing(std::string query) { return {Kind::capturing, std::nullopt, std::move(query)}; }
    bool isCapturing() const { return kind == Kind::capturing; }
    friend bool operator==(const MacroTriggerState&, const MacroTriggerState&) = default;
};

struct MacroTriggerAction {
    enum class Kind { updateQuery, open, commit, cancel };
    Kind kind = Kind::cancel;
    std::string query;  // `updateQuery`

    static MacroTriggerAction updateQuery(std::string text) { return {Kind::updateQuery, std::move(text)}; }
    static MacroTriggerAction make(Kind kind) { return {kind, {}}; }
    friend bool operator==(const MacroTriggerAction&, const MacroTriggerAction&) = default;
};

struct MacroTriggerInput {
    enum class Kind { character, backspace, acceptKey, escape, navigation, other };
    Kind kind = Kind::other;
    std::string character;  // `character`

    // Every arrow is `navigation`; the other kinds map by name.
    static MacroTriggerInput from(const InlineCaptureKey& key);
    friend bool operator==(const MacroTriggerInput&, const MacroTriggerInput&) = default;
};

struct MacroTriggerOutcome {
    std::vector<MacroTriggerAction> actions;
    bool swallow = false;
    friend bool operator==(const MacroTriggerOutcome&, const MacroTriggerOutcome&) = default;
};

// "/" at the start of a field or after white space opens a capture; letters,
// numbers and "+-*/^%(),.=>" grow the query; the accept key commits a
// capture that has a result; anything else ends it.
struct MacroTriggerStateMachine {
    MacroTriggerState state;

    MacroTriggerOutcome handle(const MacroTriggerInput& input, bool hasResult);
};

}  // namespace dravel
