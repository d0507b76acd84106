#pragma once

// The typing cards of the feature showcase and the frame every showcase
// card shares. Each card replays a scripted scene from the typing-demo
// timeline while it animates, and rests on a fixed frame otherwise.

#include "Dravel/onboarding/DemoTypingTimeline.h"

#include "Platform/ui/Node.h"

#include <string>
#include <utility>
#include <vector>

namespace dravel {

// A caption over a frosted panel of fixed height holding the demonstration.
platform::ui::Node DemoCard(const std::string& caption, double contentHeight, platform::ui::Node content);

// The mock emoji picker ribbon: ":" and the query, then one cell per
// candidate, the first selected.
platform::ui::Node DemoEmojiPopup(const std::string& query,
                                  const std::vector<std::pair<std::string, std::string>>& candidates);

// Autocomplete: a sentence typed, its grey continuation offered with Tab.
struct GhostTextDemoCard {
    static constexpr DemoTypingTimeline timeline{0, 350, 55, 0, 0.18, 1300, 0.22, 900, 0.3, 600};
    bool animating = false;
    std::string base = "Thanks for the";
    std::string ghost = " quick reply!";
    platform::ui::Node body() const;
};

// Autocorrect: a typo typed, then replaced by a green correction with Tab.
struct AutocorrectDemoCard {
    static constexpr DemoTypingTimeline timeline{1100, 350, 55, 450, 0.2, 1300, 0.22, 900, 0.3, 600};
    bool animating = false;
    std::string leading = "Pass me ";
    std::string typo = "teh";
    std::string correction = "the";
    platform::ui::Node body() const;
};

// The inline emoji picker: a colon query with its candidate ribbon, then the
// chosen emoji in place of the query.
struct EmojiPickerDemoCard {
    static constexpr DemoTypingTimeline timeline{700, 350, 70, 0, 0.16, 1500, 0.2, 900, 0.3, 600};
    bool animating = false;
    std::string leadIn = "Nice work ";
    std::string trigger = ":smi";
    std::string chosenGlyph = "\U0001F604";
    std::vector<std::pair<std::string, std::string>> candidates{{"\U0001F604", "smile"},
                                                                {"\U0001F601", "smiley"},
                                                                {"\U0001F60A", "blush"},
                                                                {"\U0001F606", "laughing"},
                                                                {"\U0001F605", "sweat_smile"}};
    platform::ui::Node body() const;
};

}  // namespace dravel
