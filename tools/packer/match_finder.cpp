// Hash chains over three-byte prefixes find matches of three bytes or more; two-byte
// matches, which only imploding without a literal tree may use, come from the last
// position of each byte pair, the nearest and therefore the cheapest to code.
#include "tools/packer/match_finder.h"

#include <algorithm>

namespace packer {
namespace {

constexpr int MAX_HASH_BITS = 16;
constexpr int MIN_HASH_BITS = 8;
constexpr uint32_t NO_POSITION = 0xFFFFFFFFu;

// Enough hash bits for the input, so that a small file does not pay for a large table.
int hash_bits_for(size_t n) {
    int bits = MIN_HASH_BITS;
    while (bits < MAX_HASH_BITS && (size_t{1} << bits) < n) ++bits;
    return bits;
}

uint32_t hash3(const uint8_t* p, int bits) {
    uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - bits);
}

// Pairs share slots when the table is small: the bytes are compared before a pair is used.
uint32_t hash2(const uint8_t* p, int bits) {
    uint32_t v = static_cast<uint32_t>(p[0]) << 8 | p[1];
    return bits >= 16 ? v : (v * 2654435761u) >> (32 - bits);
}

uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

MatchTable::MatchTable(std::span<const uint8_t> input, const MatchSearch& search) {
    const size_t n = input.size();
    const uint8_t* data = input.data();
    first_.assign(n + 1, 0);
    const int bits = hash_bits_for(n);
    std::vector<uint32_t> head(size_t{1} << bits, NO_POSITION);
    std::vector<uint32_t> previous(n, NO_POSITION);
    std::vector<uint32_t> last_pair(search.min_length <= 2 ? size_t{1} << bits : 0, NO_POSITION);

    size_t skip_until = 0;  // inside a match of NICE_LENGTH or more that the parser takes whole
    for (size_t pos = 0; pos < n; ++pos) {
        first_[pos] = static_cast<uint32_t>(matches_.size());
        const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(search.max_length, n - pos));
        const bool searching = pos >= skip_until;

        if (searching && !last_pair.empty() && limit >= 2) {
            uint32_t at = last_pair[hash2(data + pos, bits)];
            if (at != NO_POSITION && pos - at <= search.max_distance) {
                uint32_t length = common_length(data + at, data + pos, std::min<uint32_t>(limit, 2));
                if (length == 2) matches_.push_back({2, static_cast<uint16_t>(pos - at)});
            }
        }
        if (pos + 3 <= n) {
            uint32_t h = hash3(data + pos, bits);
            if (searching && limit >= 3) {
                uint32_t best = matches_.size() > first_[pos] ? matches_.back().length : 0;
                uint32_t at = head[h];
                for (int tries = 0; at != NO_POSITION && tries < search.chain_limit; ++tries) {
                    size_t distance = pos - at;
                    if (distance > search.max_distance) break;
                    if (data[at + best] == data[pos + best]) {
                        uint32_t length = common_length(data + at, data + pos, limit);
                        if (length > best && length >= 3) {
                            best = length;
                            matches_.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)});
                            if (length >= limit) break;
                        }
                    }
                    at = previous[at];
                }
                if (search.for_one_parser && best >= static_cast<uint32_t>(NICE_LENGTH)) skip_until = pos + best;
            }
            previous[pos] = head[h];
            head[h] = static_cast<uint32_t>(pos);
        }
        if (!last_pair.empty() && pos + 2 <= n) last_pair[hash2(data + pos, bits)] = static_cast<uint32_t>(pos);
    }
    first_[n] = static_cast<uint32_t>(matches_.size());
}

MatchSearch covering(const MatchSearch& a, const MatchSearch& b) {
    return {std::max(a.max_distance, b.max_distance), std::min(a.min_length, b.min_length),
            std::max(a.max_length, b.max_length), std::max(a.chain_limit, b.chain_limit)};
}

}  // namespace packer
