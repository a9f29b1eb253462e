// A zlib stream (deflate in a zlib wrapper, Adler-32 at the end) made from
// bytes that arrive in pieces of any size.
//
// Made for the pixel data of palette and grey pictures, which repeat at the
// period of whatever made them: an ordered dither repeats its matrix, so the
// best match usually lies a few rows up or a few pixels left, behind hundreds
// of entries of a hash chain of short keys that each match for a period. The
// match finder therefore tries first the last distances used, then a chain
// of the positions whose next 8 bytes agree, and only when that finds no
// match as long a short chain of 4-byte keys; it matches lazily, one
// position ahead, with a shallower search there. In the 8-byte chain a run
// that repeats at a period of at most 8 bytes (a flat stretch of dither)
// takes one entry per period; its entries are tried as three, the youngest,
// the oldest and the one whose run ends where the bytes searched for stop
// repeating, so that the walk reaches the rows above in a few steps. Blocks
// are dynamic Huffman, or fixed or stored where that is smaller.
//
// The stream depends on the bytes alone, never on how they were cut into
// pieces: Write(a); Write(b) gives what Write(ab) gives. Memory is bounded
// (under 1 MiB) whatever the length of the input. The stream grows in
// output() until the caller empties it with ClearOutput(); each Write may
// add to it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tramelle::detail {

struct DeflateSettings {
  // How many entries of the hash chains each search visits at most: of
  // the chain of positions whose next 8 bytes agree, then, unless that
  // found a match as long, of the chain of 4 bytes.
  int long_chain = 80;
  int chain = 32;
  // A match at least this long is taken without looking one position ahead.
  int lazy = 32;
  // A match at least this long ends the search.
  int nice = 128;
  // The look ahead walks each chain for 2^-look_ahead_shift of its steps,
  // and shorter past a good match: it only decides whether to wait a byte.
  int look_ahead_shift = 3;
};

// The settings of the compression levels 7 (and below), 8 and 9 (and above):
// each deeper search trades time for a smaller stream.
DeflateSettings DeflateSettingsOfLevel(int level);

class DeflateEncoder {
 public:
  // What the encoder makes: a whole zlib stream, or a piece of a longer
  // deflate stream with neither the zlib header nor the Adler-32, for
  // segments compressed apart and joined (segmented_deflate.h).
  enum class Wrapping { kZlib, kRaw };

  explicit DeflateEncoder(DeflateSettings settings = {}, Wrapping wrapping = Wrapping::kZlib);
  ~DeflateEncoder();
  DeflateEncoder(const DeflateEncoder&) = delete;
  DeflateEncoder& operator=(const DeflateEncoder&) = delete;

  // Bytes that precede the input, at most the last 32 KiB of them: matches
  // may reach into them, but nothing is made for them. Only before the
  // first Write.
  void SetDictionary(std::span<const std::uint8_t> dictionary);

  void Write(std::span<const std::uint8_t> bytes);
  // Ends the stream; nothing may be written after.
  void Finish();
  // Raw only: ends the piece on a byte boundary with an empty stored block
  // (a sync flush), so that another piece may follow it; nothing may be
  // written after.
  void FinishWithSyncFlush();

  // The stream's bytes made so far and not yet taken.
  const std::vector<std::uint8_t>& output() const;
  void ClearOutput();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `bytes` as one zlib stream.
std::vector<std::uint8_t> DeflateAll(std::span<const std::uint8_t> bytes,
                                     DeflateSettings settings = {});

}  // namespace tramelle::detail
