#include "Platform/atspi/AtspiElementCache.h"

#include "Platform/atspi/AtspiElementRegistry.h"

#include <string_view>

namespace dravel::platform {

namespace {

// Hands a failure on to the caller's error, or drops it; true when the read failed.
bool failed(GError* failure, GError** error) {
    if (!failure) return false;
    if (error) *error = failure;
    else g_error_free(failure);
    return true;
}

}  // namespace

AtspiElementCache::Entry::Entry(Entry&& other) noexcept
    : bus(std::move(other.bus)),
      role(other.role),
      parent(std::move(other.parent)),
      children(std::move(other.children)),
      name(std::move(other.name)),
      states(std::move(other.states)),
      attributes(other.attributes),
      extents(other.extents) {
    other.attributes = nullptr;
}

AtspiElementCache::Entry::~Entry() {
    if (attributes) g_hash_table_unref(attributes);
}

AtspiElementCache::Entry& AtspiElementCache::entry(AtspiAccessible* object) {
    const std::uint64_t key = AtspiElementRegistry::identity(object);
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    if (entries_.size() >= kCapacity) entries_.clear();
    Entry& created = entries_[key];
    created.bus = std::string(AtspiElementRegistry::busName(object));
    return created;
}

AtspiElementCache::Entry* AtspiElementCache::existing(AtspiAccessible* object) {
    auto it = entries_.find(AtspiElementRegistry::identity(object));
    return it == entries_.end() ? nullptr : &it->second;
}

AtspiRole AtspiElementCache::role(AtspiAccessible* object, GError** error) {
    Entry& e = entry(object);
    if (e.role) return *e.role;
    GError* failure = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &failure);
    if (failed(failure, error)) return role;
    e.role = role;
    return role;
}

AtspiRoleMapping AtspiElementCache::roleMapping(AtspiAccessible* object) {
    return AtspiRoleMapping::of(role(object, nullptr), hasState(object, ATSPI_STATE_MULTI_LINE));
}

AtspiAccessible* AtspiElementCache::parent(AtspiAccessible* object, GError** error) {
    Entry& e = entry(object);
    if (!e.parent) {
        GError* failure = nullptr;
        AtspiAccessible* parent = atspi_accessible_get_parent(object, &failure);
        if (failed(failure, error)) {
            if (parent) g_object_unref(parent);
            return nullptr;
        }
        e.parent.emplace(parent);
    }
    return e.parent->get() ? static_cast<AtspiAccessible*>(g_object_ref(e.parent->get())) : nullptr;
}

bool AtspiElementCache::loadChildren(AtspiAccessible* object, Entry& e, GError** error) {
    if (e.children) return true;
    GError* failure = nullptr;
    const int count = atspi_accessible_get_child_count(object, &failure);
    if (failed(failure, error)) return false;
    std::vector<atspi::Owned<AtspiAccessible>> children;
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &failure);
        if (failed(failure, error)) {
            if (child) g_object_unref(child);
            return false;
        }
        children.emplace_back(child);
    }
    e.children = std::move(children);
    return true;
}

int AtspiElementCache::childCount(AtspiAccessible* object, GError** error) {
    Entry& e = entry(object);
    if (!loadChildren(object, e, error)) return 0;
    return static_cast<int>(e.children->size());
}

AtspiAccessible* AtspiElementCache::childAt(AtspiAccessible* object, int index, GError** error) {
    Entry& e = entry(object);
    if (!loadChildren(object, e, error)) return nullptr;
    if (index < 0 || index >= static_cast<int>(e.children->size()) || !(*e.children)[index]) return nullptr;
    return static_cast<AtspiAccessible*>(g_object_ref((*e.children)[index].get()));
}

std::string AtspiElementCache::name(AtspiAccessible* object, GError** error) {
    Entry& e = entry(object);
    if (e.name) return *e.name;
    GError* failure = nullptr;
    gchar* name = atspi_accessible_get_name(object, &failure);
    std::string value = name ? name : "";
    g_free(name);
    if (failed(failure, error)) return value;
    e.name = value;
    return value;
}

bool AtspiElementCache::cachesState(AtspiStateType state) {
    switch (state) {
    case ATSPI_STATE_ACTIVE:
    case ATSPI_STATE_EDITABLE:
    case ATSPI_STATE_ENABLED:
    case ATSPI_STATE_FOCUSABLE:
    case ATSPI_STATE_MULTI_LINE:
    case ATSPI_STATE_SHOWING: return true;
    default: return false;
    }
}

bool AtspiElementCache::hasState(AtspiAccessible* object, AtspiStateType state) {
    if (!cachesState(state)) return atspi::hasState(object, state);
    Entry& e = entry(object);
    if (!e.states) e.states.reset(atspi_accessible_get_state_set(object));
    return e.states && atspi_state_set_contains(e.states.get(), state);
}

GHashTable* AtspiElementCache::attributes(AtspiAccessible* object, GError** error) {
    Entry& e = entry(object);
    if (!e.attributes) {
        GError* failure = nullptr;
        GHashTable* attributes = atspi_accessible_get_attributes(object, &failure);
        if (failed(failure, error)) {
            if (attributes) g_hash_table_unref(attributes);
            return nullptr;
        }
        if (!attributes) return nullptr;
        e.attributes = attributes;
    }
    return g_hash_table_ref(e.attributes);
}

std::optional<AtspiRect> AtspiElementCache::extents(AtspiAccessible* object, GError** error) {
    Entry& e = entry(object);
    if (!e.extents) {
        GError* failure = nullptr;
        AtspiRect* rect = atspi_component_get_extents(ATSPI_COMPONENT(object), ATSPI_COORD_TYPE_SCREEN, &failure);
        if (failed(failure, error) || !rect) {
            g_free(rect);
            return std::nullopt;
        }
        e.extents = *rect;
        g_free(rect);
    }
    return e.extents;
}

void AtspiElementCache::changed(const AtspiEvent& event) {
    if (!event.source || !event.type || entries_.empty()) return;
    const std::string_view type = event.type;
    if (type == "object:bounds-changed" || type == "object:visible-data-changed") {
        const std::string_view bus = AtspiElementRegistry::busName(event.source);
        for (auto& [key, entry] : entries_)
            if (entry.bus == bus) entry.extents.reset();
        return;
    }
    if (type.starts_with("object:children-changed")) {
        const std::string_view bus = AtspiElementRegistry::busName(event.source);
        std::erase_if(entries_, [&](const auto& item) { return item.second.bus == bus; });
        return;
    }
    Entry* e = existing(event.source);
    if (!e) return;
    if (type.starts_with("object:state-changed")) {
        e->states.reset();
    } else if (type.starts_with("object:property-change") || type.starts_with("object:attributes-changed")) {
        e->name.reset();
        e->role.reset();
        e->parent.reset();
        e->states.reset();
        if (e->attributes) g_hash_table_unref(e->attributes);
        e->attributes = nullptr;
    }
}

}  // namespace dravel::platform
