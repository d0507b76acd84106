#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Scope = OpenAICompatibleHostScope;
using Error = OpenAICompatibleEndpointError::Case;

struct ConfigurationRow {
    const char* typed;
    std::optional<Error> error;
    const char* baseURL;  // when built
    Scope scope;
};

TEST(OpenAICompatibleEndpointConfigurationTest, BuildsNormalisesAndClassifies) {
    const ConfigurationRow rows[] = {
        {"  http://127.0.0.1:11434  ", std::nullopt, "http://127.0.0.1:11434/v1", Scope::loopback},
        {"http://127.0.0.1:11434/v1/", std::nullopt, "http://127.0.0.1:11434/v1", Scope::loopback},
        {"http://localhost:11434/v1", std::nullopt, "http://localhost:11434/v1", Scope::loopback},
        {"HTTP://LocalHost:1234/", std::nullopt, "http://LocalHost:1234/v1", Scope::loopback},
        {"https://203.0.113.5/openai/v1///", std::nullopt, "https://203.0.113.5/openai/v1", Scope::publicInternet},
        {"https://203.0.113.5//", std::nullopt, "https://203.0.113.5/v1", Scope::publicInternet},
        {"http://192.168.1.20:8080", std::nullopt, "http://192.168.1.20:8080/v1", Scope::localNetwork},
        {"http://192.169.1.20", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"https://192.169.1.20", std::nullopt, "https://192.169.1.20/v1", Scope::publicInternet},
        {"http://172.16.0.1", std::nullopt, "http://172.16.0.1/v1", Scope::localNetwork},
        {"http://172.31.255.255", std::nullopt, "http://172.31.255.255/v1", Scope::localNetwork},
        {"http://172.32.0.1", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"http://169.254.10.10", std::nullopt, "http://169.254.10.10/v1", Scope::localNetwork},
        {"http://169.253.10.10", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"http://0.0.0.0", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"http://10.1.2.3", std::nullopt, "http://10.1.2.3/v1", Scope::localNetwork},
        {"http://[::1]:11434", std::nullopt, "http://[::1]:11434/v1", Scope::loopback},
        {"http://[fd12:3456::1]", std::nullopt, "http://[fd12:3456::1]/v1", Scope::localNetwork},
        {"http://[fe80::1]", std::nullopt, "http://[fe80::1]/v1", Scope::localNetwork},
        {"http://[fec0::1]", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"http://studio.local:1234", std::nullopt, "http://studio.local:1234/v1", Scope::localNetwork},
        {"http://box.localhost", std::nullopt, "http://box.localhost/v1", Scope::loopback},
        {"http://1.2.3.4.5", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"http://1.2.3.256", Error::insecurePublicHTTP, "", Scope::publicInternet},
        // Non-canonical IPv4 spellings are not taken for local addresses.
        {"http://010.0.0.1", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"http://0127.0.0.1", Error::insecurePublicHTTP, "", Scope::publicInternet},
        // Host names are never judged by their first letters.
        {"http://fdic.gov", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"http://fe80.example.com", Error::insecurePublicHTTP, "", Scope::publicInternet},
        {"ftp://10.0.0.2", Error::invalidBaseURL, "", Scope::publicInternet},
        {"localhost:11434", Error::invalidBaseURL, "", Scope::publicInternet},
        {"http://user@10.0.0.2", Error::invalidBaseURL, "", Scope::publicInternet},
        {"http://user:secret@10.0.0.2", Error::invalidBaseURL, "", Scope::publicInternet},
        {"http://10.0.0.2/v1#part", Error::invalidBaseURL, "", Scope::publicInternet},
        {"http://10.0.0.2/v1?", Error::invalidBaseURL, "", Scope::publicInternet},
        {"http://10.0.0.2/my models", Error::invalidBaseURL, "", Scope::publicInternet},
        {"", Error::invalidBaseURL, "", Scope::publicInternet},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        auto built = OpenAICompatibleEndpointConfiguration::make(row.typed, " llama3 ", OpenAICompatibleAPIMode::completions);
        if (row.error) {
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(built.error().kind, *row.error);
            continue;
        }
        ASSERT_TRUE(built.has_value());
        EXPECT_EQ(built->baseURL().absoluteString(), row.baseURL);
        EXPECT_EQ(built->hostScope(), row.scope);
        EXPECT_EQ(built->modelName(), "llama3");
    }
}

TEST(OpenAICompatibleEndpointConfigurationTest, OllamaPreloadURLOnlyForTheDefaultAddress) {
    auto typedBare = OpenAICompatibleEndpointConfiguration::make("http://127.0.0.1:11434", "m", OpenAICompatibleAPIMode::completions);
    EXPECT_EQ(typedBare->ollamaPreloadURL(), "http://127.0.0.1:11434/api/generate");
    auto viaName = OpenAICompatibleEndpointConfiguration::make("http://localhost:11434/v1", "m", OpenAICompatibleAPIMode::completions);
    EXPECT_EQ(viaName->ollamaPreloadURL(), std::nullopt);
    auto otherPort = OpenAICompatibleEndpointConfiguration::make("http://127.0.0.1:11435", "m", OpenAICompatibleAPIMode::completions);
    EXPECT_EQ(otherPort->ollamaPreloadURL(), std::nullopt);
}

TEST(OpenAICompatibleEndpointConfigurationTest, ConnectedAddressScope) {
    const std::pair<const char*, Scope> rows[] = {
        {"127.0.0.1", Scope::loopback},      {"::1", Scope::loopback},
        {"10.0.0.4", Scope::localNetwork},   {"fe80::1", Scope::localNetwork},
        {"::ffff:192.168.0.2", Scope::localNetwork}, {"8.8.8.8", Scope::publicInternet},
        {"2001:db8::1", Scope::publicInternet},      {"", Scope::publicInternet},
    };
    for (const auto& [address, scope] : rows) {
        SCOPED_TRACE(address);
        EXPECT_EQ(OpenAICompatibleEndpointConfiguration::classifyAddress(address), scope);
    }
}

TEST(OpenAICompatibleEndpointConfigurationTest, ErrorDescriptions) {
    EXPECT_EQ(OpenAICompatibleEndpointError::invalidBaseURL().description(),
              "Enter an HTTP or HTTPS base URL without credentials, a query, or a fragment.");
    EXPECT_EQ(OpenAICompatibleEndpointError::insecurePublicHTTP().description(),
              "Public endpoints must use HTTPS. HTTP is limited to this Mac or the local network.");
    EXPECT_EQ(OpenAICompatibleEndpointError::emptyModelName().description(),
              "Choose or enter a model before generating suggestions.");
}

TEST(OpenAICompatibleEndpointConfigurationTest, ResolvedModelName) {
    std::vector<OpenAICompatibleModelOption> models{{"alpha"}, {"Beta"}, {"gamma"}};
    EXPECT_EQ(OpenAICompatibleEndpointConfiguration::resolvedModelName("  gamma \n", models), "gamma");
    EXPECT_EQ(OpenAICompatibleEndpointConfiguration::resolvedModelName("delta", models), "alpha");
    EXPECT_EQ(OpenAICompatibleEndpointConfiguration::resolvedModelName("beta", models), "alpha");
    EXPECT_EQ(OpenAICompatibleEndpointConfiguration::resolvedModelName("alpha", {}), std::nullopt);
}

TEST(OpenAICompatibleEndpointConfigurationTest, StatusTexts) {
    using Phase = OpenAICompatibleConnectionModel::Phase;
    EXPECT_EQ(Phase::ready({{"a"}}).statusText(), "Connected \u00B7 1 model");
    EXPECT_EQ(Phase::ready({}).statusText(), "Connected \u00B7 0 models");
    EXPECT_EQ(Phase::ready({{"a"}, {"b"}}).statusText(), "Connected \u00B7 2 models");
    EXPECT_EQ(Phase::failed("boom").statusText(), "boom");
    EXPECT_EQ(Phase::idle().statusText(), "Not connected");
    EXPECT_EQ(Phase::connecting({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}).statusText(), "Connecting\u2026");
}

}  // namespace
}  // namespace dravel
