#include "Platform/linux/DrmFdinfoGPURegistry.h"

#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>

namespace dravel::platform {

namespace {

class Entry final : public RegistryEntry {
public:
    std::map<std::string, RegistryValue, std::less<>> properties;
    std::vector<std::shared_ptr<const RegistryEntry>> clients;

    std::optional<RegistryValue> property(std::string_view name) const override {
        auto it = properties.find(name);
        if (it == properties.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::vector<std::shared_ptr<const RegistryEntry>>> children(std::string_view plane) const override {
        if (plane != "IOService") return std::vector<std::shared_ptr<const RegistryEntry>>{};
        return clients;
    }
};

std::string_view trim(std::string_view s) {
    const auto start = s.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(start, end - start + 1);
}

std::string processName() {
    char buffer[64] = {};
    const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "?";
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return std::string(trim(std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0)));
}

}  // namespace

std::optional<DrmFdinfoGPURegistry::Client> DrmFdinfoGPURegistry::parseFdinfo(std::string_view text) {
    Client client;
    std::string driver;
    bool isDrm = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        const std::string_view line = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = trim(line.substr(colon + 1));
        if (key == "drm-driver") {
            isDrm = true;
            driver = value;
        } else if (key == "drm-pdev") {
            client.device = value;
        } else if (key == "drm-client-id") {
            client.clientID = value;
        } else if (key.starts_with("drm-engine-") && !key.starts_with("drm-engine-capacity-") &&
                   value.ends_with(" ns")) {
            std::uint64_t ns = 0;
            const std::string_view digits = value.substr(0, value.size() - 3);
            auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ns);
            if (error == std::errc() && ptr == digits.data() + digits.size()) client.engineNanoseconds += ns;
        }
    }
    if (!isDrm) return std::nullopt;
    if (client.device.empty()) client.device = driver;
    return client;
}

std::optional<std::vector<std::shared_ptr<const RegistryEntry>>> DrmFdinfoGPURegistry::matchingServices(
    std::string_view className) const {
    std::vector<std::shared_ptr<const RegistryEntry>> result;
    if (className != "IOAccelerator") return result;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return std::nullopt;
    std::map<std::string, std::map<std::string, std::uint64_t>> devices;  // device -> client -> ns
    const int dirFd = ::dirfd(fds);
    while (const dirent* item = ::readdir(fds)) {
        if (item->d_name[0] == '.') continue;
        char target[256];
        const ssize_t n = ::readlinkat(dirFd, item->d_name, target, sizeof target - 1);
        if (n <= 0 || std::string_view(target, static_cast<std::size_t>(n)).find("/dev/dri/") != 0) continue;
        char path[sizeof "/proc/self/fdinfo/" + sizeof item->d_name];
        std::snprintf(path, sizeof path, "/proc/self/fdinfo/%s", item->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[4096];
        const ssize_t size = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (size <= 0) continue;
        auto client = parseFdinfo(std::string_view(buffer, static_cast<std::size_t>(size)));
        // Several descriptors can share one client: count it once.
        if (client) devices[client->device][client->clientID.empty() ? item->d_name : client->clientID] =
            client->engineNanoseconds;
    }
    ::closedir(fds);
    if (devices.empty()) return result;
    const std::string creator = "pid " + std::to_string(::getpid()) + ", " + processName();
    for (const auto& [device, clients] : devices) {
        auto accelerator = std::make_shared<Entry>();
        for (const auto& [id, ns] : clients) {
            auto client = std::make_shared<Entry>();
            client->properties["IOUserClientCreator"] = {creator};
            RegistryDictionary usage{{{std::string("accumulatedGPUTime")}, {static_cast<std::int64_t>(ns)}}};
            client->properties["AppUsage"] = {RegistryArray{RegistryValue{usage}}};
            accelerator->clients.push_back(std::move(client));
        }
        result.push_back(std::move(accelerator));
    }
    return result;
}

}  // namespace dravel::platform
