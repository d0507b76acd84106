#include "Dravel/writing/macros/ArithmeticEvaluator.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"
#include "Platform/foundation/Text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace dravel {

namespace text = platform::text;

namespace {

struct Malformed {};

// Recursive descent over one-character tokens; every failure throws
// `Malformed`, which never leaves `evaluate`.
class Parser {
public:
    explicit Parser(std::vector<std::string_view> tokens) : tokens_(std::move(tokens)) {}

    double parseExpression() {
        const DepthGuard guard(*this);
        double value = parseTerm();
        while (peekIs("+") || peekIs("-")) {
            const bool plus = peekIs("+");
            ++position_;
            const double rhs = parseTerm();
            value = plus ? value + rhs : value - rhs;
            sawOperator_ = true;
        }
        return value;
    }

    bool atEnd() const { return position_ == tokens_.size(); }
    bool sawOperator() const { return sawOperator_; }

private:
    struct DepthGuard {
        explicit DepthGuard(Parser& p) : parser(p) {
            if (++parser.depth_ > ArithmeticEvaluator::maxNestingDepth) throw Malformed{};
        }
        ~DepthGuard() { --parser.depth_; }
        Parser& parser;
    };

    bool peekIs(std::string_view token) const { return position_ < tokens_.size() && tokens_[position_] == token; }

    double parseTerm() {
        double value = parsePower();
        while (peekIs("*") || peekIs("/")) {
            const bool times = peekIs("*");
            ++position_;
            const double rhs = parsePower();
            if (!times && rhs == 0) throw Malformed{};
            value = times ? value * rhs : value / rhs;
            sawOperator_ = true;
        }
        return value;
    }

    double parsePower() {
        const double base = parseUnary();
        if (!peekIs("^")) return base;
        ++position_;
        const DepthGuard guard(*this);
        const double exponent = parsePower();
        sawOperator_ = true;
        return std::pow(base, exponent);
    }

    double parseUnary() {
        double sign = 1;
        if (peekIs("-") || peekIs("+")) {
            sign = peekIs("-") ? -1 : 1;
            ++position_;
            if (peekIs("-") || peekIs("+")) throw Malformed{};
        }
        return sign * parsePostfix();
    }

    double parsePostfix() {
        double value = parsePrimary();
        while (peekIs("%")) {
            ++position_;
            value /= 100;
            sawOperator_ = true;
        }
        return value;
    }

    double parsePrimary() {
        if (peekIs("(")) {
            ++position_;
            const double value = parseExpression();
            if (!peekIs(")")) throw Malformed{};
            ++position_;
            return value;
        }
        return parseNumber();
    }

    double parseNumber() {
        std::string run;
        while (position_ < tokens_.size()) {
            const std::string_view token = tokens_[position_];
            if (token != "." && !text::isNumericScalar(text::firstScalar(token))) break;
            run.append(token);
            ++position_;
        }
        double value = 0;
        const char* end = run.data() + run.size();
        const auto [stop, error] = std::from_chars(run.data(), end, value, std::chars_format::fixed);
        if (run.empty() || error != std::errc() || stop != end) throw Malformed{};
        return value;
    }

    std::vector<std::string_view> tokens_;
    std::size_t position_ = 0;
    bool sawOperator_ = false;
    int depth_ = 0;
};

}  // namespace

std::optional<MacroResult> ArithmeticEvaluator::evaluate(std::string_view query) const {
    if (query.size() > maxQueryBytes) return std::nullopt;
    if (query.ends_with('=')) query.remove_suffix(1);
    if (query.empty()) return std::nullopt;

    std::string normalized;
    normalized.reserve(query.size());
    for (std::size_t offset = 0; offset < query.size();) {
        const std::size_t start = offset;
        const char32_t c = text::decodeNext(query, offset);
        if (c == U'x' || c == U'X' || c == U'\u00D7') normalized.push_back('*');
        else if (c == U'\u00F7') normalized.push_back('/');
        else normalized.append(query.substr(start, offset - start));
    }

    std::vector<std::string_view> tokens;
    text::GraphemeWalker walker(normalized);
    for (std::size_t at = 0; at < normalized.size();) {
        const std::size_t next = walker.next(at);
        const std::string_view character = std::string_view(normalized).substr(at, next - at);
        if (!text::isWhiteSpaceScalar(text::firstScalar(character))) tokens.push_back(character);
        at = next;
    }

    Parser parser(std::move(tokens));
    double value = 0;
    try {
        value = parser.parseExpression();
    } catch (const Malformed&) {
        return std::nullopt;
    }
    if (!parser.atEnd() || !std::isfinite(value) || !parser.sawOperator()) return std::nullopt;
    const std::string formatted = macro_syntax::formatNumber(value, 1e15, 10);
    return MacroResult{"= " + formatted, formatted};
}

}  // namespace dravel
