// The outcome of a command or a file operation: it ran, or it was refused
// and says why. Never dropped unread.
#pragma once

#include <string>
#include <utility>

namespace tramelle {

class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  // A refusal carries the same message in English and in Japanese; the
  // English one is lowercase without a final period, for `error: ...` lines.
  static Status Refused(std::string english, std::string japanese) {
    return Status(std::move(english), std::move(japanese));
  }
  // A failure told in English only (a file's reason, from the system or a
  // decoder); japanese() gives the English text.
  static Status Error(std::string english) { return Status(std::move(english), {}); }

  bool ok() const { return english_.empty(); }
  const std::string& english() const { return english_; }
  const std::string& japanese() const { return japanese_.empty() ? english_ : japanese_; }

 private:
  Status() = default;
  Status(std::string english, std::string japanese)
      : english_(std::move(english)), japanese_(std::move(japanese)) {}

  std::string english_;
  std::string japanese_;
};

}  // namespace tramelle
