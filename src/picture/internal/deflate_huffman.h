// Huffman codes for deflate blocks: code lengths from symbol counts, no
// longer than a limit, and the canonical codes of those lengths, bit-reversed
// as deflate sends them (least significant bit first).
#pragma once

#include <cstdint>
#include <span>

namespace tramelle::detail {

// Code lengths for `counts` into `lengths` (same size): 0 for a symbol that
// does not occur, otherwise at most `max_length` bits. The code is complete
// whenever two or more symbols occur; a lone symbol gets one bit.
void HuffmanLengths(std::span<const std::uint32_t> counts, int max_length,
                    std::span<std::uint8_t> lengths);

// The canonical code of each symbol of `lengths` into `codes` (same size),
// its bits reversed; symbols of length 0 get 0.
void HuffmanCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace tramelle::detail
