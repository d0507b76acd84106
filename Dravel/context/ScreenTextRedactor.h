#pragma once

// Secrets out of recognised screen text, line by line: the lines are
// redacted as one text, so that a secret spread over several lines (a
// private-key block) is caught whole, and each line keeps its box with the
// part of the redacted text that belongs to it. Lines that a redaction
// swallowed entirely disappear. Fails closed: none when the redactor cannot
// redact. Pure; any thread.
//
// Recognition misreads the dashes around private-key markers ("-----BEGIN"
// comes back as "ao BEGIN" or "—BEGIN") and may break the key's body into
// short words, so before the redactor runs, the lines from one that names
// "BEGIN" and "PRIVATE KEY" through the one that names "END" and "PRIVATE
// KEY" (or to the last line) become one "[redacted]" line.

#include "Dravel/context/OCRLine.h"
#include "Dravel/context/SensitiveTextRedactor.h"

#include <optional>
#include <vector>

namespace dravel {

class ScreenTextRedactor {
public:
    ScreenTextRedactor() = delete;

    static std::optional<std::vector<OCRLine>> redactedLines(const SensitiveTextRedactor& redactor,
                                                             std::vector<OCRLine> lines);
    // The private-key blocks as single "[redacted]" lines.
    static std::vector<OCRLine> collapsingPrivateKeyBlocks(std::vector<OCRLine> lines);
};

}  // namespace dravel
