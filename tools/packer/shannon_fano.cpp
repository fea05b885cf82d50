#include "tools/packer/shannon_fano.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <numeric>

namespace packer {
namespace {

// One item of a package-merge level: a leaf (a symbol) or a package of two items of the
// level below.
struct Item {
    uint64_t weight;
    int leaf;          // symbol, or -1 for a package
    int left, right;   // indices into the level below, for a package
};

void count_leaves(const std::vector<std::vector<Item>>& levels, int level, int index,
                  std::vector<uint8_t>& lengths) {
    const Item& item = levels[level][index];
    if (item.leaf >= 0) {
        ++lengths[item.leaf];
        return;
    }
    count_leaves(levels, level - 1, item.left, lengths);
    count_leaves(levels, level - 1, item.right, lengths);
}

// The unlimited optimal code (two-queue Huffman over the sorted leaves), whose lengths
// are the answer whenever none exceeds the limit; false when one does.
bool unlimited_code_lengths(std::span<const uint32_t> counts, int max_bits, std::vector<uint8_t>& lengths) {
    const int n = static_cast<int>(counts.size());
    // By count, then by symbol: the unused symbols first as they stand (in a small
    // file, most of them), then the others by one key each, sorted as numbers.
    std::vector<int> order;
    order.reserve(n);
    std::vector<uint64_t> keys;
    for (int i = 0; i < n; ++i) {
        if (counts[i] == 0)
            order.push_back(i);
        else
            keys.push_back(static_cast<uint64_t>(counts[i]) << 32 | static_cast<uint32_t>(i));
    }
    std::sort(keys.begin(), keys.end());
    for (uint64_t key : keys) order.push_back(static_cast<int>(key & 0xFFFFFFFFu));
    // Nodes 0..n-1 are the leaves in sorted order, n.. the merged ones in creation order
    // (their weights never decrease, so they form the second queue).
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<int> parent(2 * n - 1, -1);
    for (int i = 0; i < n; ++i) weight[i] = counts[order[i]];
    int leaf = 0, merged = n, next = n;
    auto take = [&]() {
        if (leaf < n && (merged == next || weight[leaf] <= weight[merged])) return leaf++;
        return merged++;
    };
    while (next < 2 * n - 1) {
        int a = take(), b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        ++next;
    }
    std::vector<uint8_t> depth(2 * n - 1, 0);
    for (int node = 2 * n - 3; node >= 0; --node) {
        int d = depth[parent[node]] + 1;
        if (d > max_bits) return false;
        depth[node] = static_cast<uint8_t>(d);
    }
    for (int i = 0; i < n; ++i) lengths[order[i]] = depth[i];
    return true;
}

}  // namespace

std::vector<uint8_t> limited_code_lengths(std::span<const uint32_t> counts, int max_bits) {
    const int n = static_cast<int>(counts.size());
    std::vector<uint8_t> lengths(n, 0);
    if (n == 0) return lengths;
    if (n == 1) {
        lengths[0] = 1;
        return lengths;
    }
    assert(n <= (1 << max_bits));
    if (unlimited_code_lengths(counts, max_bits, lengths)) return lengths;

    std::vector<Item> leaves(n);
    for (int s = 0; s < n; ++s) leaves[s] = {counts[s], s, -1, -1};
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const Item& a, const Item& b) { return a.weight < b.weight; });

    // Level 0 is the leaves alone; each further level merges the leaves with the pairs of
    // the level below. The first 2n - 2 items of the last level make the code.
    std::vector<std::vector<Item>> levels;
    levels.push_back(leaves);
    for (int level = 1; level < max_bits; ++level) {
        const std::vector<Item>& below = levels.back();
        std::vector<Item> packages;
        for (size_t i = 0; i + 1 < below.size(); i += 2)
            packages.push_back({below[i].weight + below[i + 1].weight, -1, static_cast<int>(i),
                                static_cast<int>(i + 1)});
        std::vector<Item> merged;
        merged.reserve(leaves.size() + packages.size());
        size_t a = 0, b = 0;
        while (a < leaves.size() || b < packages.size()) {
            if (b == packages.size() || (a < leaves.size() && leaves[a].weight <= packages[b].weight))
                merged.push_back(leaves[a++]);
            else
                merged.push_back(packages[b++]);
        }
        levels.push_back(std::move(merged));
    }
    const int top = static_cast<int>(levels.size()) - 1;
    for (int i = 0; i < 2 * n - 2; ++i) count_leaves(levels, top, i, lengths);

    uint64_t kraft = 0;
    for (uint8_t length : lengths) kraft += uint64_t{1} << (max_bits - length);
    assert(kraft == (uint64_t{1} << max_bits));
    (void)kraft;
    return lengths;
}

std::vector<SfCode> assign_sf_codes(std::span<const uint8_t> lengths) {
    const int n = static_cast<int>(lengths.size());
    // Symbols by (length, symbol): counted into one bucket per length.
    std::array<int, SF_MAX_CODE_BITS + 2> start{};
    for (uint8_t length : lengths) ++start[length + 1];
    for (int length = 1; length <= SF_MAX_CODE_BITS + 1; ++length) start[length] += start[length - 1];
    std::vector<int> order(n);
    for (int symbol = 0; symbol < n; ++symbol) order[start[lengths[symbol]]++] = symbol;

    std::vector<SfCode> codes(n);
    uint32_t code = 0, increment = 0;
    int last_length = 0;
    for (int i = n - 1; i >= 0; --i) {
        code = (code + increment) & 0xFFFFu;
        int length = lengths[order[i]];
        if (length != last_length) {
            last_length = length;
            increment = length == 0 ? 0 : 1u << (16 - length);
        }
        codes[order[i]] = {static_cast<uint16_t>(length == 0 ? 0 : code >> (16 - length)),
                           static_cast<uint8_t>(length)};
    }
    return codes;
}

std::vector<uint8_t> sf_description(std::span<const uint8_t> lengths) {
    std::vector<uint8_t> description(1, 0);  // the count byte, filled in below
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
        description.push_back(static_cast<uint8_t>((run - 1) << 4 | (lengths[i] - 1)));
        i += run;
    }
    assert(description.size() >= 2 && description.size() <= 257);
    description[0] = static_cast<uint8_t>(description.size() - 2);
    return description;
}

}  // namespace packer
