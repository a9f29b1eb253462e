// The chunk structure of a PNG file, apart from what the chunks mean: the
// signature, a walk over a file's chunks before any decoder sees it, and the
// writing of one chunk with its CRC.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "picture/file_bytes.h"

namespace tramelle::detail {

inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                              '\r', '\n', 0x1A, '\n'};

// The extents from the IHDR chunk, and whether every chunk up to the closing
// IEND lies within the file. Checked before libpng sees the file: a few bytes
// could otherwise declare a chunk of gigabytes. The walk stops at the first
// chunk that cannot be one, so that a damaged file is refused at once
// whatever its size; it reads the file front to back, a block at a time.
struct ChunkWalk {
  bool whole = false;
  bool has_header = false;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

ChunkWalk WalkChunks(ByteSource& source);

void AppendBe32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// One chunk: length, type, data, and the CRC-32 of type and data. False when
// the sink refused a byte; the sink knows why.
bool WriteChunk(ByteSink& sink, std::string_view type, std::span<const std::uint8_t> data);

}  // namespace tramelle::detail
