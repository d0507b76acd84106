#include "Platform/keychain/Keychain.h"

#include <cstring>

namespace dravel::platform {

std::int32_t rawValue(KeychainStatus status) { return static_cast<std::int32_t>(status); }

std::optional<std::string> keychainStatusMessage(std::int32_t status) {
    switch (static_cast<KeychainStatus>(status)) {
        case KeychainStatus::success: return "No error.";
        case KeychainStatus::itemNotFound: return "The item could not be found in the keychain.";
        case KeychainStatus::duplicateItem: return "The item already exists in the keychain.";
        case KeychainStatus::interactionNotAllowed:
            return "The keychain is locked and cannot be unlocked without user interaction.";
        case KeychainStatus::notAvailable:
            return "No keychain is available. Make sure a Secret Service (such as GNOME Keyring) is running.";
        case KeychainStatus::decode: return "The keychain data could not be decoded.";
        case KeychainStatus::parameter: return "One or more parameters passed to the keychain were not valid.";
        case KeychainStatus::internalFailure: return "The keychain could not complete the operation.";
    }
    return std::nullopt;
}

std::string KeychainError::description() const {
    std::string text = "Keychain error: ";
    text += keychainStatusMessage(rawStatus()).value_or("unknown status");
    text += " (" + std::to_string(rawStatus()) + ")";
    return text;
}

std::expected<std::string, KeychainError> Keychain::copyText(std::string_view service, std::string_view account) {
    auto data = copy(service, account);
    if (!data) return data;
    if (!isValidUTF8(*data)) {
        wipe(*data);
        return std::unexpected(KeychainStatus::decode);
    }
    return data;
}

bool isValidUTF8(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t min;
        std::uint32_t scalar;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, scalar = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, scalar = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, scalar = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (p[i + k] & 0x3F);
        }
        if (scalar < min || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

void wipe(std::string& secret) {
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace dravel::platform
