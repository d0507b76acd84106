#pragma once

#include "Dravel/writing/macros/MacroEngine.h"

#include <string>
#include <vector>

namespace dravel {

// One inline macro as the feature showcase shows it: its family, the input
// typed after "/" and the text accepting it would insert.
struct MacroDemoExample {
    std::string category;
    std::string input;
    std::string result;

    std::string id() const { return category + input; }
    friend bool operator==(const MacroDemoExample&, const MacroDemoExample&) = default;
};

// The eight sample inputs run through `engine`, in their fixed order; an
// input the engine does not answer is left out.
std::vector<MacroDemoExample> makeMacroDemoExamples(const MacroEngine& engine);

}  // namespace dravel
