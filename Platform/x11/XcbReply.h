#pragma once

// A reply of the X server as xcb hands it out (malloc'ed, possibly null),
// freed when it goes.

#include <cstdlib>

namespace dravel::platform::x11 {

template <typename T>
class XcbReply {
public:
    explicit XcbReply(T* value) : value_(value) {}
    ~XcbReply() { std::free(value_); }
    XcbReply(const XcbReply&) = delete;
    XcbReply& operator=(const XcbReply&) = delete;

    T* get() const { return value_; }
    T* operator->() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

private:
    T* value_;
};

}  // namespace dravel::platform::x11
