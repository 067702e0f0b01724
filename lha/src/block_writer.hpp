// Writes the blocks of the -lh5-/-lh6-/-lh7- stream (block size, the three
// trees, then the symbols) and decides where blocks end.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "bit_writer.hpp"
#include "lha/format.hpp"

namespace deziza::lha::detail {

struct Token {
    std::uint16_t symbol;  // a byte, or matchSymbol(length)
    std::uint16_t offset;  // distance - 1 (matches only)
};

// Position slot of an offset (distance - 1): its bit width.
inline unsigned positionSlot(std::uint32_t offset) { return static_cast<unsigned>(std::bit_width(offset)); }

inline Token literalToken(std::uint8_t byte) { return {byte, 0}; }
inline Token matchToken(unsigned length, std::uint32_t distance) {
    return {static_cast<std::uint16_t>(matchSymbol(length)), static_cast<std::uint16_t>(distance - 1)};
}

// How often each symbol occurs in a run of tokens.
struct SymbolCounts {
    std::array<std::uint32_t, kLiteralSymbols> literal{};
    std::array<std::uint32_t, kMaxPositionSymbols> position{};
    std::size_t tokens = 0;

    void add(Token token) {
        ++literal[token.symbol];
        if (token.symbol >= kFirstMatchSymbol) ++position[positionSlot(token.offset)];
        ++tokens;
    }
    void add(const SymbolCounts& other) {
        for (std::size_t i = 0; i < literal.size(); ++i) literal[i] += other.literal[i];
        for (std::size_t i = 0; i < position.size(); ++i) position[i] += other.position[i];
        tokens += other.tokens;
    }
};

class BlockWriter {
public:
    BlockWriter(BitWriter& out, unsigned positionSymbols, unsigned positionCountBits)
        : out_(out), positionSymbols_(positionSymbols), positionCountBits_(positionCountBits) {}

    // tokens.size() must be 1..kMaxBlockSymbols; counts are the tokens'.
    void write(std::span<const Token> tokens, const SymbolCounts& counts);

    // The bits a block of these counts takes: its size field, its trees and
    // its codes (the positions' extra bits, the same however the tokens are
    // cut into blocks, are left out).
    std::uint64_t cost(const SymbolCounts& counts) const;

private:
    BitWriter& out_;
    const unsigned positionSymbols_;
    const unsigned positionCountBits_;
};

// Collects the parser's tokens in chunks and decides where blocks end: a
// chunk joins the block being built when one block costs fewer bits than
// two (a block has to send its trees; a new block follows changed
// statistics better).
class BlockBuffer {
public:
    static constexpr std::size_t kChunkSymbols = 4096;

    explicit BlockBuffer(BlockWriter& writer) : writer_(writer) { tokens_.reserve(2 * kChunkSymbols); }

    void push(Token token) {
        tokens_.push_back(token);
        chunk_.add(token);
        if (chunk_.tokens == kChunkSymbols) endChunk();
    }
    // Ends the chunk early (the parser's own unit of statistics).
    void endChunk();
    // Writes everything collected.
    void flush();

private:
    BlockWriter& writer_;
    std::vector<Token> tokens_;  // the block being built, then the chunk
    SymbolCounts block_;
    std::uint64_t blockCost_ = 0;
    SymbolCounts chunk_;
};

}  // namespace deziza::lha::detail
