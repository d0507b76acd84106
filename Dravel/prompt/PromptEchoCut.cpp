#include "Dravel/prompt/PromptEchoCut.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/prompt/PromptText.h"
#include "Platform/foundation/Text.h"

#include <array>
#include <vector>

namespace dravel {

namespace text = platform::text;
using namespace prompt_text;

namespace {

const std::vector<std::string>& echoMarkers() {
    static const std::vector<std::string> markers = [] {
        std::vector<std::string> list{
            "The user usually writes in",
            "Match the language of the text before the caret",
            "Notes the writer keeps in mind:",
            "Nearby on screen:",
            "On the clipboard:",
            "Later in the same passage:",
            "Earlier writing by the same author:",
        };
        for (const char* word : {"email", "chat", "web text", "text"})
            list.push_back(std::string("Format: ") + word + "; App: ");
        return list;
    }();
    return markers;
}

constexpr std::array<std::string_view, 2> kLineOpeners{"Writing style:", "Written by "};

bool isHorizontalWhitespaceCharacter(std::string_view ch) {
    return isWhitespaceCharacter(ch) && !isLineBreakCharacter(ch);
}

}  // namespace

std::string trimmingEchoedPromptLines(std::string_view s) {
    std::size_t cut = s.size();
    for (const std::string& marker : echoMarkers()) {
        const std::size_t at = s.find(marker);
        if (at != std::string_view::npos && at < cut) cut = at;
    }
    if (cut > 0) {
        text::GraphemeWalker walker(s);
        std::size_t lineStart = 0;
        while (lineStart < cut) {
            std::size_t at = lineStart;
            while (at < s.size()) {
                const std::size_t after = walker.next(at);
                if (!isHorizontalWhitespaceCharacter(s.substr(at, after - at))) break;
                at = after;
            }
            const std::string_view upToCut = at < cut ? s.substr(at, cut - at) : std::string_view{};
            bool opener = false;
            for (std::string_view o : kLineOpeners)
                if (upToCut.starts_with(o)) opener = true;
            if (opener) {
                cut = lineStart;
                break;
            }
            const std::size_t newline = s.find('\n', lineStart);
            if (newline == std::string_view::npos) break;
            lineStart = newline + 1;
        }
    }
    if (cut == s.size()) return std::string(s);
    std::string result(s.substr(0, cut));
    while (!result.empty()) {
        text::GraphemeWalker walker(result);
        const std::size_t previous = walker.previous(result.size());
        if (!isWhitespaceCharacter(std::string_view(result).substr(previous))) break;
        result.resize(previous);
    }
    return result;
}

}  // namespace dravel
