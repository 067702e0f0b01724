#include "huffman_encoder.hpp"

#include <algorithm>
#include <vector>

#include "lha/format.hpp"

namespace deziza::lha::detail {
namespace {

// Plain Huffman lengths from the two-queue method over sorted weights.
int huffmanLengths(const std::vector<std::uint32_t>& freq, std::span<std::uint8_t> lengths) {
    std::vector<std::size_t> used;
    for (std::size_t i = 0; i < freq.size(); ++i) {
        if (freq[i] != 0) used.push_back(i);
    }
    std::fill(lengths.begin(), lengths.end(), 0);
    if (used.size() < 2) {
        if (used.size() == 1) lengths[used[0]] = 1;
        return used.empty() ? 0 : 1;
    }
    std::stable_sort(used.begin(), used.end(), [&](std::size_t a, std::size_t b) { return freq[a] < freq[b]; });
    const std::size_t leaves = used.size();
    // Nodes 0..leaves-1 are leaves in weight order, then internal nodes.
    std::vector<std::uint64_t> weight(2 * leaves - 1);
    std::vector<std::size_t> parent(2 * leaves - 1, 0);
    for (std::size_t i = 0; i < leaves; ++i) weight[i] = freq[used[i]];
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
        parent[a] = created;
        parent[b] = created;
        ++created;
    }
    std::vector<int> depth(2 * leaves - 1, 0);
    int maxDepth = 0;
    for (std::size_t node = 2 * leaves - 2; node-- > 0;) {
        depth[node] = depth[parent[node]] + 1;
    }
    for (std::size_t i = 0; i < leaves; ++i) {
        lengths[used[i]] = static_cast<std::uint8_t>(depth[i]);
        maxDepth = std::max(maxDepth, depth[i]);
    }
    return maxDepth;
}

}  // namespace

void buildCodeLengths(std::span<const std::uint32_t> freq, int limit, std::span<std::uint8_t> lengths) {
    std::vector<std::uint32_t> weights(freq.begin(), freq.end());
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
