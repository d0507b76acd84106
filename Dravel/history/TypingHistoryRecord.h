#pragma once

// The value types of the typing history: one stretch of text the user wrote
// in one field, and the user's three typing-history switches.

#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

struct TypingHistoryRecord {
    enum class Source { recorded, imported };

    platform::Uuid id;
    std::string bundleIdentifier;
    std::optional<std::string> domain;
    platform::WallTime createdAt;
    platform::WallTime updatedAt;
    std::string text;
    Source source = Source::recorded;
    // Characters (grapheme clusters) at the start of `text` that stood before
    // the caret; never negative.
    std::optional<std::int64_t> typedLength;

    // The first `typedLength` characters of `text` when that is shorter than
    // the text, else the whole text. A view into `text`.
    std::string_view typedText() const;

    friend bool operator==(const TypingHistoryRecord&, const TypingHistoryRecord&) = default;
};

std::string_view rawValue(TypingHistoryRecord::Source source);
std::optional<TypingHistoryRecord::Source> parseTypingHistoryRecordSource(std::string_view text);

// A date as the archive stores it: whole microseconds, so that a date written
// as seconds in a double reads back equal.
platform::WallTime typingHistoryDate(platform::WallTime time);

struct TypingHistoryPreferences {
    bool isUsingHistory = false;
    bool isRecording = false;
    std::vector<std::string> excludedBundleIdentifiers;

    // History off until the user turns it on.
    static TypingHistoryPreferences defaults() { return {}; }

    friend bool operator==(const TypingHistoryPreferences&, const TypingHistoryPreferences&) = default;
};

}  // namespace dravel
