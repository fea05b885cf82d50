// Reducing in two layers, planned together: an LZ77 parse turned into coded bytes, and
// follower sets chosen from the pair statistics of those coded bytes. Each round prices
// the parse with the sets of the round before, so matches and literals are weighed in
// the bits they really cost; a round that gains nothing ends them, and the smallest
// member is kept.
//
// Format notes:
// - Coded bytes: a byte other than 144 stands for itself; 144 (DLE) is written 144, 0.
//   A match is 144, V, [E,] D: V holds length - 3 in its low 8 - factor bits and the
//   high part of distance - 1 above them; when the length field is all ones, E adds to
//   it; D is the low byte of distance - 1. V = 0 would read as an escaped 144, so a
//   match of 3 bytes at a distance of 256 or less cannot be written.
// - Follower sets come first, set 255 down to set 0: a 6-bit count, then the followers
//   as bytes. A coded byte whose previous coded byte has an empty set is 8 plain bits;
//   otherwise a 0 bit and its index in the set, or a 1 bit and 8 plain bits. The first
//   coded byte counts as following 0.
// - The decoder stops when it has produced the uncompressed size: no end marker.
#include "tools/packer/reduce.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "tools/packer/bit_writer.h"
#include "tools/packer/match_finder.h"

namespace packer {
namespace {

constexpr uint8_t DLE = 144;
constexpr int MAX_FOLLOWERS = 63;
constexpr int PARSE_ROUNDS = 3;
constexpr uint16_t CHAIN_LIMIT = 64;

struct Settings {
    int factor;
    uint8_t length_mask;
    uint32_t max_distance;
    int max_length;

    explicit Settings(int f)
        : factor(f),
          length_mask(static_cast<uint8_t>(0xFF >> f)),
          max_distance(256u << f),
          max_length((0xFF >> f) + 255 + 3) {}
};

struct Token {
    uint16_t length;
    uint16_t distance;  // 0 for a literal
};

// The coded bytes of one token, at most four.
struct CodedBytes {
    std::array<uint8_t, 4> bytes;
    int count;
};

CodedBytes coded_bytes(const Settings& s, const Token& t, uint8_t literal) {
    if (t.distance == 0) return literal == DLE ? CodedBytes{{DLE, 0}, 2} : CodedBytes{{literal}, 1};
    uint32_t d = t.distance - 1u;
    uint32_t length_field = t.length - 3u;
    uint8_t high = static_cast<uint8_t>((d >> 8) << (8 - s.factor));
    uint8_t low = static_cast<uint8_t>(d & 0xFF);
    if (length_field < s.length_mask) return {{DLE, static_cast<uint8_t>(high | length_field), low}, 3};
    return {{DLE, static_cast<uint8_t>(high | s.length_mask), static_cast<uint8_t>(length_field - s.length_mask), low}, 4};
}

bool writable(const Token& t) { return !(t.length == 3 && t.distance <= 256); }

int follower_width(int count) {
    int width = 1;
    while ((1 << width) < count) ++width;
    return width;
}

// The followers of each previous byte, and for the sets that have any, the slot of
// each byte. Only the sets with followers have a row of slots, so a small file, which
// has few, does not pay for the whole table.
struct FollowerSets {
    std::array<std::vector<uint8_t>, 256> followers;
    std::array<int16_t, 256> row_of{};            // [previous]: its row of `slots`
    std::vector<std::array<int16_t, 256>> slots;  // [row][byte]: slot, or -1

    void build_index() {
        slots.clear();
        for (int p = 0; p < 256; ++p) {
            if (followers[p].empty()) continue;
            row_of[p] = static_cast<int16_t>(slots.size());
            std::array<int16_t, 256>& row = slots.emplace_back();
            row.fill(-1);
            for (size_t i = 0; i < followers[p].size(); ++i) row[followers[p][i]] = static_cast<int16_t>(i);
        }
    }

    int slot(uint8_t previous, uint8_t byte) const {
        return followers[previous].empty() ? -1 : slots[row_of[previous]][byte];
    }

    uint32_t bits(uint8_t previous, uint8_t byte) const {
        int count = static_cast<int>(followers[previous].size());
        if (count == 0) return 8;
        return slots[row_of[previous]][byte] >= 0 ? 1u + follower_width(count) : 9u;
    }
};

// For each previous byte, the number of followers that costs the fewest bits, counting
// the set's own description (6 + 8 per follower) against what its indexes save.
std::unique_ptr<FollowerSets> choose_follower_sets(const std::vector<uint8_t>& coded) {
    // Pair counts, a row for each byte that occurs as a previous one.
    std::array<int16_t, 256> row_of;
    row_of.fill(-1);
    std::vector<std::array<uint32_t, 256>> pairs;
    uint8_t previous = 0;
    for (uint8_t c : coded) {
        if (row_of[previous] < 0) {
            row_of[previous] = static_cast<int16_t>(pairs.size());
            pairs.emplace_back().fill(0);
        }
        ++pairs[row_of[previous]][c];
        previous = c;
    }
    auto sets = std::make_unique<FollowerSets>();
    std::vector<int> by_count;
    for (int p = 0; p < 256; ++p) {
        if (row_of[p] < 0) continue;
        const std::array<uint32_t, 256>& row = pairs[row_of[p]];
        by_count.clear();
        uint64_t total = 0;
        for (int b = 0; b < 256; ++b)
            if (row[b] > 0) {
                by_count.push_back(b);
                total += row[b];
            }
        std::stable_sort(by_count.begin(), by_count.end(), [&](int a, int b) { return row[a] > row[b]; });
        uint64_t best_bits = total * 8;
        int best_count = 0;
        uint64_t covered = 0;
        const int most = std::min<int>(MAX_FOLLOWERS, static_cast<int>(by_count.size()));
        for (int k = 1; k <= most; ++k) {
            covered += row[by_count[k - 1]];
            uint64_t bits = 8ull * k + covered * (1 + follower_width(k)) + (total - covered) * 9;
            if (bits < best_bits) {
                best_bits = bits;
                best_count = k;
            }
        }
        sets->followers[p].assign(by_count.begin(), by_count.begin() + best_count);
    }
    sets->build_index();
    return sets;
}

std::vector<Token> cheapest_parse(std::span<const uint8_t> input, const MatchTable& matches,
                                  const Settings& settings, const FollowerSets& sets) {
    const size_t n = input.size();
    constexpr uint64_t UNREACHED = std::numeric_limits<uint64_t>::max();
    std::vector<uint64_t> total(n + 1, UNREACHED);
    std::vector<uint8_t> context(n + 1, 0);  // last coded byte on the cheapest path
    std::vector<Token> step(n + 1, Token{0, 0});
    total[0] = 0;

    auto price = [&](const CodedBytes& coded, uint8_t previous) {
        uint64_t bits = 0;
        for (int i = 0; i < coded.count; ++i) {
            bits += sets.bits(previous, coded.bytes[i]);
            previous = coded.bytes[i];
        }
        return bits;
    };
    auto relax = [&](size_t to, uint64_t bits, const Token& t, uint8_t last) {
        if (bits < total[to]) {
            total[to] = bits;
            step[to] = t;
            context[to] = last;
        }
    };

    size_t skip_until = 0;  // positions inside a match of NICE_LENGTH or more
    for (size_t pos = 0; pos < n; ++pos) {
        if (total[pos] == UNREACHED || pos < skip_until) continue;
        if (Match nice = longest_within(matches.candidates(pos), settings.max_distance, settings.max_length);
            nice.length >= NICE_LENGTH) {
            const Token t{nice.length, nice.distance};
            CodedBytes coded = coded_bytes(settings, t, 0);
            relax(pos + nice.length, total[pos] + price(coded, context[pos]), t, coded.bytes[coded.count - 1]);
            skip_until = pos + nice.length;
            continue;
        }
        const Token literal{1, 0};
        CodedBytes coded = coded_bytes(settings, literal, input[pos]);
        relax(pos + 1, total[pos] + price(coded, context[pos]), literal, coded.bytes[coded.count - 1]);

        int shorter = 2;
        for (const Match& m : matches.candidates(pos)) {
            if (m.distance > settings.max_distance) break;
            const int longest = std::min<int>(m.length, settings.max_length);
            for (int length = shorter + 1; length <= longest; length = next_length_tried(length, longest)) {
                const Token t{static_cast<uint16_t>(length), m.distance};
                if (!writable(t)) continue;
                coded = coded_bytes(settings, t, 0);
                relax(pos + length, total[pos] + price(coded, context[pos]), t, coded.bytes[coded.count - 1]);
            }
            shorter = m.length;
        }
    }
    std::vector<Token> tokens;
    for (size_t pos = n; pos > 0; pos -= step[pos].length) tokens.push_back(step[pos]);
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
}

std::vector<uint8_t> coded_stream(std::span<const uint8_t> input, const std::vector<Token>& tokens,
                                  const Settings& settings) {
    std::vector<uint8_t> coded;
    size_t pos = 0;
    for (const Token& t : tokens) {
        CodedBytes c = coded_bytes(settings, t, input[pos]);
        coded.insert(coded.end(), c.bytes.begin(), c.bytes.begin() + c.count);
        pos += t.length;
    }
    return coded;
}

std::vector<uint8_t> write_member(const std::vector<uint8_t>& coded, const FollowerSets& sets) {
    BitWriter out;
    for (int p = 255; p >= 0; --p) {
        out.put(static_cast<uint32_t>(sets.followers[p].size()), 6);
        for (uint8_t follower : sets.followers[p]) out.put(follower, 8);
    }
    uint8_t previous = 0;
    for (uint8_t c : coded) {
        const std::vector<uint8_t>& set = sets.followers[previous];
        if (set.empty()) {
            out.put(c, 8);
        } else if (int slot = sets.slot(previous, c); slot >= 0) {
            out.put(0, 1);
            out.put(static_cast<uint32_t>(slot), follower_width(static_cast<int>(set.size())));
        } else {
            out.put(1, 1);
            out.put(c, 8);
        }
        previous = c;
    }
    return out.take();
}

ReduceStats describe(const std::vector<Token>& tokens, const FollowerSets& sets) {
    ReduceStats stats;
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            ++stats.literals;
        } else {
            ++stats.matches;
            stats.longest_distance = std::max<uint32_t>(stats.longest_distance, t.distance);
            stats.longest_match = std::max<uint32_t>(stats.longest_match, t.length);
        }
    }
    for (const auto& set : sets.followers) {
        stats.follower_sets += set.empty() ? 0 : 1;
        stats.followers += static_cast<uint32_t>(set.size());
    }
    return stats;
}

}  // namespace

MatchSearch reduce_match_search() {
    // The widest window (factor 4) and the longest length (factor 1).
    return MatchSearch{Settings(4).max_distance, 3, static_cast<uint16_t>(Settings(1).max_length), CHAIN_LIMIT};
}

std::vector<uint8_t> reduce(std::span<const uint8_t> input, int factor, ReduceStats* stats) {
    // One factor alone: a search of its own window and lengths.
    const Settings settings(factor);
    const MatchSearch own{settings.max_distance, 3, static_cast<uint16_t>(settings.max_length), CHAIN_LIMIT, true};
    return *reduce(input, factor, MatchTable(input, own), SIZE_MAX, stats, nullptr);
}

std::optional<std::vector<uint8_t>> reduce(std::span<const uint8_t> input, int factor, const MatchTable& matches,
                                           size_t give_up_above, ReduceStats* stats, size_t* first_round_size) {
    const Settings settings(factor);
    auto sets = std::make_unique<FollowerSets>();  // no followers yet: every coded byte is priced at 8 bits
    std::vector<uint8_t> best;
    for (int round = 0; round < PARSE_ROUNDS; ++round) {
        std::vector<Token> tokens = cheapest_parse(input, matches, settings, *sets);
        std::vector<uint8_t> coded = coded_stream(input, tokens, settings);
        auto chosen = choose_follower_sets(coded);
        std::vector<uint8_t> member = write_member(coded, *chosen);
        if (round == 0 && first_round_size) *first_round_size = member.size();
        if (round == 0 && member.size() > give_up_above) return std::nullopt;
        if (round > 0 && member.size() >= best.size()) break;  // settled: a further round repeats this one
        best = std::move(member);
        if (stats) *stats = describe(tokens, *chosen);
        sets = std::move(chosen);
    }
    return best;
}

}  // namespace packer
