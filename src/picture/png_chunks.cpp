/*
 * Walks a PNG's chunks by their headers and writes single chunks. WalkChunks hops from one length
 * field to the next, noting the size IHDR states and whether IEND is reached; it does not check
 * CRCs. WriteChunk sends length, type, data and CRC in that order, its numbers big-endian as PNG
 * stores them.
 */
#include "picture/internal/png_chunks.h"

#include <zlib.h>

#include <algorithm>

namespace tramelle::detail {
namespace {

std::uint32_t Be32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// A chunk type is four ASCII letters.
bool IsChunkType(const std::uint8_t* type) {
  return std::all_of(type, type + 4, [](std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

void PutBe32(std::uint8_t* bytes, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
}

// zlib's crc32 of no buffer starts anew, so no bytes leave `crc` as it is.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return crc;
  return static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

// Moves the source's position, so a caller must seek before reading on.
ChunkWalk WalkChunks(ByteSource& source) {
  constexpr std::int64_t kChunkOverhead = 12;  // length, type, CRC
  constexpr std::int64_t kMaxLength = 0x7FFFFFFF;
  ChunkWalk walk;
  const std::int64_t size = source.size();
  for (std::int64_t offset = kPngSignature.size(); offset + kChunkOverhead <= size;) {
    std::array<std::uint8_t, 16> head{};
    source.Seek(offset);
    const std::size_t got = source.Read(head.data(), head.size());
    // A closing IEND leaves just 12 bytes to read, so fewer than 16 is normal; length and type
    // need 8.
    if (got < 8) break;
    const std::int64_t length = Be32(&head[0]);
    // The whole chunk must fit: at offset 33 of a 100-byte file, length may be at most 55.
    if (length > kMaxLength || length > size - offset - kChunkOverhead) break;
    if (!IsChunkType(&head[4])) break;
    const std::string_view type(reinterpret_cast<const char*>(&head[4]), 4);
    // Width and height fill bytes 8 to 15 of head, hence the full read.
    if (offset == static_cast<std::int64_t>(kPngSignature.size()) && type == "IHDR" &&
        length >= 8 && got == head.size()) {
      walk.has_header = true;
      walk.width = Be32(&head[8]);
      walk.height = Be32(&head[12]);
    }
    if (type == "IEND") {
      walk.whole = true;
      break;
    }
    offset += kChunkOverhead + length;
  }
  return walk;
}

void AppendBe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// `type` must hold at least four characters, as four are always copied.
bool WriteChunk(ByteSink& sink, std::string_view type, std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 8> head{};  // length, type
  PutBe32(head.data(), static_cast<std::uint32_t>(data.size()));
  std::copy_n(type.begin(), 4, head.begin() + 4);
  std::array<std::uint8_t, 4> tail{};
  // The CRC covers type and data but not the length, so it starts at head's fifth byte.
  PutBe32(tail.data(), Crc32(Crc32(0, std::span(head).subspan(4)), data));
  return sink.Write(head.data(), head.size()) &&
         (data.empty() || sink.Write(data.data(), data.size())) &&
         sink.Write(tail.data(), tail.size());
}

}  // namespace tramelle::detail
