#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dravel::terminal {

// Finds, in the lines the application's standard error gained, the report of
// a crash: the header a sanitizer or the C++ runtime writes, never an
// ordinary log line that merely mentions an error.
class CrashReport {
public:
    CrashReport() = delete;

    // A sanitizer's report header ("==12==ERROR: AddressSanitizer: ...",
    // "SUMMARY: UndefinedBehaviorSanitizer: ...", "WARNING: ThreadSanitizer:
    // ...", "file.cpp:12:5: runtime error: ...") or the runtime's
    // "terminate called ...".
    static bool isReportHeader(std::string_view line);

    // From the first report header on (its last 200 lines at most), else
    // the last 20 lines.
    static std::vector<std::string> linesToShow(std::vector<std::string> lines);
};

}  // namespace dravel::terminal
