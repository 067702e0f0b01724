// What the optimal parser's match finder reports, and where a segment keeps
// it (types of their own so that the storage can outlive a stream).
#pragma once

#include <cstdint>

namespace deziza::lha::detail {

struct MatchCandidate {
    std::uint16_t length;
    std::uint32_t distance;
};

// Where a position's matches are among a segment's candidates.
struct PositionMatches {
    std::uint32_t first;  // index of the first
    std::uint8_t count;
    bool covered;  // inside a long match taken whole
};

}  // namespace deziza::lha::detail
