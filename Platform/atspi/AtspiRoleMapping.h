#pragma once

#include <optional>
#include <string>

namespace dravel::platform {

// An element's role and subrole in the Accessibility API's terms, from its
// AT-SPI role (an AtspiRole value) and whether it holds one line or many.
struct AtspiRoleMapping {
    std::string role;
    std::optional<std::string> subrole;
    // Text whose content is never read: a password entry.
    bool secure = false;

    static AtspiRoleMapping of(int atspiRole, bool multiLine);
    friend bool operator==(const AtspiRoleMapping&, const AtspiRoleMapping&) = default;
};

}  // namespace dravel::platform
