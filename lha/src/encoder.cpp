#include "lha/encoder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "bit_writer.h"
#include "block_writer.h"
#include "huffman_encoder.h"
#include "lha/error.h"
#include "match_finder.h"

namespace lha {
namespace {

using detail::kMaxMatch;
using detail::kMinMatch;
using detail::MatchCandidate;
using detail::Token;

constexpr std::size_t kBlockSymbols = 8192;
// The parse is optimised over segments of this many input bytes.
constexpr std::size_t kSegmentBytes = 16384;
// A match at least this long is taken without weighing the alternatives.
constexpr unsigned kNiceLength = 48;
constexpr std::size_t kMaxCandidates = 16;
constexpr int kLiteralSymbols = 510;

// Bit costs of symbols, estimated from the previous segment's statistics.
class CostModel {
public:
    explicit CostModel(int positionSymbols) : positionCost_(static_cast<std::size_t>(positionSymbols)) {
        std::fill(literalCost_.begin(), literalCost_.begin() + 256, 8);
        std::fill(literalCost_.begin() + 256, literalCost_.end(), 9);
        std::fill(positionCost_.begin(), positionCost_.end(), 4);
    }

    void update(const std::vector<Token>& tokens) {
        std::vector<std::uint32_t> literalFreq(kLiteralSymbols, 0);
        std::vector<std::uint32_t> positionFreq(positionCost_.size(), 0);
        for (const Token& token : tokens) {
            ++literalFreq[token.symbol];
            if (token.symbol >= 256) ++positionFreq[detail::positionSlot(token.offset)];
        }
        refresh(literalFreq, std::span(literalCost_));
        refresh(positionFreq, std::span(positionCost_));
    }

    std::uint32_t literal(std::uint8_t byte) const { return literalCost_[byte]; }
    std::uint32_t length(unsigned length) const { return literalCost_[256 + length - kMinMatch]; }
    std::uint32_t distance(std::uint32_t distance) const {
        const unsigned slot = detail::positionSlot(distance - 1);
        return positionCost_[slot] + (slot > 1 ? slot - 1 : 0);
    }
    std::uint32_t match(unsigned length, std::uint32_t distance) const {
        return this->length(length) + this->distance(distance);
    }

private:
    // Unused symbols are priced a little above the longest used code.
    static void refresh(std::vector<std::uint32_t>& freq, std::span<std::uint32_t> cost) {
        std::vector<std::uint8_t> lengths(freq.size(), 0);
        detail::buildCodeLengths(freq, 16, lengths);
        std::uint32_t longest = 1;
        for (std::uint8_t length : lengths) longest = std::max<std::uint32_t>(longest, length);
        for (std::size_t i = 0; i < freq.size(); ++i) {
            cost[i] = lengths[i] != 0 ? lengths[i] : longest + 2;
        }
    }

    std::array<std::uint32_t, kLiteralSymbols> literalCost_{};
    std::vector<std::uint32_t> positionCost_;
};

// Cheapest parse of one segment (shortest path over byte positions).
class SegmentParser {
public:
    SegmentParser(std::span<const std::uint8_t> data, detail::MatchFinder& finder)
        : data_(data), finder_(finder), price_(kSegmentBytes + 1), step_(kSegmentBytes + 1) {}

    void parse(std::size_t start, std::size_t end, const CostModel& cost, std::vector<Token>& out) {
        const std::size_t size = end - start;
        std::fill(price_.begin(), price_.begin() + static_cast<std::ptrdiff_t>(size) + 1,
                  std::numeric_limits<std::uint32_t>::max());
        price_[0] = 0;
        std::array<MatchCandidate, kMaxCandidates> candidates{};
        std::size_t i = 0;
        while (i < size) {
            const std::size_t position = start + i;
            const std::size_t found = finder_.find(position, end - position, candidates.data(), candidates.size());
            finder_.insert(position);
            const std::uint32_t here = price_[i];
            relax(i + 1, here + cost.literal(data_[position]), {data_[position], 0});
            if (found != 0 && candidates[found - 1].length >= kNiceLength) {
                // Long match: take it whole and skip what it covers.
                const MatchCandidate& m = candidates[found - 1];
                relax(i + m.length, here + cost.match(m.length, m.distance), matchToken(m.length, m.distance));
                // Positions it covers keep only the edges that reach them.
                for (std::size_t k = 1; k < m.length; ++k) finder_.insert(position + k);
                i += m.length;
                continue;
            }
            unsigned length = kMinMatch;
            for (std::size_t k = 0; k < found; ++k) {
                const MatchCandidate& m = candidates[k];
                const std::uint32_t base = here + cost.distance(m.distance);
                for (; length <= m.length; ++length) {
                    relax(i + length, base + cost.length(length), matchToken(length, m.distance));
                }
            }
            ++i;
        }
        // Walk back from the end.
        const std::size_t first = out.size();
        std::size_t at = size;
        while (at > 0) {
            const Token token = step_[at];
            out.push_back(token);
            at -= token.symbol < 256 ? 1 : token.symbol - 256 + kMinMatch;
        }
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    }

private:
    static Token matchToken(unsigned length, std::uint32_t distance) {
        return {static_cast<std::uint16_t>(length - kMinMatch + 256), static_cast<std::uint16_t>(distance - 1)};
    }

    void relax(std::size_t to, std::uint32_t price, Token token) {
        if (price < price_[to]) {
            price_[to] = price;
            step_[to] = token;
        }
    }

    std::span<const std::uint8_t> data_;
    detail::MatchFinder& finder_;
    std::vector<std::uint32_t> price_;
    std::vector<Token> step_;
};

}  // namespace

std::uint64_t compress(std::span<const std::uint8_t> data, Sink& out, const EncoderOptions& options) {
    if (options.method != Method::Lh5 && options.method != Method::Lh6 && options.method != Method::Lh7) {
        throw Error(ErrorCode::UnsupportedMethod, "the compressor writes -lh5-, -lh6- or -lh7- only");
    }
    const MethodInfo& info = methodInfo(options.method);
    detail::BitWriter bits(out);
    detail::BlockWriter blocks(bits, info.positionSymbols, info.positionCountBits);
    detail::MatchFinder finder(data, 1u << info.dictionaryBits, std::max(1, options.maxChain));
    SegmentParser parser(data, finder);
    CostModel cost(info.positionSymbols);

    std::vector<Token> segment;
    std::vector<Token> block;
    block.reserve(kBlockSymbols);
    for (std::size_t start = 0; start < data.size(); start += kSegmentBytes) {
        const std::size_t end = std::min(data.size(), start + kSegmentBytes);
        segment.clear();
        parser.parse(start, end, cost, segment);
        cost.update(segment);
        for (const Token& token : segment) {
            block.push_back(token);
            if (block.size() == kBlockSymbols) {
                blocks.write(block);
                block.clear();
            }
        }
    }
    if (!block.empty()) blocks.write(block);
    bits.finish();
    return bits.bytesWritten();
}

}  // namespace lha
