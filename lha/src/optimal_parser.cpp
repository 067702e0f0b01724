#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "huffman_encoder.hpp"
#include "match_finder.hpp"
#include "parsers.hpp"

namespace deziza::lha::detail {
namespace {

// The parse is optimised over segments of this many input bytes.
constexpr std::size_t kSegmentBytes = kOptimalSegment;
static_assert(kSegmentBytes <= kMaxBlockSymbols);  // a segment's tokens fit one chunk
constexpr std::size_t kMaxCandidates = 16;

// Costs of symbols in sixteenths of a bit, estimated from recent
// statistics: a symbol seen n times in N costs log2(N / n) bits, about what
// a code built from the same counts gives it, at a small fraction of the
// work of building one.
class CostModel {
public:
    explicit CostModel(int positionSymbols) : positionCost_(static_cast<std::size_t>(positionSymbols)) {
        std::fill(literalCost_.begin(), literalCost_.begin() + kFirstMatchSymbol, 8 * kUnit);
        std::fill(literalCost_.begin() + kFirstMatchSymbol, literalCost_.end(), 9 * kUnit);
        std::fill(positionCost_.begin(), positionCost_.end(), 4 * kUnit);
    }

    void update(const std::vector<Token>& tokens) {
        std::array<std::uint32_t, kLiteralSymbols> literalFreq{};
        std::array<std::uint32_t, kMaxPositionSymbols> positionFreq{};
        for (const Token& token : tokens) {
            ++literalFreq[token.symbol];
            if (token.symbol >= kFirstMatchSymbol) ++positionFreq[positionSlot(token.offset)];
        }
        refresh(std::span(literalFreq), std::span(literalCost_));
        refresh(std::span(positionFreq).first(positionCost_.size()), std::span(positionCost_));
    }

    std::uint32_t literal(std::uint8_t byte) const { return literalCost_[byte]; }
    std::uint32_t length(unsigned length) const { return literalCost_[matchSymbol(length)]; }
    std::uint32_t distance(std::uint32_t distance) const {
        const unsigned slot = positionSlot(distance - 1);
        return positionCost_[slot] + (slot > 1 ? (slot - 1) * kUnit : 0);
    }

private:
    static constexpr std::uint32_t kUnit = 16;  // cost units per bit

    // A used symbol costs at least one bit and at most the longest code;
    // unused ones are priced a little above the longest.
    static void refresh(std::span<const std::uint32_t> freq, std::span<std::uint32_t> cost) {
        std::uint64_t total = 0;
        for (std::uint32_t n : freq) total += n;
        if (total == 0) return;
        const double all = std::log2(static_cast<double>(total));
        std::uint32_t longest = kUnit;
        for (std::size_t i = 0; i < freq.size(); ++i) {
            if (freq[i] == 0) continue;
            const double bits = std::clamp(all - std::log2(static_cast<double>(freq[i])), 1.0, double{kMaxCodeLength});
            cost[i] = static_cast<std::uint32_t>(bits * kUnit + 0.5);
            longest = std::max(longest, cost[i]);
        }
        for (std::size_t i = 0; i < freq.size(); ++i) {
            if (freq[i] == 0) cost[i] = longest + 2 * kUnit;
        }
    }

    std::array<std::uint32_t, kLiteralSymbols> literalCost_{};
    std::vector<std::uint32_t> positionCost_;
};

// Cheapest parse of one segment (shortest path over byte positions).
class SegmentParser {
public:
    // A match of niceLength or more is taken whole, without weighing the
    // alternatives: it is the finder's tree length, past which the finder
    // knows one candidate only, so there is nothing left to weigh.  The
    // positions it covers are added to the finder when indexCovered (else
    // later matches into that stretch find its earlier copy, farther away
    // or out of reach: larger output, fewer tree walks).
    // Its storage is memory's; every segment writes what it reads.
    SegmentParser(const InputWindow& input, MatchFinder& finder, unsigned niceLength, bool indexCovered,
                  EncoderMemory& memory)
        : input_(input),
          finder_(finder),
          niceLength_(niceLength),
          indexCovered_(indexCovered),
          node_(EncoderMemory::take(memory.segmentWays, kSegmentBytes + 1)),
          positions_(EncoderMemory::take(memory.segmentPositions, kSegmentBytes)),
          candidates_(memory.segmentMatches) {}

    // Finds the matches of every position of [start, end); the input holds
    // the window before start and kMaxMatch bytes after end.
    void gather(std::uint64_t start, std::uint64_t end) {
        data_ = input_.at(start);
        size_ = static_cast<std::size_t>(end - start);
        candidates_.clear();
        std::array<MatchCandidate, kMaxCandidates> found{};
        std::size_t i = 0;
        while (i < size_) {
            const std::uint64_t position = start + i;
            std::size_t count = finder_.find(position, found.data(), found.size());
            // A match is at most kMaxMatch long: only near the end can one
            // reach past the segment.
            if (size_ - i < kMaxMatch) count = withinLimit(found.data(), count, size_ - i);
            positions_[i] = {static_cast<std::uint32_t>(candidates_.size()), static_cast<std::uint8_t>(count), false};
            if (count != 0) {
                candidates_.insert(candidates_.end(), found.begin(),
                                   found.begin() + static_cast<std::ptrdiff_t>(count));
            }
            if (count != 0 && found[count - 1].length >= niceLength_) {
                // Long match: taken whole; the positions it covers get no
                // edges of their own.
                const unsigned length = found[count - 1].length;
                for (std::size_t k = 1; k < length; ++k) {
                    if (indexCovered_) finder_.insert(position + k);
                    positions_[i + k] = {0, 0, true};
                }
                i += length;
                continue;
            }
            ++i;
        }
    }

    // Appends the tokens of a greedy parse of the gathered segment (the
    // longest match wherever there is one): a cheap first look at its
    // statistics.
    void greedy(std::vector<Token>& out) const {
        std::size_t i = 0;
        while (i < size_) {
            const PositionMatches& at = positions_[i];
            if (at.count != 0) {
                const MatchCandidate& longest = candidates_[at.first + at.count - 1];
                out.push_back(matchToken(longest.length, longest.distance));
                i += longest.length;
            } else {
                out.push_back(literalToken(data_[i]));
                ++i;
            }
        }
    }

    // Appends the cheapest tokens for the gathered segment under cost.
    void parse(const CostModel& cost, std::vector<Token>& out) {
        // A node holds the price of the cheapest way found to a position in
        // its high half and the token that ends that way in its low half, so
        // that keeping the cheaper of two ways is one comparison (on equal
        // prices, the smaller symbol: a literal, or the shorter match).
        for (unsigned length = kMinMatch; length <= kMaxMatch; ++length) {
            lengthKey_[length] = std::uint64_t{cost.length(length)} << 32 | std::uint64_t{matchSymbol(length)} << 16;
        }
        std::fill(node_.begin(), node_.begin() + static_cast<std::ptrdiff_t>(size_) + 1, kUnreached);
        node_[0] = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            const PositionMatches& at = positions_[i];
            const std::uint64_t here = node_[i] >> 32;
            if (at.covered || node_[i] == kUnreached) continue;
            const std::uint8_t byte = data_[i];
            relax(i + 1, (here + cost.literal(byte)) << 32 | std::uint64_t{byte} << 16);
            if (at.count == 0) continue;
            const MatchCandidate* const m = candidates_.data() + at.first;
            std::uint64_t* const to = node_.data() + i;
            if (m[at.count - 1].length >= niceLength_) {
                const MatchCandidate& longest = m[at.count - 1];
                relax(i + longest.length, priced(here, cost, longest.distance) + lengthKey_[longest.length]);
                continue;
            }
            unsigned length = kMinMatch;
            for (std::size_t k = 0; k < at.count; ++k) {
                const std::uint64_t base = priced(here, cost, m[k].distance);
                for (; length <= m[k].length; ++length) to[length] = std::min(to[length], base + lengthKey_[length]);
            }
        }
        // Walk back from the end.
        const std::size_t first = out.size();
        std::size_t at = size_;
        while (at > 0) {
            const auto low = static_cast<std::uint32_t>(node_[at]);
            const Token token{static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)};
            out.push_back(token);
            at -= token.symbol < kFirstMatchSymbol ? 1 : matchLengthOf(token.symbol);
        }
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    }

private:
    // Cuts matches (increasing in length) to at most limit bytes; returns how
    // many remain.
    static std::size_t withinLimit(MatchCandidate* matches, std::size_t count, std::size_t limit) {
        for (std::size_t k = 0; k < count; ++k) {
            if (matches[k].length >= limit) {
                matches[k].length = static_cast<std::uint16_t>(limit);
                return limit < kMinMatch ? k : k + 1;
            }
        }
        return count;
    }

    static constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();

    // A match's node before its length is added: the price so far with the
    // distance's, and the offset.
    static std::uint64_t priced(std::uint64_t here, const CostModel& cost, std::uint32_t distance) {
        return (here + cost.distance(distance)) << 32 | (distance - 1);
    }

    void relax(std::size_t to, std::uint64_t way) { node_[to] = std::min(node_[to], way); }

    const InputWindow& input_;
    MatchFinder& finder_;
    const unsigned niceLength_;
    const bool indexCovered_;
    const std::uint8_t* data_ = nullptr;                    // the segment's first byte
    const std::span<std::uint64_t> node_;                   // per position: price << 32 | symbol << 16 | offset
    std::array<std::uint64_t, kMaxMatch + 1> lengthKey_{};  // per length: its price << 32 | symbol << 16
    const std::span<PositionMatches> positions_;
    std::vector<MatchCandidate>& candidates_;
    std::size_t size_ = 0;
};

}  // namespace

void optimalParse(InputWindow& input, std::uint32_t window, int positionSymbols, const OptimalParameters& parameters,
                  EncoderMemory& memory, BlockBuffer& out) {
    // A larger window holds more of every string, so its trees are deeper:
    // a few more nodes per doubling past 8 KiB.
    const int extraDepth = 3 * std::max(0, static_cast<int>(std::bit_width(window)) - 14);
    MatchFinder finder(input, window, std::max(1, parameters.searchDepth) + extraDepth, parameters.niceLength, memory);
    SegmentParser parser(input, finder, parameters.niceLength, parameters.indexCovered, memory);
    CostModel cost(positionSymbols);
    std::vector<Token> segment;
    for (std::uint64_t start = 0; input.require(start, kOptimalLookahead) > start; start += kSegmentBytes) {
        const std::uint64_t end = std::min<std::uint64_t>(input.end(), start + kSegmentBytes);
        parser.gather(start, end);
        // Price with the statistics of the previous segment's parse together
        // with those of a greedy parse of this one; each further pass prices
        // with the statistics of the path just found.  The matches are
        // gathered once.
        parser.greedy(segment);
        for (int pass = 0; pass < std::max(1, parameters.passes); ++pass) {
            cost.update(segment);
            segment.clear();
            parser.parse(cost, segment);
        }
        for (const Token& token : segment) out.push(token);
        out.endChunk();
    }
}

}  // namespace deziza::lha::detail
