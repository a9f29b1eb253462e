// The libpng structures of one reading, and how libpng's errors
// reach them.
//
// libpng reports an error by longjmp to the setjmp of the function that
// called into it. The functions marked "longjmp target" in the PNG files
// therefore hold nothing with a destructor, and after the jump they only
// return; the structures are owned and freed outside them, by the sessions
// here.
#pragma once

#include <png.h>

#include "picture/file_bytes.h"

namespace tramelle::detail {

// What ended a reading or a writing early, beside damaged data.
struct PngTrouble {
  bool no_memory = false;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message);
// Warnings leave the picture readable; the user hears only of refusals.
void OnPngWarning(png_structp png, png_const_charp message);

class PngReadSession {
 public:
  PngReadSession();
  ~PngReadSession();
  PngReadSession(const PngReadSession&) = delete;
  PngReadSession& operator=(const PngReadSession&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  bool ran_out_of_memory() const { return trouble_.no_memory; }

 private:
  PngTrouble trouble_;  // before the structures that point to it
  png_structp png_;
  png_infop info_;
};

}  // namespace tramelle::detail
