#pragma once

// What the focus poll reads again and again of the elements around the
// focus: roles, parents, children, names, states and object attributes,
// each read from the bus once and kept until an event of the element's
// application says it changed. A poll at rest reads memory, not the bus.
//
// `changed` takes every event that the focus tracker hears (it listens to
// the kinds in `kInvalidatingEvents`). A change of children drops what is
// kept of the whole application's tree (an element may have moved); a
// property or attribute change drops that element's name, role, parent and
// attributes; a state change drops its states; a change of any element's
// bounds or visible data drops every extent kept of its application. States are answered from
// here only for the kinds whose changes are heard (`cachesState`); the
// others go to the bus. A failed read is not kept. The cache holds at most
// `kCapacity` elements and starts over past that. Main thread.

#include "Platform/atspi/AtspiObjects.h"
#include "Platform/atspi/AtspiRoleMapping.h"

#include <atspi/atspi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravel::platform {

class AtspiElementCache {
public:
    static constexpr const char* kInvalidatingEvents[] = {
        "object:children-changed",        "object:property-change",       "object:attributes-changed",
        "object:state-changed:active",    "object:state-changed:editable", "object:state-changed:enabled",
        "object:state-changed:focusable", "object:state-changed:multi-line", "object:state-changed:showing",
    };
    static constexpr std::size_t kCapacity = 4096;

    AtspiElementCache() = default;
    AtspiElementCache(const AtspiElementCache&) = delete;
    AtspiElementCache& operator=(const AtspiElementCache&) = delete;

    // Each as libatspi's own call: a new reference or string where that
    // returns one, the error set where the read failed.
    AtspiRole role(AtspiAccessible* object, GError** error);
    AtspiRoleMapping roleMapping(AtspiAccessible* object);
    AtspiAccessible* parent(AtspiAccessible* object, GError** error);
    int childCount(AtspiAccessible* object, GError** error);
    AtspiAccessible* childAt(AtspiAccessible* object, int index, GError** error);
    std::string name(AtspiAccessible* object, GError** error);
    bool hasState(AtspiAccessible* object, AtspiStateType state);
    GHashTable* attributes(AtspiAccessible* object, GError** error);
    // The element's extents in screen pixels (x, y, width, height); none
    // where the read failed.
    std::optional<AtspiRect> extents(AtspiAccessible* object, GError** error);

    static bool cachesState(AtspiStateType state);
    void changed(const AtspiEvent& event);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string bus;
        std::optional<AtspiRole> role;
        std::optional<atspi::Owned<AtspiAccessible>> parent;
        std::optional<std::vector<atspi::Owned<AtspiAccessible>>> children;
        std::optional<std::string> name;
        atspi::Owned<AtspiStateSet> states;
        GHashTable* attributes = nullptr;
        std::optional<AtspiRect> extents;
        Entry() = default;
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&&) = delete;
        ~Entry();
    };
    Entry& entry(AtspiAccessible* object);
    Entry* existing(AtspiAccessible* object);
    bool loadChildren(AtspiAccessible* object, Entry& entry, GError** error);

    std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace dravel::platform
