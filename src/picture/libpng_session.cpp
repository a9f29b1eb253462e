/*
 * Lets libpng's failures reach PngReadSession's user: a fatal error notes in trouble whether
 * memory ran out, then jumps to the setjmp point that user must have set.
 */
#include "picture/internal/libpng_session.h"

#include <string_view>

namespace tramelle::detail {
namespace {

// libpng tells of a failed allocation in words only.
bool IsAboutMemory(std::string_view message) {
  for (std::string_view word : {"memory", "Memory"}) {
    if (message.find(word) != message.npos) return true;
  }
  return false;
}

}  // namespace

void OnPngError(png_structp png, png_const_charp message) {
  if (auto* trouble = static_cast<PngTrouble*>(png_get_error_ptr(png));
      trouble != nullptr && message != nullptr && IsAboutMemory(message)) {
    trouble->no_memory = true;
  }
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng keeps the address of trouble_, so the session must stay in place while png_ lives.
PngReadSession::PngReadSession()
    : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &trouble_, OnPngError, OnPngWarning)),
      info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {}

PngReadSession::~PngReadSession() { png_destroy_read_struct(&png_, &info_, nullptr); }

}  // namespace tramelle::detail
