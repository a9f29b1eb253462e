// The PLTE chunk of a saved PNG, read with libpng: the check that a file
// holds exactly the colours it should, in their order.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "surface/surface.h"

namespace tramelle::testing {

// The PLTE chunk of the PNG file at `path`; empty without one.
inline std::vector<ColourWord> PaletteChunkOf(const std::string& path) {
  std::vector<ColourWord> colours;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return colours;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
      for (int k = 0; k < count; ++k)
        colours.push_back(PackColour(entries[k].red, entries[k].green, entries[k].blue));
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return colours;
}

}  // namespace tramelle::testing
