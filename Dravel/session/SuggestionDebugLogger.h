#pragma once

// Readable blocks of what the pipeline sent to a model and what came back,
// and the de-duplicated error lines of the coordinator. Everything goes
// through the debug log, which writes only in debug mode; text of a secure
// field is never written.

#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// Where the debug log's messages go.
class DebugLogSink {
public:
    virtual ~DebugLogSink() = default;
    // False when nothing would be written (no debug mode, level too high).
    virtual bool isEnabled() const = 0;
    virtual void write(platform::LogMessage message) = 0;
};

// The application's debug log: "com.dravel.debug" at debug level, in debug
// mode only.
class ApplicationDebugLogSink final : public DebugLogSink {
public:
    bool isEnabled() const override;
    void write(platform::LogMessage message) override;
};

class SuggestionDebugLogger {
public:
    enum class DumpKind { promptInput, rawOutput, normalizedOutput };

    static constexpr std::string_view kWithheldSecureText = "<withheld: secure field>";

    // Colours unless the environment holds "NO_COLOR". The sink must outlive
    // the logger.
    SuggestionDebugLogger(const platform::ProcessInfo& process, DebugLogSink& sink);

    bool colorizedOutput() const { return colorizedOutput_; }
    const std::optional<std::string>& lastLoggedMessage() const { return lastLoggedMessage_; }

    // Header, begin line, body ("<empty>" for empty text) and end line, as
    // one message. The body of a secure field is withheld.
    void dump(DumpKind kind, std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
              std::string_view text, bool fromSecureField = false);
    // Writes the line unless it repeats the last one.
    void writeErrorLine(std::string_view line);

    // "[Suggestion error] stage=<stage> work=<id> generation=<n|n/a> message=<message>"
    static std::string errorLine(std::string_view stage, std::uint64_t workID, std::optional<std::uint64_t> generation,
                                 std::string_view message);

    static std::string_view headerLabel(DumpKind kind);
    static std::string_view blockLabel(DumpKind kind);
    static std::string_view colorCode(DumpKind kind);

private:
    std::string colored(std::string_view code, std::string_view line) const;

    bool colorizedOutput_;
    DebugLogSink& sink_;
    std::optional<std::string> lastLoggedMessage_;
};

}  // namespace dravel
