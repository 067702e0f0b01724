// What both match finders (hash chains and binary trees) compare and hash.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace deziza::lha {

// Common prefix of a and b, at most limit bytes (8 at a time where the byte
// order allows).
inline unsigned matchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (length + 8 <= limit) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) return length + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
            length += 8;
        }
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

// The four bytes at p, in the machine's order (the hashes only).
inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// Hash of the four bytes at p, in hashBits bits.
template <int hashBits>
inline std::uint32_t hash4(const std::uint8_t* p) {
    return (load32(p) * 2654435761u) >> (32 - hashBits);
}

// Hash of the three bytes at p, in hashBits bits.
template <int hashBits>
inline std::uint32_t hash3(const std::uint8_t* p) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    return (value * 2654435761u) >> (32 - hashBits);
}

}  // namespace deziza::lha
