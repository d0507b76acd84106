#pragma once

// The simulated desktop's GPU registry: a tree of entries that tests build
// with the properties they need (statistics dictionaries, user clients with
// their creators and usage lists), including wrong types and failing calls.

#include "Platform/power/GPURegistry.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dravel::sim {

class SimRegistryEntry final : public platform::RegistryEntry {
public:
    explicit SimRegistryEntry(std::string className = {}) : className(std::move(className)) {}

    std::string className;
    std::map<std::string, platform::RegistryValue, std::less<>> properties;
    // Children by plane.
    std::map<std::string, std::vector<std::shared_ptr<SimRegistryEntry>>, std::less<>> planes;
    // When set, listing children fails.
    bool childListingFails = false;

    std::optional<platform::RegistryValue> property(std::string_view name) const override;
    std::optional<std::vector<std::shared_ptr<const platform::RegistryEntry>>> children(
        std::string_view plane) const override;

    // Adds a child in the "IOService" plane and returns it.
    std::shared_ptr<SimRegistryEntry> addChild(std::string childClassName = "IOUserClient");
};

class SimGPURegistry final : public platform::GPURegistry {
public:
    std::vector<std::shared_ptr<SimRegistryEntry>> services;
    // When set, every lookup fails.
    bool lookupFails = false;

    std::optional<std::vector<std::shared_ptr<const platform::RegistryEntry>>> matchingServices(
        std::string_view className) const override;

    // An "IOAccelerator" service, appended.
    std::shared_ptr<SimRegistryEntry> addAccelerator();

    // Value builders.
    static platform::RegistryValue number(std::int64_t n) { return {n}; }
    static platform::RegistryValue real(double d) { return {d}; }
    static platform::RegistryValue text(std::string s) { return {std::move(s)}; }
    static platform::RegistryValue dictionary(
        std::vector<std::pair<std::string, platform::RegistryValue>> members);
    static platform::RegistryValue array(std::vector<platform::RegistryValue> items) {
        return {platform::RegistryArray(std::move(items))};
    }
};

}  // namespace dravel::sim
