#pragma once

namespace dravel::platform {

// Non-ASCII scalars that a log shows escaped: the C1 controls, the Unicode
// line and paragraph separators, and the bidirectional controls (marks,
// embeddings, overrides and isolates), which would reorder what a reader
// sees. Both the standard-error lines and the JSON-lines files use it.
bool isEscapedInLogs(char32_t scalar);

}  // namespace dravel::platform
