// Storage the compressor reuses from one stream to the next: the
// allocations (and their mapped pages) are kept, and whatever an earlier
// stream left in them must not change a later stream's output (each user
// says how it makes sure).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "match_candidate.hpp"

namespace deziza::lha::detail {

struct EncoderMemory {
    std::vector<std::uint8_t> input;  // the input window's buffer
    std::vector<std::uint8_t> output;  // the bit writer's buffer
    std::vector<std::uint32_t> heads;  // hash chains: newest position per hash
    std::vector<std::uint32_t> shortHeads;  // ... per 3-byte hash
    std::vector<std::uint32_t> links;  // ... the next older position per position
    // Where the next stream's numbers start; the highest number while the
    // tables hold nothing of any stream (they are emptied first).
    std::uint64_t chainNumber = std::numeric_limits<std::uint64_t>::max();
    // The optimal parser's: its binary trees (emptied for every stream),
    // and one segment's matches and cheapest ways.
    std::vector<std::uint32_t> treeHeads;     // root per 4-byte hash, newest position per 3-byte hash
    std::vector<std::uint32_t> treeChildren;  // below and above, per position
    std::vector<PositionMatches> segmentPositions;
    std::vector<MatchCandidate> segmentMatches;
    std::vector<std::uint64_t> segmentWays;

    // size elements of storage, grown if needed; contents unspecified.
    template <typename T>
    static std::span<T> take(std::vector<T>& storage, std::size_t size) {
        if (storage.size() < size) storage.resize(size);
        return std::span<T>(storage).first(size);
    }
};

}  // namespace deziza::lha::detail
