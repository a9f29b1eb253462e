// Windows and OS/2 bitmaps without compression: 1, 4 and 8 bits per pixel
// through a colour table; 16 and 32 bits with the default layout (5-5-5,
// 8-8-8 and an unused byte) or with colour masks, which may include alpha;
// 24 bits as blue, green, red bytes. Rows are stored bottom up, or top down
// when the height is negative, each padded to a multiple of 4 bytes.
// Written as 24-bit bitmaps, bottom up.
#include <array>
#include <bit>
#include <vector>

#include "picture/internal/picture_formats.h"

namespace tramelle::detail {
namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit extents, 3-byte table entries
constexpr int kInfoHeaderSize = 40;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitFields = 6,
};

std::uint32_t Le16(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}
std::uint32_t Le32(const std::uint8_t* bytes) { return Le16(bytes) | Le16(bytes + 2) << 16; }

// One colour mask of a 16- or 32-bit pixel: (pixel & mask) >> shift holds
// `bits` bits, scaled to 8 by `scale`.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::vector<std::uint8_t> scale;  // empty for a mask of 8 bits or more

  static std::optional<Channel> Of(std::uint32_t mask) {
    Channel channel;
    channel.mask = mask;
    if (mask == 0) return channel;
    channel.shift = std::countr_zero(mask);
    const std::uint32_t field = mask >> channel.shift;
    if ((field & (field + 1)) != 0) return std::nullopt;  // the mask's bits must be contiguous
    const int bits = std::popcount(mask);
    if (bits >= 8) {
      channel.shift += bits - 8;  // the top 8 bits
      channel.mask = 0xFFu << channel.shift;
      return channel;
    }
    for (std::uint32_t v = 0; v <= field; ++v)
      channel.scale.push_back(static_cast<std::uint8_t>((v * 255 + field / 2) / field));
    return channel;
  }

  int Of8Bits(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> shift;
    return scale.empty() ? static_cast<int>(v) : scale[v];
  }
};

struct BmpHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows stored top down
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t pixel_offset = 0;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  std::vector<ColourWord> palette;
};

std::string VariantRefusal(const BmpHeader& header) {
  switch (header.compression) {
    case kRle8:
    case kRle4:
      return "a BMP compressed with run lengths cannot be read";
    case kJpeg:
    case kPng:
      return "a BMP that holds JPEG or PNG data cannot be read";
    case kRgb:
    case kBitFields:
    case kAlphaBitFields:
      return "a BMP of " + std::to_string(header.bits) + " bits per pixel cannot be read";
    default:
      return "a BMP with compression " + std::to_string(header.compression) + " cannot be read";
  }
}

bool IsReadable(const BmpHeader& header) {
  switch (header.bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      return header.compression == kRgb;
    case 16:
    case 32:
      return header.compression == kRgb || header.compression == kBitFields ||
             header.compression == kAlphaBitFields;
    default:
      return false;
  }
}

// The headers and the colour table or masks; refused when they do not
// describe a picture that can be read.
Status ReadHeader(const ByteSource& source, BmpHeader& header) {
  // Large enough for the largest information header and three masks after it.
  std::array<std::uint8_t, kFileHeaderSize + 124 + 16> head{};
  const std::size_t got = source.ReadAt(0, head.data(), head.size());
  if (got < kFileHeaderSize + 4) return Status::Error(kDamagedHeader);
  header.pixel_offset = Le32(&head[10]);
  const std::uint32_t info_size = Le32(&head[14]);
  const std::uint8_t* info = &head[kFileHeaderSize];
  if (info_size != kCoreHeaderSize && info_size != kInfoHeaderSize && info_size != 52 &&
      info_size != 56 && info_size != 108 && info_size != 124) {
    return Status::Error(got < kFileHeaderSize + 40
                             ? kDamagedHeader
                             : "a BMP with a header of " + std::to_string(info_size) +
                                   " bytes cannot be read");
  }
  if (got < kFileHeaderSize + info_size) return Status::Error(kDamagedHeader);
  const bool core = info_size == kCoreHeaderSize;
  std::uint32_t colours_used = 0;
  if (core) {
    header.width = Le16(info + 4);
    header.height = Le16(info + 6);
    header.bits = Le16(info + 10);
  } else {
    header.width = static_cast<std::int32_t>(Le32(info + 4));
    header.height = static_cast<std::int32_t>(Le32(info + 8));
    header.bits = Le16(info + 14);
    header.compression = Le32(info + 16);
    colours_used = Le32(info + 32);
  }
  if (header.width < 0 || header.height == INT32_MIN) return Status::Error(kDamagedHeader);
  if (!IsReadable(header)) return Status::Error(VariantRefusal(header));

  std::size_t after_header = kFileHeaderSize + info_size;
  if (header.bits == 16) header.masks = {0x7C00u, 0x03E0u, 0x001Fu, 0};
  if (header.bits == 32) header.masks = {0xFF0000u, 0xFF00u, 0xFFu, 0};
  if (header.compression == kBitFields || header.compression == kAlphaBitFields) {
    // The masks follow a 40-byte header, and lie inside the longer ones.
    const std::size_t mask_count = header.compression == kAlphaBitFields || info_size >= 56 ? 4 : 3;
    const std::size_t masks_at = kFileHeaderSize + kInfoHeaderSize;
    if (got < masks_at + 4 * mask_count) return Status::Error(kDamagedHeader);
    header.masks = {};
    for (std::size_t i = 0; i < mask_count; ++i) header.masks[i] = Le32(&head[masks_at + 4 * i]);
    if (info_size == kInfoHeaderSize) after_header += 4 * mask_count;
  }
  if (header.pixel_offset < kFileHeaderSize + info_size) return Status::Error(kDamagedHeader);
  if (header.bits <= 8) {
    // Only the entries that an index of this many bits can reach count. A
    // table of unstated length fills the space before the pixels (the old
    // OS/2 header states none), up to that many.
    const std::size_t reachable = std::size_t{1} << header.bits;
    const std::size_t entry_size = core ? 3 : 4;
    std::size_t entries = std::min<std::size_t>(colours_used, reachable);
    if (colours_used == 0) {
      const std::size_t space =
          header.pixel_offset > after_header ? header.pixel_offset - after_header : 0;
      entries = std::clamp<std::size_t>(space / entry_size, 1, reachable);
    }
    std::vector<std::uint8_t> table(entries * entry_size);
    if (source.ReadAt(static_cast<std::int64_t>(after_header), table.data(), table.size()) !=
        table.size()) {
      return Status::Error(kDamagedHeader);
    }
    // Indexes past the table's end show black.
    header.palette.assign(reachable, 0);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint8_t* bgr = &table[i * entry_size];
      header.palette[i] = PackColour(bgr[2], bgr[1], bgr[0]);
    }
  }
  return Status::Ok();
}

// Calls use(convert) with the conversion of a stored row of `header`'s
// layout, convert(const std::uint8_t* stored_row, std::span<ColourWord> row),
// and returns what it returns; `refused` when the masks were refused.
template <typename Result, typename Use>
Result WithRowConversion(const BmpHeader& header, Result refused, const Use& use) {
  if (header.bits <= 8) {
    const int bits = static_cast<int>(header.bits);
    return use([bits, palette = header.palette](const std::uint8_t* in, std::span<ColourWord> out) {
      // Indexes fill each byte from its most significant bit.
      const int per_byte = 8 / bits;
      const unsigned index_mask = (1u << bits) - 1;
      for (std::size_t x = 0; x < out.size(); ++x) {
        const unsigned byte = in[x / static_cast<std::size_t>(per_byte)];
        const int shift = 8 - bits * (static_cast<int>(x % static_cast<std::size_t>(per_byte)) + 1);
        out[x] = palette[(byte >> shift) & index_mask];
      }
    });
  }
  if (header.bits == 24) {
    return use([](const std::uint8_t* in, std::span<ColourWord> out) {
      RgbToWords<true>(in, out.data(), out.size());
    });
  }
  if (header.bits == 32 &&
      header.masks == std::array<std::uint32_t, 4>{0xFF0000u, 0xFF00u, 0xFFu, 0}) {
    // Blue, green, red and an unused byte: the common case, without masks.
    return use([](const std::uint8_t* in, std::span<ColourWord> out) {
      for (std::size_t x = 0; x < out.size(); ++x) out[x] = SwapRedBlue(LoadWord(in + 4 * x));
    });
  }
  std::array<Channel, 4> channels;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    std::optional<Channel> channel = Channel::Of(header.masks[i]);
    if (!channel) return refused;  // refused before
    channels[i] = std::move(*channel);
  }
  const bool alpha = channels[3].mask != 0;
  const std::size_t pixel_bytes = header.bits / 8;
  return use([channels, alpha, pixel_bytes](const std::uint8_t* in, std::span<ColourWord> out) {
    for (ColourWord& pixel : out) {
      const std::uint32_t stored = pixel_bytes == 4 ? LoadWord(in) : Le16(in);
      in += pixel_bytes;
      const int red = channels[0].Of8Bits(stored);
      const int green = channels[1].Of8Bits(stored);
      const int blue = channels[2].Of8Bits(stored);
      pixel = alpha ? OverWhite(red, green, blue, channels[3].Of8Bits(stored))
                    : PackColour(red, green, blue);
    }
  });
}

RowsRead ReadPixels(const ByteSource& source, const BmpHeader& header, const StoredRows& rows,
                    Surface& picture) {
  return WithRowConversion(header, RowsRead::kShort, [&](const auto& convert) {
    return ReadStoredRows(source, rows, picture, convert);
  });
}

bool MasksAreContiguous(const BmpHeader& header) {
  for (std::uint32_t mask : header.masks) {
    if (!Channel::Of(mask)) return false;
  }
  return true;
}

void PutLe(std::uint8_t* bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads and checks the headers: the size within `limits`, contiguous masks,
// and every row in the file before any memory is taken for them.
Status ReadLayout(const ByteSource& source, const PictureLimits& limits, BmpHeader& header,
                  std::int64_t& rows_count, StoredRows& rows) {
  if (Status read = ReadHeader(source, header); !read.ok()) return read;
  rows_count = header.height < 0 ? -header.height : header.height;
  if (Status size = CheckPictureSize(header.width, rows_count, limits); !size.ok()) return size;
  if (!MasksAreContiguous(header)) return Status::Error("the picture's colour masks are damaged");
  rows = {header.pixel_offset, static_cast<std::size_t>((header.width * header.bits + 31) / 32 * 4),
          header.height > 0};
  if (source.size() < rows.offset ||
      (source.size() - rows.offset) / rows_count < static_cast<std::int64_t>(rows.row_bytes)) {
    return Status::Error("the file is truncated");
  }
  return Status::Ok();
}

}  // namespace

Status ReadBmp(ByteSource& source, const PictureLimits& limits, Surface& picture) {
  BmpHeader header;
  std::int64_t rows_count = 0;
  StoredRows rows{};
  if (Status layout = ReadLayout(source, limits, header, rows_count, rows); !layout.ok())
    return layout;
  Surface decoded =
      Surface::Uninitialized(static_cast<int>(header.width), static_cast<int>(rows_count));
  switch (ReadPixels(source, header, rows, decoded)) {
    case RowsRead::kAll:
      break;
    case RowsRead::kShort:
      return Status::Error("the file is truncated");
    case RowsRead::kNoMemory:
      return Status::Error(kNoMemory);
  }
  picture = std::move(decoded);
  return Status::Ok();
}

StatusOr<StoredRowPicture> OpenBmpRows(const ByteSource& source) {
  StoredRowPicture picture;
  BmpHeader header;
  std::int64_t rows_count = 0;
  StoredRows rows{};
  if (Status layout = ReadLayout(source, kNoLimits, header, rows_count, rows); !layout.ok())
    return layout;
  picture.width = header.width;
  picture.height = rows_count;
  picture.rows = rows;
  WithRowConversion(header, false, [&](const auto& convert) {
    picture.convert = convert;
    return true;
  });
  return picture;
}

StatusOr<BmpLayout> BmpHeaders(int width, int height) {
  constexpr std::uint32_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
  static_assert(kHeadersSize == kBmpHeadersSize);
  constexpr std::uint32_t kPixelsPerMetre = 11811;  // 300 dpi
  BmpLayout layout;
  std::array<std::uint8_t, kBmpHeadersSize>& header = layout.headers;
  const std::size_t row_bytes = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
  layout.row_bytes = row_bytes;
  const std::uint64_t data_size =
      static_cast<std::uint64_t>(row_bytes) * static_cast<std::uint64_t>(height);
  if (kHeadersSize + data_size > 0xFFFFFFFFu)
    return Status::Error("the picture is too large for a BMP file");
  header[0] = 'B';
  header[1] = 'M';
  PutLe(&header[2], static_cast<std::uint32_t>(kHeadersSize + data_size), 4);
  PutLe(&header[10], kHeadersSize, 4);
  PutLe(&header[14], kInfoHeaderSize, 4);
  PutLe(&header[18], static_cast<std::uint32_t>(width), 4);
  PutLe(&header[22], static_cast<std::uint32_t>(height), 4);
  PutLe(&header[26], 1, 2);   // planes
  PutLe(&header[28], 24, 2);  // bits per pixel; compression 0 stays
  PutLe(&header[34], static_cast<std::uint32_t>(data_size), 4);
  PutLe(&header[38], kPixelsPerMetre, 4);
  PutLe(&header[42], kPixelsPerMetre, 4);
  return layout;
}

Status WriteBmp(const Surface& picture, ByteSink& sink) {
  const StatusOr<BmpLayout> layout = BmpHeaders(picture.width(), picture.height());
  if (!layout.ok()) return layout.status();
  if (!sink.Write(layout->headers.data(), layout->headers.size()) || !sink.Flush())
    return SinkFailure(sink);
  const bool written = WriteStoredRows(picture, {kBmpHeadersSize, layout->row_bytes, true}, sink,
                                       [](std::span<const ColourWord> row, std::uint8_t* out) {
                                         WordsToRgb<true>(row.data(), out, row.size());
                                       });
  return written ? Status::Ok() : SinkFailure(sink);
}

}  // namespace tramelle::detail
