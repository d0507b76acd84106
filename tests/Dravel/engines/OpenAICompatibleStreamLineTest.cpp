#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Platform/foundation/Json.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using Kind = StreamLineEvent::Kind;
using Mode = OpenAICompatibleAPIMode;

struct Row {
    const char* line;
    Mode mode;
    std::optional<Kind> kind;  // none: malformedResponse
    const char* value;
};

TEST(OpenAICompatibleStreamLineTest, ParsesEachKindOfLine) {
    const Row rows[] = {
        {"", Mode::completions, Kind::ignored, ""},
        {"   ", Mode::completions, Kind::ignored, ""},
        {": keep-alive", Mode::completions, Kind::ignored, ""},
        {"event: message", Mode::completions, Kind::ignored, ""},
        {"id: 4", Mode::completions, Kind::ignored, ""},
        {"retry: 100", Mode::completions, Kind::ignored, ""},
        {"data: [DONE]", Mode::completions, Kind::done, ""},
        {"[DONE]", Mode::chatCompletions, Kind::done, ""},
        {R"(data:{"choices":[{"text":"He"}]})", Mode::completions, Kind::text, "He"},
        {R"(data: {"choices":[{"text":"He"}]})", Mode::completions, Kind::text, "He"},
        {R"({"choices":[{"text":"bare"}]})", Mode::completions, Kind::text, "bare"},
        {R"(Data: {"choices":[{"text":"He"}]})", Mode::completions, std::nullopt, ""},
        {R"(data: {"choices":[{"delta":{"content":"x"}}]})", Mode::completions, Kind::ignored, ""},
        {R"(data: {"choices":[{"delta":{"content":"x"}}]})", Mode::chatCompletions, Kind::text, "x"},
        {R"(data: {"choices":[{"delta":{"content":""},"message":{"content":"m"}}]})", Mode::chatCompletions,
         Kind::ignored, ""},
        {R"(data: {"choices":[{"delta":{"role":"assistant"},"message":{"content":"m"}}]})", Mode::chatCompletions,
         Kind::text, "m"},
        {R"(data: {"choices":[{"delta":{"content":null}}]})", Mode::chatCompletions, Kind::ignored, ""},
        {R"(data: {"choices":[],"usage":{"total_tokens":3}})", Mode::chatCompletions, Kind::ignored, ""},
        {R"(data: {"error":{"message":"model not found"}})", Mode::completions, Kind::error, "model not found"},
        {R"(data: {"error":{"message":""},"choices":[{"text":"ok"}]})", Mode::completions, Kind::text, "ok"},
        {R"(data: {"error":{"code":500}})", Mode::completions, std::nullopt, ""},
        {R"(data: {"choices":[{"text":5}]})", Mode::completions, std::nullopt, ""},
        {"data: not json", Mode::completions, std::nullopt, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        auto event = OpenAICompatibleAPIClient::parseStreamLine(row.line, row.mode);
        if (!row.kind) {
            ASSERT_FALSE(event.has_value());
            EXPECT_EQ(event.error(), OpenAICompatibleClientError::malformedResponse());
            continue;
        }
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->kind, *row.kind);
        EXPECT_EQ(event->value, row.value);
    }
}

TEST(OpenAICompatibleStreamLineTest, RequestBodiesCarryTheWireKeys) {
    auto completion = platform::Json::parse(OpenAICompatibleAPIClient::completionRequestBody("m", "Hi", 12, 0.5, 0.9));
    EXPECT_EQ(completion["model"], "m");
    EXPECT_EQ(completion["prompt"], "Hi");
    EXPECT_EQ(completion["stream"], true);
    EXPECT_EQ(completion["max_tokens"], 12);
    EXPECT_DOUBLE_EQ(completion["temperature"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(completion["top_p"].get<double>(), 0.9);

    auto chat = platform::Json::parse(OpenAICompatibleAPIClient::chatCompletionRequestBody("m", "Hi", 12, 0.5, 0.9));
    ASSERT_EQ(chat["messages"].size(), 1u);
    EXPECT_EQ(chat["messages"][0]["role"], "user");
    EXPECT_EQ(chat["messages"][0]["content"], std::string(OpenAICompatibleAPIClient::kContinuationInstruction) + "Hi");
    EXPECT_EQ(OpenAICompatibleAPIClient::kContinuationInstruction.size(), 123u);
    EXPECT_EQ(chat["reasoning_effort"], "none");

    auto preload = platform::Json::parse(OpenAICompatibleAPIClient::ollamaPreloadRequestBody("m"));
    EXPECT_EQ(preload.dump(), R"({"keep_alive":-1,"model":"m","prompt":"","stream":false})");
}

TEST(OpenAICompatibleStreamLineTest, AuthorizationHeaderRule) {
    using Client = OpenAICompatibleAPIClient;
    EXPECT_EQ(*Client::authorizationValue(std::nullopt), std::nullopt);
    EXPECT_EQ(*Client::authorizationValue(std::string(" \n\t ")), std::nullopt);
    EXPECT_EQ(*Client::authorizationValue(std::string("  sk-1 \n")), "Bearer sk-1");
    for (const char* bad : {"sk-1\nX-Injected: yes", "sk\r1", "sk\x01" "1", "sk\u20281"}) {
        auto value = Client::authorizationValue(std::string(bad));
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error(), OpenAICompatibleClientError::invalidAPIKey());
    }
}

}  // namespace
}  // namespace dravel
