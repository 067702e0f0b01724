// Length-limited Huffman code construction for the encoder.
#pragma once

#include <cstdint>
#include <span>

namespace deziza::lha::detail {

// Optimal code lengths for freq (0 = symbol unused) with no length above
// limit.  With two or more used symbols the code is complete.
void buildCodeLengths(std::span<const std::uint32_t> freq, int limit, std::span<std::uint8_t> lengths);

// Canonical codes for lengths (the order the decoder assumes).
void buildCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace deziza::lha::detail
