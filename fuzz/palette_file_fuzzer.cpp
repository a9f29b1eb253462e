// Palette files and colour lists: any bytes are taken or refused. The first
// byte picks the file's extension; the rest are the file. What is taken is a
// palette of 1..256 entries; what is refused names the file. The same bytes
// as a colour list are taken or refused the same way, and a palette taken
// either way dithers a small picture to its own written colours only.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "dither/palette_diffusion.h"
#include "dither/palette_mixing.h"
#include "dither/palette_space.h"
#include "fuzz_check.h"
#include "matrix/palette_files.h"
#include "matrix/palette_sources.h"

namespace {

void CheckPalette(const tramelle::StatusOr<tramelle::Palette>& palette, std::string_view name) {
  using namespace tramelle;
  if (!palette.ok()) {
    FUZZ_CHECK(palette.status().english().starts_with(std::string(name) + ": "));
    return;
  }
  FUZZ_CHECK(palette->size() >= 1 && palette->size() <= kMaxPaletteSize);
  std::set<ColourWord> written;
  for (const PaletteEntry& e : palette->entries()) written.insert(e.written);
  Surface picture(7, 5);
  for (int k = 0; k < 35; ++k)
    picture.SetPixel(k % 7, k / 7, static_cast<ColourWord>(k * 0x070B0D));
  Surface canvas(7, 5);
  RenderPaletteDiffusion(picture, canvas, *palette, {});
  for (const ColourWord c : canvas.Pixels()) FUZZ_CHECK(written.count(c) == 1);
  RenderPaletteNearest(picture, canvas, PaletteSpace(*palette), 1);
  for (const ColourWord c : canvas.Pixels()) FUZZ_CHECK(written.count(c) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tramelle;
  if (size == 0) return 0;
  constexpr std::string_view kNames[] = {"p.gpl", "p.hex", "p.pal", "p.act"};
  const std::string_view name = kNames[data[0] % 4];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  CheckPalette(ParsePaletteFile(name, bytes), name);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  CheckPalette(ParseColourList(text, "--palette"), "--palette");
  return 0;
}
