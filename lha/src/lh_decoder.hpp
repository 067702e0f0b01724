// Decoder of the -lh4- .. -lh7- streams (LZ77 + static Huffman blocks).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bit_reader.hpp"
#include "huffman_decoder.hpp"
#include "lha/format.hpp"
#include "lha/method.hpp"
#include "lha/stream.hpp"

#if defined(__GNUC__) || defined(__clang__)
#define LHA_RESTRICT __restrict__
#else
#define LHA_RESTRICT
#endif

namespace deziza::lha::detail {

// A Source that can also lend its own buffer: view() returns the next bytes
// (at most max) without copying them, valid until the next call; empty at
// the end.
class ViewSource : public Source {
public:
    virtual std::span<const std::uint8_t> view(std::size_t max) = 0;
};

class LhDecoder final : public ViewSource {
public:
    // history: see makeDecoder(); null for a ring of the decoder's own.
    LhDecoder(const MethodInfo& info, Source& packed, std::uint64_t packedSize, std::uint64_t originalSize,
              std::vector<std::uint8_t>* history = nullptr);
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::span<const std::uint8_t> view(std::size_t max) override;

private:
    void decodeSome();
    std::uint64_t decodeSymbols(std::uint8_t* LHA_RESTRICT ring, std::uint64_t written, std::uint64_t limit);
    void readBlockHeader();
    void readPreTree();
    void readLiteralTree();
    void readPositionTree();
    void checkInput() const;

    BitReader in_;
    const int positionSymbols_;
    const int positionCountBits_;
    const std::uint32_t windowSize_;
    std::vector<std::uint8_t> own_;  // the ring, unless one is lent
    std::span<std::uint8_t> ring_;   // output history plus undelivered output
    std::size_t mask_;
    std::uint64_t written_ = 0;
    std::uint64_t delivered_ = 0;
    const std::uint64_t total_;
    std::uint32_t blockRemaining_ = 0;
    HuffmanDecoder<8, kPreTreeSymbols> preTree_;
    HuffmanDecoder<12, kLiteralSymbols> literalTree_;
    HuffmanDecoder<8, kMaxPositionSymbols> positionTree_;
};

}  // namespace deziza::lha::detail
