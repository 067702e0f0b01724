#include "lha/stream.hpp"

#include <algorithm>
#include <cstring>

namespace lha {

std::size_t MemorySource::read(std::span<std::uint8_t> buffer) {
    const std::size_t count = std::min(buffer.size(), data_.size() - position_);
    if (count != 0) {
        std::memcpy(buffer.data(), data_.data() + position_, count);
    }
    position_ += count;
    return count;
}

}  // namespace lha
