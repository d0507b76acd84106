#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace dravel::platform {

class Lifetime;

// A weak reference to a `Lifetime`: cheap to copy, answers whether its owner
// is still there. A default-constructed handle is never alive.
//
// Handles may be copied, kept and destroyed on any thread. `isAlive()` is safe
// to call on any thread too, but its answer only holds on the owner's thread
// (the main thread): an owner can die on the main thread right after a worker
// read `true`. So a callback that touches its owner runs on the main thread
// and checks there, as `Lifetime::bind` does.
class LifetimeHandle {
public:
    LifetimeHandle() = default;
    // Implicit, so an owner can hand its `lifetime_` straight to an API that
    // takes a handle.
    LifetimeHandle(const Lifetime& lifetime);  // NOLINT(google-explicit-constructor)

    bool isAlive() const { return !token_.expired(); }
    explicit operator bool() const { return isAlive(); }

private:
    std::weak_ptr<const void> token_;
};

// Owned by an object whose callbacks can outlive it (timers, posted blocks,
// observers of longer-lived services, background results). It ends when the
// owner is destroyed, or earlier by `invalidate()`; every handle then reports
// dead, and every callback made by `bind` does nothing.
//
// Declare it as the owner's last member, so that it ends before the members
// the callbacks would touch. Creating, invalidating and binding belong to the
// owner's thread; the handles are as thread-safe as described above.
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    bool isAlive() const { return token_ != nullptr; }
    // Ends the lifetime for good: existing and future handles are dead.
    void invalidate() { token_.reset(); }

    LifetimeHandle handle() const { return LifetimeHandle(*this); }

    // `callback` wrapped so that calling it does nothing once this lifetime
    // has ended. The result is as copyable as `callback` and returns nothing.
    template <typename Callback>
    auto bind(Callback callback) const {
        return [handle = handle(), callback = std::move(callback)]<typename... Args>(Args&&... args) mutable {
            static_assert(std::is_void_v<std::invoke_result_t<Callback&, Args&&...>>,
                          "a bound callback can not return a value: it may not run");
            if (handle.isAlive()) std::invoke(callback, std::forward<Args>(args)...);
        };
    }

private:
    friend class LifetimeHandle;
    std::shared_ptr<const void> token_ = std::make_shared<char>(0);
};

}  // namespace dravel::platform
