#pragma once

// The GPU registry on Linux: this process's DRM clients as the kernel
// reports them in /proc/self/fdinfo (drm-driver, drm-pdev, drm-client-id
// and the drm-engine-<name> busy times in nanoseconds). One accelerator per
// device, each with one user client per DRM client of this process, whose
// usage list holds the client's engine time. The kernel keeps no
// machine-wide utilisation or memory figures here, so accelerators carry no
// statistics; without a DRM client there are no accelerators at all.

#include "Platform/power/GPURegistry.h"

#include <string_view>

namespace dravel::platform {

class DrmFdinfoGPURegistry final : public GPURegistry {
public:
    std::optional<std::vector<std::shared_ptr<const RegistryEntry>>> matchingServices(
        std::string_view className) const override;

    // One fdinfo text's client: none when it is not a DRM client.
    struct Client {
        std::string device;  // drm-pdev, else the driver
        std::string clientID;
        std::uint64_t engineNanoseconds = 0;
    };
    static std::optional<Client> parseFdinfo(std::string_view text);
};

}  // namespace dravel::platform
