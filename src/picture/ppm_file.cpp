// Portable pixmaps: P6 (binary) and P3 (plain text), 1 to 65535 per sample,
// samples of one byte up to 255 and of two (most significant first) above.
// Written as binary P6 with 8-bit samples.
#include <array>
#include <vector>

#include "picture/internal/picture_formats.h"

namespace tramelle::detail {
namespace {

constexpr std::int64_t kTooLarge = std::int64_t{1} << 31;
constexpr int kMaxSample = 65535;

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Past a comment: up to and with the end of its line.
void SkipComment(ByteSource& source) {
  int c = 0;
  do c = source.Get();
  while (c != -1 && c != '\n' && c != '\r');
}

// A decimal number after any blanks and comments, and the byte just after
// its digits in `end`. -1 when there is no number; kTooLarge stands for
// every value from there on.
std::int64_t ReadNumber(ByteSource& source, int& end) {
  int c = source.Get();
  while (IsBlank(c) || c == '#') {
    if (c == '#') SkipComment(source);
    c = source.Get();
  }
  if (c < '0' || c > '9') return -1;
  std::int64_t value = 0;
  for (; c >= '0' && c <= '9'; c = source.Get())
    value = std::min(value * 10 + (c - '0'), kTooLarge);
  end = c;
  return value;
}

// Each sample value 0..maxval scaled to 0..255, rounded; a sample above
// maxval reads as maxval.
std::vector<std::uint8_t> ScaleTable(int maxval, int values) {
  std::vector<std::uint8_t> table(static_cast<std::size_t>(values), 255);
  for (int v = 0; v <= maxval && v < values; ++v)
    table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  return table;
}

// Calls use(convert) with the conversion of a stored binary row of samples
// up to `maxval`, convert(const std::uint8_t* stored_row,
// std::span<ColourWord> row), and returns what it returns.
template <typename Use>
auto WithRowConversion(int maxval, const Use& use) {
  if (maxval == 255) {
    return use([](const std::uint8_t* in, std::span<ColourWord> out) {
      RgbToWords(in, out.data(), out.size());
    });
  }
  if (maxval < 256) {
    return use(
        [scale = ScaleTable(maxval, 256)](const std::uint8_t* in, std::span<ColourWord> out) {
          for (ColourWord& pixel : out) {
            pixel = PackColour(scale[in[0]], scale[in[1]], scale[in[2]]);
            in += 3;
          }
        });
  }
  return use([scale = ScaleTable(maxval, kMaxSample + 1)](const std::uint8_t* in,
                                                          std::span<ColourWord> out) {
    const auto sample = [&scale](const std::uint8_t* at) {
      return scale[static_cast<std::size_t>(at[0] << 8 | at[1])];
    };
    for (ColourWord& pixel : out) {
      pixel = PackColour(sample(in), sample(in + 2), sample(in + 4));
      in += 6;
    }
  });
}

RowsRead ReadBinaryRows(const ByteSource& source, const StoredRows& rows, int maxval,
                        Surface& picture) {
  return WithRowConversion(
      maxval, [&](const auto& convert) { return ReadStoredRows(source, rows, picture, convert); });
}

// Samples as decimal numbers apart by blanks or comments.
bool ReadPlainRows(ByteSource& source, int maxval, Surface& picture) {
  const std::vector<std::uint8_t> scale = ScaleTable(maxval, kMaxSample + 1);
  for (int y = 0; y < picture.height(); ++y) {
    for (ColourWord& pixel : picture.Row(y)) {
      std::array<std::uint8_t, 3> rgb{};
      for (std::uint8_t& channel : rgb) {
        int end = 0;
        const std::int64_t value = ReadNumber(source, end);
        if (value < 0 || !(IsBlank(end) || end == '#' || end == -1)) return false;
        if (end == '#') SkipComment(source);
        channel = scale[static_cast<std::size_t>(std::min<std::int64_t>(value, kMaxSample))];
      }
      pixel = PackColour(rgb[0], rgb[1], rgb[2]);
    }
  }
  return true;
}

// Width, height and maxval, each followed by a blank; a comment may follow
// the first two, while the blank after maxval is the last byte before the
// samples. Whether the samples are plain text in `plain`.
bool ReadHeader(ByteSource& source, std::array<std::int64_t, 3>& header, bool& plain) {
  source.Seek(1);  // past the P the caller has seen
  plain = source.Get() == '3';
  for (std::size_t i = 0; i < header.size(); ++i) {
    int end = 0;
    header[i] = ReadNumber(source, end);
    const bool last = i + 1 == header.size();
    if (header[i] < 0 || header[i] >= kTooLarge || !(IsBlank(end) || (!last && end == '#')))
      return false;
    if (end == '#') SkipComment(source);
  }
  return true;
}

}  // namespace

Status ReadPpm(ByteSource& source, const PictureLimits& limits, Surface& picture) {
  std::array<std::int64_t, 3> header{};
  bool plain = false;
  if (!ReadHeader(source, header, plain)) return Status::Error(kDamagedHeader);
  const auto [width, height, maxval] = header;
  if (Status size = CheckPictureSize(width, height, limits); !size.ok()) return size;
  if (maxval < 1 || maxval > kMaxSample) return Status::Error(kDamagedHeader);

  if (plain) {
    Surface decoded = Surface::Uninitialized(static_cast<int>(width), static_cast<int>(height));
    if (!ReadPlainRows(source, static_cast<int>(maxval), decoded))
      return Status::Error(kCorruptData);
    picture = std::move(decoded);
    return Status::Ok();
  }
  const std::size_t sample_bytes = maxval < 256 ? 1 : 2;
  const StoredRows rows{source.position(), 3 * sample_bytes * static_cast<std::size_t>(width),
                        false};
  // The whole raster must be there before any memory is taken for it.
  if ((source.size() - rows.offset) / height < static_cast<std::int64_t>(rows.row_bytes))
    return Status::Error(kCorruptData);
  Surface decoded = Surface::Uninitialized(static_cast<int>(width), static_cast<int>(height));
  switch (ReadBinaryRows(source, rows, static_cast<int>(maxval), decoded)) {
    case RowsRead::kAll:
      break;
    case RowsRead::kShort:
      return Status::Error(kCorruptData);
    case RowsRead::kNoMemory:
      return Status::Error(kNoMemory);
  }
  picture = std::move(decoded);
  return Status::Ok();
}

StatusOr<StoredRowPicture> OpenPpmRows(ByteSource& source) {
  StoredRowPicture picture;
  std::array<std::int64_t, 3> header{};
  bool plain = false;
  if (!ReadHeader(source, header, plain)) return Status::Error(kDamagedHeader);
  const auto [width, height, maxval] = header;
  if (Status size = CheckPictureSize(width, height, kNoLimits); !size.ok()) return size;
  if (maxval < 1 || maxval > kMaxSample) return Status::Error(kDamagedHeader);
  picture.width = width;
  picture.height = height;
  if (plain) return picture;
  const std::size_t sample_bytes = maxval < 256 ? 1 : 2;
  picture.rows = {source.position(), 3 * sample_bytes * static_cast<std::size_t>(width), false};
  if ((source.size() - picture.rows.offset) / height <
      static_cast<std::int64_t>(picture.rows.row_bytes)) {
    return Status::Error(kCorruptData);
  }
  WithRowConversion(static_cast<int>(maxval), [&](const auto& convert) {
    picture.convert = convert;
    return true;
  });
  return picture;
}

Status WritePpm(const Surface& picture, ByteSink& sink) {
  const std::string header =
      "P6\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n255\n";
  if (!sink.Write(header)) return SinkFailure(sink);
  const StoredRows rows{sink.position(), 3 * static_cast<std::size_t>(picture.width()), false};
  if (!sink.Flush()) return SinkFailure(sink);
  const bool written =
      WriteStoredRows(picture, rows, sink, [](std::span<const ColourWord> row, std::uint8_t* out) {
        WordsToRgb(row.data(), out, row.size());
      });
  return written ? Status::Ok() : SinkFailure(sink);
}

}  // namespace tramelle::detail
