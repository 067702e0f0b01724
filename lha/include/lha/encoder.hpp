// The -lh5-/-lh6-/-lh7- compressor.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "lha/method.hpp"
#include "lha/stream.hpp"

namespace deziza::lha {

// Compression levels, as gzip and 7-Zip number them: 1 is the fastest, 9
// the smallest output.  1-3 parse over hash chains (greedy, or lazily at
// 3), 4-9 take the cheapest path over binary-tree matches.  Every level
// writes the same standard stream; only the choice of matches differs.
inline constexpr int kMinLevel = 1;
inline constexpr int kDefaultLevel = 6;
inline constexpr int kMaxLevel = 9;

struct EncoderOptions {
    Method method = Method::Lh5;  // Lh5, Lh6 or Lh7
    int level = kDefaultLevel;    // kMinLevel .. kMaxLevel
};

// Compresses everything input delivers into out as one complete stream
// (zero-padded to a byte), reading it once.  Memory does not grow with the
// input's length.  Returns the number of bytes written.
std::uint64_t compress(Source& input, Sink& out, const EncoderOptions& options = {});
std::uint64_t compress(std::span<const std::uint8_t> data, Sink& out, const EncoderOptions& options = {});

// The same, keeping the buffers and match tables from one stream to the
// next: a worker compressing many small files sets them up once.  The
// output is the same as compress()'s.  One thread at a time.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    std::uint64_t compress(Source& input, Sink& out, const EncoderOptions& options = {});

private:
    struct Memory;
    std::unique_ptr<Memory> memory_;
};

}  // namespace deziza::lha
