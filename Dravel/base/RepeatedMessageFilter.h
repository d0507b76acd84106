#pragma once

// Keeps a condition that lasts from being logged again and again: a message
// passes once, and the same message again only after the condition ended
// (`clear`) or another message came. Safe to use from any thread.

#include <mutex>
#include <string>
#include <string_view>

namespace dravel {

class RepeatedMessageFilter {
public:
    // Whether `message` is new: true the first time, false while it repeats.
    bool passes(std::string_view message);
    // The condition ended: the next message passes whatever it says.
    void clear();

private:
    std::mutex mutex_;
    std::string last_;
    bool said_ = false;
};

}  // namespace dravel
