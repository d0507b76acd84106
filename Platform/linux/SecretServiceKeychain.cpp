#include "Platform/linux/SecretServiceKeychain.h"

#include "Platform/linux/GioCallDeadline.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace dravel::platform {
namespace {

const SecretSchema* itemSchema() {
    static const SecretSchema schema = {
        "com.dravel.app.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

std::map<std::string, std::string, std::less<>> processEnvironment() {
    std::map<std::string, std::string, std::less<>> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto eq = text.find('=');
        if (eq != std::string_view::npos) out.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
    return out;
}

bool sessionBusReachable(const std::map<std::string, std::string, std::less<>>& environment) {
    if (auto it = environment.find("DBUS_SESSION_BUS_ADDRESS"); it != environment.end() && !it->second.empty())
        return true;
    if (auto it = environment.find("XDG_RUNTIME_DIR"); it != environment.end() && !it->second.empty()) {
        struct stat info {};
        std::string socket = it->second + "/bus";
        return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    }
    return false;
}

// Maps a libsecret or D-Bus failure to a status. The error's message may
// name the item's attributes but never holds the secret.
KeychainStatus statusFor(const GError* error) {
    if (!error) return KeychainStatus::internalFailure;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
            case SECRET_ERROR_IS_LOCKED: return KeychainStatus::interactionNotAllowed;
            case SECRET_ERROR_NO_SUCH_OBJECT: return KeychainStatus::notAvailable;  // no default collection
            case SECRET_ERROR_ALREADY_EXISTS: return KeychainStatus::duplicateItem;
            default: return KeychainStatus::internalFailure;
        }
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return KeychainStatus::interactionNotAllowed;  // a prompt that was dismissed
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) return KeychainStatus::notAvailable;
    return KeychainStatus::internalFailure;
}

// Every call to the Secret Service has an overall deadline: the main thread
// waits no longer for a service that does not answer. Storing may ask the
// user to unlock the keyring first, so it has longer.
constexpr Duration kLookupLimit = std::chrono::seconds(5);
constexpr Duration kStoreLimit = std::chrono::seconds(30);

KeychainStatus statusFor(const GError* error, const GioCallDeadline& deadline) {
    // Cancelled by the deadline: the service did not answer in time.
    return deadline.expired() ? KeychainStatus::notAvailable : statusFor(error);
}

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
};

bool validIdentity(std::string_view service, std::string_view account) { return !service.empty() && !account.empty(); }

std::string defaultLabel(const std::string& service, const std::string& account) {
    return "Dravel: " + service + " (" + account + ")";
}

}  // namespace

SecretServiceKeychain::SecretServiceKeychain() : SecretServiceKeychain(processEnvironment()) {}

SecretServiceKeychain::SecretServiceKeychain(std::map<std::string, std::string, std::less<>> environment)
    : hasSessionBus_(sessionBusReachable(environment)) {}

std::expected<bool, KeychainError> SecretServiceKeychain::exists(const std::string& service,
                                                                 const std::string& account) {
    ErrorHolder holder;
    const GioCallDeadline deadline(kLookupLimit);
    SecretValue* value = secret_password_lookup_binary_sync(itemSchema(), deadline.cancellable(), &holder.error,
                                                            "service", service.c_str(), "account", account.c_str(),
                                                            nullptr);
    if (holder.error) return std::unexpected(statusFor(holder.error, deadline));
    if (!value) return false;
    secret_value_unref(value);
    return true;
}

std::expected<void, KeychainError> SecretServiceKeychain::store(const std::string& service, const std::string& account,
                                                                std::string_view data, const std::string& label) {
    // The value copies the bytes into non-pageable memory and wipes them when
    // released.
    SecretValue* value = secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain");
    ErrorHolder holder;
    const GioCallDeadline deadline(kStoreLimit);
    gboolean stored = secret_password_store_binary_sync(itemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                        deadline.cancellable(), &holder.error, "service",
                                                        service.c_str(), "account", account.c_str(), nullptr);
    secret_value_unref(value);
    if (holder.error) return std::unexpected(statusFor(holder.error, deadline));
    if (!stored) return std::unexpected(KeychainStatus::internalFailure);
    return {};
}

std::expected<void, KeychainError> SecretServiceKeychain::add(std::string_view service, std::string_view account,
                                                              std::string_view data) {
    return addWithAttributes(service, account, data, KeychainItemAttributes{});
}

// Items of the Secret Service stay in this user's keyring on this machine and
// open once the login keyring is unlocked, which is what
// afterFirstUnlockThisDeviceOnly asks; whenUnlocked is the same here.
std::expected<void, KeychainError> SecretServiceKeychain::addWithAttributes(std::string_view service,
                                                                            std::string_view account,
                                                                            std::string_view data,
                                                                            const KeychainItemAttributes& attributes) {
    if (!validIdentity(service, account)) return std::unexpected(KeychainStatus::parameter);
    if (!hasSessionBus_) return std::unexpected(KeychainStatus::notAvailable);
    std::string s(service), a(account);
    auto found = exists(s, a);
    if (!found) return std::unexpected(found.error());
    if (*found) return std::unexpected(KeychainStatus::duplicateItem);
    return store(s, a, data, attributes.label.empty() ? defaultLabel(s, a) : attributes.label);
}

std::expected<std::string, KeychainError> SecretServiceKeychain::copy(std::string_view service,
                                                                      std::string_view account) {
    if (!validIdentity(service, account)) return std::unexpected(KeychainStatus::parameter);
    if (!hasSessionBus_) return std::unexpected(KeychainStatus::notAvailable);
    std::string s(service), a(account);
    ErrorHolder holder;
    const GioCallDeadline deadline(kLookupLimit);
    SecretValue* value = secret_password_lookup_binary_sync(itemSchema(), deadline.cancellable(), &holder.error,
                                                            "service", s.c_str(), "account", a.c_str(), nullptr);
    if (holder.error) return std::unexpected(statusFor(holder.error, deadline));
    if (!value) return std::unexpected(KeychainStatus::itemNotFound);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string data(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return data;
}

std::expected<void, KeychainError> SecretServiceKeychain::update(std::string_view service, std::string_view account,
                                                                 std::string_view data) {
    if (!validIdentity(service, account)) return std::unexpected(KeychainStatus::parameter);
    if (!hasSessionBus_) return std::unexpected(KeychainStatus::notAvailable);
    std::string s(service), a(account);
    auto found = exists(s, a);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(KeychainStatus::itemNotFound);
    // Storing under the same attributes replaces the item's secret.
    return store(s, a, data, defaultLabel(s, a));
}

std::expected<void, KeychainError> SecretServiceKeychain::deleteItem(std::string_view service,
                                                                     std::string_view account) {
    if (!validIdentity(service, account)) return std::unexpected(KeychainStatus::parameter);
    if (!hasSessionBus_) return std::unexpected(KeychainStatus::notAvailable);
    std::string s(service), a(account);
    ErrorHolder holder;
    const GioCallDeadline deadline(kLookupLimit);
    gboolean removed = secret_password_clear_sync(itemSchema(), deadline.cancellable(), &holder.error, "service",
                                                  s.c_str(), "account", a.c_str(), nullptr);
    if (holder.error) return std::unexpected(statusFor(holder.error, deadline));
    if (!removed) return std::unexpected(KeychainStatus::itemNotFound);
    return {};
}

}  // namespace dravel::platform
