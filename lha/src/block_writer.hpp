// Writes one block of the -lh5-/-lh6-/-lh7- stream: block size, the three
// trees, then the symbols.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "bit_writer.hpp"
#include "lha/format.hpp"

namespace lha::detail {

struct Token {
    std::uint16_t symbol;    // a byte, or matchSymbol(length)
    std::uint16_t offset;    // distance - 1 (matches only)
};

class BlockWriter {
public:
    BlockWriter(BitWriter& out, int positionSymbols, int positionCountBits)
        : out_(out), positionSymbols_(positionSymbols), positionCountBits_(positionCountBits) {}

    // tokens.size() must be 1..65535.
    void write(const std::vector<Token>& tokens);

private:
    void writePtTree(const std::vector<std::uint8_t>& lengths, unsigned countBits, bool preTree);
    void writeSingle(unsigned symbol, unsigned countBits);

    BitWriter& out_;
    const int positionSymbols_;
    const int positionCountBits_;
};

// Position slot of an offset (distance - 1): its bit width.
inline unsigned positionSlot(std::uint32_t offset) { return static_cast<unsigned>(std::bit_width(offset)); }

}  // namespace lha::detail
