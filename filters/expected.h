#pragma once
// A value or the readable reason there is none: how filters/ reports errors (no exceptions).
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace vf::filters {

template <typename T>
class Expected {
public:
    // Implicit on purpose, from anything a T can be made of.
    template <typename U = T, typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                          !std::is_same_v<std::decay_t<U>, Expected>>>
    Expected(U&& value) : value_(std::forward<U>(value)) {}  // NOLINT
    static Expected failure(QString message) {
        Expected e;
        e.error_ = std::move(message);
        return e;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const QString& error() const { return error_; }

private:
    Expected() = default;
    std::optional<T> value_;
    QString error_;
};

}  // namespace vf::filters
