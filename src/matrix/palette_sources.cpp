#include "matrix/palette_sources.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "matrix/css_colours.h"

namespace tramelle {
namespace {

// clang-format off
// The four greens of the original Game Boy's screen, darkest first.
constexpr std::uint32_t kGameBoy[] = {0x0F380F, 0x306230, 0x8BAC0F, 0x9BBC0F};
// CGA mode 4, palette 1 at high intensity: black, cyan, magenta, white.
constexpr std::uint32_t kCga[] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
// The sixteen CGA colours by their index (IRGB), brown at 6.
constexpr std::uint32_t kCga16[] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// The Commodore 64's sixteen, by colour code, as Philip "Pepto" Timmermann
// measured them.
constexpr std::uint32_t kC64[] = {
    0x000000, 0xFFFFFF, 0x68372B, 0x70A4B2, 0x6F3D86, 0x588D43, 0x352879, 0xB8C76F,
    0x6F4F25, 0x433900, 0x9A6759, 0x444444, 0x6C6C6C, 0x9AD284, 0x6C5EB5, 0x959595};
// The ZX Spectrum's eight colours at normal brightness, then the seven
// bright ones (bright black is black).
constexpr std::uint32_t kZx[] = {
    0x000000, 0x0000D7, 0xD70000, 0xD700D7, 0x00D700, 0x00D7D7, 0xD7D700, 0xD7D7D7,
    0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
// PICO-8's sixteen, by colour number.
constexpr std::uint32_t kPico8[] = {
    0x000000, 0x1D2B53, 0x7E2553, 0x008751, 0xAB5236, 0x5F574F, 0xC2C3C7, 0xFFF1E8,
    0xFF004D, 0xFFA300, 0xFFEC27, 0x00E436, 0x29ADFF, 0x83769C, 0xFF77A8, 0xFFCCAA};
// Two- and three-colour electrophoretic panels, in their drivers' order.
constexpr std::uint32_t kBw[] = {0x000000, 0xFFFFFF};
constexpr std::uint32_t kEinkBwr[] = {0x000000, 0xFFFFFF, 0xFF0000};
constexpr std::uint32_t kEinkBwy[] = {0x000000, 0xFFFFFF, 0xFFFF00};
// The seven-colour panels, by the index their controllers take.
constexpr std::uint32_t kEink7[] = {
    0x000000, 0xFFFFFF, 0x00FF00, 0x0000FF, 0xFF0000, 0xFFFF00, 0xFF8000};
// The classic Macintosh system palette of sixteen, white first.
constexpr std::uint32_t kMac16[] = {
    0xFFFFFF, 0xFCF305, 0xFF6403, 0xDD0907, 0xF20884, 0x4700A5, 0x0000D3, 0x02ABEA,
    0x1FB714, 0x006412, 0x562C05, 0x90713A, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
// The sixteen colours of the Windows VGA palette, by index.
constexpr std::uint32_t kWin16[] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// clang-format on

// The EGA's 64 colours by their six-bit index rgbRGB: each channel is
// 0xAA times its high bit (R, G, B: bits 2, 1, 0) plus 0x55 times its low
// bit (r, g, b: bits 5, 4, 3).
constexpr std::array<std::uint32_t, 64> kEga = [] {
  std::array<std::uint32_t, 64> colours{};
  for (std::uint32_t k = 0; k < 64; ++k) {
    const auto level = [k](int high, int low) {
      return 0xAAu * ((k >> high) & 1u) + 0x55u * ((k >> low) & 1u);
    };
    colours[k] = level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
  }
  return colours;
}();
static_assert(kEga[6] == 0xAAAA00 && kEga[20] == 0xAA5500 && kEga[63] == 0xFFFFFF);

// The 216 web-safe colours: every red, green and blue of 0x00, 0x33 .. 0xFF,
// red slowest, blue fastest.
constexpr std::array<std::uint32_t, 216> kWebSafe = [] {
  std::array<std::uint32_t, 216> colours{};
  for (std::uint32_t k = 0; k < 216; ++k) {
    colours[k] = (k / 36) * 0x33u << 16 | (k / 6 % 6) * 0x33u << 8 | (k % 6) * 0x33u;
  }
  return colours;
}();
static_assert(kWebSafe[1] == 0x000033 && kWebSafe[215] == 0xFFFFFF);

struct BuiltIn {
  BuiltInPaletteInfo info;
  std::span<const std::uint32_t> rgb;
};

template <std::size_t N>
constexpr BuiltIn Entry(std::string_view name, std::string_view title,
                        const std::uint32_t (&rgb)[N]) {
  return {{name, static_cast<int>(N), title}, rgb};
}
template <std::size_t N>
constexpr BuiltIn Entry(std::string_view name, std::string_view title,
                        const std::array<std::uint32_t, N>& rgb) {
  return {{name, static_cast<int>(N), title}, rgb};
}

const std::array<BuiltIn, 14> kBuiltIns = {{
    Entry("bw", "black and white", kBw),
    Entry("gameboy", "the original Game Boy's four greens", kGameBoy),
    Entry("cga", "CGA mode 4, palette 1, high intensity", kCga),
    Entry("cga16", "the sixteen CGA colours", kCga16),
    Entry("ega", "the 64 EGA colours", kEga),
    Entry("c64", "Commodore 64", kC64),
    Entry("zx", "ZX Spectrum", kZx),
    Entry("pico8", "PICO-8", kPico8),
    Entry("websafe", "the 216 web-safe colours", kWebSafe),
    Entry("eink-bwr", "black, white and red e-ink", kEinkBwr),
    Entry("eink-bwy", "black, white and yellow e-ink", kEinkBwy),
    Entry("eink-7", "seven-colour e-ink", kEink7),
    Entry("mac16", "the classic Macintosh sixteen", kMac16),
    Entry("win16", "the Windows sixteen", kWin16),
}};

constexpr ColourWord WordOf(std::uint32_t rgb) {
  return PackColour(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFFu),
                    static_cast<int>(rgb & 0xFFu));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

StatusOr<ColourWord> ParseHexColour(std::string_view digits, std::string_view text) {
  if (digits.size() != 3 && digits.size() != 6) {
    return Status::Error("bad colour \"" + std::string(text) + "\" (a colour is #rgb or #rrggbb)");
  }
  std::uint32_t rgb = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return Status::Error("bad colour \"" + std::string(text) + "\" (not a hex digit)");
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
    if (digits.size() == 3) rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  return WordOf(rgb);
}

}  // namespace

std::span<const BuiltInPaletteInfo> BuiltInPalettes() {
  static const std::array<BuiltInPaletteInfo, kBuiltIns.size()> infos = [] {
    std::array<BuiltInPaletteInfo, kBuiltIns.size()> list{};
    for (std::size_t k = 0; k < kBuiltIns.size(); ++k) list[k] = kBuiltIns[k].info;
    return list;
  }();
  return infos;
}

StatusOr<Palette> BuiltInPalette(std::string_view name) {
  for (const BuiltIn& palette : kBuiltIns) {
    if (palette.info.name != name) continue;
    std::vector<ColourWord> colours;
    for (const std::uint32_t rgb : palette.rgb) colours.push_back(WordOf(rgb));
    return Palette::OfColours(colours, name);
  }
  std::string names;
  for (const BuiltIn& palette : kBuiltIns) {
    names += names.empty() ? "" : ", ";
    names += palette.info.name;
  }
  return Status::Error("unknown palette \"" + std::string(name) + "\" (built in: " + names + ")");
}

StatusOr<ColourWord> ParseColour(std::string_view text) {
  if (!text.empty() && text.front() == '#') return ParseHexColour(text.substr(1), text);
  const std::string lower = Lowercase(text);
  const auto& table = detail::kCssColours;
  const auto it = std::lower_bound(
      table.begin(), table.end(), lower,
      [](const detail::NamedColour& entry, const std::string& key) { return entry.name < key; });
  if (it != table.end() && it->name == lower) return WordOf(it->rgb);
  return Status::Error("bad colour \"" + std::string(text) +
                       "\" (a colour is #rgb, #rrggbb or a CSS colour name)");
}

StatusOr<Palette> ParseColourList(std::string_view text, std::string_view source) {
  std::vector<PaletteEntry> entries;
  std::size_t at = 0;
  const auto is_gap = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n'; };
  while (at < text.size()) {
    if (is_gap(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !is_gap(text[end])) ++end;
    const std::string_view item = text.substr(at, end - at);
    at = end;
    const std::size_t equals = item.find('=');
    StatusOr<ColourWord> written = ParseColour(item.substr(0, equals));
    if (!written.ok())
      return Status::Error(std::string(source) + ": " + written.status().english());
    ColourWord shown = *written;
    if (equals != std::string_view::npos) {
      StatusOr<ColourWord> parsed = ParseColour(item.substr(equals + 1));
      if (!parsed.ok())
        return Status::Error(std::string(source) + ": " + parsed.status().english());
      shown = *parsed;
    }
    entries.push_back({*written, shown});
  }
  return Palette::Make(std::move(entries), source);
}

}  // namespace tramelle
