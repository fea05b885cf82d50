// Imploding, with an optimal parse under a cost model: the parse is found by shortest
// path over input positions (each step a literal or a match), priced with the code
// lengths of the previous round; the codes are then rebuilt from the new parse. A few
// rounds settle (a round that gains nothing ends them); the smallest parse is kept, and
// written with code lengths chosen for it once more, this time weighing what their
// descriptions cost against what the coded data gains (after one more parse priced
// with those lengths, when it comes out smaller).
//
// Format notes:
// - A literal is a 1 bit, then the byte: its code from the literal tree, or 8 plain
//   bits without one. A match is a 0 bit, then the low 6 (4 KB) or 7 (8 KB) bits of
//   distance - 1 as plain bits, the code of the remaining high part (0 to 63), then the
//   code of length - minimum (3 with a literal tree, 2 without); code 63 is followed by
//   8 plain bits added to the length, so lengths run up to minimum + 318.
// - Every symbol of every tree gets a code, used or not, since the description lists
//   all 256 or 64 lengths; the codes are complete, so the extractor's assignment lines
//   up with the lengths.
// - The decoder stops when it has produced the uncompressed size, so no end marker is
//   written; the last byte is padded with zeros.
#include "tools/packer/implode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "tools/packer/bit_writer.h"
#include "tools/packer/match_finder.h"
#include "tools/packer/shannon_fano.h"

namespace packer {
namespace {

constexpr int LENGTH_ESCAPE_SYMBOL = 63;
constexpr int MAX_EXTRA_LENGTH = 255;
constexpr int PARSE_ROUNDS = 3;
constexpr uint16_t CHAIN_LIMIT = 96;

struct Settings {
    bool literal_tree;
    int low_distance_bits;
    int min_length;
    uint32_t max_distance;
    int max_length;

    explicit Settings(uint16_t flags)
        : literal_tree((flags & IMPLODE_FLAG_LITERAL_TREE) != 0),
          low_distance_bits((flags & IMPLODE_FLAG_8K_DICTIONARY) ? 7 : 6),
          min_length(literal_tree ? 3 : 2),
          max_distance((flags & IMPLODE_FLAG_8K_DICTIONARY) ? 8192 : 4096),
          max_length(min_length + LENGTH_ESCAPE_SYMBOL + MAX_EXTRA_LENGTH) {}
};

// One step of a parse: a literal (distance 0) or a match.
struct Token {
    uint16_t length;
    uint16_t distance;
};

struct Codes {
    std::vector<uint8_t> literal_lengths;   // empty without a literal tree
    std::vector<uint8_t> length_lengths;
    std::vector<uint8_t> distance_lengths;
};

struct Counts {
    uint32_t literals = 0;
    uint32_t matches = 0;
    std::vector<uint32_t> literal = std::vector<uint32_t>(256, 0);
    std::vector<uint32_t> length = std::vector<uint32_t>(64, 0);
    std::vector<uint32_t> distance = std::vector<uint32_t>(64, 0);
};

int bit_width(int value) {
    int width = 0;
    while (value >> width) ++width;
    return width;
}

class CostModel {
public:
    // Before any parse: short lengths and near distances are the common ones, so their
    // codes will be short. A flat guess would price the shortest matches above two
    // literals, never choose them, and so never learn that they pay.
    explicit CostModel(const Settings& settings)
        : min_length_(settings.min_length), low_distance_bits_(settings.low_distance_bits) {
        literal_.fill(settings.literal_tree ? 1 + 7 : 1 + 8);
        for (int s = 0; s < 64; ++s) {
            length_[s] = 2 + bit_width(s) + (s == LENGTH_ESCAPE_SYMBOL ? 8 : 0);
            distance_[s] = 1 + bit_width(s);
        }
    }

    CostModel(const Settings& settings, const Codes& codes)
        : min_length_(settings.min_length), low_distance_bits_(settings.low_distance_bits) {
        for (int b = 0; b < 256; ++b)
            literal_[b] = 1 + (settings.literal_tree ? codes.literal_lengths[b] : 8);
        for (int s = 0; s < 64; ++s) {
            length_[s] = codes.length_lengths[s] + (s == LENGTH_ESCAPE_SYMBOL ? 8 : 0);
            distance_[s] = codes.distance_lengths[s];
        }
    }

    uint32_t literal(uint8_t byte) const { return literal_[byte]; }

    uint32_t match(int length, int distance) const {
        int symbol = std::min(length - min_length_, LENGTH_ESCAPE_SYMBOL);
        return 1 + low_distance_bits_ + distance_[(distance - 1) >> low_distance_bits_] + length_[symbol];
    }

private:
    int min_length_;
    int low_distance_bits_;
    std::array<uint32_t, 256> literal_{};
    std::array<uint32_t, 64> length_{};
    std::array<uint32_t, 64> distance_{};
};

std::vector<Token> cheapest_parse(std::span<const uint8_t> input, const MatchTable& matches,
                                  const Settings& settings, const CostModel& cost) {
    const size_t n = input.size();
    constexpr uint64_t UNREACHED = std::numeric_limits<uint64_t>::max();
    std::vector<uint64_t> total(n + 1, UNREACHED);
    std::vector<Token> step(n + 1, Token{0, 0});
    total[0] = 0;
    size_t skip_until = 0;  // positions inside a match of NICE_LENGTH or more
    for (size_t pos = 0; pos < n; ++pos) {
        if (total[pos] == UNREACHED || pos < skip_until) continue;
        uint64_t here = total[pos];
        if (Match nice = longest_within(matches.candidates(pos), settings.max_distance, settings.max_length);
            nice.length >= NICE_LENGTH) {
            uint64_t via = here + cost.match(nice.length, nice.distance);
            if (via < total[pos + nice.length]) {
                total[pos + nice.length] = via;
                step[pos + nice.length] = {nice.length, nice.distance};
            }
            skip_until = pos + nice.length;
            continue;
        }
        if (here + cost.literal(input[pos]) < total[pos + 1]) {
            total[pos + 1] = here + cost.literal(input[pos]);
            step[pos + 1] = {1, 0};
        }
        int shorter = settings.min_length - 1;
        for (const Match& m : matches.candidates(pos)) {
            if (m.distance > settings.max_distance) break;
            const int longest = std::min<int>(m.length, settings.max_length);
            for (int length = shorter + 1; length <= longest; length = next_length_tried(length, longest)) {
                uint64_t via = here + cost.match(length, m.distance);
                if (via < total[pos + length]) {
                    total[pos + length] = via;
                    step[pos + length] = {static_cast<uint16_t>(length), m.distance};
                }
            }
            shorter = m.length;
        }
    }
    std::vector<Token> tokens;
    for (size_t pos = n; pos > 0; pos -= step[pos].length) tokens.push_back(step[pos]);
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
}

Counts count_symbols(std::span<const uint8_t> input, const std::vector<Token>& tokens,
                     const Settings& settings) {
    Counts counts;
    size_t pos = 0;
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            ++counts.literals;
            ++counts.literal[input[pos]];
        } else {
            ++counts.matches;
            ++counts.length[std::min<int>(t.length - settings.min_length, LENGTH_ESCAPE_SYMBOL)];
            ++counts.distance[(t.distance - 1) >> settings.low_distance_bits];
        }
        pos += t.length;
    }
    return counts;
}

using CodeLengths = std::vector<uint8_t> (*)(std::span<const uint32_t> counts);

std::vector<uint8_t> fitted_code_lengths(std::span<const uint32_t> counts) {
    return limited_code_lengths(counts, SF_MAX_CODE_BITS);
}

Codes build_codes(const Counts& counts, const Settings& settings, CodeLengths code_lengths) {
    Codes codes;
    if (settings.literal_tree) codes.literal_lengths = code_lengths(counts.literal);
    codes.length_lengths = code_lengths(counts.length);
    codes.distance_lengths = code_lengths(counts.distance);
    return codes;
}

uint64_t description_bits(std::span<const uint8_t> lengths) { return 8 * sf_description(lengths).size(); }

uint64_t description_bits_of(const Codes& codes, const Settings& settings) {
    return (settings.literal_tree ? description_bits(codes.literal_lengths) : 0) +
           description_bits(codes.length_lengths) + description_bits(codes.distance_lengths);
}

uint64_t coded_bits(std::span<const uint32_t> counts, std::span<const uint8_t> lengths) {
    uint64_t bits = description_bits(lengths);
    for (size_t s = 0; s < counts.size(); ++s) bits += static_cast<uint64_t>(counts[s]) * lengths[s];
    return bits;
}

// The size in bits of the member that `write_member` makes of a parse with these counts.
uint64_t member_bits(const Counts& counts, const Codes& codes, const Settings& settings) {
    uint64_t bits = counts.literals + counts.matches;  // the flag bits
    bits += settings.literal_tree ? coded_bits(counts.literal, codes.literal_lengths) : 8ull * counts.literals;
    bits += static_cast<uint64_t>(counts.matches) * settings.low_distance_bits;
    bits += 8ull * counts.length[LENGTH_ESCAPE_SYMBOL];
    return bits + coded_bits(counts.length, codes.length_lengths) + coded_bits(counts.distance, codes.distance_lengths);
}

void put_description(BitWriter& out, std::span<const uint8_t> lengths) {
    for (uint8_t byte : sf_description(lengths)) out.put(byte, 8);
}

std::vector<uint8_t> write_member(std::span<const uint8_t> input, const std::vector<Token>& tokens,
                                  const Settings& settings, const Codes& codes, ImplodeStats& stats) {
    BitWriter out;
    std::vector<SfCode> literal_codes;
    if (settings.literal_tree) {
        put_description(out, codes.literal_lengths);
        literal_codes = assign_sf_codes(codes.literal_lengths);
    }
    put_description(out, codes.length_lengths);
    put_description(out, codes.distance_lengths);
    const std::vector<SfCode> length_codes = assign_sf_codes(codes.length_lengths);
    const std::vector<SfCode> distance_codes = assign_sf_codes(codes.distance_lengths);

    stats = ImplodeStats{};
    size_t pos = 0;
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            out.put(1, 1);
            uint8_t byte = input[pos];
            if (settings.literal_tree)
                out.put_code_msb_first(literal_codes[byte].bits, literal_codes[byte].length);
            else
                out.put(byte, 8);
            if (settings.literal_tree) stats.longest_code = std::max<uint32_t>(stats.longest_code, literal_codes[byte].length);
            ++stats.literals;
        } else {
            out.put(0, 1);
            uint32_t d = t.distance - 1u;
            out.put(d & ((1u << settings.low_distance_bits) - 1u), settings.low_distance_bits);
            const SfCode& high = distance_codes[d >> settings.low_distance_bits];
            out.put_code_msb_first(high.bits, high.length);
            int symbol = std::min<int>(t.length - settings.min_length, LENGTH_ESCAPE_SYMBOL);
            out.put_code_msb_first(length_codes[symbol].bits, length_codes[symbol].length);
            if (symbol == LENGTH_ESCAPE_SYMBOL) {
                out.put(static_cast<uint32_t>(t.length - settings.min_length - LENGTH_ESCAPE_SYMBOL), 8);
                ++stats.length_escapes;
            }
            ++stats.matches;
            stats.longest_code = std::max<uint32_t>({stats.longest_code, high.length, length_codes[symbol].length});
            stats.longest_distance = std::max<uint32_t>(stats.longest_distance, t.distance);
            stats.longest_match = std::max<uint32_t>(stats.longest_match, t.length);
        }
        pos += t.length;
    }
    return out.take();
}

}  // namespace

MatchSearch implode_match_search() {
    // The widest of the four settings: 8 KB back, two-byte matches, the longest length.
    const Settings widest(IMPLODE_FLAG_8K_DICTIONARY);
    return MatchSearch{widest.max_distance, 2, static_cast<uint16_t>(Settings(IMPLODE_FLAG_LITERAL_TREE).max_length),
                       CHAIN_LIMIT};
}

std::vector<uint8_t> implode(std::span<const uint8_t> input, uint16_t flags, ImplodeStats* stats) {
    // One setting alone: a search of its own window and lengths.
    const Settings settings(flags);
    const MatchSearch own{settings.max_distance, static_cast<uint16_t>(settings.min_length),
                          static_cast<uint16_t>(settings.max_length), CHAIN_LIMIT, true};
    return *implode(input, flags, MatchTable(input, own), SIZE_MAX, stats);
}

// The parse and its counts, which the plan keeps until it is written.
struct ImplodeParse {
    Settings settings;
    const MatchTable* matches;  // the caller's, which must outlive the plan
    std::vector<Token> tokens;
    Counts counts;
};

ImplodePlan::ImplodePlan(std::span<const uint8_t> input, std::unique_ptr<ImplodeParse> parse, uint64_t bits,
                         uint64_t description_bits)
    : input_(input), parse_(std::move(parse)), bits_(bits), description_bits_(description_bits) {}
ImplodePlan::ImplodePlan(ImplodePlan&&) noexcept = default;
ImplodePlan& ImplodePlan::operator=(ImplodePlan&&) noexcept = default;
ImplodePlan::~ImplodePlan() = default;

size_t ImplodePlan::size() const { return static_cast<size_t>((bits_ + 7) / 8); }

size_t ImplodePlan::smallest_possible() const {
    // No lengths code the symbols in fewer bits than the counts' own; a description
    // takes at least its count byte and a byte per 16 symbols.
    uint64_t least_description = 8 * 2 * (1 + 64 / 16);
    if (parse_->settings.literal_tree) least_description += 8 * (1 + 256 / 16);
    return static_cast<size_t>((bits_ - description_bits_ + least_description + 7) / 8);
}

std::vector<uint8_t> ImplodePlan::write(ImplodeStats* stats, bool weigh_descriptions) const {
    const Settings& settings = parse_->settings;
    ImplodeStats written;
    std::vector<uint8_t> member;
    if (!weigh_descriptions) {
        member = write_member(input_, parse_->tokens, settings, build_codes(parse_->counts, settings, fitted_code_lengths),
                              written);
    } else {
        // The rounds priced with lengths fitted to the counts alone, quick to find and
        // close enough for choosing a parse. The lengths that weigh their descriptions
        // too differ from them, so one more parse priced with those may suit them better.
        Codes codes = build_codes(parse_->counts, settings, described_code_lengths);
        std::vector<Token> tokens = cheapest_parse(input_, *parse_->matches, settings, CostModel(settings, codes));
        Counts counts = count_symbols(input_, tokens, settings);
        Codes again = build_codes(counts, settings, described_code_lengths);
        if (member_bits(counts, again, settings) < member_bits(parse_->counts, codes, settings))
            member = write_member(input_, tokens, settings, again, written);
        else
            member = write_member(input_, parse_->tokens, settings, codes, written);
    }
    if (stats) *stats = written;
    return member;
}

std::optional<ImplodePlan> plan_implode(std::span<const uint8_t> input, uint16_t flags, const MatchTable& matches,
                                        size_t give_up_above) {
    auto best = std::make_unique<ImplodeParse>(ImplodeParse{Settings(flags), &matches, {}, {}});
    const Settings& settings = best->settings;
    uint64_t best_bits = 0, description_bits = 0;
    CostModel cost(settings);
    for (int round = 0; round < PARSE_ROUNDS; ++round) {
        std::vector<Token> tokens = cheapest_parse(input, matches, settings, cost);
        Counts counts = count_symbols(input, tokens, settings);
        Codes codes = build_codes(counts, settings, fitted_code_lengths);
        const uint64_t bits = member_bits(counts, codes, settings);
        if (round == 0 && (bits + 7) / 8 > give_up_above) return std::nullopt;
        if (round > 0 && bits >= best_bits) break;  // settled: a further round repeats this one
        best->tokens = std::move(tokens);
        best->counts = std::move(counts);
        best_bits = bits;
        description_bits = description_bits_of(codes, settings);
        cost = CostModel(settings, codes);
    }
    return ImplodePlan(input, std::move(best), best_bits, description_bits);
}

std::optional<std::vector<uint8_t>> implode(std::span<const uint8_t> input, uint16_t flags, const MatchTable& matches,
                                            size_t give_up_above, ImplodeStats* stats) {
    std::optional<ImplodePlan> plan = plan_implode(input, flags, matches, give_up_above);
    if (!plan) return std::nullopt;
    return plan->write(stats);
}

}  // namespace packer
