// Template definitions of HuffmanDecoder (included by huffman_decoder.h).
#pragma once

#include "lha/error.hpp"

namespace deziza::lha::detail {

// Checks the lengths, derives the first code and first sorted_ slot of each length, then hands out
// codes in symbol order. An empty or all-zero list fails as incomplete.
template <int TableBits, int MaxSymbols>
void HuffmanDecoder<TableBits, MaxSymbols>::build(std::span<const std::uint8_t> lengths, const char* what) {
    if (lengths.size() > MaxSymbols) {
        throw Error(ErrorCode::BadHuffmanTable, std::string(what) + " has too many symbols");
    }
    count_.fill(0);
    for (std::uint8_t length : lengths) {
        if (length > kMaxCodeLength) {
            throw Error(ErrorCode::BadHuffmanTable, std::string(what) + " has a code longer than 16 bits");
        }
        ++count_[length];
    }
    count_[0] = 0;
    // A code of length n takes 2^(16-n) of the 65536 units of code space, and a complete code uses
    // them all: lengths 1, 2, 2 give 32768 + 16384 + 16384.
    std::uint32_t kraft = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        kraft += static_cast<std::uint32_t>(count_[length]) << (kMaxCodeLength - length);
    }
    if (kraft != (1u << kMaxCodeLength)) {
        throw Error(ErrorCode::BadHuffmanTable,
                    std::string(what) + (kraft > (1u << kMaxCodeLength) ? " is over-full" : " is incomplete"));
    }
    std::array<std::uint32_t, kMaxCodeLength + 2> next{};
    std::uint32_t code = 0;
    std::uint16_t offset = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        first_[length] = code;
        next[length] = code;
        offset_[length] = offset;
        offset = static_cast<std::uint16_t>(offset + count_[length]);
        code = (code + count_[length]) << 1;
    }
    // A moving copy, so that offset_ keeps each length's start for decodeLong.
    std::array<std::uint16_t, kMaxCodeLength + 2> fill = offset_;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) continue;
        sorted_[fill[length]++] = static_cast<std::uint16_t>(symbol);
        const std::uint32_t symbolCode = next[length]++;
        if (length <= TableBits) {
            // A short code owns every index that begins with it: with TableBits 8, code 101 fills
            // 160 to 191. As the code is complete, every slot is rewritten and an earlier build's
            // entries need no clearing.
            const std::uint32_t start = symbolCode << (TableBits - length);
            const std::uint32_t span = 1u << (TableBits - length);
            const auto entry = static_cast<std::uint16_t>((length << 10) | symbol);
            for (std::uint32_t i = 0; i < span; ++i) {
                table_[start + i] = entry;
            }
        } else {
            table_[symbolCode >> (length - TableBits)] = kLong;
        }
    }
}

// Tries the lengths above TableBits in rising order; kLong has ruled out the shorter ones. The
// prefix of a longer code lies past the last code of the prefix's length, so it fails the count
// test: with codes 10, 110 and 111, the bits 110 give index 1 at length 2, which has one code.
template <int TableBits, int MaxSymbols>
unsigned HuffmanDecoder<TableBits, MaxSymbols>::decodeLong(BitReader& in) const {
    const std::uint32_t bits16 = in.peek(kMaxCodeLength);
    for (unsigned length = TableBits + 1; length <= kMaxCodeLength; ++length) {
        const std::uint32_t code = bits16 >> (kMaxCodeLength - length);
        const std::uint32_t index = code - first_[length];
        if (code >= first_[length] && index < count_[length]) {
            in.consume(length);
            return sorted_[offset_[length] + index];
        }
    }
    // Unreachable for a complete code; keeps a corrupt state from looping.
    throw Error(ErrorCode::BadHuffmanTable, "undecodable code");
}

}  // namespace deziza::lha::detail
