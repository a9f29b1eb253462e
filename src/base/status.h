// The outcome of a command: it ran, or it was refused and says why.
#pragma once

#include <string>
#include <utility>

namespace tramelle {

class Status {
 public:
  static Status Ok() { return Status(); }
  // A refusal carries the same message in English and in Japanese; the
  // English one is lowercase without a final period, for `error: ...` lines.
  static Status Refused(std::string english, std::string japanese) {
    return Status(std::move(english), std::move(japanese));
  }

  bool ok() const { return english_.empty(); }
  const std::string& english() const { return english_; }
  const std::string& japanese() const { return japanese_; }

 private:
  Status() = default;
  Status(std::string english, std::string japanese)
      : english_(std::move(english)), japanese_(std::move(japanese)) {}

  std::string english_;
  std::string japanese_;
};

}  // namespace tramelle
