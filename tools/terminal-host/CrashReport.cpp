#include "tools/terminal-host/CrashReport.h"

#include <algorithm>

namespace dravel::terminal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "==<pid>==ERROR: " and the like: two equals signs around digits.
std::string_view afterProcessTag(std::string_view line) {
    if (!line.starts_with("==")) return line;
    std::size_t i = 2;
    while (i < line.size() && isDigit(line[i])) ++i;
    if (i == 2 || line.substr(i, 2) != "==") return line;
    return line.substr(i + 2);
}

// "<Kind>Sanitizer" as the first word after the prefix.
bool namesSanitizerAfter(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return false;
    line.remove_prefix(prefix.size());
    const std::size_t end = line.find_first_of(" :");
    const std::string_view word = line.substr(0, end);
    return word.size() > 9 && word.ends_with("Sanitizer");
}

// "<path>:<line>:<column>: runtime error: ", the path without blanks.
bool isUndefinedBehaviourReport(std::string_view line) {
    constexpr std::string_view marker = ": runtime error: ";
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos) return false;
    std::size_t i = at;
    for (int number = 0; number < 2; ++number) {
        const std::size_t end = i;
        while (i > 0 && isDigit(line[i - 1])) --i;
        if (i == end || i == 0 || line[i - 1] != ':') return false;
        --i;
    }
    return i > 0 && line.substr(0, i).find_first_of(" \t") == std::string_view::npos;
}

}  // namespace

bool CrashReport::isReportHeader(std::string_view line) {
    const std::string_view tagged = afterProcessTag(line);
    for (std::string_view prefix : {"ERROR: ", "WARNING: ", "SUMMARY: "})
        if (namesSanitizerAfter(tagged, prefix)) return true;
    return isUndefinedBehaviourReport(line) || line.starts_with("terminate called ");
}

std::vector<std::string> CrashReport::linesToShow(std::vector<std::string> lines) {
    const auto first = std::ranges::find_if(lines, [](const std::string& l) { return isReportHeader(l); });
    const bool found = first != lines.end();
    if (found) lines.erase(lines.begin(), first);
    constexpr std::size_t kMostLines = 200;
    constexpr std::size_t kTailLines = 20;
    const std::size_t keep = found ? kMostLines : kTailLines;
    if (lines.size() > keep) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
    return lines;
}

}  // namespace dravel::terminal
