// Hash-chain match finder for the fast levels: every 4-byte hash heads a
// chain of the earlier positions with that hash, newest first, and every
// 3-byte hash keeps its newest position (for matches of three bytes, when
// there is no longer one).  A search walks at most `chain` links and stops
// early at a match of `nice` bytes; cheap to insert, and the lazy parse asks
// it only at token boundaries.
//
// The tables outlive the finder (EncoderMemory): a stream numbers its
// positions on from where the one before left off, a window and more
// beyond, so what an earlier stream left is too far back to be taken and
// the tables need no clearing between streams.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "encoder_memory.hpp"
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
    // The tables live in memory (window must be a power of two).
    HashChain(const InputWindow& input, std::uint32_t window, EncoderMemory& memory,
              std::uint64_t rebaseInterval = kRebaseInterval)
        : input_(input),
          window_(window),
          mask_(window - 1),
          rebaseInterval_(rebaseInterval),
          memory_(memory),
          head_(EncoderMemory::take(memory.heads, std::size_t{1} << kHashBits)),
          head3_(EncoderMemory::take(memory.shortHeads, std::size_t{1} << kHash3Bits)),
          previous_(EncoderMemory::take(memory.links, window)) {
        if (memory.chainNumber >= rebaseInterval_ / 2) {
            rebase(0);  // new tables (their number is the highest), or numbers grown large
        } else {
            base_ = 0 - memory.chainNumber;  // position 0 is numbered chainNumber
        }
    }

    ~HashChain() {
        // No number of this stream is within reach of the next one's.
        memory_.chainNumber = (input_.end() - base_) + kLargestWindow + 1;
    }

    HashChain(const HashChain&) = delete;
    HashChain& operator=(const HashChain&) = delete;

    // Adds position to its chain.
    void insert(std::uint64_t position) {
        const std::uint64_t available = input_.end() - position;
        if (available < kMinMatch) return;
        if (position - base_ >= rebaseInterval_) rebase(position);
        const std::uint32_t self = static_cast<std::uint32_t>(position - base_);
        const std::uint8_t* const p = input_.at(position);
        head3_[hash3<kHash3Bits>(p)] = self;
        if (available < 4) return;
        std::uint32_t& head = head_[hash4<kHashBits>(p)];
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
        if (limit >= 4) {
            // The chains link positions whose first four bytes hash alike:
            // far fewer than share three, and the ones worth a look.
            std::uint32_t candidate = head_[hash4<kHashBits>(current)];
            // Compared first: the last four bytes a candidate must match to
            // beat the best so far (the first four while there is none).
            unsigned probe = bestLength >= 4 ? bestLength - 3 : 0;
            std::uint32_t want = load32(current + probe);
            while (candidate != kNone && chain-- > 0) {
                const std::uint32_t distance = self - candidate;
                if (distance > window_ || distance == 0) break;
                const std::uint8_t* const earlier = current - distance;
                if (load32(earlier + probe) == want) {
                    const unsigned length = matchLength(earlier, current, limit);
                    if (length > bestLength) {
                        bestLength = length;
                        best = {length, distance};
                        if (length >= nice) return best;
                        probe = bestLength - 3;
                        want = load32(current + probe);
                    }
                }
                candidate = previous_[candidate & mask_];
            }
        }
        if (bestLength < kMinMatch) {
            // No four bytes in common anywhere: the nearest three.
            const std::uint32_t candidate = head3_[hash3<kHash3Bits>(current)];
            const std::uint32_t distance = self - candidate;
            if (candidate != kNone && distance != 0 && distance <= window_) {
                const std::uint8_t* const earlier = current - distance;
                if (matchLength(earlier, current, kMinMatch) == kMinMatch) best = {kMinMatch, distance};
            }
        }
        return best;
    }

private:
    static constexpr int kHashBits = 15;
    static constexpr int kHash3Bits = 16;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    static constexpr std::uint64_t kLargestWindow = std::uint64_t{1} << 16;  // -lh7-'s

    // Empties the chains and numbers positions from position on.
    void rebase(std::uint64_t position) {
        base_ = position;
        std::fill(head_.begin(), head_.end(), kNone);
        std::fill(head3_.begin(), head3_.end(), kNone);
    }

    const InputWindow& input_;
    const std::uint32_t window_;
    const std::uint32_t mask_;
    const std::uint64_t rebaseInterval_;
    EncoderMemory& memory_;
    std::uint64_t base_ = 0;  // position - base_ is a position's number (modulo 2^64)
    const std::span<std::uint32_t> head_;      // per 4-byte hash: the newest position
    const std::span<std::uint32_t> head3_;     // per 3-byte hash: the newest position
    const std::span<std::uint32_t> previous_;  // per position (mod the window): the next older in its chain
};

}  // namespace deziza::lha::detail
