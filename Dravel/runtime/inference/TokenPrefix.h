#pragma once

#include <string>
#include <string_view>

namespace dravel {

// The bytes a sequence's next sampled tokens must reproduce, consumed as they are.
class TokenPrefix {
public:
    void reset(std::string_view bytes) {
        prefix_.assign(bytes);
        consumed_ = 0;
    }
    void clear() {
        prefix_.clear();
        consumed_ = 0;
    }
    // Nothing is left to reproduce (also true for an empty prefix).
    bool empty() const { return consumed_ == prefix_.size(); }
    std::string_view remaining() const { return std::string_view(prefix_).substr(consumed_); }
    // Accepts a piece that agrees with the remaining bytes as far as both go.
    bool consume(std::string_view piece);

    const std::string& prefix() const { return prefix_; }
    std::size_t consumed() const { return consumed_; }

private:
    std::string prefix_;
    std::size_t consumed_ = 0;
};

}  // namespace dravel
