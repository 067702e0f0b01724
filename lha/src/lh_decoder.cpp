#include "lh_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "lha/error.hpp"

namespace deziza::lha::detail {
namespace {

// Matches are copied in chunks of this many bytes where they do not overlap
// within a chunk.
constexpr std::size_t kCopyChunk = 16;

}  // namespace

// The ring's bytes need no clearing: a match never reaches before the
// member's first byte (decodeSymbols refuses it).
LhDecoder::LhDecoder(const MethodInfo& info, Source& packed, std::uint64_t packedSize, std::uint64_t originalSize,
                     std::vector<std::uint8_t>* history)
    : in_(packed, packedSize),
      positionSymbols_(info.positionSymbols),
      positionCountBits_(info.positionCountBits),
      windowSize_(1u << info.dictionaryBits),
      mask_((std::size_t{2} << info.dictionaryBits) - 1),
      total_(originalSize) {
    std::vector<std::uint8_t>& buffer = history != nullptr ? *history : own_;
    if (buffer.size() < mask_ + 1) buffer.resize(mask_ + 1);
    ring_ = std::span<std::uint8_t>(buffer.data(), mask_ + 1);
}

std::size_t LhDecoder::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::span<const std::uint8_t> part = view(buffer.size() - done);
        if (part.empty()) break;
        std::memcpy(buffer.data() + done, part.data(), part.size());
        done += part.size();
        if (written_ == delivered_) break;  // no more decoded: return what there is
    }
    return done;
}

// Up to the end of the decoded bytes or of the ring, whichever is first.
std::span<const std::uint8_t> LhDecoder::view(std::size_t max) {
    if (max == 0) return {};
    if (written_ == delivered_) {
        if (written_ == total_) return {};
        decodeSome();
    }
    const std::size_t start = static_cast<std::size_t>(delivered_ & mask_);
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>({max, written_ - delivered_, ring_.size() - start}));
    delivered_ += count;
    return {ring_.data() + start, count};
}

void LhDecoder::checkInput() const {
    if (in_.overrun()) {
        throw Error(ErrorCode::TruncatedData, "compressed data ends early");
    }
}

// Decodes until a window's worth of output waits for delivery or the member
// is complete.  The ring holds two windows, so the history a match needs is
// never overwritten by output not yet delivered.
void LhDecoder::decodeSome() {
    const std::uint64_t limit = std::min(total_, delivered_ + windowSize_);
    try {
        written_ = decodeSymbols(ring_.data(), written_, limit);
    } catch (const Error&) {
        checkInput();  // garbage read past the end is a truncation
        throw;
    }
    checkInput();
}

// `ring` is declared not to alias the decoder's other state, so the bit
// buffer stays in registers across the byte stores.
std::uint64_t LhDecoder::decodeSymbols(std::uint8_t* LHA_RESTRICT ring, std::uint64_t written,
                                       const std::uint64_t limit) {
    const std::size_t ringSize = ring_.size();
    const std::size_t mask = mask_;
    while (written < limit) {
        if (blockRemaining_ == 0) {
            readBlockHeader();
        }
        --blockRemaining_;
        // The buffer is refilled only when a code might not fit: a refill
        // serves several literals.
        if (in_.available() < static_cast<int>(kMaxCodeLength)) in_.refill();
        const unsigned symbol = literalTree_.decode(in_);
        if (symbol < kFirstMatchSymbol) {
            ring[written & mask] = static_cast<std::uint8_t>(symbol);
            ++written;
            continue;
        }
        const unsigned length = matchLengthOf(symbol);
        // A position code and its extra bits (fewer than kMaxPositionSymbols).
        if (in_.available() < static_cast<int>(kMaxCodeLength + kMaxPositionSymbols)) in_.refill();
        const unsigned slot = positionTree_.decode(in_);
        std::uint32_t offset = slot;
        if (slot > 1) {
            offset = (1u << (slot - 1)) | in_.take(static_cast<int>(slot - 1));
        }
        const std::uint64_t distance = std::uint64_t{offset} + 1;
        if (distance > windowSize_) {
            throw Error(ErrorCode::BadDistance, "match distance " + std::to_string(distance) + " exceeds the window");
        }
        if (distance > written) {
            throw Error(ErrorCode::BadDistance, "match reaches before the start of the data");
        }
        if (length > total_ - written) {
            throw Error(ErrorCode::OutputOverrun, "match runs past the original size");
        }
        const std::size_t to = static_cast<std::size_t>(written & mask);
        const std::size_t from = static_cast<std::size_t>((written - distance) & mask);
        if (distance >= kCopyChunk && to + length + kCopyChunk <= ringSize && from + length + kCopyChunk <= ringSize) {
            // Whole chunks, the last reaching past the match: what it
            // writes beyond lies a window and more back (already delivered,
            // no longer history) and is overwritten before it is delivered.
            // A chunk reads only bytes before those it writes.
            for (std::size_t i = 0; i < length; i += kCopyChunk) {
                std::memcpy(ring + to + i, ring + from + i, kCopyChunk);
            }
        } else if (to + length <= ringSize && from + length <= ringSize) {
            if (distance >= length) {
                std::memcpy(ring + to, ring + from, length);
            } else {
                // Overlapping: the copy repeats the last `distance` bytes, so
                // the repeated part doubles with each block copied.
                std::size_t copied = 0;
                while (copied < length) {
                    const std::size_t n = std::min<std::size_t>(distance + copied, length - copied);
                    std::memcpy(ring + to + copied, ring + from, n);
                    copied += n;
                }
            }
        } else {
            for (unsigned i = 0; i < length; ++i) ring[(to + i) & mask] = ring[(from + i) & mask];
        }
        written += length;
    }
    return written;
}

void LhDecoder::readBlockHeader() {
    checkInput();
    in_.refill();
    blockRemaining_ = in_.bits(kBlockSizeBits);
    checkInput();
    if (blockRemaining_ == 0) {
        throw Error(ErrorCode::BadBlockSize, "block of 0 symbols");
    }
    try {
        readPreTree();
        readLiteralTree();
        readPositionTree();
    } catch (const Error&) {
        checkInput();  // garbage read past the end is a truncation
        throw;
    }
    checkInput();
}

namespace {

// One length of the pre-tree or position tree: 3 bits, 7 extended by 1-bits.
unsigned readPtLength(BitReader& in) {
    in.refill();
    unsigned length = in.bits(kPtLengthBits);
    if (length == kPtLengthEscape) {
        while (in.bits(1) == 1) {
            if (++length > kMaxCodeLength) {
                throw Error(ErrorCode::BadHuffmanTable, "code length over 16 bits");
            }
        }
    }
    return length;
}

// Reads a tree in the coding of the pre-tree and the position tree: a count
// of `countBits` bits, then either the single symbol (count 0) or `count`
// code lengths.  The pre-tree has a 2-bit run of zero lengths after its
// third length.
template <typename Tree>
void readPtTree(BitReader& in, Tree& tree, unsigned countBits, unsigned symbols, bool zeroRunAfterThird,
                const char* name) {
    const unsigned count = in.bits(countBits);
    if (count == 0) {
        const unsigned symbol = in.bits(countBits);
        if (symbol >= symbols) {
            throw Error(ErrorCode::BadHuffmanTable, std::string(name) + " single symbol out of range");
        }
        tree.setSingle(symbol);
        return;
    }
    if (count > symbols) {
        throw Error(ErrorCode::BadHuffmanTable, std::string(name) + " has too many symbols");
    }
    std::array<std::uint8_t, std::max(kPreTreeSymbols, kMaxPositionSymbols)> lengths{};
    unsigned i = 0;
    while (i < count) {
        lengths[i++] = static_cast<std::uint8_t>(readPtLength(in));
        if (zeroRunAfterThird && i == kPreTreeSkipAfter) {
            i += in.bits(kPreTreeSkipBits);
        }
    }
    tree.build(std::span(lengths.data(), count), name);
}

}  // namespace

void LhDecoder::readPreTree() { readPtTree(in_, preTree_, kPreTreeCountBits, kPreTreeSymbols, true, "pre-tree"); }

void LhDecoder::readLiteralTree() {
    in_.refill();
    const unsigned count = in_.bits(kLiteralCountBits);
    if (count == 0) {
        const unsigned symbol = in_.bits(kLiteralCountBits);
        if (symbol >= kLiteralSymbols) {
            throw Error(ErrorCode::BadHuffmanTable, "literal tree single symbol out of range");
        }
        literalTree_.setSingle(symbol);
        return;
    }
    if (count > kLiteralSymbols) {
        throw Error(ErrorCode::BadHuffmanTable, "literal tree has too many symbols");
    }
    std::array<std::uint8_t, kLiteralSymbols> lengths{};
    unsigned i = 0;
    while (i < count) {
        in_.refill();
        const unsigned code = preTree_.decode(in_);
        unsigned zeros = 0;
        if (code == kPreTreeOneZero) {
            zeros = 1;
        } else if (code == kPreTreeShortZeroRun) {
            zeros = in_.bits(kShortZeroRunBits) + kShortZeroRunMin;
        } else if (code == kPreTreeLongZeroRun) {
            zeros = in_.bits(kLongZeroRunBits) + kLongZeroRunMin;
        } else {
            lengths[i++] = static_cast<std::uint8_t>(code - kPreTreeLengthBase);
            continue;
        }
        if (zeros > count - i) {
            throw Error(ErrorCode::BadHuffmanTable, "zero run overruns the literal tree");
        }
        i += zeros;
    }
    checkInput();
    literalTree_.build(std::span(lengths.data(), count), "literal tree");
}

void LhDecoder::readPositionTree() {
    readPtTree(in_, positionTree_, positionCountBits_, positionSymbols_, false, "position tree");
}

}  // namespace deziza::lha::detail
