#include <bit>

#include "hash_chain.hpp"
#include "parsers.hpp"

namespace deziza::lha::detail {
namespace {

// A 3-byte match farther back than this costs more than its three
// literals (a length code, a position code and 13 or more extra bits), so
// it is not taken.  Nearer ones still pay on the whole: measured on
// binaries and text, taking them anywhere in -lh5-'s window beats a limit
// of half of it.
constexpr std::uint32_t kTooFar = 8192;

class LazyParser {
public:
    LazyParser(InputWindow& input, std::uint32_t window, const LazyParameters& parameters, EncoderMemory& memory,
               BlockBuffer& out)
        : input_(input), chain_(input, window, memory), parameters_(parameters), out_(out) {}

    void run() {
        std::uint64_t position = 0;
        while (ready(position)) {
            insertUpTo(position);
            Match match = search(position, 0, parameters_.chain);
            if (match.length == 0) {
                out_.push(literalToken(*input_.at(position)));
                ++position;
                continue;
            }
            // Put the match off while the next position holds a longer one.
            while (parameters_.lazy && match.length < parameters_.lazyLength && ready(position + 1)) {
                insertUpTo(position + 1);
                const unsigned chain =
                    match.length >= parameters_.goodLength ? parameters_.chain / 4 + 1 : parameters_.chain;
                const Match next = search(position + 1, match.length, chain);
                if (next.length <= match.length || !better(next, match)) break;
                out_.push(literalToken(*input_.at(position)));
                ++position;
                match = next;
            }
            out_.push(matchToken(match.length, match.distance));
            const std::uint64_t end = position + match.length;
            if (match.length > parameters_.insertLength) {
                // Long matches are not indexed inside: faster, and what they
                // cover is found again through their start.
                inserted_ = std::max(inserted_, end);
            }
            position = end;
        }
    }

private:
    Match search(std::uint64_t position, unsigned atLeast, unsigned chain) const {
        Match match = chain_.longest(position, atLeast, chain, parameters_.niceLength);
        if (match.length == kMinMatch && match.distance > kTooFar) return {};
        return match;
    }

    // Whether next, one byte on, is worth the literal it costs: each byte of
    // match counts 4, each bit of distance -1, and next must win by more
    // than 2 (weights as zstd's lazy parse uses them, the margin measured on
    // text and binaries).
    static bool better(const Match& next, const Match& match) {
        const int gainNext = static_cast<int>(next.length * 4) - std::bit_width(next.distance);
        const int gainMatch = static_cast<int>(match.length * 4) - std::bit_width(match.distance);
        return gainNext > gainMatch + 2;
    }

    // Whether there is a byte at position to code; makes the look-ahead
    // from it available.  The window is asked only when position passes
    // what it last made available: asking costs more than the rest of a
    // literal's work.
    bool ready(std::uint64_t position) {
        if (position < ready_) return true;
        const std::uint64_t end = input_.require(position, kLazyLookahead);
        ready_ = input_.ended() ? end : end - kLazyLookahead + 1;
        return end > position;
    }

    void insertUpTo(std::uint64_t position) {
        for (; inserted_ < position; ++inserted_) chain_.insert(inserted_);
    }

    InputWindow& input_;
    HashChain chain_;
    const LazyParameters& parameters_;
    BlockBuffer& out_;
    std::uint64_t inserted_ = 0;  // positions below this are in the chains
    std::uint64_t ready_ = 0;     // positions below this have their look-ahead
};

}  // namespace

void lazyParse(InputWindow& input, std::uint32_t window, const LazyParameters& parameters, EncoderMemory& memory,
               BlockBuffer& out) {
    LazyParser(input, window, parameters, memory, out).run();
}

}  // namespace deziza::lha::detail
