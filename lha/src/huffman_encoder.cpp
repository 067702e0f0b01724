#include "huffman_encoder.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "lha/format.hpp"

namespace deziza::lha::detail {
namespace {

// Sorts the keys (weight << 32 | symbol, in symbol order) by weight, then
// symbol.  A block's weights fit 16 bits: two stable counting passes over
// the weight's bytes keep the symbol order within a weight, in far fewer
// steps than a comparison sort of a few hundred keys.
void sortKeys(std::span<std::uint64_t> keys, std::uint32_t heaviest) {
    if (heaviest > 0xFFFF) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    std::array<std::uint64_t, kLiteralSymbols> spare;
    std::array<std::uint16_t, 256> low{};
    std::array<std::uint16_t, 256> high{};
    for (const std::uint64_t key : keys) {
        ++low[(key >> 32) & 0xFF];
        ++high[(key >> 40) & 0xFF];
    }
    std::uint16_t lowStart = 0;
    std::uint16_t highStart = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        lowStart = static_cast<std::uint16_t>(lowStart + std::exchange(low[b], lowStart));
        highStart = static_cast<std::uint16_t>(highStart + std::exchange(high[b], highStart));
    }
    for (const std::uint64_t key : keys) spare[low[(key >> 32) & 0xFF]++] = key;
    for (std::size_t i = 0; i < keys.size(); ++i) keys[high[(spare[i] >> 40) & 0xFF]++] = spare[i];
}

// Plain Huffman lengths from the two-queue method over sorted weights
// (ties in the order of the symbols).
int huffmanLengths(std::span<const std::uint32_t> freq, std::span<std::uint8_t> lengths) {
    constexpr std::size_t kMost = kLiteralSymbols;
    // Weight above, symbol below: sorting the keys sorts by weight, then
    // by symbol.
    std::array<std::uint64_t, kMost> keys;
    std::size_t leaves = 0;
    std::uint32_t heaviest = 0;
    for (std::size_t i = 0; i < freq.size(); ++i) {
        if (freq[i] != 0) keys[leaves++] = std::uint64_t{freq[i]} << 32 | i;
        heaviest = std::max(heaviest, freq[i]);
    }
    std::fill(lengths.begin(), lengths.end(), 0);
    if (leaves < 2) {
        if (leaves == 1) lengths[keys[0] & 0xFFFFFFFF] = 1;
        return static_cast<int>(leaves);
    }
    sortKeys(std::span(keys).first(leaves), heaviest);
    // Nodes 0..leaves-1 are leaves in weight order, then internal nodes.
    std::array<std::uint64_t, 2 * kMost> weight;
    std::array<std::uint16_t, 2 * kMost> parent;
    for (std::size_t i = 0; i < leaves; ++i) weight[i] = keys[i] >> 32;
    std::size_t nextLeaf = 0;
    std::size_t nextInner = leaves;
    std::size_t created = leaves;
    auto take = [&]() {
        if (nextLeaf < leaves && (nextInner >= created || weight[nextLeaf] <= weight[nextInner])) return nextLeaf++;
        return nextInner++;
    };
    while (created < 2 * leaves - 1) {
        const std::size_t a = take();
        const std::size_t b = take();
        weight[created] = weight[a] + weight[b];
        parent[a] = static_cast<std::uint16_t>(created);
        parent[b] = static_cast<std::uint16_t>(created);
        ++created;
    }
    std::array<std::uint16_t, 2 * kMost> depth;
    depth[2 * leaves - 2] = 0;
    int maxDepth = 0;
    for (std::size_t node = 2 * leaves - 2; node-- > 0;) {
        depth[node] = static_cast<std::uint16_t>(depth[parent[node]] + 1);
    }
    for (std::size_t i = 0; i < leaves; ++i) {
        lengths[keys[i] & 0xFFFFFFFF] = static_cast<std::uint8_t>(depth[i]);
        maxDepth = std::max<int>(maxDepth, depth[i]);
    }
    return maxDepth;
}

}  // namespace

void buildCodeLengths(std::span<const std::uint32_t> freq, int limit, std::span<std::uint8_t> lengths) {
    if (freq.size() > kLiteralSymbols || lengths.size() < freq.size()) {
        throw std::invalid_argument("buildCodeLengths: more symbols than any code of the format has");
    }
    std::array<std::uint32_t, kLiteralSymbols> storage;
    const std::span<std::uint32_t> weights = std::span(storage).first(freq.size());
    std::copy(freq.begin(), freq.end(), weights.begin());
    // Flattening the weights until the tree fits keeps it a Huffman tree
    // (complete) at a negligible cost in size.
    while (huffmanLengths(weights, lengths) > limit) {
        for (std::uint32_t& w : weights) {
            if (w != 0) w = (w >> 1) | 1;
        }
    }
}

void buildCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::uint32_t count[kMaxCodeLength + 1] = {};
    for (std::uint8_t length : lengths) ++count[length];
    count[0] = 0;
    std::uint32_t next[kMaxCodeLength + 1] = {};
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        next[length] = code;
        code = (code + count[length]) << 1;
    }
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        codes[symbol] = lengths[symbol] ? static_cast<std::uint16_t>(next[lengths[symbol]]++) : 0;
    }
}

}  // namespace deziza::lha::detail
