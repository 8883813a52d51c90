#pragma once

#include <optional>
#include <string>
#include <utility>

namespace veyra {

// The failure side of a Result: a description ready to be embedded in a log line.
struct Error {
    std::string text;
};

// Success-or-error-text, the one result type that crosses module boundaries. A value and a text
// rather than a std::variant of the two, whose machinery every T would compile again; value()
// of a failure throws, as std::optional's does.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error.text)) {}

    bool ok() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return value_.value(); }
    const T& value() const& { return value_.value(); }
    T&& value() && { return std::move(value_).value(); }

    const std::string& error() const { return error_; }  // empty for a success

private:
    std::optional<T> value_;
    std::string error_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.text)), failed_(true) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }

    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

}  // namespace veyra
