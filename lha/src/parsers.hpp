// The two ways the compressor turns input into tokens.  Both read through
// an InputWindow (bounded memory, any input length) and hand their tokens to
// a BlockBuffer; which one a level uses, and how hard it searches, is the
// level table's choice (encoder.cpp).
#pragma once

#include <cstdint>

#include "block_writer.hpp"
#include "encoder_memory.hpp"
#include "input_window.hpp"

namespace deziza::lha::detail {

// Hash chains searched at token boundaries; with `lazy`, a match is put
// off by one byte when the next position has a longer one.
struct LazyParameters {
    bool lazy;
    unsigned chain;         // links walked per search
    unsigned goodLength;    // a match this long quarters the chain of the next search
    unsigned niceLength;    // a match this long ends a search
    unsigned lazyLength;    // a match this long is taken without looking one byte on
    unsigned insertLength;  // positions inside longer matches are not indexed
};

// Cheapest path per segment over binary-tree matches, priced with the
// statistics of what came before; block ends are weighed at segment ends.
struct OptimalParameters {
    int searchDepth;      // tree nodes visited per position
    unsigned niceLength;  // the tree's length: a match this long is taken whole
    bool indexCovered;    // positions inside a match taken whole are added to the finder
    int passes;           // paths found per segment, each priced with the one before
};

void lazyParse(InputWindow& input, std::uint32_t window, const LazyParameters& parameters, EncoderMemory& memory,
               BlockBuffer& out);
void optimalParse(InputWindow& input, std::uint32_t window, int positionSymbols, const OptimalParameters& parameters,
                  EncoderMemory& memory, BlockBuffer& out);

// Bytes each parser wants ahead of the position it codes; the input window
// is sized from these.
inline constexpr std::size_t kLazyLookahead = kMaxMatch + 8;
inline constexpr std::size_t kOptimalSegment = 16384;
inline constexpr std::size_t kOptimalLookahead = kOptimalSegment + kMaxMatch + 8;

}  // namespace deziza::lha::detail
