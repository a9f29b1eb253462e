// A value, or the Status that says why there is none: the one way a function
// that makes something reports a refusal or a failure. Text is made from the
// Status only where it reaches the user (an `error:` line, a message box).
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/status.h"

namespace tramelle {

template <typename T>
class [[nodiscard]] StatusOr {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Status>, "a StatusOr holds a value");

 public:
  // A value is implicitly a success, and a failed Status a failure, so that
  // `return value;` and `return Status::Error(...);` both read naturally.
  StatusOr(T value) : value_(std::move(value)) {}         // NOLINT(google-explicit-constructor)
  StatusOr(Status status) : status_(std::move(status)) {  // NOLINT(google-explicit-constructor)
    assert(!status_.ok() && "a StatusOr without a value needs a failed Status");
  }

  bool ok() const { return value_.has_value(); }
  // Ok() while there is a value.
  const Status& status() const& { return status_; }
  Status status() && { return std::move(status_); }

  // Only when ok().
  T& value() & {
    assert(ok());
    return *value_;
  }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  Status status_ = Status::Ok();
  std::optional<T> value_;
};

}  // namespace tramelle
