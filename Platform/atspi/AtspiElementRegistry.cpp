#include "Platform/atspi/AtspiElementRegistry.h"

#include <atspi/atspi.h>

#include <memory>

namespace dravel::platform {

namespace {

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

AtspiElementRegistry::~AtspiElementRegistry() = default;

std::string_view AtspiElementRegistry::busName(AtspiAccessible* object) {
    if (!object || !object->parent.app || !object->parent.app->bus_name) return {};
    return object->parent.app->bus_name;
}

std::uint64_t AtspiElementRegistry::identity(AtspiAccessible* object) {
    const char* path = object->parent.path ? object->parent.path : "";
    std::uint64_t hash = fnv1a(14695981039346656037ull, busName(object));
    hash = fnv1a(hash, std::string_view("\0", 1));
    hash = fnv1a(hash, path);
    // Never the system-wide element's identity, nor 0 (no element).
    return hash <= systemWideIdentity ? hash + 2 : hash;
}

AXElement AtspiElementRegistry::systemWide() const {
    auto handle = std::make_shared<AXElementHandle>();
    handle->identity = systemWideIdentity;
    return AXElement(std::move(handle));
}

AXElement AtspiElementRegistry::reference(AtspiAccessible* object) {
    if (!object) return {};
    auto handle = std::make_shared<AXElementHandle>();
    handle->native = std::shared_ptr<void>(g_object_ref(object), g_object_unref);
    handle->identity = identity(object);
    handle->processIdentifier = processIdentifier(object).value_or(0);
    return AXElement(std::move(handle));
}

AtspiAccessible* AtspiElementRegistry::find(const AXElement& element) {
    return element.isValid() ? static_cast<AtspiAccessible*>(element.handle()->native.get()) : nullptr;
}

std::optional<std::int32_t> AtspiElementRegistry::processIdentifier(AtspiAccessible* object) {
    const std::string_view bus = busName(object);
    if (bus.empty()) return std::nullopt;
    if (auto it = processes_.find(std::string(bus)); it != processes_.end()) return it->second;
    // Answered by the bus daemon, not by the application.
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (processes_.size() >= kMostProcesses) processes_.clear();
    processes_.emplace(std::string(bus), static_cast<std::int32_t>(pid));
    return static_cast<std::int32_t>(pid);
}

}  // namespace dravel::platform
