// MSB-first bit writer with a 64-bit accumulator, flushing to a Sink.
#pragma once

#include <cstdint>
#include <vector>

#include "lha/stream.hpp"

namespace deziza::lha::detail {

class BitWriter {
public:
    explicit BitWriter(Sink& sink) : sink_(sink) { out_.reserve(kFlushSize + 16); }

    // Writes the low n bits of value (n <= 32).
    void put(std::uint32_t value, int n) {
        if (n == 0) return;
        accumulator_ = (accumulator_ << n) | (value & ((std::uint64_t{1} << n) - 1));
        count_ += n;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(accumulator_ >> count_));
        }
        if (out_.size() >= kFlushSize) flush();
    }

    // Pads with zero bits to a byte boundary and hands everything to the sink.
    void finish() {
        if (count_ > 0) put(0, 8 - count_);
        flush();
    }

    std::uint64_t bytesWritten() const { return written_ + out_.size(); }

private:
    static constexpr std::size_t kFlushSize = 64 * 1024;
    void flush() {
        if (!out_.empty()) sink_.write(out_);
        written_ += out_.size();
        out_.clear();
    }

    Sink& sink_;
    std::vector<std::uint8_t> out_;
    std::uint64_t accumulator_ = 0;
    int count_ = 0;
    std::uint64_t written_ = 0;
};

}  // namespace deziza::lha::detail
