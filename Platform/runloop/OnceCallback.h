#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace dravel::platform {

template <typename Signature>
class OnceCallback;

// A callback that runs at most once: a completion, a reply, the end of a piece
// of work. Move-only, so it can own what it captures (another callback, a
// buffer, a promise); calling it consumes it, and it is empty afterwards.
// Not thread-safe: one thread calls it, though it may be moved between threads.
template <typename R, typename... Args>
class OnceCallback<R(Args...)> {
public:
    OnceCallback() = default;
    OnceCallback(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
    template <typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, OnceCallback> &&
                 std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    OnceCallback(F&& function) : function_(std::forward<F>(function)) {}  // NOLINT(google-explicit-constructor)

    OnceCallback(OnceCallback&&) noexcept = default;
    OnceCallback& operator=(OnceCallback&&) noexcept = default;
    OnceCallback(const OnceCallback&) = delete;
    OnceCallback& operator=(const OnceCallback&) = delete;

    // False once called (or when made empty).
    explicit operator bool() const { return static_cast<bool>(function_); }

    // Runs and consumes the callback. It must not be empty.
    R operator()(Args... args) {
        assert(function_ && "a OnceCallback runs at most once");
        auto function = std::exchange(function_, nullptr);
        return function(std::forward<Args>(args)...);
    }

    // Runs the callback if it has not run yet; for void callbacks reached on
    // more than one path (a result and a cancellation).
    void runIfPending(Args... args)
        requires std::is_void_v<R>
    {
        if (function_) (*this)(std::forward<Args>(args)...);
    }

private:
    std::move_only_function<R(Args...)> function_;
};

}  // namespace dravel::platform
