#include "Platform/keychain/InMemoryKeychain.h"
#include "Platform/linux/SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>

namespace dravel::platform {
namespace {

// The same contract for every keychain. The Secret Service store runs only
// where a session bus with an unlocked keyring answers (scripts/with-keyring).
struct KeychainFactory {
    std::string name;
    std::function<std::unique_ptr<Keychain>()> make;
};

void PrintTo(const KeychainFactory& factory, std::ostream* out) { *out << factory.name; }

class KeychainContractTest : public ::testing::TestWithParam<KeychainFactory> {
protected:
    void SetUp() override {
        keychain = GetParam().make();
        // A service name of its own per test run keeps runs apart.
        service = "com.dravel.tests." + std::to_string(::getpid()) + "." +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Storing is what needs an unlocked keyring; reading alone may work
        // without one.
        auto probe = keychain->add(service, "probe", "probe");
        if (!probe && (probe.error().status() == KeychainStatus::notAvailable ||
                       probe.error().status() == KeychainStatus::interactionNotAllowed)) {
            GTEST_SKIP() << GetParam().name << " is not usable here (" << probe.error().description()
                         << "); run the tests under scripts/with-keyring";
        }
        ASSERT_TRUE(probe) << probe.error().description();
        ASSERT_TRUE(keychain->deleteItem(service, "probe"));
    }
    void TearDown() override {
        if (keychain) {
            (void)keychain->deleteItem(service, "api-key");
            (void)keychain->deleteItem(service, "other");
        }
    }

    std::unique_ptr<Keychain> keychain;
    std::string service;
};

TEST_P(KeychainContractTest, AddCopyUpdateDelete) {
    EXPECT_EQ(keychain->copy(service, "api-key").error().status(), KeychainStatus::itemNotFound);
    ASSERT_TRUE(keychain->add(service, "api-key", "sk-first"));
    EXPECT_EQ(keychain->copy(service, "api-key").value(), "sk-first");

    ASSERT_TRUE(keychain->update(service, "api-key", "sk-second"));
    EXPECT_EQ(keychain->copy(service, "api-key").value(), "sk-second");

    ASSERT_TRUE(keychain->deleteItem(service, "api-key"));
    EXPECT_EQ(keychain->copy(service, "api-key").error().status(), KeychainStatus::itemNotFound);
}

TEST_P(KeychainContractTest, StatusesOfMissingAndDuplicateItems) {
    EXPECT_EQ(keychain->update(service, "api-key", "x").error().status(), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain->deleteItem(service, "api-key").error().status(), KeychainStatus::itemNotFound);
    ASSERT_TRUE(keychain->add(service, "api-key", "one"));
    EXPECT_EQ(keychain->add(service, "api-key", "two").error().status(), KeychainStatus::duplicateItem);
    EXPECT_EQ(keychain->copy(service, "api-key").value(), "one");
    EXPECT_EQ(keychain->add(service, "", "x").error().status(), KeychainStatus::parameter);
}

TEST_P(KeychainContractTest, ItemsAreKeptApartByAccount) {
    ASSERT_TRUE(keychain->add(service, "api-key", "for api"));
    ASSERT_TRUE(keychain->add(service, "other", "for other"));
    EXPECT_EQ(keychain->copy(service, "api-key").value(), "for api");
    EXPECT_EQ(keychain->copy(service, "other").value(), "for other");
    ASSERT_TRUE(keychain->deleteItem(service, "other"));
    EXPECT_EQ(keychain->copy(service, "api-key").value(), "for api");
}

TEST_P(KeychainContractTest, DataIsKeptByteForByteAndTextIsChecked) {
    const std::string spaced = "  sk-with spaces\n";
    ASSERT_TRUE(keychain->add(service, "api-key", spaced));
    EXPECT_EQ(keychain->copyText(service, "api-key").value(), spaced);

    const std::string notText("\xC3\x28 key", 6);
    ASSERT_TRUE(keychain->update(service, "api-key", notText));
    EXPECT_EQ(keychain->copy(service, "api-key").value(), notText);
    EXPECT_EQ(keychain->copyText(service, "api-key").error().status(), KeychainStatus::decode);
}

TEST_P(KeychainContractTest, AnItemWithALabelAndAccessibilityIsStoredLikeAnyOther) {
    const KeychainItemAttributes attributes{"Dravel typing history key",
                                            KeychainAccessibility::afterFirstUnlockThisDeviceOnly};
    const std::string key(32, '\x07');
    ASSERT_TRUE(keychain->addWithAttributes(service, "api-key", key, attributes));
    EXPECT_EQ(keychain->copy(service, "api-key").value(), key);
    EXPECT_EQ(keychain->addWithAttributes(service, "api-key", "again", attributes).error().status(),
              KeychainStatus::duplicateItem);
    EXPECT_EQ(keychain->addWithAttributes("", "api-key", "x", attributes).error().status(), KeychainStatus::parameter);
    if (auto* memory = dynamic_cast<InMemoryKeychain*>(keychain.get())) {
        EXPECT_EQ(memory->attributes(service, "api-key"), attributes);
    }
    ASSERT_TRUE(keychain->deleteItem(service, "api-key"));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, KeychainContractTest,
    ::testing::Values(KeychainFactory{"InMemoryKeychain", [] { return std::make_unique<InMemoryKeychain>(); }},
                      KeychainFactory{"SecretServiceKeychain",
                                      [] { return std::make_unique<SecretServiceKeychain>(); }}),
    [](const ::testing::TestParamInfo<KeychainFactory>& p) { return p.param.name; });

TEST(SecretServiceKeychainTest, WithoutASessionBusEveryCallFailsAndNothingIsStoredElsewhere) {
    SecretServiceKeychain keychain(std::map<std::string, std::string, std::less<>>{{"HOME", "/nonexistent"}});
    EXPECT_FALSE(keychain.hasSessionBus());
    auto added = keychain.add("com.dravel.tests", "api-key", "sk-secret");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().status(), KeychainStatus::notAvailable);
    EXPECT_NE(added.error().description().find("No keychain is available"), std::string::npos);
    EXPECT_EQ(added.error().description().find("sk-secret"), std::string::npos);
    EXPECT_EQ(keychain.copy("com.dravel.tests", "api-key").error().status(), KeychainStatus::notAvailable);
    EXPECT_EQ(keychain.update("com.dravel.tests", "api-key", "x").error().status(), KeychainStatus::notAvailable);
    EXPECT_EQ(keychain.deleteItem("com.dravel.tests", "api-key").error().status(), KeychainStatus::notAvailable);
}

TEST(InMemoryKeychainTest, ForcedStatusesScriptFailures) {
    InMemoryKeychain keychain;
    ASSERT_TRUE(keychain.add("s", "a", "v"));
    keychain.forceStatus(KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.copy("s", "a").error().status(), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(keychain.add("s", "b", "v").error().status(), KeychainStatus::interactionNotAllowed);
    keychain.forceStatus(KeychainStatus::success);
    EXPECT_EQ(keychain.copy("s", "a").value(), "v");
    EXPECT_EQ(keychain.itemCount(), 1u);
}

TEST(KeychainStatusTest, MessagesAndRawValues) {
    EXPECT_EQ(rawValue(KeychainStatus::itemNotFound), -25300);
    EXPECT_EQ(rawValue(KeychainStatus::duplicateItem), -25299);
    EXPECT_TRUE(keychainStatusMessage(0));
    EXPECT_FALSE(keychainStatusMessage(12345));
    EXPECT_EQ(KeychainError(KeychainStatus::itemNotFound).description(),
              "Keychain error: The item could not be found in the keychain. (-25300)");
}

TEST(KeychainStatusTest, UTF8Validation) {
    EXPECT_TRUE(isValidUTF8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
    for (std::string bad : {std::string("\xC3"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
                            std::string("\xF4\x90\x80\x80"), std::string("\xFF")}) {
        EXPECT_FALSE(isValidUTF8(bad));
    }
}

}  // namespace
}  // namespace dravel::platform
