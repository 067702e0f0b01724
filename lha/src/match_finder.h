// Hash chains over the whole input for the compressor: the head of each
// 3-byte hash and, per position, the previous position with the same hash
// (kept for one window).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace lha::detail {

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;

struct MatchCandidate {
    std::uint16_t length;
    std::uint32_t distance;
};

class MatchFinder {
public:
    MatchFinder(std::span<const std::uint8_t> data, std::uint32_t window, int maxChain)
        : data_(data), window_(window), maxChain_(maxChain),
          head_(std::size_t{1} << kHashBits, -1), previous_(window, -1) {}

    // Adds position to the chains.
    void insert(std::size_t position) {
        if (position + kMinMatch > data_.size()) return;
        const std::uint32_t h = hash(position);
        previous_[position & (window_ - 1)] = head_[h];
        head_[h] = static_cast<std::int64_t>(position);
    }

    // Matches for position among inserted positions, in increasing length
    // (each the nearest with that length), at most `limit` bytes long.
    // Returns the number written to out.
    std::size_t find(std::size_t position, std::size_t limit, MatchCandidate* out, std::size_t capacity) const {
        const std::size_t available = std::min(data_.size() - position, limit);
        if (available < kMinMatch) return 0;
        const unsigned maxLength = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, available));
        const std::uint8_t* const current = data_.data() + position;
        unsigned best = kMinMatch - 1;
        std::size_t count = 0;
        std::int64_t candidate = head_[hash(position)];
        int chain = maxChain_;
        bool good = false;
        while (candidate >= 0 && chain-- > 0) {
            const std::size_t from = static_cast<std::size_t>(candidate);
            if (position - from > window_) break;
            const std::uint8_t* const earlier = data_.data() + from;
            if (earlier[best] == current[best] && earlier[0] == current[0] && earlier[1] == current[1]) {
                const unsigned length = matchLength(earlier, current, maxLength);
                if (length > best) {
                    best = length;
                    const MatchCandidate found{static_cast<std::uint16_t>(length),
                                               static_cast<std::uint32_t>(position - from)};
                    if (count < capacity) {
                        out[count++] = found;
                    } else {
                        out[capacity - 1] = found;
                    }
                    if (length == maxLength) break;
                    // A good match found: look at fewer further candidates.
                    if (length >= kGoodLength && !good) {
                        good = true;
                        chain >>= 2;
                    }
                }
            }
            const std::int64_t next = previous_[from & (window_ - 1)];
            if (next >= candidate) break;
            candidate = next;
        }
        return count;
    }

private:
    static constexpr int kHashBits = 15;

    // Common prefix of a and b, at most limit bytes (8 at a time where the
    // byte order allows).
    static unsigned matchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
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
    static constexpr unsigned kGoodLength = 32;

    std::uint32_t hash(std::size_t position) const {
        const std::uint32_t value = static_cast<std::uint32_t>(data_[position]) << 16 |
                                    static_cast<std::uint32_t>(data_[position + 1]) << 8 | data_[position + 2];
        return (value * 2654435761u) >> (32 - kHashBits);
    }

    std::span<const std::uint8_t> data_;
    const std::uint32_t window_;
    const int maxChain_;
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> previous_;
};

}  // namespace lha::detail
