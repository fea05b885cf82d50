#include "tools/packer/shannon_fano.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace packer {
namespace {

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

    // Package-merge: level 0 is the leaves by weight; each further level merges the
    // leaves with the pairs of the level below. Of the last level, the first 2n - 2 items
    // make the code: each leaf among them, and among the items of the lower levels that
    // the packages taken there are made of, adds one bit to its symbol's length.
    std::vector<int> by_weight(n);
    std::iota(by_weight.begin(), by_weight.end(), 0);
    std::stable_sort(by_weight.begin(), by_weight.end(), [&](int a, int b) { return counts[a] < counts[b]; });
    const size_t width = 2 * static_cast<size_t>(n);  // no level holds more items than this
    std::vector<uint64_t> weight(width * max_bits);
    std::vector<int> leaf(width * max_bits);          // the item's symbol, or -1 for a package
    std::vector<size_t> size(max_bits);
    for (int i = 0; i < n; ++i) {
        weight[i] = counts[by_weight[i]];
        leaf[i] = by_weight[i];
    }
    size[0] = n;
    for (int level = 1; level < max_bits; ++level) {
        const uint64_t* below = &weight[width * (level - 1)];
        const size_t packages = size[level - 1] / 2;
        uint64_t* items = &weight[width * level];
        int* kinds = &leaf[width * level];
        size_t a = 0, b = 0, out = 0;
        while (a < static_cast<size_t>(n) || b < packages) {
            const uint64_t package = b < packages ? below[2 * b] + below[2 * b + 1] : 0;
            if (b == packages || (a < static_cast<size_t>(n) && weight[a] <= package)) {
                items[out] = weight[a];
                kinds[out++] = leaf[a++];
            } else {
                items[out] = package;
                kinds[out++] = -1;
                ++b;
            }
        }
        size[level] = out;
    }
    size_t taken = 2 * static_cast<size_t>(n) - 2;
    for (int level = max_bits - 1; level >= 0; --level) {
        size_t packages = 0;
        for (size_t i = 0; i < taken; ++i) {
            const int symbol = leaf[width * level + i];
            if (symbol >= 0)
                ++lengths[symbol];
            else
                ++packages;
        }
        taken = 2 * packages;
    }

    uint64_t kraft = 0;
    for (uint8_t length : lengths) kraft += uint64_t{1} << (max_bits - length);
    assert(kraft == (uint64_t{1} << max_bits));
    (void)kraft;
    return lengths;
}

namespace {

// Code space in units of 2^-16, the share of a 16-bit code: a complete code fills it.
constexpr uint32_t CODE_SPACE = 1u << SF_MAX_CODE_BITS;
// A description byte holds a run of up to this many symbols of one length.
constexpr size_t DESCRIPTION_RUN = 16;
// How closely the price of code space is pinned down (the ratio of the last bounds).
constexpr double PRICE_PRECISION = 1.02;

uint32_t code_space(int length) { return 1u << (SF_MAX_CODE_BITS - length); }

uint64_t code_space(std::span<const uint8_t> lengths) {
    uint64_t sum = 0;
    for (uint8_t l : lengths) sum += code_space(l);
    return sum;
}

int description_bytes(size_t run) { return static_cast<int>((run + DESCRIPTION_RUN - 1) / DESCRIPTION_RUN); }

// The coded symbols and the description together.
uint64_t total_bits(std::span<const uint32_t> counts, std::span<const uint8_t> lengths) {
    uint64_t bits = 8 * sf_description(lengths).size();
    for (size_t s = 0; s < counts.size(); ++s) bits += static_cast<uint64_t>(counts[s]) * lengths[s];
    return bits;
}

// The lengths for one price of code space, `price` bits per 2^-16 of it: each symbol
// pays its count times its length and the code space it takes, each description byte 8
// bits. A shortest path over the symbols in order, whose steps are description bytes:
// one length for a run of 1 to 16 symbols. The code space the answer takes is whatever
// that price makes it; a higher price takes less.
std::vector<uint8_t> priced_lengths(std::span<const uint32_t> counts, int max_bits, double price) {
    const size_t n = counts.size();
    // paid[v][s]: what symbols 0 to s - 1 pay with the length v + 1 each.
    std::array<std::vector<double>, SF_MAX_CODE_BITS> paid;
    for (int v = 0; v < max_bits; ++v) {
        paid[v].resize(n + 1);
        const double space = price * code_space(v + 1);
        paid[v][0] = 0;
        for (size_t s = 0; s < n; ++s) paid[v][s + 1] = paid[v][s] + static_cast<double>(counts[s]) * (v + 1) + space;
    }
    // cheapest[e]: the cheapest description of symbols 0 to e - 1, whose last byte gives
    // the length last_length[e] to the symbols from last_start[e]. A byte of length v + 1
    // that ends at e is cheapest from the start s within 16 symbols before e with the
    // least cheapest[s] - paid[v][s]: the candidates are kept in a queue, nearest last,
    // in which that value grows, so that its front is the one.
    std::vector<double> cheapest(n + 1, 0.0);
    std::vector<uint8_t> last_length(n + 1, 0);
    std::vector<uint16_t> last_start(n + 1, 0);
    std::array<std::vector<uint16_t>, SF_MAX_CODE_BITS> queue;
    std::array<size_t, SF_MAX_CODE_BITS> front{}, back{};
    for (int v = 0; v < max_bits; ++v) queue[v].resize(n + 1);
    auto start_value = [&](int v, size_t s) { return cheapest[s] - paid[v][s]; };
    for (size_t e = 1; e <= n; ++e) {
        double best = std::numeric_limits<double>::infinity();
        for (int v = 0; v < max_bits; ++v) {
            std::vector<uint16_t>& q = queue[v];
            const double newest = start_value(v, e - 1);
            while (back[v] > front[v] && start_value(v, q[back[v] - 1]) >= newest) --back[v];
            q[back[v]++] = static_cast<uint16_t>(e - 1);
            if (q[front[v]] + DESCRIPTION_RUN < e) ++front[v];
            const size_t s = q[front[v]];
            const double via = start_value(v, s) + paid[v][e] + 8.0;
            if (via < best) {
                best = via;
                last_length[e] = static_cast<uint8_t>(v + 1);
                last_start[e] = static_cast<uint16_t>(s);
            }
        }
        cheapest[e] = best;
    }
    std::vector<uint8_t> lengths(n);
    for (size_t e = n; e > 0; e = last_start[e])
        std::fill(lengths.begin() + last_start[e], lengths.begin() + static_cast<std::ptrdiff_t>(e), last_length[e]);
    return lengths;
}

// The runs of equal lengths, and what a change of one symbol's length does to the
// number of description bytes they take.
class Runs {
public:
    explicit Runs(std::span<const uint8_t> lengths) : lengths_(lengths), first_(lengths.size()), last_(lengths.size()) {
        const size_t n = lengths.size();
        for (size_t s = 0; s < n; ++s) first_[s] = s > 0 && lengths[s - 1] == lengths[s] ? first_[s - 1] : s;
        for (size_t s = n; s-- > 0;) last_[s] = s + 1 < n && lengths[s + 1] == lengths[s] ? last_[s + 1] : s;
    }

    // Description bytes added (negative: saved) when symbol s takes `length` instead:
    // its run is cut in two, and s joins the runs of `length` beside it.
    int change(size_t s, uint8_t length) const {
        const size_t first = first_[s], last = last_[s];
        int before = description_bytes(last - first + 1);
        int after = description_bytes(s - first) + description_bytes(last - s);
        size_t joined = 1;
        if (s == first && s > 0 && lengths_[s - 1] == length) {
            before += description_bytes(s - first_[s - 1]);
            joined += s - first_[s - 1];
        }
        if (s == last && s + 1 < lengths_.size() && lengths_[s + 1] == length) {
            before += description_bytes(last_[s + 1] - s);
            joined += last_[s + 1] - s;
        }
        return after + description_bytes(joined) - before;
    }

private:
    std::span<const uint8_t> lengths_;
    std::vector<size_t> first_, last_;  // [s]: the first and the last symbol of s's run
};

// Completes a code that leaves code space unused: shortens, one bit at a time, the code
// that gains most from it among those that fit in what is left. What is left is always
// a multiple of the longest code's share, so that one fits.
void fill_code_space(std::span<const uint32_t> counts, std::vector<uint8_t>& lengths) {
    uint64_t left = CODE_SPACE - code_space(lengths);
    while (left > 0) {
        const Runs runs(lengths);
        int64_t best_gain = std::numeric_limits<int64_t>::min();
        size_t best = 0;
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] <= 1 || code_space(lengths[s]) > left) continue;
            const int64_t gain = static_cast<int64_t>(counts[s]) - 8 * runs.change(s, static_cast<uint8_t>(lengths[s] - 1));
            if (gain > best_gain) {
                best_gain = gain;
                best = s;
            }
        }
        assert(best_gain != std::numeric_limits<int64_t>::min());
        left -= code_space(lengths[best]);
        --lengths[best];
    }
}

}  // namespace

std::vector<uint8_t> described_code_lengths(std::span<const uint32_t> counts, int max_bits) {
    assert(max_bits <= SF_MAX_CODE_BITS);
    std::vector<uint8_t> best = limited_code_lengths(counts, max_bits);
    if (counts.size() < 3) return best;  // one bit each: nothing to choose
    uint64_t best_bits = total_bits(counts, best);
    // Bounds on the price at which the priced lengths just fit in the code space, from a
    // first guess (the price at which lengths of -log2 of each symbol's share would fill
    // it); then the range is halved, and each fitting answer on the way is completed and
    // weighed against the best so far.
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    const double guess = static_cast<double>(std::max<uint64_t>(total, 1)) / (CODE_SPACE * std::log(2.0));
    double low = guess / 4, high = guess * 4;
    while (code_space(priced_lengths(counts, max_bits, high)) > CODE_SPACE) low = high, high *= 4;
    while (low > guess / 1e6 && code_space(priced_lengths(counts, max_bits, low)) <= CODE_SPACE) high = low, low /= 4;
    std::vector<uint8_t> last_fitting;
    while (high > low * PRICE_PRECISION) {
        const double price = std::sqrt(low * high);
        std::vector<uint8_t> lengths = priced_lengths(counts, max_bits, price);
        if (code_space(lengths) > CODE_SPACE) {
            low = price;
            continue;
        }
        high = price;
        if (lengths == last_fitting) continue;
        last_fitting = lengths;
        fill_code_space(counts, lengths);
        if (const uint64_t bits = total_bits(counts, lengths); bits < best_bits) {
            best_bits = bits;
            best = std::move(lengths);
        }
    }
    return best;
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
