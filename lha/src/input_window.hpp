// The compressor's view of its input: a buffer that slides over the
// Source, keeping a window of history behind the bytes being coded and
// enough bytes ahead of them.  Memory is the buffer's capacity, whatever
// the input's length.
//
// Positions are absolute (bytes from the start of the input).  Whether a
// byte near the end is known never depends on how the Source cut its reads:
// the buffer is always filled as far as it can be, so the output does not
// either.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "lha/stream.hpp"

namespace deziza::lha::detail {

class InputWindow {
public:
    // history: bytes that must stay behind the oldest position still coded;
    // buffer: storage of any contents (larger means fewer, cheaper slides).
    InputWindow(Source& source, std::size_t history, std::span<std::uint8_t> buffer)
        : source_(source), history_(history), buffer_(buffer) {}

    // Makes [position, position + ahead) available, or as much of it as the
    // input holds; positions before position - history may be dropped.
    // Pointers from at() are invalid afterwards.  Returns end().
    std::uint64_t require(std::uint64_t position, std::size_t ahead) {
        if (end_ - position >= ahead || ended_) return end_;
        const std::uint64_t keep = position > history_ ? position - history_ : 0;
        if (keep > start_ && position + ahead > start_ + buffer_.size()) {
            const std::size_t drop = static_cast<std::size_t>(keep - start_);
            std::memmove(buffer_.data(), buffer_.data() + drop, static_cast<std::size_t>(end_ - keep));
            start_ = keep;
        }
        while (!ended_ && end_ < start_ + buffer_.size()) {
            const std::size_t used = static_cast<std::size_t>(end_ - start_);
            const std::size_t got = source_.read(buffer_.subspan(used));
            if (got == 0) {
                ended_ = true;
            }
            end_ += got;
        }
        return end_;
    }

    const std::uint8_t* at(std::uint64_t position) const {
        return buffer_.data() + static_cast<std::size_t>(position - start_);
    }

    // End of the bytes read so far; the input's end once ended().
    std::uint64_t end() const { return end_; }
    bool ended() const { return ended_; }

private:
    Source& source_;
    const std::size_t history_;
    const std::span<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;  // position of buffer_[0]
    std::uint64_t end_ = 0;
    bool ended_ = false;
};

}  // namespace deziza::lha::detail
