// Little-endian fields, as LHA headers (and the package trailer) store
// every multi-byte number.  Byte by byte, so alignment and the host's byte
// order do not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace deziza::lha {

constexpr std::uint16_t loadLe16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::uint32_t loadLe32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(loadLe16(p)) | static_cast<std::uint32_t>(loadLe16(p + 2)) << 16;
}

constexpr std::uint64_t loadLe64(const std::uint8_t* p) noexcept {
    return static_cast<std::uint64_t>(loadLe32(p)) | static_cast<std::uint64_t>(loadLe32(p + 4)) << 32;
}

// Stores the low `bytes` bytes of value at p.
constexpr void storeLe(std::uint8_t* p, std::uint64_t value, std::size_t bytes) noexcept {
    for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr void storeLe16(std::uint8_t* p, std::uint16_t value) noexcept { storeLe(p, value, 2); }
constexpr void storeLe32(std::uint8_t* p, std::uint32_t value) noexcept { storeLe(p, value, 4); }
constexpr void storeLe64(std::uint8_t* p, std::uint64_t value) noexcept { storeLe(p, value, 8); }

// Appends the low `bytes` bytes of value.
inline void appendLe(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace deziza::lha
