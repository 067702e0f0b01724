// Canonical Huffman decoding table (codes of at most 16 bits).  A primary
// table of TableBits resolves short codes in one lookup; longer codes are
// resolved from the per-length first codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "bit_reader.hpp"
#include "lha/format.hpp"

namespace deziza::lha::detail {

template <int TableBits, int MaxSymbols>
class HuffmanDecoder {
public:
    // A tree of one symbol that is decoded from zero bits.
    void setSingle(unsigned symbol) {
        table_.fill(static_cast<std::uint16_t>(symbol));
    }

    // Builds the code from lengths (0 = unused, at most 16).  Throws
    // BadHuffmanTable when the code is not complete or a length is too long.
    void build(std::span<const std::uint8_t> lengths, const char* what);

    // Decodes one symbol; needs 16 bits available.
    unsigned decode(BitReader& in) const {
        const std::uint16_t entry = table_[in.peek(TableBits)];
        if (entry != kLong) {
            in.consume(entry >> 10);
            return entry & 0x3FFu;
        }
        return decodeLong(in);
    }

private:
    static constexpr std::uint16_t kLong = 0xFFFF;
    unsigned decodeLong(BitReader& in) const;

    std::array<std::uint16_t, (1u << TableBits)> table_{};
    std::array<std::uint32_t, kMaxCodeLength + 2> first_{};
    std::array<std::uint16_t, kMaxCodeLength + 2> count_{};
    std::array<std::uint16_t, kMaxCodeLength + 2> offset_{};
    std::array<std::uint16_t, MaxSymbols> sorted_{};
};

}  // namespace deziza::lha::detail

#include "huffman_decoder_impl.hpp"
