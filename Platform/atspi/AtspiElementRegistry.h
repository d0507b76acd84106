#pragma once

#include "Platform/accessibility/AXValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

typedef struct _AtspiAccessible AtspiAccessible;

namespace dravel::platform {

// The AT-SPI objects behind the `AXElement`s handed out: an element's
// identity is a hash of its application's bus name and its object path, so
// the same object read twice gives equal elements. The registry holds a
// reference to each object handed out until it is destroyed.
class AtspiElementRegistry {
public:
    static constexpr std::uint64_t systemWideIdentity = 1;

    AtspiElementRegistry() = default;
    ~AtspiElementRegistry();
    AtspiElementRegistry(const AtspiElementRegistry&) = delete;
    AtspiElementRegistry& operator=(const AtspiElementRegistry&) = delete;

    AXElement systemWide() const;
    // A fresh reference to `object` (null: an invalid element).
    AXElement reference(AtspiAccessible* object);
    // The object of an element handed out by this registry; null for the
    // system-wide element and for unknown ones.
    AtspiAccessible* find(const AXElement& element) const;
    static std::uint64_t identity(AtspiAccessible* object);

    // The application's process, asked of the bus once per application.
    std::optional<std::int32_t> processIdentifier(AtspiAccessible* object);
    static std::string_view busName(AtspiAccessible* object);

private:
    std::unordered_map<std::uint64_t, AtspiAccessible*> objects_;
    std::unordered_map<std::string, std::int32_t> processes_;
};

}  // namespace dravel::platform
