#pragma once

#include "Dravel/writing/capture/InlineCaptureKey.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

// Idle (with the last character typed while idle, absent after any other
// key) or capturing the query typed after ":".
struct EmojiTriggerState {
    enum class Kind { idle, capturing };
    Kind kind = Kind::idle;
    std::optional<std::string> previousCharacter;  // `idle`
    std::string query;                             // `capturing`

    static EmojiTriggerState idle(std::optional<std::string> previous = std::nullopt) {
        return {Kind::idle, std::move(previous), {}};
    }
    static EmojiTriggerState capturing(std::string query) { return {Kind::capturing, std::nullopt, std::move(query)}; }
    bool isCapturing() const { return kind == Kind::capturing; }
    friend bool operator==(const EmojiTriggerState&, const EmojiTriggerState&) = default;
};

enum class EmojiSelectionMove { previous, next };

// How a capture commits: the accept key or a click on a ribbon cell, or a
// ":" typed after the query.
enum class EmojiCommitMode { key, closingColon };

struct EmojiTriggerAction {
    enum class Kind { updateQuery, moveSelection, commit, open, cancel };
    Kind kind = Kind::cancel;
    std::string query;                                   // `updateQuery`
    EmojiSelectionMove move = EmojiSelectionMove::next;  // `moveSelection`
    EmojiCommitMode mode = EmojiCommitMode::key;         // `commit`

    static EmojiTriggerAction updateQuery(std::string text) { return {Kind::updateQuery, std::move(text), {}, {}}; }
    static EmojiTriggerAction moveSelection(EmojiSelectionMove m) { return {Kind::moveSelection, {}, m, {}}; }
    static EmojiTriggerAction commit(EmojiCommitMode m) { return {Kind::commit, {}, {}, m}; }
    static EmojiTriggerAction make(Kind kind) { return {kind, {}, {}, {}}; }
    friend bool operator==(const EmojiTriggerAction&, const EmojiTriggerAction&) = default;
};

struct EmojiTriggerInput {
    enum class Kind { character, move, backspace, acceptKey, escape, other };
    Kind kind = Kind::other;
    std::string character;                               // `character`
    EmojiSelectionMove move = EmojiSelectionMove::next;  // `move`

    // Up and left move to the previous match, down and right to the next;
    // the other kinds map by name.
    static EmojiTriggerInput from(const InlineCaptureKey& key);
    static EmojiTriggerInput makeCharacter(std::string c) { return {Kind::character, std::move(c), {}}; }
    static EmojiTriggerInput makeMove(EmojiSelectionMove m) { return {Kind::move, {}, m}; }
    static EmojiTriggerInput make(Kind kind) { return {kind, {}, {}}; }
    friend bool operator==(const EmojiTriggerInput&, const EmojiTriggerInput&) = default;
};

struct EmojiTriggerOutcome {
    std::vector<EmojiTriggerAction> actions;  // none or one
    bool consume = false;
    friend bool operator==(const EmojiTriggerOutcome&, const EmojiTriggerOutcome&) = default;
};

// ":" at the start of a field or after white space opens a capture;
// letters, numbers, "_", "+" and "-" grow the query; a second ":" or the
// accept key (with matches shown) commits; arrows move the selection while
// there are matches; anything else ends the capture.
struct EmojiTriggerStateMachine {
    EmojiTriggerState state;

    EmojiTriggerOutcome handle(const EmojiTriggerInput& input, int matchCount);
};

}  // namespace dravel
