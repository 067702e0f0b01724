// Buffered, position-counting input over a Source, for the archive reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lha/stream.hpp"

namespace deziza::lha::detail {

class ByteInput {
public:
    explicit ByteInput(Source& source, std::uint64_t startPosition = 0)
        : source_(source), buffer_(64 * 1024), position_(startPosition) {}

    // Copies up to n bytes; fewer only at the end of the input.
    std::size_t read(std::uint8_t* out, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            if (pos_ == end_ && !fill()) break;
            const std::size_t count = std::min(n - done, end_ - pos_);
            std::memcpy(out + done, buffer_.data() + pos_, count);
            pos_ += count;
            done += count;
        }
        position_ += done;
        return done;
    }

    // The next byte without consuming it, or -1 at the end of the input.
    int peek() {
        if (pos_ == end_ && !fill()) return -1;
        return buffer_[pos_];
    }

    // Skips up to n bytes; returns how many were skipped.
    std::uint64_t skip(std::uint64_t n) {
        std::uint64_t done = 0;
        while (done < n) {
            if (pos_ == end_ && !fill()) break;
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, end_ - pos_));
            pos_ += count;
            done += count;
        }
        position_ += done;
        return done;
    }

    std::uint64_t position() const { return position_; }

private:
    bool fill() {
        if (ended_) return false;
        const std::size_t got = source_.read(buffer_);
        if (got == 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        end_ = got;
        return true;
    }

    Source& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t position_;
    bool ended_ = false;
};

// At most `limit` bytes of a ByteInput, as a Source (a member's packed data).
class LimitedSource final : public Source {
public:
    LimitedSource(ByteInput& input, std::uint64_t limit) : input_(input), remaining_(limit) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining_));
        const std::size_t got = input_.read(buffer.data(), want);
        remaining_ -= got;
        return got;
    }

private:
    ByteInput& input_;
    std::uint64_t remaining_;
};

}  // namespace deziza::lha::detail
