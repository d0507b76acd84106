#pragma once

// Text from outside (a server's error message, a file's content) as it may
// go into a log: every record is one line that cannot act on the terminal of
// whoever reads it, and no record grows without bound.

#include <cstddef>
#include <string>
#include <string_view>

namespace dravel::platform {

// The longest text a record carries to standard error or the system log.
inline constexpr std::size_t kMaxLogTextBytes = 16 * 1024;

// `text` with every control character escaped: "\n", "\r", "\t" and "\\" as
// such, other C0 controls and DEL as "\xNN", C1 controls and the Unicode line
// and paragraph separators as "\u{NNNN}", and bytes that are not UTF-8 as
// "\xNN". Text past `maxBytes` (of the escaped form) is cut at a character
// boundary and "…" follows.
std::string escapedLogText(std::string_view text, std::size_t maxBytes = kMaxLogTextBytes);

}  // namespace dravel::platform
