#pragma once

#include <windows.h>

#include <utility>

namespace veyra {

template <class T>
constexpr bool is_not_null(T value) noexcept {
    return value != T{};
}

// Sole owner of one handle-like value; Close runs once, when a valid value is dropped. The
// thread's last error is kept across the close (which may set one of its own), so that a failed
// call's error can still be read after the handles it left are dropped.
template <class T, auto Close, auto IsValid = &is_not_null<T>>
class unique_resource {
public:
    unique_resource() noexcept = default;
    explicit unique_resource(T value) noexcept : value_(value) {}
    unique_resource(unique_resource&& other) noexcept : value_(other.release()) {}
    unique_resource& operator=(unique_resource&& other) noexcept {
        reset(other.release());
        return *this;
    }
    unique_resource(const unique_resource&) = delete;
    unique_resource& operator=(const unique_resource&) = delete;
    ~unique_resource() { reset(); }

    T get() const noexcept { return value_; }
    bool valid() const noexcept { return IsValid(value_); }
    explicit operator bool() const noexcept { return valid(); }

    T release() noexcept { return std::exchange(value_, T{}); }

    void reset(T value = T{}) noexcept {
        T old = std::exchange(value_, value);
        if (IsValid(old)) {
            const DWORD last_error = GetLastError();
            Close(old);
            SetLastError(last_error);
        }
    }

private:
    T value_{};
};

}  // namespace veyra
