#include "lha/encoder.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "bit_writer.hpp"
#include "block_writer.hpp"
#include "lha/error.hpp"
#include "parsers.hpp"

namespace deziza::lha {
namespace {

struct Level {
    bool optimal;
    detail::LazyParameters lazy;
    detail::OptimalParameters optimalParameters;
};

// Levels 1-3 parse over hash chains (greedy at 1 and 2, lazily at 3), 4-9
// take the cheapest path over binary-tree matches: on a tree of mixed
// binaries and text, level 4 writes about 3 % less than level 3 at about
// six times its time.
// clang-format off
constexpr std::array<Level, kMaxLevel> kLevels{{
    //        lazy  chain good nice lazy insert
    {false, {false,    4,  16,  16,   0,    16}, {}},
    {false, {false,    6,   8,  24,   0,    24}, {}},
    {false, {true,    12,   8, 128, 128,   256}, {}},
    //        depth nice index passes
    {true, {}, {16, 256, true, 2}},
    {true, {}, {24, 256, true, 2}},
    {true, {}, {32, 256, true, 2}},
    {true, {}, {48, 256, true, 2}},
    {true, {}, {64, 256, true, 2}},
    {true, {}, {64, 256, true, 3}},
}};
// clang-format on

}  // namespace

struct Encoder::Memory : detail::EncoderMemory {};

Encoder::Encoder() : memory_(std::make_unique<Memory>()) {}
Encoder::~Encoder() = default;

std::uint64_t Encoder::compress(Source& input, Sink& out, const EncoderOptions& options) {
    if (options.method != Method::Lh5 && options.method != Method::Lh6 && options.method != Method::Lh7) {
        throw Error(ErrorCode::UnsupportedMethod, "the compressor writes -lh5-, -lh6- or -lh7- only");
    }
    if (options.level < kMinLevel || options.level > kMaxLevel) {
        throw Error(ErrorCode::InvalidOption,
                    "compression level " + std::to_string(options.level) + " is not one of 1 to 9");
    }
    const Level& level = kLevels[static_cast<std::size_t>(options.level - 1)];
    const MethodInfo& info = methodInfo(options.method);
    const std::uint32_t window = 1u << info.dictionaryBits;
    // The buffer holds the window behind the bytes being coded and the
    // parser's look-ahead, with room to slide rarely.
    const std::size_t lookahead = level.optimal ? detail::kOptimalLookahead : detail::kLazyLookahead;
    detail::EncoderMemory& memory = *memory_;
    const std::size_t capacity = std::max<std::size_t>(4 * (window + lookahead), 256 * 1024);
    detail::InputWindow in(input, window, detail::EncoderMemory::take(memory.input, capacity));
    detail::BitWriter bits(out, detail::EncoderMemory::take(memory.output, detail::BitWriter::kBufferSize));
    detail::BlockWriter writer(bits, info.positionSymbols, info.positionCountBits);
    detail::BlockBuffer blocks(writer);
    if (level.optimal) {
        detail::optimalParse(in, window, info.positionSymbols, level.optimalParameters, memory, blocks);
    } else {
        detail::lazyParse(in, window, level.lazy, memory, blocks);
    }
    blocks.flush();
    bits.finish();
    return bits.bytesWritten();
}

std::uint64_t compress(Source& input, Sink& out, const EncoderOptions& options) {
    Encoder encoder;
    return encoder.compress(input, out, options);
}

std::uint64_t compress(std::span<const std::uint8_t> data, Sink& out, const EncoderOptions& options) {
    MemorySource source(data);
    return compress(source, out, options);
}

}  // namespace deziza::lha
