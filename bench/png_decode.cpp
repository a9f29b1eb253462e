// tramelle_png_decode FILE.png: decodes a PNG with libpng into 8-bit RGB
// rows, one at a time, and discards them: the time of reading that picture
// alone, which bench/compare-tools sets the PNG-to-PNG run against.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tramelle_png_decode FILE.png\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) return 2;
  std::vector<png_byte> row;
  unsigned checksum = 0;
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::fprintf(stderr, "%s: not a PNG libpng reads\n", argv[1]);
    return 2;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  if (png_set_interlace_handling(png) != 1) {
    std::fprintf(stderr, "%s: interlaced\n", argv[1]);
    return 2;
  }
  png_read_update_info(png, info);
  row.resize(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    checksum += row[y % row.size()];
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  // Printed, so that the rows are not decoded for nothing.
  std::printf("%u\n", checksum);
  return 0;
}
