// Feeds the output filter arbitrary input and checks its promise: it never
// crashes and returns either text without a reason or empty text with one.
// The first bytes choose the request's flags, the rest is split into the raw
// text, the text before the caret, the text after it and the prompt.

#include "Dravel/prompt/SuggestionTextNormalizer.h"
#include "tools/fuzz-support/RandomFuzzDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(const uint8_t* data, size_t size) {
    using namespace dravel;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    SuggestionRequest request;
    const uint8_t flags = size > 0 ? data[0] : 0;
    if (size > 0) input.remove_prefix(1);
    request.isMultiLineEnabled = flags & 1;
    if (flags & 2) request.wordRange = SuggestionWordRange{(flags >> 2) & 3, (flags >> 4) & 7};
    // Parts are separated by the byte 0x1F.
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        const size_t at = input.find('\x1F');
        parts[i] = input.substr(0, at);
        input = at == std::string_view::npos ? std::string_view{} : input.substr(at + 1);
    }
    request.context.precedingText = std::string(parts[1]);
    request.context.trailingText = std::string(parts[2]);
    request.prompt = std::string(parts[3]);
    request.prefixText = (flags & 0x80) ? request.context.precedingText : std::string{};
    const NormalizedSuggestion result = SuggestionTextNormalizer::normalize(parts[0], request, {request.prompt});
    if (result.text.empty() != result.suppressionReason.has_value() ||
        result.suppressionReason == SuggestionSuppressionReason::lowConfidence) {
        std::fprintf(stderr, "Output filter broke its promise\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    return 0;
}

#ifdef DRAVEL_RANDOM_DRIVER
int main(int argc, char** argv) {
    // Pieces the filter looks for, mixed with random bytes.
    static const char* const pieces[] = {"<|im_start|>", "<|eot_id|>", "<|start_header_id|>", "<|end_header_id|>",
                                         "[INST]", "<think>", "</think>", "Task:", "Continuation:", "Written by ",
                                         "On the clipboard:", "\n", "\n\n", "\r", " ", "\t", "\x1F", "\u00A0",
                                         "\u200B", "the", "end", "...", "\"", "e\u0301", "\xF0\x9F", "\xFF"};
    return dravel::fuzz::runRandomDriver("prompt-fuzz", argc, argv, 100000, {pieces, 40, 3, true}, check);
}
#endif
