// Feeds the redactor and the prompt builder arbitrary input and checks their
// promises: the redactor answers for every text, keeps its caret inside the
// answer and finds nothing more in its own answer; every piece of outside
// text a request carries (clipboard, screen, window title, history
// examples) is one the redactor leaves as it is (looking at it as shaped
// text), so nothing the cleaning did after the first look can have formed a
// secret. The first byte places
// the caret; the rest is split at the byte 0x1F into the clipboard, the
// screen text, the window title and a history example.

#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Platform/foundation/Text.h"
#include "tools/fuzz-support/RandomFuzzDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace dravel;

const SensitiveTextRedactor& redactor() {
    static const SensitiveTextRedactor instance;
    return instance;
}

[[noreturn]] void fail(const char* promise, std::string_view input) {
    std::fprintf(stderr, "%s\nInput (%zu bytes): ", promise, input.size());
    for (const unsigned char c : input) std::fprintf(stderr, "\\x%02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

void checkRedactor(std::string_view text, std::int64_t caret) {
    const auto redacted = redactor().redactSensitiveText(text, caret);
    if (!redacted) fail("The redactor gave no answer", text);
    const auto length = static_cast<std::int64_t>(platform::text::utf16Length(redacted->text));
    if (caret >= 0 && caret <= static_cast<std::int64_t>(platform::text::utf16Length(text)) &&
        (redacted->caretOffset < 0 || redacted->caretOffset > length))
        fail("The caret left the redacted text", text);
    const auto again = redactor().redactSensitiveText(redacted->text);
    if (!again || again->text != redacted->text) fail("The redactor found more in its own answer", text);
}

void checkRequest(std::string_view clipboard, std::string_view screen, std::string_view title,
                  std::string_view history) {
    SuggestionCaretContext context;
    context.applicationName = "Mail";
    context.bundleIdentifier = "com.example.mail";
    context.windowTitle = std::string(title);
    context.precedingText = "Dear team, the hotel";
    SuggestionSettingsSnapshot settings;
    settings.isClipboardContextEnabled = true;
    settings.isSurfaceContextEnabled = true;
    settings.selectedEngine = SuggestionEngineKind::llamaOpenSource;
    PromptBuildServices services;
    services.redactSensitiveText = [](std::string_view text) -> std::optional<std::string> {
        auto redacted = redactor().redactSensitiveText(text);
        if (!redacted) return std::nullopt;
        return std::move(redacted->text);
    };
    services.redactShapedText = [](std::string_view text) { return redactor().redactShapedText(text); };
    services.makeRequestID = [] { return std::string("req_fuzz"); };
    const SuggestionRequest request =
        SuggestionRequest::build(context, settings, SuggestionConfiguration::standard(), std::string(clipboard),
                                 std::string(screen), {std::string(history)}, services)
            .request;
    auto unchanged = [](const std::optional<std::string>& piece) {
        if (!piece) return true;
        const auto again = redactor().redactShapedText(*piece);
        return again && *again == *piece;
    };
    const std::string all = std::string(clipboard) + "\x1F" + std::string(screen) + "\x1F" + std::string(title) +
                            "\x1F" + std::string(history);
    if (!unchanged(request.clipboardContext)) fail("The clipboard reached the request unredacted", all);
    if (!unchanged(request.visualContextSummary)) fail("The screen text reached the request unredacted", all);
    if (request.surfaceContext && !unchanged(request.surfaceContext->windowTitle))
        fail("The window title reached the request unredacted", all);
    for (const std::string& example : request.historyExamples)
        if (!unchanged(example)) fail("A history example reached the request unredacted", all);
}

void check(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::int64_t caret = size > 0 ? static_cast<std::int64_t>(data[0]) - 8 : 0;
    if (size > 0) input.remove_prefix(1);
    checkRedactor(input, caret);
    std::string_view parts[4];
    for (auto& part : parts) {
        const size_t at = input.find('\x1F');
        part = input.substr(0, at);
        input = at == std::string_view::npos ? std::string_view{} : input.substr(at + 1);
    }
    checkRequest(parts[0], parts[1], parts[2], parts[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    return 0;
}

#ifdef DRAVEL_RANDOM_DRIVER
int main(int argc, char** argv) {
    // Pieces of secrets and of what breaks them apart, mixed with random bytes.
    static const char* const pieces[] = {
        "4111", "1111", "5500", "0000", " ", "  ", "\t", "\n", "\r", "\r\n", "> ", "| ", " | ", "-", ".", ",",
        "\u2022", "\u00B7", "\u2013", "\u00A0", "\u200B", "\uFFF9", "\u0301", "\U0001D7CF", "\u0661", "sk-",
        "ghp_", "github_pat_", "xoxb-", "AKIA", "\u0410KIA", "\u13AA", "IOSF", "ODNN", "7EXAMPLE", "abcdefgh",
        "ijklmnop", "wJalrXUtnFEMI", "bPxRfiCY", "4a:3b:", "9c 0d ", "0a1b2c3d ", "-----BEGIN ", "PRIVATE KEY-----",
        "-----END ", "RSA ", "[redacted]", "hotel", "the", "\n5 ", "12 ", "\x1F", "\xF0\x9F", "\xFF",
        "&nbsp;", "&#52;", "&#x31;", "&amp;", "%20", "%34", "%E2%80%A2", "\\u0034", "\\x31", "0x4a, ", "\u0436",
        "\u03BB", "x", "ll", "OO", "S", "NDIy", "MjIy", "Mg==", "then ", "978", "~~", "[74, ", "156, "};
    return dravel::fuzz::runRandomDriver("redaction-fuzz", argc, argv, 20000, {pieces, 40, 4, true}, check);
}
#endif
