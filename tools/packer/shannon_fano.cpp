#include "tools/packer/shannon_fano.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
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

constexpr int LENGTHS = SF_MAX_CODE_BITS;  // 1 to 16 bits
constexpr size_t MOST_SYMBOLS = 256;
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
// that price makes it; a higher price takes less. (Prices in single precision: the
// answers are weighed exactly afterwards, and a near tie chosen either way is as good.)
class PricedLengths {
public:
    void operator()(std::span<const uint32_t> counts, float price, std::vector<uint8_t>& lengths);

private:
    static constexpr size_t POSITIONS = MOST_SYMBOLS + 1;  // before each symbol and after the last
    using PerLength = std::array<float, LENGTHS>;           // [v]: for the length v + 1
    // For the position s before symbol s:
    std::array<PerLength, POSITIONS> paid_;    // what symbols 0 to s - 1 pay with the length
    std::array<PerLength, POSITIONS> from_;    // cheapest_[s] - paid_[s]: a byte starting at s
    std::array<PerLength, POSITIONS> prefix_;  // the least from_ in s's block of 16, up to s
    std::array<PerLength, POSITIONS> suffix_;  // the least from_ in s's block of 16, from s on
    std::array<PerLength, POSITIONS> via_;     // the cheapest description up to s whose last byte has the length
    std::array<float, POSITIONS> cheapest_;    // the least of them, and the byte
};

// Each of these works on the 16 lengths at once.
void add_into(float* to, const float* a, const float* b) {
    for (int v = 0; v < LENGTHS; ++v) to[v] = a[v] + b[v];
}

void least_into(float* to, const float* a, const float* b, int count = LENGTHS) {
    for (int v = 0; v < count; ++v) to[v] = a[v] < b[v] ? a[v] : b[v];
}

float least_of(const std::array<float, LENGTHS>& values) {
    static_assert(LENGTHS == 16);
    float half[8], quarter[4];
    least_into(half, values.data(), values.data() + 8, 8);
    for (int v = 0; v < 4; ++v) quarter[v] = half[v] < half[v + 4] ? half[v] : half[v + 4];
    const float a = quarter[0] < quarter[1] ? quarter[0] : quarter[1];
    const float b = quarter[2] < quarter[3] ? quarter[2] : quarter[3];
    return a < b ? a : b;
}

void PricedLengths::operator()(std::span<const uint32_t> counts, float price, std::vector<uint8_t>& lengths) {
    const size_t n = counts.size();
    assert(n <= MOST_SYMBOLS);
    PerLength space, bits, step;
    for (int v = 0; v < LENGTHS; ++v) {
        space[v] = price * static_cast<float>(code_space(v + 1));
        bits[v] = static_cast<float>(v + 1);
    }
    paid_[0].fill(0.0f);
    for (size_t s = 0; s < n; ++s) {
        const float count = static_cast<float>(counts[s]);
        for (int v = 0; v < LENGTHS; ++v) step[v] = count * bits[v] + space[v];
        add_into(paid_[s + 1].data(), paid_[s].data(), step.data());
    }
    // The last byte of the cheapest description up to e starts within the 16 positions
    // before e: the least from_ over them is the suffix of the block where they begin
    // and the prefix of the block where they end, both known by then.
    cheapest_[0] = 0.0f;
    for (size_t e = 1; e <= n; ++e) {
        PerLength& via = via_[e];
        const size_t s = e - 1;
        for (int v = 0; v < LENGTHS; ++v) from_[s][v] = cheapest_[s] - paid_[s][v];
        if (s % DESCRIPTION_RUN == 0)
            prefix_[s] = from_[s];
        else
            least_into(prefix_[s].data(), prefix_[s - 1].data(), from_[s].data());
        if (s % DESCRIPTION_RUN == DESCRIPTION_RUN - 1) {
            suffix_[s] = from_[s];
            for (size_t t = s; t-- > s + 1 - DESCRIPTION_RUN;) least_into(suffix_[t].data(), suffix_[t + 1].data(), from_[t].data());
        }
        if (e >= DESCRIPTION_RUN) {
            least_into(via.data(), suffix_[e - DESCRIPTION_RUN].data(), prefix_[s].data());
            add_into(via.data(), via.data(), paid_[e].data());
        } else {
            add_into(via.data(), prefix_[s].data(), paid_[e].data());
        }
        cheapest_[e] = least_of(via) + 8.0f;
    }
    // Back from the end, each byte's start found again: the position within its reach
    // with the least from_, as the forward pass took it.
    lengths.resize(n);
    for (size_t e = n; e > 0;) {
        const int v = static_cast<int>(std::min_element(via_[e].begin(), via_[e].end()) - via_[e].begin());
        size_t start = e - 1;
        for (size_t s = e - 1; s-- > (e >= DESCRIPTION_RUN ? e - DESCRIPTION_RUN : 0);)
            if (from_[s][v] < from_[start][v]) start = s;
        std::fill(lengths.begin() + static_cast<std::ptrdiff_t>(start), lengths.begin() + static_cast<std::ptrdiff_t>(e),
                  static_cast<uint8_t>(v + 1));
        e = start;
    }
}

// The runs of equal lengths, and what a change of one symbol's length does to the
// number of description bytes they take.
class Runs {
public:
    explicit Runs(std::span<const uint8_t> lengths) : lengths_(lengths) {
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
    std::array<size_t, MOST_SYMBOLS> first_, last_;  // [s]: the first and the last symbol of s's run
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

std::vector<uint8_t> described_code_lengths(std::span<const uint32_t> counts) {
    std::vector<uint8_t> best = limited_code_lengths(counts, SF_MAX_CODE_BITS);
    if (counts.size() < 3) return best;  // one bit each: nothing to choose
    uint64_t best_bits = total_bits(counts, best);
    auto priced = std::make_unique<PricedLengths>();
    std::vector<uint8_t> lengths, last_fitting;
    auto fits = [&](double price) {
        (*priced)(counts, static_cast<float>(price), lengths);
        return code_space(lengths) <= CODE_SPACE;
    };
    // Bounds on the price at which the priced lengths just fit in the code space, from a
    // first guess (the price at which lengths of -log2 of each symbol's share would fill
    // it); then the range is halved, and each fitting answer on the way is completed and
    // weighed against the best so far.
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    const double guess = static_cast<double>(std::max<uint64_t>(total, 1)) / (CODE_SPACE * std::log(2.0));
    double low = guess / 4, high = guess * 4;
    while (!fits(high)) low = high, high *= 4;
    // Lower, while the lengths still fit and still change: where a price much below the
    // guess fits, the description outweighs the symbols, and they stay as they are.
    for (std::vector<uint8_t> above = lengths; low > guess / 1e6 && fits(low); above = lengths) {
        high = low;
        low /= 4;
        if (lengths == above) break;
    }
    while (high > low * PRICE_PRECISION) {
        const double price = std::sqrt(low * high);
        if (!fits(price)) {
            low = price;
            continue;
        }
        high = price;
        if (lengths == last_fitting) continue;
        last_fitting = lengths;
        fill_code_space(counts, lengths);
        if (const uint64_t bits = total_bits(counts, lengths); bits < best_bits) {
            best_bits = bits;
            best = lengths;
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
