// The program's random-number source.
//
// Every randomised method seeds with 7 and then draws a fixed sequence, so a
// method renders the same image on every run and on every platform. The C
// library's rand() cannot give that (glibc's RAND_MAX is not 32767 and its
// sequence differs), so the program carries the classic linear congruential
// generator whose draws are integers 0..32767:
//
//   Seed(s):  state = s
//   Next():   state = state * 214013 + 2531011 (mod 2^32); return (state >> 16) & 0x7FFF
#pragma once

#include <cstdint>

namespace tramelle {

class RandomSource {
 public:
  static constexpr int kMax = 32767;

  void Seed(std::uint32_t seed) { state_ = seed; }

  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace tramelle
