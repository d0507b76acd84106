#include "Platform/sim/SimGPURegistry.h"

namespace dravel::sim {

std::optional<platform::RegistryValue> SimRegistryEntry::property(std::string_view name) const {
    auto it = properties.find(name);
    if (it == properties.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::shared_ptr<const platform::RegistryEntry>>> SimRegistryEntry::children(
    std::string_view plane) const {
    if (childListingFails) return std::nullopt;
    std::vector<std::shared_ptr<const platform::RegistryEntry>> result;
    if (auto it = planes.find(plane); it != planes.end())
        result.assign(it->second.begin(), it->second.end());
    return result;
}

std::shared_ptr<SimRegistryEntry> SimRegistryEntry::addChild(std::string childClassName) {
    auto child = std::make_shared<SimRegistryEntry>(std::move(childClassName));
    planes["IOService"].push_back(child);
    return child;
}

std::optional<std::vector<std::shared_ptr<const platform::RegistryEntry>>> SimGPURegistry::matchingServices(
    std::string_view className) const {
    if (lookupFails) return std::nullopt;
    std::vector<std::shared_ptr<const platform::RegistryEntry>> result;
    for (const auto& service : services)
        if (service->className == className) result.push_back(service);
    return result;
}

std::shared_ptr<SimRegistryEntry> SimGPURegistry::addAccelerator() {
    auto accelerator = std::make_shared<SimRegistryEntry>("IOAccelerator");
    services.push_back(accelerator);
    return accelerator;
}

platform::RegistryValue SimGPURegistry::dictionary(
    std::vector<std::pair<std::string, platform::RegistryValue>> members) {
    platform::RegistryDictionary items;
    items.reserve(members.size());
    for (auto& [key, value] : members) items.push_back({{std::move(key)}, std::move(value)});
    return {std::move(items)};
}

}  // namespace dravel::sim
