#include "tools/packer/methods.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "tools/packer/implode.h"
#include "tools/packer/reduce.h"
#include "tools/packer/shrink.h"

namespace packer {
namespace {

constexpr std::array<Coding, 10> codings = {{
    {METHOD_STORED, 0},
    {METHOD_SHRUNK, 0},
    {METHOD_REDUCED_1, 0},
    {METHOD_REDUCED_1 + 1, 0},
    {METHOD_REDUCED_1 + 2, 0},
    {METHOD_REDUCED_4, 0},
    {METHOD_IMPLODED, 0},
    {METHOD_IMPLODED, IMPLODE_FLAG_LITERAL_TREE},
    {METHOD_IMPLODED, IMPLODE_FLAG_8K_DICTIONARY},
    {METHOD_IMPLODED, IMPLODE_FLAG_8K_DICTIONARY | IMPLODE_FLAG_LITERAL_TREE},
}};

constexpr std::array<std::string_view, codings.size()> names = {
    "stored",     "shrink",         "reduce1",    "reduce2",       "reduce3",
    "reduce4",    "implode-4k",     "implode-4k-lit", "implode-8k", "implode-8k-lit",
};

}  // namespace

std::span<const Coding> all_codings() { return codings; }

std::optional<MethodChoice> parse_method(std::string_view name) {
    if (name == "best") return MethodChoice{true, {}};
    for (size_t i = 0; i < codings.size(); ++i)
        if (name == names[i]) return MethodChoice{false, codings[i]};
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '5')
        return MethodChoice{false, {static_cast<uint16_t>(name[0] - '0'), 0}};
    return std::nullopt;
}

std::string coding_name(const Coding& coding) {
    for (size_t i = 0; i < codings.size(); ++i)
        if (codings[i] == coding) return std::string(names[i]);
    return "method " + std::to_string(coding.method);
}

Encoded encode(std::span<const uint8_t> input, const Coding& coding) {
    switch (coding.method) {
        case METHOD_SHRUNK:
            return {coding, shrink(input)};
        case METHOD_IMPLODED:
            return {coding, implode(input, coding.flags)};
        default:
            if (coding.method >= METHOD_REDUCED_1 && coding.method <= METHOD_REDUCED_4)
                return {coding, reduce(input, coding.method - METHOD_REDUCED_1 + 1)};
            return {{METHOD_STORED, 0}, std::vector<uint8_t>(input.begin(), input.end())};
    }
}

namespace {

// How much the later rounds of a parse can still gain over the first: a coding whose
// first round is larger than the smallest so far by more than this is dropped.
constexpr double IMPLODE_ROUNDS_GAIN = 0.03;
constexpr double REDUCE_ROUNDS_GAIN = 0.05;

// From this size on, "best" codes on two threads: implode's settings on one, shrink and
// reduce's factors on the other. Below it a thread costs more than it saves.
constexpr size_t TWO_THREADS_FROM = 128 * 1024;

// Below this size "best" writes imploded members with code lengths fitted to the counts
// alone: weighing the descriptions would cost more time than the rest of the coding and
// save a few bytes a file.
constexpr size_t WEIGH_DESCRIPTIONS_FROM = 1024;

// A reduce factor that gave up by this much more than it needed to makes the smaller
// factors after it not worth trying.
constexpr double NARROWER_FACTORS_GAIN = 0.10;

// Indexes into `codings`, the likely winners first so that the others are dropped early.
constexpr size_t STORED_INDEX = 0;
constexpr size_t SHRINK_INDEX = 1;
constexpr std::array<size_t, 4> implode_order = {9, 8, 7, 6};
constexpr std::array<size_t, 4> reduce_order = {5, 4, 3, 2};
static_assert(codings[STORED_INDEX].method == METHOD_STORED && codings[SHRINK_INDEX].method == METHOD_SHRUNK);
static_assert(codings[implode_order[0]] == Coding{METHOD_IMPLODED, IMPLODE_FLAG_8K_DICTIONARY | IMPLODE_FLAG_LITERAL_TREE});
static_assert(codings[reduce_order[0]].method == METHOD_REDUCED_4 && codings[reduce_order[3]].method == METHOD_REDUCED_1);

// No coding of the method can be smaller: reducing describes 256 follower sets of at
// least a 6-bit count each; imploding describes two or three trees of at least one
// count byte and a byte per 16 symbols.
size_t smallest_possible(const Coding& coding) {
    if (coding.method >= METHOD_REDUCED_1 && coding.method <= METHOD_REDUCED_4) return 256 * 6 / 8;
    if (coding.method == METHOD_IMPLODED)
        return ((coding.flags & IMPLODE_FLAG_LITERAL_TREE) ? 1 + 256 / 16 : 0) + 2 * (1 + 64 / 16);
    return 0;
}

// The smallest coding so far, offered from one thread or two.
class Smallest {
public:
    // Whether the coding at `index` cannot beat the smallest so far whatever its data.
    bool out_of_reach(size_t index) const { return out_of_reach(index, smallest_possible(codings[index])); }

    // Whether the coding at `index` cannot beat the smallest so far when it takes at
    // least `floor` bytes.
    bool out_of_reach(size_t index, size_t floor) const {
        std::lock_guard<std::mutex> hold(lock_);
        if (index_ == codings.size()) return false;
        return floor > best_.data.size() || (floor == best_.data.size() && index > index_);
    }

    // The size a coding must stay within to be worth finishing.
    size_t give_up_above(double gain) const {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t smallest = std::min(promised_, index_ == codings.size() ? SIZE_MAX : best_.data.size());
        if (smallest == SIZE_MAX) return SIZE_MAX;
        return static_cast<size_t>(static_cast<double>(smallest) * (1.0 + gain));
    }

    // A member of at most `size` bytes that is still to be written: it bounds what the
    // others may take before they give up, though only a member offered can win.
    void promise(size_t size) {
        std::lock_guard<std::mutex> hold(lock_);
        promised_ = std::min(promised_, size);
    }

    // A tie keeps the coding earlier in the table.
    void offer(size_t index, std::vector<uint8_t> data) {
        std::lock_guard<std::mutex> hold(lock_);
        if (index_ == codings.size() || data.size() < best_.data.size() ||
            (data.size() == best_.data.size() && index < index_)) {
            best_ = {codings[index], std::move(data)};
            index_ = index;
        }
    }

    Encoded take() { return std::move(best_); }

private:
    mutable std::mutex lock_;
    Encoded best_;
    size_t index_ = codings.size();
    size_t promised_ = SIZE_MAX;
};

}  // namespace

Encoded encode(std::span<const uint8_t> input, const MethodChoice& choice) {
    if (!choice.best) return encode(input, choice.coding);
    Smallest smallest;
    auto offer_plain = [&](size_t index) { smallest.offer(index, encode(input, codings[index]).data); };
    // One search for matches serves the four reduce factors and the four implode
    // settings: each parser takes the candidates its window and lengths allow.
    std::optional<MatchTable> matches;
    auto try_imploding = [&]() {
        // Each setting's parse first, each bounding the ones after it; then the members,
        // from the smallest parse on. The code lengths that weigh their descriptions
        // cost more to find than a small file's parse: only the smallest parse is
        // written with them whenever they could make it win, and another only when it
        // wins without them.
        std::vector<std::pair<size_t, ImplodePlan>> plans;
        for (size_t index : implode_order) {
            if (smallest.out_of_reach(index)) continue;
            std::optional<ImplodePlan> plan =
                plan_implode(input, codings[index].flags, *matches, smallest.give_up_above(IMPLODE_ROUNDS_GAIN));
            if (!plan) continue;
            smallest.promise(plan->size());
            plans.emplace_back(index, std::move(*plan));
        }
        std::stable_sort(plans.begin(), plans.end(),
                         [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
        const bool weigh_descriptions = input.size() >= WEIGH_DESCRIPTIONS_FROM;
        for (size_t i = 0; i < plans.size(); ++i) {
            const auto& [index, plan] = plans[i];
            const bool first = i == 0 && weigh_descriptions;
            if (!smallest.out_of_reach(index, first ? plan.smallest_possible() : plan.size()))
                smallest.offer(index, plan.write(nullptr, weigh_descriptions));
        }
    };
    auto try_reducing = [&]() {
        for (size_t index : reduce_order) {
            if (smallest.out_of_reach(index)) continue;
            const size_t limit = smallest.give_up_above(REDUCE_ROUNDS_GAIN);
            size_t first_round = 0;
            auto data = reduce(input, codings[index].method - METHOD_REDUCED_1 + 1, *matches, limit, nullptr, &first_round);
            if (data) {
                smallest.offer(index, std::move(*data));
            } else if (static_cast<double>(first_round) > static_cast<double>(limit) * (1.0 + NARROWER_FACTORS_GAIN)) {
                break;  // the smaller windows of the factors still to come will not make up for it
            }
        }
    };
    if (input.size() >= TWO_THREADS_FROM) {
        // Shrink, which needs no matches, runs while the matches are found; then the
        // reduce factors on that thread and the implode settings on this one.
        std::promise<void> found;
        std::shared_future<void> matches_found = found.get_future().share();
        std::thread second([&]() {
            offer_plain(SHRINK_INDEX);
            matches_found.wait();
            try_reducing();
        });
        offer_plain(STORED_INDEX);
        matches.emplace(input, covering(implode_match_search(), reduce_match_search()));
        found.set_value();
        try_imploding();
        second.join();
    } else {
        offer_plain(STORED_INDEX);
        offer_plain(SHRINK_INDEX);
        matches.emplace(input, covering(implode_match_search(), reduce_match_search()));
        try_imploding();
        try_reducing();
    }
    return smallest.take();
}

}  // namespace packer
