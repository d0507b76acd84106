#pragma once

// The redactor's patterns: the four of the plain text, in their order, and
// those on the normalized view, with the rule of each and the regular
// expressions they are built from.

#include "Dravel/context/SensitiveTextRedactor.h"

#include <vector>

namespace dravel {

class SecretPatterns {
public:
    SecretPatterns() = delete;

    // What SensitiveTextRedactor::standardPatterns() answers.
    static const std::vector<SensitiveTextRedactor::Pattern>& standard();
};

}  // namespace dravel
