/*
 * Serves bytes from memory through MemorySource and lets VectorSink patch or cut back what it has
 * written.
 */
#include "lha/stream.hpp"

#include <algorithm>
#include <cstring>

#include "lha/error.hpp"

namespace deziza::lha {

std::size_t MemorySource::read(std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(buffer.size(), data_.size() - position_);
    // At the end the count is 0, and memcpy is not called with pointers that may be null.
    if (count != 0) {
        std::memcpy(buffer.data(), data_.data() + position_, count);
    }
    position_ += count;
    return count;
}

void VectorSink::overwrite(std::uint64_t position, std::span<const std::uint8_t> data) {
    // Subtracting, once position is known to be in range, avoids an overflow in position + size.
    if (position > bytes.size() || data.size() > bytes.size() - position) {
        throw Error(ErrorCode::InvalidState, "overwrite past the end of what was written");
    }
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position));
}

void VectorSink::rewind(std::uint64_t position) {
    // Without this test resize() would grow the vector with zero bytes.
    if (position > bytes.size()) throw Error(ErrorCode::InvalidState, "rewind past the end of what was written");
    bytes.resize(static_cast<std::size_t>(position));
}

}  // namespace deziza::lha
