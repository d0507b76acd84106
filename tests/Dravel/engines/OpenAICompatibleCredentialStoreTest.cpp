#include "Dravel/engines/OpenAICompatibleCredentialStore.h"
#include "Platform/keychain/InMemoryKeychain.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

TEST(OpenAICompatibleCredentialStoreTest, SavesTrimmedReplacesAndDeletes) {
    platform::InMemoryKeychain keychain;
    KeychainOpenAICompatibleCredentialStore store(keychain, "org.example.dravel.openai-compatible-endpoint");
    EXPECT_EQ(*store.loadAPIKey(), std::nullopt);
    ASSERT_TRUE(store.saveAPIKey(std::string("  sk-one \n")));
    EXPECT_EQ(*store.loadAPIKey(), "sk-one");
    ASSERT_TRUE(store.saveAPIKey(std::string("sk-two")));
    EXPECT_EQ(*store.loadAPIKey(), "sk-two");
    EXPECT_EQ(*keychain.copy("org.example.dravel.openai-compatible-endpoint", "api-key"), "sk-two");
    ASSERT_TRUE(store.saveAPIKey(std::string("   ")));
    EXPECT_EQ(*store.loadAPIKey(), std::nullopt);
    EXPECT_TRUE(store.deleteAPIKey());
}

TEST(OpenAICompatibleCredentialStoreTest, ErrorsSayWhatFailedAndWhy) {
    platform::InMemoryKeychain keychain;
    KeychainOpenAICompatibleCredentialStore store(keychain, "svc");

    auto bad = store.saveAPIKey(std::string("sk-1\nInjected: yes"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().problem, KeychainCredentialError::Problem::invalidKey);
    EXPECT_EQ(bad.error().description(),
              "The endpoint API key could not be saved: it contains a line break or control character.");
    EXPECT_EQ(*store.loadAPIKey(), std::nullopt);

    ASSERT_TRUE(keychain.add("svc", "api-key", std::string("\xff\xfe", 2)));
    auto notText = store.loadAPIKey();
    ASSERT_FALSE(notText);
    EXPECT_EQ(notText.error().problem, KeychainCredentialError::Problem::notText);
    EXPECT_TRUE(notText.error().description().starts_with("The endpoint API key could not be read"));

    keychain.forceStatus(platform::KeychainStatus::notAvailable);
    auto write = store.saveAPIKey(std::string("sk"));
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().operation, KeychainCredentialError::Operation::write);
    EXPECT_TRUE(write.error().description().starts_with("The endpoint API key could not be saved"));
    auto remove = store.deleteAPIKey();
    ASSERT_FALSE(remove);
    EXPECT_TRUE(remove.error().description().starts_with("The endpoint API key could not be deleted"));
    EXPECT_EQ(remove.error().status, -25291);
}

TEST(OpenAICompatibleCredentialStoreTest, NoKeychainMeansNoKeyWithTheReasonKept) {
    platform::InMemoryKeychain keychain;
    KeychainOpenAICompatibleCredentialStore store(keychain, "svc");
    keychain.forceStatus(platform::KeychainStatus::notAvailable);
    auto key = store.loadAPIKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, std::nullopt);
    ASSERT_TRUE(store.lastReadProblem());
    EXPECT_EQ(store.lastReadProblem()->description(),
              "The endpoint API key could not be read: No keychain is available. Make sure a Secret Service (such "
              "as GNOME Keyring) is running.");
    // A locked keychain is still an error: a key may be in it.
    keychain.forceStatus(platform::KeychainStatus::interactionNotAllowed);
    EXPECT_FALSE(store.loadAPIKey());
    keychain.forceStatus(platform::KeychainStatus::success);
    EXPECT_EQ(*store.loadAPIKey(), std::nullopt);
    EXPECT_FALSE(store.lastReadProblem());
}

TEST(OpenAICompatibleCredentialStoreTest, InMemoryStoreTrims) {
    InMemoryOpenAICompatibleCredentialStore store;
    ASSERT_TRUE(store.saveAPIKey(std::string(" k ")));
    EXPECT_EQ(*store.loadAPIKey(), "k");
    ASSERT_TRUE(store.saveAPIKey(std::nullopt));
    EXPECT_EQ(*store.loadAPIKey(), std::nullopt);
}

}  // namespace
}  // namespace dravel

#include "Dravel/engines/EndpointServiceProviders.h"

namespace dravel {
namespace {

TEST(EndpointServiceProvidersTest, GoneSourcesAndStoreFailures) {
    auto configuration = makeEndpointConfigurationProvider([] { return nullptr; })();
    ASSERT_FALSE(configuration);
    EXPECT_EQ(configuration.error().description(), "The endpoint returned an invalid HTTP response.");
    EXPECT_EQ(makeEndpointModelNameProvider([] { return nullptr; })(), std::nullopt);
    EXPECT_EQ(*makeEndpointAPIKeyProvider([] { return nullptr; })(), std::nullopt);

    platform::InMemoryKeychain keychain;
    KeychainOpenAICompatibleCredentialStore store(keychain, "svc");
    ASSERT_TRUE(keychain.add("svc", "api-key", std::string("\xff", 1)));
    auto key = makeEndpointAPIKeyProvider([&] { return &store; })();
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, OpenAICompatibleAPIFailure::Kind::other);
    EXPECT_EQ(key.error().description(), "The endpoint API key could not be read: the stored key is not valid text. "
                                         "Enter the key again.");
}

}  // namespace
}  // namespace dravel
