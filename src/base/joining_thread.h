// A thread that is joined when it is destroyed, as std::jthread is, without
// the stop token: the WebAssembly build's standard library has no jthread.
#pragma once

#include <thread>
#include <utility>

namespace tramelle {

class JoiningThread {
 public:
  template <typename Function, typename... Args>
  explicit JoiningThread(Function&& function, Args&&... args)
      : thread_(std::forward<Function>(function), std::forward<Args>(args)...) {}
  JoiningThread(JoiningThread&&) noexcept = default;
  JoiningThread& operator=(JoiningThread&&) = delete;
  ~JoiningThread() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace tramelle
