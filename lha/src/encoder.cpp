#include "lha/encoder.h"

#include <algorithm>
#include <vector>

#include "bit_writer.h"
#include "block_writer.h"
#include "lha/error.h"

namespace lha {
namespace {

using detail::Token;

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 256;
constexpr std::size_t kBlockSymbols = 8192;
constexpr int kHashBits = 15;
// A 3-byte match this far back costs about as much as three literals.
constexpr std::uint32_t kShortMatchMaxDistance = 4096;

// Hash chains over the whole input: head per hash, previous occurrence per
// position (kept for one window).
class MatchFinder {
public:
    MatchFinder(std::span<const std::uint8_t> data, std::uint32_t window, int maxChain)
        : data_(data), window_(window), maxChain_(maxChain),
          head_(std::size_t{1} << kHashBits, -1), previous_(window, -1) {}

    // Adds position to the chains (needs 3 bytes from position).
    void insert(std::size_t position) {
        if (position + kMinMatch > data_.size()) return;
        const std::uint32_t h = hash(position);
        previous_[position & (window_ - 1)] = head_[h];
        head_[h] = static_cast<std::int64_t>(position);
    }

    // Longest match for position among earlier inserted positions.
    unsigned find(std::size_t position, std::uint32_t& distance) const {
        const std::size_t available = data_.size() - position;
        if (available < kMinMatch) return 0;
        const unsigned maxLength = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, available));
        const std::uint8_t* const current = data_.data() + position;
        unsigned best = kMinMatch - 1;
        std::int64_t candidate = head_[hash(position)];
        int chain = maxChain_;
        while (candidate >= 0 && chain-- > 0) {
            const std::size_t from = static_cast<std::size_t>(candidate);
            if (position - from > window_) break;
            const std::uint8_t* const earlier = data_.data() + from;
            if (earlier[best] == current[best] && earlier[0] == current[0] && earlier[1] == current[1]) {
                unsigned length = 2;
                while (length < maxLength && earlier[length] == current[length]) ++length;
                if (length > best) {
                    best = length;
                    distance = static_cast<std::uint32_t>(position - from);
                    if (length == maxLength) break;
                }
            }
            const std::int64_t next = previous_[from & (window_ - 1)];
            if (next >= candidate) break;
            candidate = next;
        }
        if (best == kMinMatch && distance > kShortMatchMaxDistance) return 0;
        return best >= kMinMatch ? best : 0;
    }

private:
    std::uint32_t hash(std::size_t position) const {
        const std::uint32_t value = static_cast<std::uint32_t>(data_[position]) << 16 |
                                    static_cast<std::uint32_t>(data_[position + 1]) << 8 | data_[position + 2];
        return (value * 2654435761u) >> (32 - kHashBits);
    }

    std::span<const std::uint8_t> data_;
    const std::uint32_t window_;
    const int maxChain_;
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> previous_;
};

}  // namespace

std::uint64_t compress(std::span<const std::uint8_t> data, Sink& out, const EncoderOptions& options) {
    if (options.method != Method::Lh5 && options.method != Method::Lh6 && options.method != Method::Lh7) {
        throw Error(ErrorCode::UnsupportedMethod, "the compressor writes -lh5-, -lh6- or -lh7- only");
    }
    const MethodInfo& info = methodInfo(options.method);
    const std::uint32_t window = 1u << info.dictionaryBits;
    detail::BitWriter bits(out);
    detail::BlockWriter blocks(bits, info.positionSymbols, info.positionCountBits);
    MatchFinder finder(data, window, std::max(1, options.maxChain));

    std::vector<Token> tokens;
    tokens.reserve(kBlockSymbols);
    auto emit = [&](Token token) {
        tokens.push_back(token);
        if (tokens.size() == kBlockSymbols) {
            blocks.write(tokens);
            tokens.clear();
        }
    };

    std::size_t position = 0;
    std::uint32_t distance = 0;
    unsigned length = finder.find(position, distance);
    while (position < data.size()) {
        finder.insert(position);
        if (length == 0) {
            emit({data[position], 0});
            ++position;
            length = finder.find(position, distance);
            continue;
        }
        // Lazy evaluation: a longer match one byte later wins over this one.
        std::uint32_t nextDistance = 0;
        const unsigned nextLength = length < kMaxMatch ? finder.find(position + 1, nextDistance) : 0;
        if (nextLength > length) {
            emit({data[position], 0});
            ++position;
            length = nextLength;
            distance = nextDistance;
            continue;
        }
        emit({static_cast<std::uint16_t>(length - kMinMatch + 256), static_cast<std::uint16_t>(distance - 1)});
        for (unsigned i = 1; i < length; ++i) finder.insert(position + i);
        position += length;
        length = finder.find(position, distance);
    }
    if (!tokens.empty()) blocks.write(tokens);
    bits.finish();
    return bits.bytesWritten();
}

}  // namespace lha
