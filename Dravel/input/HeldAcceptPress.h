#pragma once

// An accept key press that was held back from the host application, and the
// way such a press is given back to it.

#include <cstdint>
#include <string>

namespace dravel {

// An accept press kept from the host for a moment.
struct HeldAcceptPress {
    std::string triggerLabel;  // "Tab", "double-tap", ...
    std::uint16_t keyCode = 0;
    std::string characters;
    std::uint64_t modifierFlags = 0;
    friend bool operator==(const HeldAcceptPress&, const HeldAcceptPress&) = default;
};

// Posts a swallowed accept key again so that it reaches the host application
// (the keyboard layer marks it as its own so the accept tap lets it pass).
class AcceptKeyReposting {
public:
    virtual ~AcceptKeyReposting() = default;
    virtual void repostAcceptKey(const HeldAcceptPress& press) = 0;
};

}  // namespace dravel
