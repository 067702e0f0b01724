// MSB-first bit reader over a member's packed data, with a 64-bit buffer.
// Past the end of the packed data it supplies zero bits (a table decoder
// may look ahead); overrun() tells whether any of those were consumed.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "lha/stream.hpp"

namespace deziza::lha::detail {

class BitReader {
public:
    BitReader(Source& source, std::uint64_t size) : source_(source), remaining_(size) {}

    // Makes at least 57 bits available.
    void refill() {
        if (count_ > 56) return;
        if (end_ - pos_ >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, input_.data() + pos_, 8);
            word = toBigEndian(word);
            buffer_ |= word >> count_;
            const int bytes = (63 - count_) >> 3;
            pos_ += static_cast<std::size_t>(bytes);
            count_ += bytes * 8;
            return;
        }
        while (count_ <= 56) {
            if (pos_ == end_ && !fill()) {
                padBits_ += 8;
                count_ += 8;
                continue;
            }
            buffer_ |= static_cast<std::uint64_t>(input_[pos_++]) << (56 - count_);
            count_ += 8;
        }
    }

    // The next n bits (1..32) without consuming them; refill() first.
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(buffer_ >> (64 - n)); }
    void consume(int n) {
        buffer_ <<= n;
        count_ -= n;
    }
    // The next n bits (1..32), which must be available.
    std::uint32_t take(int n) {
        const std::uint32_t value = peek(n);
        consume(n);
        return value;
    }
    std::uint32_t bits(int n) {
        if (n == 0) return 0;
        if (count_ < n) refill();
        const std::uint32_t value = peek(n);
        consume(n);
        return value;
    }
    int available() const { return count_; }

    // True once a bit beyond the end of the packed data has been consumed.
    bool overrun() const { return count_ < padBits_; }
    // True when the source ended before the packed size was delivered.
    bool sourceEnded() const { return sourceEnded_; }

private:
    static std::uint64_t toBigEndian(std::uint64_t littleEndianWord) {
#if defined(__GNUC__) || defined(__clang__)
        return __builtin_bswap64(littleEndianWord);
#else
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 8) | ((littleEndianWord >> (8 * i)) & 0xFF);
        return value;
#endif
    }

    bool fill() {
        if (remaining_ == 0) return false;
        const std::size_t want = remaining_ < input_.size() ? static_cast<std::size_t>(remaining_) : input_.size();
        const std::size_t got = source_.read(std::span<std::uint8_t>(input_.data(), want));
        if (got == 0) {
            sourceEnded_ = true;
            remaining_ = 0;
            return false;
        }
        remaining_ -= got;
        pos_ = 0;
        end_ = got;
        return true;
    }

    Source& source_;
    std::uint64_t remaining_;
    std::array<std::uint8_t, 8192> input_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
    int padBits_ = 0;
    bool sourceEnded_ = false;
};

}  // namespace deziza::lha::detail
