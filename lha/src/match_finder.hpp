// Binary-tree match finder for the compressor.  Every 4-byte hash heads a
// binary search tree of the earlier positions with that hash, ordered by the
// bytes that follow them (compared up to `treeLength` bytes), newest at the
// root.  One descent from the root both finds the nearest match of each
// length and re-roots the tree at the new position.  Matches of three bytes
// come from a table of the newest position per 3-byte hash: the trees are
// smaller for it, and a descent shorter.  Positions are kept for one window;
// a descent visits at most `depth` nodes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "encoder_memory.hpp"
#include "input_window.hpp"
#include "match_length.hpp"
#include "lha/format.hpp"

namespace deziza::lha::detail {

class MatchFinder {
public:
    // Nodes are numbered in 32 bits from a base position; every
    // rebaseInterval positions the trees are emptied and the base moved (the
    // default keeps the numbers below 2^31).
    static constexpr std::uint64_t kRebaseInterval = std::uint64_t{1} << 31;

    // The tree order looks at most treeLength bytes (kMinMatch..kMaxMatch);
    // a longer match is extended by direct comparison once found, but the
    // descent stops at the first node equal that far, so past treeLength
    // the finder knows one candidate only.  The input must hold, for every
    // position asked about, the window before it and kMaxMatch bytes after
    // it (or the rest of the input).
    // The tables are memory's, emptied here (whatever a stream before left
    // in them is never read).
    MatchFinder(const InputWindow& input, std::uint32_t window, int depth, unsigned treeLength, EncoderMemory& memory,
                std::uint64_t rebaseInterval = kRebaseInterval)
        : input_(input),
          window_(window),
          mask_(2 * window - 1),
          depth_(depth),
          treeLength_(std::clamp(treeLength, kMinMatch, kMaxMatch)),
          rebaseInterval_(rebaseInterval),
          heads_(EncoderMemory::take(memory.treeHeads, (std::size_t{1} << kHashBits) + (std::size_t{1} << kNearestBits))),
          head_(heads_.first(std::size_t{1} << kHashBits)),
          nearest_(heads_.subspan(std::size_t{1} << kHashBits)),
          children_(EncoderMemory::take(memory.treeChildren, 4 * std::size_t{window})) {
        std::fill(heads_.begin(), heads_.end(), kNone);
    }

    // Matches for position among earlier positions, in increasing length
    // (each the nearest found with that length, at most kMaxMatch bytes), and
    // adds position to its tree.  Returns the number written to out (at most
    // capacity; the last slot keeps the longest).
    std::size_t find(std::uint64_t position, MatchCandidate* out, std::size_t capacity) {
        Collector found{out, capacity};
        descend<true>(position, &found);
        if (found.count != 0) extendLongest(position, out[found.count - 1]);
        return found.count;
    }

    // Adds position to its tree without reporting matches.
    void insert(std::uint64_t position) { descend<false>(position, nullptr); }

private:
    static constexpr int kHashBits = 15;
    static constexpr int kNearestBits = 14;
    // An empty link.  Nodes are numbered from the window's size up, so that
    // it is always farther than the window from any node.
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    struct Collector {
        MatchCandidate* out;
        std::size_t capacity;
        std::size_t count = 0;
        unsigned best = kMinMatch - 1;

        void add(unsigned length, std::uint32_t distance) {
            if (length <= best) return;
            best = length;
            const MatchCandidate match{static_cast<std::uint16_t>(length), static_cast<std::uint32_t>(distance)};
            if (count < capacity) {
                out[count++] = match;
            } else {
                out[capacity - 1] = match;
            }
        }
    };

    // Walks the tree of position's hash from the newest node down, reporting
    // matches to found (when collecting) and splitting the tree into the left
    // and right subtrees of position, which becomes the new root.
    template <bool kCollect>
    void descend(std::uint64_t position, Collector* found) {
        const std::uint64_t available = input_.end() - position;
        if (available < kMinMatch) return;
        const unsigned limit = static_cast<unsigned>(std::min<std::uint64_t>(treeLength_, available));
        // Near the end of the data the keys are cut short, so the tree order
        // no longer guarantees the prefixes it implies: measure from zero.
        const unsigned knownMask = limit < treeLength_ ? 0 : ~0u;
        if (position - base_ >= rebaseInterval_) rebase(position);
        // Members in locals: the stores into the trees below could otherwise
        // alias them, and they would be read again at every node.
        std::uint32_t* const nodes = children_.data();
        const std::uint32_t mask = mask_;
        const std::uint32_t window = window_;
        const std::uint8_t* const current = input_.at(position);
        const std::uint32_t self = static_cast<std::uint32_t>(position - base_) + window;
        // The nearest earlier position with the same three bytes is the
        // nearest match of every length up to its own.
        std::uint32_t& nearest = nearest_[hash3<kNearestBits>(current)];
        if constexpr (kCollect) {
            const std::uint32_t distance = self - nearest;
            if (distance <= window) found->add(matchLength(current - distance, current, limit), distance);
        }
        nearest = self;
        // Longer matches share four bytes: they are in the tree of those.
        if (available < kMinMatch + 1) return;
        // The next position's roots are fetched while this tree is walked.
        if (available > kMinMatch + 1) {
            __builtin_prefetch(&head_[hash(current + 1)]);
            __builtin_prefetch(&nearest_[hash3<kNearestBits>(current + 1)]);
        }
        std::uint32_t* smaller = nodes + 2 * (self & mask);  // where the next node below position goes
        std::uint32_t* larger = smaller + 1;                 // where the next node above position goes
        unsigned smallerLength = 0;
        unsigned largerLength = 0;
        std::uint32_t& head = head_[hash(current)];
        std::uint32_t candidate = head;
        head = self;
        for (int depth = depth_; depth > 0 && self - candidate <= window; --depth) {
            const std::uint32_t distance = self - candidate;
            const std::uint8_t* const earlier = current - distance;
            const unsigned known = std::min(smallerLength, largerLength) & knownMask;
            const unsigned length = known + matchLength(earlier + known, current + known, limit - known);
            if constexpr (kCollect) found->add(length, distance);
            std::uint32_t* const children = nodes + 2 * (candidate & mask);
            if (length == limit) {
                // Equal as far as the tree looks: position takes its place.
                *smaller = children[0];
                *larger = children[1];
                return;
            }
            if (earlier[length] < current[length]) {
                *smaller = candidate;
                smaller = children + 1;
                smallerLength = length;
                candidate = *smaller;
            } else {
                *larger = candidate;
                larger = children;
                largerLength = length;
                candidate = *larger;
            }
        }
        *smaller = kNone;
        *larger = kNone;
    }

    // Extends a match that reached the tree's length to its full length.
    void extendLongest(std::uint64_t position, MatchCandidate& match) const {
        if (match.length < treeLength_) return;
        const std::uint64_t available = std::min<std::uint64_t>(kMaxMatch, input_.end() - position);
        const std::uint8_t* const current = input_.at(position);
        match.length = static_cast<std::uint16_t>(
            matchLength(current - match.distance, current, static_cast<unsigned>(available)));
    }

    // Empties the trees and numbers nodes from position on.
    void rebase(std::uint64_t position) {
        base_ = position;
        std::fill(heads_.begin(), heads_.end(), kNone);
    }

    static std::uint32_t hash(const std::uint8_t* p) { return hash4<kHashBits>(p); }

    const InputWindow& input_;
    const std::uint32_t window_;
    const std::uint32_t mask_;
    const int depth_;
    const unsigned treeLength_;
    const std::uint64_t rebaseInterval_;
    std::uint64_t base_ = 0;
    const std::span<std::uint32_t> heads_;     // head_ and nearest_
    const std::span<std::uint32_t> head_;      // per hash of four bytes: the root of its tree
    const std::span<std::uint32_t> nearest_;   // per hash of three bytes: the newest position
    const std::span<std::uint32_t> children_;  // per position (mod twice the window): below, above
};

}  // namespace deziza::lha::detail
