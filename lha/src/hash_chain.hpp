// Hash-chain match finder for the fast levels: every 3-byte hash heads a
// chain of the earlier positions with that hash, newest first.  A search
// walks at most `chain` links and stops early at a match of `nice` bytes;
// cheap to insert, and the lazy parse asks it only at token boundaries.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "input_window.hpp"
#include "match_length.hpp"
#include "lha/format.hpp"

namespace deziza::lha::detail {

struct Match {
    unsigned length = 0;  // 0: none
    std::uint32_t distance = 0;
};

class HashChain {
public:
    static constexpr std::uint64_t kRebaseInterval = std::uint64_t{1} << 31;

    // The input must hold the window before every position asked about and
    // kMaxMatch bytes after it (or the rest of the input).
    HashChain(const InputWindow& input, std::uint32_t window, std::uint64_t rebaseInterval = kRebaseInterval)
        : input_(input),
          window_(window),
          mask_(window - 1),
          rebaseInterval_(rebaseInterval),
          head_(std::size_t{1} << kHashBits, kNone),
          previous_(window, kNone) {}

    // Adds position to its chain.
    void insert(std::uint64_t position) {
        if (input_.end() - position < kMinMatch) return;
        if (position - base_ >= rebaseInterval_) rebase(position);
        const std::uint32_t self = static_cast<std::uint32_t>(position - base_);
        std::uint32_t& head = head_[hash(input_.at(position))];
        previous_[self & mask_] = head;
        head = self;
    }

    // The longest match for position among the positions inserted before it
    // (position itself not yet inserted), longer than `atLeast`; the
    // nearest of equal length.  Walks at most `chain` links.
    Match longest(std::uint64_t position, unsigned atLeast, unsigned chain, unsigned nice) const {
        Match best;
        const std::uint64_t available = input_.end() - position;
        if (available < kMinMatch) return best;
        const unsigned limit = static_cast<unsigned>(std::min<std::uint64_t>(kMaxMatch, available));
        nice = std::min(nice, limit);
        unsigned bestLength = std::max(atLeast, kMinMatch - 1);
        if (bestLength >= limit) return best;
        const std::uint8_t* const current = input_.at(position);
        const std::uint32_t self = static_cast<std::uint32_t>(position - base_);
        std::uint32_t candidate = head_[hash(current)];
        while (candidate != kNone && chain-- > 0) {
            const std::uint32_t distance = self - candidate;
            if (distance > window_ || distance == 0) break;
            const std::uint8_t* const earlier = current - distance;
            // The byte that would make the match longer than the best so
            // far rules most candidates out with one comparison.
            if (earlier[bestLength] == current[bestLength]) {
                const unsigned length = matchLength(earlier, current, limit);
                if (length > bestLength) {
                    bestLength = length;
                    best = {length, distance};
                    if (length >= nice) break;
                }
            }
            candidate = previous_[candidate & mask_];
        }
        return best;
    }

private:
    static constexpr int kHashBits = 15;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    void rebase(std::uint64_t position) {
        base_ = position;
        std::fill(head_.begin(), head_.end(), kNone);
    }

    static std::uint32_t hash(const std::uint8_t* p) { return hash3<kHashBits>(p); }

    const InputWindow& input_;
    const std::uint32_t window_;
    const std::uint32_t mask_;
    const std::uint64_t rebaseInterval_;
    std::uint64_t base_ = 0;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> previous_;  // per position (mod the window): the next older in its chain
};

}  // namespace deziza::lha::detail
