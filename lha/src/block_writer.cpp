#include "block_writer.hpp"

#include <algorithm>
#include <array>

#include "huffman_encoder.hpp"
#include "lha/format.hpp"

namespace lha::detail {
namespace {

int usedCount(const std::vector<std::uint32_t>& freq, unsigned* only) {
    int used = 0;
    for (std::size_t i = 0; i < freq.size(); ++i) {
        if (freq[i] != 0) {
            ++used;
            *only = static_cast<unsigned>(i);
        }
    }
    return used;
}

std::size_t trimmedSize(const std::vector<std::uint8_t>& lengths) {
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

std::vector<PreSymbol> codeLiteralLengths(const std::vector<std::uint8_t>& lengths, std::size_t n) {
    std::vector<PreSymbol> out;
    std::size_t i = 0;
    while (i < n) {
        if (lengths[i] != 0) {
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
            out.push_back({kPreTreeShortZeroRun, static_cast<std::uint16_t>(run - kShortZeroRunMin), kShortZeroRunBits});
        } else if (run < kLongZeroRunMin) {
            out.push_back({kPreTreeOneZero, 0, 0});
            out.push_back({kPreTreeShortZeroRun, kShortZeroRunMax - kShortZeroRunMin, kShortZeroRunBits});
        } else {
            out.push_back({kPreTreeLongZeroRun, static_cast<std::uint16_t>(run - kLongZeroRunMin), kLongZeroRunBits});
        }
    }
    return out;
}

}  // namespace

void BlockWriter::writeSingle(unsigned symbol, unsigned countBits) {
    out_.put(0, countBits);
    out_.put(symbol, countBits);
}

void BlockWriter::writePtTree(const std::vector<std::uint8_t>& lengths, unsigned countBits, bool preTree) {
    const std::size_t n = trimmedSize(lengths);
    out_.put(static_cast<std::uint32_t>(n), countBits);
    std::size_t i = 0;
    while (i < n) {
        const unsigned length = lengths[i++];
        if (length < kPtLengthEscape) {
            out_.put(length, kPtLengthBits);
        } else {
            out_.put(kPtLengthEscape, kPtLengthBits);
            for (unsigned k = kPtLengthEscape; k < length; ++k) out_.put(1, 1);
            out_.put(0, 1);
        }
        if (preTree && i == kPreTreeSkipAfter) {
            constexpr unsigned kMostSkipped = (1u << kPreTreeSkipBits) - 1;
            unsigned zeros = 0;
            while (zeros < kMostSkipped && i + zeros < n && lengths[i + zeros] == 0) ++zeros;
            out_.put(zeros, kPreTreeSkipBits);
            i += zeros;
        }
    }
}

void BlockWriter::write(const std::vector<Token>& tokens) {
    std::vector<std::uint32_t> literalFreq(kLiteralSymbols, 0);
    std::vector<std::uint32_t> positionFreq(static_cast<std::size_t>(positionSymbols_), 0);
    for (const Token& token : tokens) {
        ++literalFreq[token.symbol];
        if (token.symbol >= kFirstMatchSymbol) ++positionFreq[positionSlot(token.offset)];
    }

    out_.put(static_cast<std::uint32_t>(tokens.size()), kBlockSizeBits);

    // Literal/length tree and the pre-tree that codes it.
    std::vector<std::uint8_t> literalLengths(kLiteralSymbols, 0);
    std::vector<std::uint16_t> literalCodes(kLiteralSymbols, 0);
    unsigned onlyLiteral = 0;
    const bool singleLiteral = usedCount(literalFreq, &onlyLiteral) == 1;
    if (singleLiteral) {
        writeSingle(0, kPreTreeCountBits);
        writeSingle(onlyLiteral, kLiteralCountBits);
    } else {
        buildCodeLengths(literalFreq, kMaxCodeLength, literalLengths);
        buildCodes(literalLengths, literalCodes);
        const std::size_t n = trimmedSize(literalLengths);
        const std::vector<PreSymbol> pre = codeLiteralLengths(literalLengths, n);
        std::vector<std::uint32_t> preFreq(kPreTreeSymbols, 0);
        for (const PreSymbol& p : pre) ++preFreq[p.symbol];
        std::vector<std::uint8_t> preLengths(kPreTreeSymbols, 0);
        std::vector<std::uint16_t> preCodes(kPreTreeSymbols, 0);
        unsigned onlyPre = 0;
        const bool singlePre = usedCount(preFreq, &onlyPre) == 1;
        if (singlePre) {
            writeSingle(onlyPre, kPreTreeCountBits);
        } else {
            buildCodeLengths(preFreq, kMaxCodeLength, preLengths);
            buildCodes(preLengths, preCodes);
            writePtTree(preLengths, kPreTreeCountBits, true);
        }
        out_.put(static_cast<std::uint32_t>(n), kLiteralCountBits);
        for (const PreSymbol& p : pre) {
            if (!singlePre) out_.put(preCodes[p.symbol], preLengths[p.symbol]);
            out_.put(p.extra, p.extraBits);
        }
    }

    // Position tree.
    std::vector<std::uint8_t> positionLengths(positionFreq.size(), 0);
    std::vector<std::uint16_t> positionCodes(positionFreq.size(), 0);
    unsigned onlyPosition = 0;
    const int usedPositions = usedCount(positionFreq, &onlyPosition);
    if (usedPositions <= 1) {
        writeSingle(usedPositions == 1 ? onlyPosition : 0, positionCountBits_);
    } else {
        buildCodeLengths(positionFreq, kMaxCodeLength, positionLengths);
        buildCodes(positionLengths, positionCodes);
        writePtTree(positionLengths, positionCountBits_, false);
    }

    for (const Token& token : tokens) {
        if (!singleLiteral) out_.put(literalCodes[token.symbol], literalLengths[token.symbol]);
        if (token.symbol < kFirstMatchSymbol) continue;
        const unsigned slot = positionSlot(token.offset);
        if (usedPositions > 1) out_.put(positionCodes[slot], positionLengths[slot]);
        if (slot > 1) out_.put(token.offset & ((1u << (slot - 1)) - 1), static_cast<int>(slot - 1));
    }
}

}  // namespace lha::detail
