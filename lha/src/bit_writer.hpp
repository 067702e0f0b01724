// MSB-first bit writer with a 64-bit accumulator, flushing to a Sink.
#pragma once

#include <cstdint>
#include <span>

#include "lha/stream.hpp"

namespace deziza::lha::detail {

class BitWriter {
public:
    // buffer: storage of any contents, a multiple of 4 bytes long.
    BitWriter(Sink& sink, std::span<std::uint8_t> buffer) : sink_(sink), buffer_(buffer) {}

    static constexpr std::size_t kBufferSize = 64 * 1024;  // what the compressor gives it

    // Writes the low n bits of value (n <= 32).
    void put(std::uint32_t value, int n) {
        accumulator_ = (accumulator_ << n) | (value & ((std::uint64_t{1} << n) - 1));
        count_ += n;
        if (count_ >= 32) {
            // Whole 32-bit words leave the accumulator, so the common call
            // is a shift, an or and a compare.
            count_ -= 32;
            const auto word = static_cast<std::uint32_t>(accumulator_ >> count_);
            buffer_[size_] = static_cast<std::uint8_t>(word >> 24);
            buffer_[size_ + 1] = static_cast<std::uint8_t>(word >> 16);
            buffer_[size_ + 2] = static_cast<std::uint8_t>(word >> 8);
            buffer_[size_ + 3] = static_cast<std::uint8_t>(word);
            size_ += 4;
            if (size_ == buffer_.size()) flush();
        }
    }

    // Pads with zero bits to a byte boundary and hands everything to the sink.
    void finish() {
        if (count_ % 8 != 0) put(0, 8 - count_ % 8);
        while (count_ > 0) {
            count_ -= 8;
            buffer_[size_++] = static_cast<std::uint8_t>(accumulator_ >> count_);
            if (size_ == buffer_.size()) flush();
        }
        flush();
    }

    // Bytes handed on so far (all of them once finished).
    std::uint64_t bytesWritten() const { return written_ + size_; }

private:
    void flush() {
        if (size_ != 0) sink_.write(std::span<const std::uint8_t>(buffer_.data(), size_));
        written_ += size_;
        size_ = 0;
    }

    Sink& sink_;
    const std::span<std::uint8_t> buffer_;  // whole words fill it exactly
    std::size_t size_ = 0;
    std::uint64_t accumulator_ = 0;
    int count_ = 0;  // bits in the accumulator not yet in the buffer (< 32)
    std::uint64_t written_ = 0;
};

}  // namespace deziza::lha::detail
