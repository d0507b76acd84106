#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dravel::platform {

// Cuts a byte stream into complete lines as the bytes arrive. A line ends at
// "\n", "\r\n" or a lone "\r" (so server-sent events in any of their line
// endings work); the terminator is not part of the line. Empty lines are
// delivered (they end an event). Invalid UTF-8 is replaced with U+FFFD, so
// every line is valid UTF-8. A line longer than `maxLineBytes` is never
// buffered whole: the splitter stops there, delivers nothing more and reports
// it through `lineTooLong()`.
class LineSplitter {
public:
    using LineHandler = std::function<void(std::string line)>;

    explicit LineSplitter(std::size_t maxLineBytes = static_cast<std::size_t>(-1)) : maxLineBytes_(maxLineBytes) {}

    void feed(std::string_view bytes, const LineHandler& onLine);
    bool lineTooLong() const { return lineTooLong_; }
    // The end of the stream: delivers an unterminated last line, if any.
    void finish(const LineHandler& onLine);

private:
    void emit(const LineHandler& onLine);
    void overflow();

    std::size_t maxLineBytes_;
    bool lineTooLong_ = false;
    std::string pending_;
    bool afterCarriageReturn_ = false;
};

// `bytes` as valid UTF-8, each ill-formed sequence replaced with U+FFFD.
std::string repairedUTF8(std::string_view bytes);

}  // namespace dravel::platform
