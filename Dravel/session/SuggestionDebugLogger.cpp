#include "Dravel/session/SuggestionDebugLogger.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"

namespace dravel {

namespace {
constexpr std::string_view kReset = "\x1B[0m";
constexpr std::string_view kRed = "\x1B[31m";
}  // namespace

bool ApplicationDebugLogSink::isEnabled() const {
    return DravelDebugOptions::isEnabled() && DravelLog::debug().enabled(platform::LogLevel::debug);
}

void ApplicationDebugLogSink::write(platform::LogMessage message) {
    if (!isEnabled()) return;
    DravelLog::debug().debug(std::move(message));
}

SuggestionDebugLogger::SuggestionDebugLogger(const platform::ProcessInfo& process, DebugLogSink& sink)
    : colorizedOutput_(!process.environment("NO_COLOR").has_value()), sink_(sink) {}

std::string_view SuggestionDebugLogger::headerLabel(DumpKind kind) {
    switch (kind) {
        case DumpKind::promptInput: return "prompt-input";
        case DumpKind::rawOutput: return "raw-output";
        case DumpKind::normalizedOutput: return "normalized-output";
    }
    return "prompt-input";
}

std::string_view SuggestionDebugLogger::blockLabel(DumpKind kind) {
    switch (kind) {
        case DumpKind::promptInput: return "RAW PROMPT INPUT";
        case DumpKind::rawOutput: return "RAW MODEL OUTPUT";
        case DumpKind::normalizedOutput: return "NORMALIZED MODEL OUTPUT";
    }
    return "RAW PROMPT INPUT";
}

std::string_view SuggestionDebugLogger::colorCode(DumpKind kind) {
    switch (kind) {
        case DumpKind::promptInput: return "\x1B[36m";
        case DumpKind::rawOutput: return "\x1B[33m";
        case DumpKind::normalizedOutput: return "\x1B[32m";
    }
    return "\x1B[36m";
}

std::string SuggestionDebugLogger::colored(std::string_view code, std::string_view line) const {
    std::string out;
    if (colorizedOutput_) out += code;
    out += line;
    if (colorizedOutput_) out += kReset;
    return out;
}

void SuggestionDebugLogger::dump(DumpKind kind, std::string_view stage, std::uint64_t workID,
                                 std::optional<std::uint64_t> generation, std::string_view text, bool fromSecureField) {
    if (!sink_.isEnabled()) return;
    const std::string_view code = colorCode(kind);
    std::string header = "[Suggestion ";
    header += headerLabel(kind);
    header += "] stage=";
    header += stage;
    header += " work=" + std::to_string(workID);
    header += " generation=";
    header += generation ? std::to_string(*generation) : std::string("n/a");

    std::string message = colored(code, header);
    message += '\n';
    message += colored(code, "----- BEGIN " + std::string(blockLabel(kind)) + " -----");
    message += '\n';
    if (fromSecureField) {
        message += kWithheldSecureText;
    } else if (text.empty()) {
        message += "<empty>";
    } else {
        message += text;
    }
    message += '\n';
    message += colored(code, "----- END " + std::string(blockLabel(kind)) + " -----");
    sink_.write(platform::LogMessage::userText(std::move(message)));
}

void SuggestionDebugLogger::writeErrorLine(std::string_view line) {
    if (lastLoggedMessage_ && *lastLoggedMessage_ == line) return;
    lastLoggedMessage_ = std::string(line);
    if (!sink_.isEnabled()) return;
    sink_.write(platform::LogMessage(colored(kRed, line)));
}

std::string SuggestionDebugLogger::errorLine(std::string_view stage, std::uint64_t workID,
                                             std::optional<std::uint64_t> generation, std::string_view message) {
    std::string line = "[Suggestion error] stage=";
    line += stage;
    line += " work=" + std::to_string(workID);
    line += " generation=";
    line += generation ? std::to_string(*generation) : std::string("n/a");
    line += " message=";
    line += message;
    return line;
}

}  // namespace dravel
