#include "Dravel/runtime/PromptTokenizer.h"

#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel {
namespace {

// Prose with sentences, line breaks, runs of spaces and characters beyond ASCII.
std::string longProse() {
    static const std::vector<std::string> words = {"the",    "committee", "met",    "on",   "Tuesday,",
                                                   "café",   "naïve",     "budget", "2026", "(travel)",
                                                   "costs.", "龘龘",      "it's",   "—"};
    std::string out;
    std::uint32_t seed = 12345;
    while (out.size() < 3000) {
        seed = seed * 1103515245u + 12345u;
        out += words[(seed >> 16) % words.size()];
        const auto gap = (seed >> 8) % 17;
        out += gap == 0 ? "\n" : gap == 1 ? "  " : gap == 2 ? ". " : " ";
    }
    return out;
}

// A keystroke re-tokenizes only the end of a long prompt, and every prompt
// comes out as the whole tokenization would have it, for a SentencePiece and
// a BPE vocabulary alike.
TEST(PromptTokenizerTest, KeystrokesRetokenizeOnlyTheEndAndAgreeWithTheWholeTokenization) {
    for (const char* model : {DRAVEL_TINY_MODEL_PATH, DRAVEL_TINY_RECURRENT_MODEL_PATH}) {
        SCOPED_TRACE(model);
        DravelInferenceEngine engine(1);
        ASSERT_EQ(engine.loadModel(model, 0, 512, 64), 0);
        PromptTokenizer tokenizer;
        std::string text = longProse();
        const auto check = [&](bool expectShort) {
            const auto& tokens = tokenizer.tokenize(text, engine);
            EXPECT_EQ(tokens, engine.tokenize(text.data(), static_cast<std::int32_t>(text.size())))
                << "after: ..." << text.substr(text.size() - 30);
            if (expectShort) {
                EXPECT_LT(tokenizer.lastTokenizedBytes(), 400u) << "after: ..." << text.substr(text.size() - 30);
            }
        };
        check(false);
        for (const std::string typed : {" t", "h", "e", " ", "c", "a", "f", "\xC3\xA9", ",", "\n", " ", " ", "x",
                                        "\xE9\xBE\x98", "'", "s", ".", " "}) {
            text += typed;
            check(true);
        }
        for (int i = 0; i < 5; ++i) {
            // A backspace takes a whole character.
            while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
            text.pop_back();
            check(true);
        }
        text.replace(text.size() - 200, 3, "XYZ");  // an edit some way back
        check(true);
        text.insert(10, "early ");  // an edit near the start: the whole prompt again
        check(false);
        check(false);  // unchanged
    }
}

}  // namespace
}  // namespace dravel
