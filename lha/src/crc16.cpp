/*
 * Computes a CRC-16 over data fed in pieces. Compile-time tables let update() fold in eight bytes
 * at a time and finish the rest singly; value_ carries the state between calls, so how the data is
 * split does not change the result.
 */
#include "lha/crc16.hpp"

#include <array>
#include <cstring>

namespace deziza::lha {
namespace {

using Tables = std::array<std::array<std::uint16_t, 256>, 8>;

// Table k advances the CRC over a byte followed by k zero bytes, so eight
// bytes are folded in with eight independent lookups.
constexpr Tables makeTables() {
    Tables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits leave at the low end, so the polynomial is in reflected form. Entry 1 ends as
            // 0xC0C1.
            value = (value & 1) ? (value >> 1) ^ 0xA001u : value >> 1;
        }
        tables[0][i] = static_cast<std::uint16_t>(value);
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned previous = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    }
    return tables;
}

constexpr Tables kTables = makeTables();

}  // namespace

void Crc16::update(std::span<const std::uint8_t> data) noexcept {
    unsigned crc = value_;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    while (n >= 8) {
        // The 16-bit CRC overlaps only the first two bytes. Byte p[0] has seven bytes after it,
        // hence table 7; p[7] has none, hence table 0.
        const std::uint32_t low = (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24)) ^ crc;
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
              kTables[4][low >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) {
        crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFF];
    }
    value_ = static_cast<std::uint16_t>(crc);
}

}  // namespace deziza::lha
