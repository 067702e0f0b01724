/*
 * Turns runs of tokens into blocks of bits and picks where to cut them. BlockBuffer prices each
 * finished chunk with cost(), alone and joined to the pending block, and calls write() when
 * joining does not pay. Both cost() and write() derive BlockCodes from the symbol counts and pass
 * them through the same writeTrees, one into a bit counter and one into the real output, so the
 * price matches the trees sent. The counts must therefore describe exactly the tokens written with
 * them, or a token could meet a symbol without a code.
 */
#include "block_writer.hpp"

#include <algorithm>
#include <array>

#include "huffman_encoder.hpp"
#include "lha/format.hpp"

namespace deziza::lha::detail {
namespace {

// The number of used symbols; `only` is set to the last used one.
unsigned usedCount(std::span<const std::uint32_t> freq, unsigned* only) {
    // With no symbol used, `only` keeps the caller's value. Code starts it at 0, so an empty tree
    // goes out as symbol 0.
    unsigned used = 0;
    for (std::size_t i = 0; i < freq.size(); ++i) {
        if (freq[i] != 0) {
            ++used;
            *only = static_cast<unsigned>(i);
        }
    }
    return used;
}

// The number of lengths to send. Trailing zeros are implied by the count: {3, 0, 2, 0, 0} gives 3,
// and all zeros give 0.
std::size_t trimmedSize(std::span<const std::uint8_t> lengths) {
    std::size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) --n;
    return n;
}

// The pre-tree symbols (and their extra bits) that code the literal lengths.
struct PreSymbol {
    std::uint8_t symbol;
    std::uint16_t extra;
    std::uint8_t extraBits;
};

// At most one per literal length (a zero run codes two or more lengths).
struct PreSymbols {
    // Left uninitialized; only the first count entries hold values, which is what begin() and
    // end() span.
    std::array<PreSymbol, kLiteralSymbols> symbols;
    std::size_t count = 0;
    void push_back(PreSymbol p) { symbols[count++] = p; }
    const PreSymbol* begin() const { return symbols.data(); }
    const PreSymbol* end() const { return symbols.data() + count; }
};

void codeLiteralLengths(std::span<const std::uint8_t> lengths, PreSymbols& out) {
    const std::size_t n = lengths.size();
    std::size_t i = 0;
    while (i < n) {
        if (lengths[i] != 0) {
            // The base shifts real lengths past the symbols that stand for zero runs.
            out.push_back({static_cast<std::uint8_t>(lengths[i] + kPreTreeLengthBase), 0, 0});
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < n && lengths[i + run] == 0) ++run;
        i += run;
        constexpr unsigned kShortZeroRunMax = kShortZeroRunMin + (1u << kShortZeroRunBits) - 1;
        static_assert(kShortZeroRunMax + 2 == kLongZeroRunMin);  // one run length falls between
        if (run < kShortZeroRunMin) {
            for (std::size_t k = 0; k < run; ++k) out.push_back({kPreTreeOneZero, 0, 0});
        } else if (run <= kShortZeroRunMax) {
            out.push_back(
                {kPreTreeShortZeroRun, static_cast<std::uint16_t>(run - kShortZeroRunMin), kShortZeroRunBits});
        } else if (run < kLongZeroRunMin) {
            // Neither run symbol's extra bits can express kShortZeroRunMax + 1 zeros, so that run
            // is split into one single zero and a full short run.
            out.push_back({kPreTreeOneZero, 0, 0});
            out.push_back({kPreTreeShortZeroRun, kShortZeroRunMax - kShortZeroRunMin, kShortZeroRunBits});
        } else {
            out.push_back({kPreTreeLongZeroRun, static_cast<std::uint16_t>(run - kLongZeroRunMin), kLongZeroRunBits});
        }
    }
}

// One code of a block: its lengths, or the one symbol it holds (a tree of
// one symbol is sent in the short form and decoded from zero bits).
template <std::size_t Symbols>
struct Code {
    std::array<std::uint8_t, Symbols> lengths{};
    unsigned used = 0;
    unsigned only = 0;
    bool single() const { return used <= 1; }

    void choose(std::span<const std::uint32_t> freq) {
        used = usedCount(freq, &only);
        // With one symbol or none, the lengths stay all zero, and callers must test single()
        // before using them as a code.
        if (!single()) buildCodeLengths(freq, kMaxCodeLength, std::span(lengths).first(freq.size()));
    }
    // Bits of the symbols counted in freq.
    std::uint64_t bits(std::span<const std::uint32_t> freq) const {
        if (single()) return 0;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < freq.size(); ++i) total += std::uint64_t{freq[i]} * lengths[i];
        return total;
    }
};

// The three codes of a block, chosen from its counts.
struct BlockCodes {
    Code<kLiteralSymbols> literal;
    PreSymbols pre;  // the literal lengths as pre-tree symbols
    Code<kPreTreeSymbols> preTree;
    Code<kMaxPositionSymbols> position;
    std::size_t positionSymbols = 0;

    BlockCodes(const SymbolCounts& counts, std::size_t positionSymbolCount) : positionSymbols(positionSymbolCount) {
        literal.choose(counts.literal);
        // A single literal needs no table of lengths, so pre and preTree stay empty and writeTrees
        // must not send them.
        if (!literal.single()) {
            codeLiteralLengths(std::span(literal.lengths).first(trimmedSize(literal.lengths)), pre);
            std::array<std::uint32_t, kPreTreeSymbols> preFreq{};
            // The pre-tree is built from how often each run or length symbol occurs, not from the
            // literal counts themselves.
            for (const PreSymbol& p : pre) ++preFreq[p.symbol];
            preTree.choose(preFreq);
        }
        position.choose(std::span(counts.position).first(positionSymbols));
    }
};

// Counts bits instead of writing them.
struct BitCounter {
    // Has the same put() as BitWriter, so writeTrees can run on either and a change to the layout
    // alters the cost with it.
    std::uint64_t bits = 0;
    void put(std::uint32_t, int n) { bits += static_cast<std::uint64_t>(n); }
};

// The short form: a count of 0, where a full tree has its number of lengths, then the symbol
// itself in a field of the same width.
template <typename Out>
void writeSingle(Out& out, unsigned symbol, unsigned countBits) {
    out.put(0, static_cast<int>(countBits));
    out.put(symbol, static_cast<int>(countBits));
}

template <typename Out>
void writePtTree(Out& out, std::span<const std::uint8_t> lengths, unsigned countBits, bool preTree) {
    const std::size_t n = trimmedSize(lengths);
    out.put(static_cast<std::uint32_t>(n), static_cast<int>(countBits));
    std::size_t i = 0;
    while (i < n) {
        const unsigned length = lengths[i++];
        if (length < kPtLengthEscape) {
            out.put(length, kPtLengthBits);
        } else {
            // Longer lengths continue in unary: one 1 bit for each step above the escape value,
            // then a 0. A length of kPtLengthEscape + 2 adds 1, 1, 0, and kPtLengthEscape itself
            // adds just the 0.
            out.put(kPtLengthEscape, kPtLengthBits);
            for (unsigned k = kPtLengthEscape; k < length; ++k) out.put(1, 1);
            out.put(0, 1);
        }
        // At this point the pre-tree has an extra field telling how many of the next lengths are
        // zero and left out. It is written even when it is 0 or the tree ends exactly here, but
        // not when fewer lengths are sent.
        if (preTree && i == kPreTreeSkipAfter) {
            constexpr unsigned kMostSkipped = (1u << kPreTreeSkipBits) - 1;
            unsigned zeros = 0;
            while (zeros < kMostSkipped && i + zeros < n && lengths[i + zeros] == 0) ++zeros;
            out.put(zeros, kPreTreeSkipBits);
            i += zeros;
        }
    }
}

// The three trees, as the block header after the block size.  preCodes are
// the pre-tree's canonical codes (unused when counting).
template <typename Out>
void writeTrees(Out& out, const BlockCodes& codes, unsigned positionCountBits,
                std::span<const std::uint16_t> preCodes) {
    if (codes.literal.single()) {
        // The pre-tree's place in the header cannot be left out, so a one-symbol pre-tree fills it
        // before the single literal.
        writeSingle(out, 0, kPreTreeCountBits);
        writeSingle(out, codes.literal.only, kLiteralCountBits);
    } else {
        if (codes.preTree.single()) {
            writeSingle(out, codes.preTree.only, kPreTreeCountBits);
        } else {
            writePtTree(out, codes.preTree.lengths, kPreTreeCountBits, true);
        }
        // Must be the same trimmed size that codeLiteralLengths worked on, since the symbols that
        // follow cover exactly that many lengths.
        out.put(static_cast<std::uint32_t>(trimmedSize(codes.literal.lengths)), kLiteralCountBits);
        for (const PreSymbol& p : codes.pre) {
            // The symbol of a one-symbol pre-tree takes no bits, but its extra bits still have to
            // be sent. When counting, preCodes is empty and only the width matters.
            if (!codes.preTree.single()) {
                out.put(preCodes.empty() ? 0 : preCodes[p.symbol], codes.preTree.lengths[p.symbol]);
            }
            out.put(p.extra, p.extraBits);
        }
    }
    // A position tree with no symbol used is sent as the one symbol 0.
    if (codes.position.single()) {
        writeSingle(out, codes.position.only, positionCountBits);
    } else {
        writePtTree(out, std::span(codes.position.lengths).first(codes.positionSymbols), positionCountBits, false);
    }
}

}  // namespace

// A full trial: every call builds the Huffman codes anew, and write() builds them again for the
// block that is finally sent.
std::uint64_t BlockWriter::cost(const SymbolCounts& counts) const {
    const BlockCodes codes(counts, positionSymbols_);
    BitCounter counter;
    writeTrees(counter, codes, positionCountBits_, {});
    return kBlockSizeBits + counter.bits + codes.literal.bits(counts.literal) +
           codes.position.bits(std::span(counts.position).first(positionSymbols_));
}

void BlockWriter::write(std::span<const Token> tokens, const SymbolCounts& counts) {
    const BlockCodes codes(counts, positionSymbols_);

    out_.put(static_cast<std::uint32_t>(tokens.size()), kBlockSizeBits);
    std::array<std::uint16_t, kPreTreeSymbols> preCodes{};
    if (!codes.literal.single() && !codes.preTree.single()) buildCodes(codes.preTree.lengths, preCodes);
    writeTrees(out_, codes, positionCountBits_, preCodes);

    // Each symbol's code and length in one entry, and a position's code
    // joined to its extra bits: one put per field.
    struct Entry {
        std::uint32_t bits;
        int length;
    };
    std::array<std::uint16_t, kLiteralSymbols> literalCodes{};
    std::array<std::uint16_t, kMaxPositionSymbols> positionCodes{};
    if (!codes.literal.single()) buildCodes(codes.literal.lengths, literalCodes);
    if (!codes.position.single()) buildCodes(codes.position.lengths, positionCodes);
    // Entries of a single-symbol code stay {0, 0}, so the put() calls below write no code bits for
    // it and need no special case.
    std::array<Entry, kLiteralSymbols> literal{};
    if (!codes.literal.single()) {
        for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = {literalCodes[i], codes.literal.lengths[i]};
    }
    std::array<Entry, kMaxPositionSymbols> position{};
    if (!codes.position.single()) {
        for (std::size_t i = 0; i < positionSymbols_; ++i) position[i] = {positionCodes[i], codes.position.lengths[i]};
    }
    for (const Token& token : tokens) {
        const Entry symbol = literal[token.symbol];
        out_.put(symbol.bits, symbol.length);
        if (token.symbol < kFirstMatchSymbol) continue;
        const unsigned slot = positionSlot(token.offset);
        const Entry code = position[slot];
        // The slot is the offset's bit width, so its top 1 bit is implied and only the bits below
        // it are sent. Distance 6 is offset 5 (binary 101): slot 3, then the 2 extra bits 01.
        // Offsets 0 and 1 need none.
        const int extra = slot > 1 ? static_cast<int>(slot - 1) : 0;
        // At most 16 + 15 bits.
        out_.put(code.bits << extra | (token.offset & ((1u << extra) - 1)), code.length + extra);
    }
}

void BlockBuffer::endChunk() {
    if (chunk_.tokens == 0) return;
    // tokens_ holds the pending block first and the chunk after it, so what the chunk does not
    // account for is the block.
    const std::size_t blockTokens = tokens_.size() - chunk_.tokens;
    const std::uint64_t chunkCost = writer_.cost(chunk_);
    if (blockTokens != 0) {
        SymbolCounts merged = block_;
        merged.add(chunk_);
        // A merged block too long for one block gets the highest cost, which can never win the
        // comparison, so the pending block is written.
        const std::uint64_t mergedCost = merged.tokens <= kMaxBlockSymbols ? writer_.cost(merged) : UINT64_MAX;
        if (mergedCost <= blockCost_ + chunkCost) {
            block_ = merged;
            blockCost_ = mergedCost;
            chunk_ = {};
            return;
        }
        writer_.write(std::span(tokens_).first(blockTokens), block_);
        // The chunk's tokens move to the front, where the new pending block must start.
        tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(blockTokens));
    }
    block_ = chunk_;
    blockCost_ = chunkCost;
    chunk_ = {};
}

void BlockBuffer::flush() {
    // Folds a partial chunk into the block or writes the block before it; either way, block_ then
    // describes all remaining tokens.
    endChunk();
    if (!tokens_.empty()) writer_.write(tokens_, block_);
    tokens_.clear();
    block_ = {};
    blockCost_ = 0;
}

}  // namespace deziza::lha::detail
