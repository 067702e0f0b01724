// Storage the compressor reuses from one stream to the next: the
// allocations (and their mapped pages) are kept, and whatever an earlier
// stream left in them must not change a later stream's output (each user
// says how it makes sure).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace deziza::lha::detail {

struct EncoderMemory {
    std::vector<std::uint8_t> input;  // the input window's buffer
    std::vector<std::uint8_t> output;  // the bit writer's buffer
    std::vector<std::uint32_t> heads;  // hash chains: newest position per hash
    std::vector<std::uint32_t> shortHeads;  // ... per 3-byte hash
    std::vector<std::uint32_t> links;  // ... the next older position per position
    bool chainsValid = false;  // heads and shortHeads hold numbers below chainNumber
    std::uint64_t chainNumber = 0;  // where the next stream's numbers start

    // size elements of storage, grown if needed; contents unspecified.
    template <typename T>
    static std::span<T> take(std::vector<T>& storage, std::size_t size) {
        if (storage.size() < size) storage.resize(size);
        return std::span<T>(storage).first(size);
    }
};

}  // namespace deziza::lha::detail
