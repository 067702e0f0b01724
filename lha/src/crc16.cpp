#include "lha/crc16.h"

#include <array>

namespace lha {
namespace {

constexpr std::array<std::uint16_t, 256> makeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xA001u : value >> 1;
        }
        table[i] = static_cast<std::uint16_t>(value);
    }
    return table;
}

constexpr auto kTable = makeTable();

}  // namespace

void Crc16::update(std::span<const std::uint8_t> data) noexcept {
    unsigned crc = value_;
    for (std::uint8_t byte : data) {
        crc = (crc >> 8) ^ kTable[(crc ^ byte) & 0xFF];
    }
    value_ = static_cast<std::uint16_t>(crc);
}

}  // namespace lha
