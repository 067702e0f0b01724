// The -lh5-/-lh6-/-lh7- compressor.
#pragma once

#include <cstdint>
#include <span>

#include "lha/method.hpp"
#include "lha/stream.hpp"

namespace lha {

struct EncoderOptions {
    Method method = Method::Lh5;   // Lh5, Lh6 or Lh7
    int maxSearchDepth = 48;       // match-finder tree nodes visited per position
};

// Compresses data into out as one complete stream (zero-padded to a byte).
// Returns the number of bytes written.
std::uint64_t compress(std::span<const std::uint8_t> data, Sink& out,
                       const EncoderOptions& options = {});

}  // namespace lha
