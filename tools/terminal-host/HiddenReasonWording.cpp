#include "tools/terminal-host/HiddenReasonWording.h"

#include <utility>

namespace dravel::terminal {

namespace {

// What follows "Overlay hidden because"/"while", and its plain form.
constexpr std::pair<std::string_view, std::string_view> kPlainWords[]{
    {"Dravel stopped observing suggestions", "suggestions are stopped"},
    {"the runtime model is switching", "the model is being switched"},
    {"autocomplete settings changed", "the settings changed"},
    {"screen context was invalidated", "the screen changed"},
    {"screen context changed", "the screen changed"},
    {"the focused field changed", "another field has the focus"},
    {"no ready suggestion remains", "no suggestion yet"},
    {"the app shows its own inline prediction or composes text", "the application shows its own text"},
    {"the emoji picker is active", "the emoji picker is open"},
    {"typing invalidated the current suggestion", "the typing went another way"},
    {"caret navigation invalidated the current suggestion", "the caret moved"},
    {"a shortcut changed the text and invalidated the current suggestion", "a shortcut changed the text"},
    {"a dismissal key was pressed", "dismissed"},
    {"a matching prediction continues", "the typing follows the suggestion"},
    {"the user typed through the rest of the suggestion", "you typed the rest of it"},
    {"the active suggestion was fully consumed", "all of it was accepted"},
    {"the focused field is secure", "this is a password field"},
    {"the field has no typed text yet", "nothing typed yet"},
    {"waiting for a word boundary or because the caret is inside a word", "waiting for the word to end"},
    {"this correction was explicitly dismissed", "you dismissed this correction"},
    {"the current word looks misspelled", "the current word looks misspelled"},
    {"a stale result was dropped", "an answer came too late for the text"},
    {"text is selected", "text is selected"},
    {"the regeneration only echoed the just-accepted text before the host published it",
     "the model only repeated what was just accepted"},
    {"generation failed", "the engine gave no answer (see the engine line)"},
    {"the model returned an empty continuation", "the model had nothing to add"},
    {"the model's continuation kept repeating itself", "the model's answer repeated itself"},
    {"the model's continuation repeated text already in the field", "the model's answer repeated the text"},
    {"the model's continuation was not text to insert", "the model's answer was not text to type"},
    {"the completion attached to a word the user had already ended", "the answer did not fit the ended word"},
    {"the completion failed the seam guard", "the answer did not fit the text at the caret"},
    {"this suggestion was explicitly dismissed", "you dismissed this suggestion"},
    {"suggestion insertion failed", "the suggestion could not be typed in"},
    {"correction insertion failed", "the correction could not be typed in"},
    {"Dravel automatically fixed a typo", "a typo was fixed"},
    {"refreshing a diverged typing prediction", "the suggestion is being renewed"},
    {"the automatic correction target changed", "the word to correct changed"},
    {"automatic correction insertion failed", "the correction could not be typed in"},
    {"the correction session was invalid", "the correction no longer fits the text"},
    {"the field changed after a correction was offered", "the text changed after a correction was offered"},
    {"text before the caret no longer matches the suggestion anchor", "the text before the caret changed"},
    {"typed text diverged from the active suggestion", "the typing went another way"},
    {"the active suggestion was partially undone", "part of the suggestion was undone"},
    {"the suggestion was empty", "nothing to suggest"},
    {"the suggestion text was empty", "nothing to suggest"},
    {"the caret is measured on screen", "the caret is being found on screen"},
    {"Overlay idle", "no suggestion yet"},
};

// Reasons that carry figures after a fixed start.
constexpr std::pair<std::string_view, std::string_view> kPlainStarts[]{
    {"text after the caret changed (", "the text after the caret changed"},
};

std::string_view withoutPrefix(std::string_view reason) {
    for (std::string_view prefix : {"Overlay hidden because ", "Overlay hidden while ", "Overlay not shown because ",
                                    "Overlay hidden "}) {
        if (reason.starts_with(prefix)) {
            reason.remove_prefix(prefix.size());
            break;
        }
    }
    if (reason.ends_with('.')) reason.remove_suffix(1);
    return reason;
}

}  // namespace

std::string HiddenReasonWording::plain(std::string_view reason) {
    const std::string_view core = withoutPrefix(reason);
    for (const auto& [from, to] : kPlainWords)
        if (core == from) return std::string(to);
    for (const auto& [start, to] : kPlainStarts)
        if (core.starts_with(start)) return std::string(to);
    if (core == "Overlay hidden") return {};
    return std::string(core);
}

}  // namespace dravel::terminal
