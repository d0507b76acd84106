#include "Dravel/writing/macros/ArithmeticEvaluator.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

struct ArithmeticCase {
    std::string query;
    std::string inserted;  // empty: no result
};

TEST(ArithmeticEvaluatorTest, PrecedenceAssociativityAndFormatting) {
    const ArithmeticCase cases[] = {
        {"2+2=", "4"},
        {"2+3*4", "14"},
        {"(2+3)*4", "20"},
        {"10-4-3", "3"},
        {"64/4/2", "8"},
        {"2^3^2", "512"},
        {"-2^2", "4"},
        {"2^-1", "0.5"},
        {"2*-3", "-6"},
        {"15%", "0.15"},
        {"50%%", "0.005"},
        {"100*15%", "15"},
        {"2x3", "6"},
        {"2X3", "6"},
        {"0x10", "0"},
        {"6\u00F72", "3"},
        {"2\u00D74", "8"},
        {" 1 + 2 ", "3"},
        {".5+.5", "1"},
        {"5+0", "5"},
        {"7/2", "3.5"},
        {"0.1+0.2", "0.3"},
        {"2^0.5", "1.414213562"},
        {"10^20", "1e+20"},
        {"999999999999998+1", "999999999999999"},
        {"10^15", "1e+15"},
        {"0-2.5", "-2.5"},
    };
    for (const auto& c : cases) {
        const auto result = ArithmeticEvaluator().evaluate(c.query);
        ASSERT_TRUE(result.has_value()) << c.query;
        EXPECT_EQ(result->insertionText, c.inserted) << c.query;
        EXPECT_EQ(result->previewText, "= " + c.inserted) << c.query;
    }
}

TEST(ArithmeticEvaluatorTest, MalformedQueriesHaveNoResult) {
    const char* queries[] = {
        "", "=", "5", "-5", "(5)", "+5", "1/0", "0/0", "1/(1-1)", "2(3)", "1,000+1", "1.2.3+1",
        "(1+2", "1+2)", "--5+1", "1+", "abc", "2+a", "\u0661+\u0662", "10^400", ".+1", "5%5",
    };
    for (const char* query : queries) EXPECT_FALSE(ArithmeticEvaluator().evaluate(query).has_value()) << query;
}

TEST(ArithmeticEvaluatorTest, NestingDepthAndLengthAreCapped) {
    const auto nested = [](int depth) {
        return std::string(depth, '(') + "1+1" + std::string(depth, ')');
    };
    EXPECT_EQ(ArithmeticEvaluator().evaluate(nested(20))->insertionText, "2");
    // Far deeper nesting, chained powers and huge queries end without a
    // result instead of exhausting the stack or the time of a keystroke.
    EXPECT_FALSE(ArithmeticEvaluator().evaluate(nested(100000)).has_value());
    std::string powers = "1";
    for (int i = 0; i < 100; ++i) powers += "^1";
    EXPECT_FALSE(ArithmeticEvaluator().evaluate(powers).has_value());
    std::string sum = "1";
    while (sum.size() <= ArithmeticEvaluator::maxQueryBytes) sum += "+1";
    EXPECT_FALSE(ArithmeticEvaluator().evaluate(sum).has_value());
}

}  // namespace
}  // namespace dravel
