#include "Platform/linux/DrmFdinfoGPURegistry.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

TEST(DrmFdinfoGPURegistryTest, ReadsTheEngineTimesOfADrmClient) {
    const auto client = DrmFdinfoGPURegistry::parseFdinfo(
        "pos:\t0\nflags:\t02100002\nmnt_id:\t24\ndrm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\n"
        "drm-client-id:\t7\ndrm-engine-render:\t1200 ns\ndrm-engine-copy:\t30 ns\n"
        "drm-engine-capacity-render:\t2\ndrm-cycles-gfx:\t99\ndrm-engine-video:\tgarbage ns\n");
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(client->device, "0000:00:02.0");
    EXPECT_EQ(client->clientID, "7");
    EXPECT_EQ(client->engineNanoseconds, 1230u);

    EXPECT_FALSE(DrmFdinfoGPURegistry::parseFdinfo("pos:\t0\nflags:\t02\nmnt_id:\t24\n").has_value());
    const auto noDevice = DrmFdinfoGPURegistry::parseFdinfo("drm-driver: amdgpu\ndrm-engine-gfx: 5 ns\n");
    ASSERT_TRUE(noDevice.has_value());
    EXPECT_EQ(noDevice->device, "amdgpu");
}

TEST(DrmFdinfoGPURegistryTest, WithoutDrmClientsThereAreNoAccelerators) {
    // This test process opens no GPU device.
    DrmFdinfoGPURegistry registry;
    auto services = registry.matchingServices("IOAccelerator");
    ASSERT_TRUE(services.has_value());
    EXPECT_TRUE(services->empty());
}

}  // namespace
}  // namespace dravel::platform
