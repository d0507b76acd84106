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
// the same object read twice gives equal elements. Each element's handle
// holds a reference to its object for as long as some copy of the element
// lives, and no longer: what the program has let go of costs nothing, however
// many objects it has read over a long session.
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
    // The object of an element handed out by this registry, alive while the
    // element is; null for the system-wide element and for others.
    static AtspiAccessible* find(const AXElement& element);
    static std::uint64_t identity(AtspiAccessible* object);

    // The application's process, asked of the bus once per application.
    std::optional<std::int32_t> processIdentifier(AtspiAccessible* object);
    static std::string_view busName(AtspiAccessible* object);

private:
    // Applications' processes by bus name; forgotten all at once when it
    // holds this many (applications come and go over a session).
    static constexpr std::size_t kMostProcesses = 256;
    std::unordered_map<std::string, std::int32_t> processes_;
};

}  // namespace dravel::platform
