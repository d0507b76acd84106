#pragma once

#include "Dravel/focus/FocusRecords.h"
#include "Dravel/session/ActiveSuggestionSession.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Platform/foundation/Text.h"

#include <string>

namespace dravel::testing_support {

// A plain text field of a mail application with the caret after `preceding`.
inline FocusedInputSnapshot field(std::string preceding, std::string trailing = "") {
    FocusedInputSnapshot s;
    s.applicationName = "Mail";
    s.bundleIdentifier = "com.example.mail";
    s.processIdentifier = 42;
    s.elementIdentifier = "body";
    s.role = "AXTextArea";
    s.focusChangeSequence = 7;
    s.selection = TextRange{static_cast<long>(platform::text::utf16Length(preceding)), 0};
    s.precedingText = std::move(preceding);
    s.trailingText = std::move(trailing);
    return s;
}

inline FocusedInputContext context(std::string preceding, std::string trailing = "", std::uint64_t generation = 1) {
    return FocusedInputContext(field(std::move(preceding), std::move(trailing)), generation);
}

inline ActiveSuggestionSession session(std::string basePreceding, std::string fullText, long consumed = 0,
                                       bool showFollowingWords = true, std::string trailing = "") {
    return ActiveSuggestionSession(context(std::move(basePreceding), std::move(trailing)), std::move(fullText),
                                   std::nullopt, showFollowingWords, consumed, 0.25, SuggestionKind::continuation());
}

}  // namespace dravel::testing_support
