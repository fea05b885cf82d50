// How the packer measures up to the archivers of the day, and how fast it is.
//
// Before the timings it prints, for every member of methods 1 to 6 of the real archives
// beside the repository: the member's size, the archiver's compressed size, ours in the
// same coding, and ours as a share of theirs; then the totals per method, and "best"
// over the imploded members against the archivers' imploded total. The members are
// recreated with the project's extractor on the in-memory machine.
//
// Timings: each coding and "best" on one thread over the large real members, "best" as
// mkdist packs with its default two jobs, and 20,000 small files.
//
//   packer_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/test_support.h"
#include "tools/packer/methods.h"
#include "tools/packer/pack_job.h"
#include "tools/packer/zip_archive.h"

namespace {
namespace fs = std::filesystem;

struct RealMember {
    std::string archive;
    std::string name;
    packer::Coding coding;  // theirs
    size_t theirs;          // their compressed size
    std::vector<uint8_t> data;
};

std::vector<uint8_t> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Every member of every archive in the fixture folder, recreated by our extractor.
const std::vector<RealMember>& real_members() {
    static const std::vector<RealMember> members = [] {
        std::vector<RealMember> all;
        const fs::path dir = PACKER_FIXTURE_DIR;
        if (!fs::is_directory(dir)) return all;
        std::vector<fs::path> archives;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".zip") archives.push_back(entry.path());
        std::sort(archives.begin(), archives.end());
        for (const fs::path& path : archives) {
            const std::vector<uint8_t> zip = read_whole(path);
            auto listed = packer::list_members(zip);
            if (!listed) continue;
            fake::reset();
            unspool_test::run_unspool(unspool_test::Bytes(zip.begin(), zip.end()));
            for (const packer::MemberInfo& m : *listed) {
                std::string bytes = unspool_test::file_or_empty("C:\\" + upper(m.name));
                if (bytes.size() != m.size) {
                    std::fprintf(stderr, "%s: %s did not extract (%zu of %u bytes)\n", path.filename().c_str(),
                                 m.name.c_str(), bytes.size(), m.size);
                    continue;
                }
                all.push_back({path.filename().string(), m.name, m.coding, m.compressed_size,
                               std::vector<uint8_t>(bytes.begin(), bytes.end())});
            }
        }
        return all;
    }();
    return members;
}

void print_sizes() {
    const std::vector<RealMember>& members = real_members();
    if (members.empty()) {
        std::printf("no real archives beside the repository (%s): no size comparison\n", PACKER_FIXTURE_DIR);
        return;
    }
    std::printf("%-22s %-12s %-15s %9s %9s %9s %7s\n", "archive", "member", "coding", "size", "theirs", "ours",
                "share");
    std::map<std::string, std::pair<uint64_t, uint64_t>> by_method;  // theirs, ours
    uint64_t imploded_theirs = 0, imploded_best = 0, imploded_size = 0;
    int larger = 0;
    for (const RealMember& m : members) {
        if (m.coding.method == packer::METHOD_STORED) continue;
        const size_t ours = packer::encode(m.data, m.coding).data.size();
        const std::string coding = packer::coding_name(m.coding);
        std::printf("%-22s %-12s %-15s %9zu %9zu %9zu %6.1f%%%s\n", m.archive.c_str(), m.name.c_str(), coding.c_str(),
                    m.data.size(), m.theirs, ours, 100.0 * static_cast<double>(ours) / static_cast<double>(m.theirs),
                    ours > m.theirs ? "  larger" : "");
        larger += ours > m.theirs;
        const std::string family = m.coding.method == packer::METHOD_IMPLODED ? coding : coding.substr(0, 6);
        by_method[family].first += m.theirs;
        by_method[family].second += ours;
        if (m.coding.method == packer::METHOD_IMPLODED) {
            imploded_theirs += m.theirs;
            imploded_size += m.data.size();
            imploded_best += packer::encode(m.data, packer::MethodChoice{true, {}}).data.size();
        }
    }
    std::printf("\n%-28s %10s %10s %7s\n", "totals", "theirs", "ours", "share");
    for (const auto& [method, sizes] : by_method)
        std::printf("%-28s %10llu %10llu %6.1f%%\n", method.c_str(), static_cast<unsigned long long>(sizes.first),
                    static_cast<unsigned long long>(sizes.second),
                    100.0 * static_cast<double>(sizes.second) / static_cast<double>(sizes.first));
    std::printf("%-28s %10llu %10llu %6.1f%%   (%llu bytes of input)\n", "best of imploded members",
                static_cast<unsigned long long>(imploded_theirs), static_cast<unsigned long long>(imploded_best),
                100.0 * static_cast<double>(imploded_best) / static_cast<double>(imploded_theirs),
                static_cast<unsigned long long>(imploded_size));
    std::printf("members larger than theirs: %d\n\n", larger);
    std::fflush(stdout);
}

// The real members of 64 KB or more: where the time goes.
std::vector<const RealMember*> large_members() {
    std::vector<const RealMember*> large;
    for (const RealMember& m : real_members())
        if (m.data.size() >= 64 * 1024) large.push_back(&m);
    return large;
}

int64_t total_size(const std::vector<const RealMember*>& members) {
    int64_t total = 0;
    for (const RealMember* m : members) total += static_cast<int64_t>(m->data.size());
    return total;
}

void one_choice(benchmark::State& state, packer::MethodChoice choice) {
    const std::vector<const RealMember*> members = large_members();
    if (members.empty()) {
        state.SkipWithError("no real archives beside the repository");
        return;
    }
    for (auto _ : state)
        for (const RealMember* m : members) benchmark::DoNotOptimize(packer::encode(m->data, choice).data.data());
    state.SetBytesProcessed(state.iterations() * total_size(members));
}

// As mkdist packs: every real member, best, the default two jobs.
void best_two_jobs(benchmark::State& state) {
    std::vector<packer::PackInput> inputs;
    for (const RealMember& m : real_members())
        inputs.push_back({m.archive + "/" + m.name, m.data, packer::MethodChoice{true, {}}, {}});
    if (inputs.empty()) {
        state.SkipWithError("no real archives beside the repository");
        return;
    }
    int64_t size = 0;
    for (const packer::PackInput& i : inputs) size += static_cast<int64_t>(i.bytes.size());
    for (auto _ : state) benchmark::DoNotOptimize(packer::pack_members(inputs, 2).data());
    state.SetBytesProcessed(state.iterations() * size);
}

// 20,000 files of 30 to 400 bytes of words, best, two jobs.
void many_small_files(benchmark::State& state) {
    static const char* words[] = {"alpha ", "night ", "of ", "MORVA ", "gate ", "tower ", "\r\n", "and ", "key "};
    std::mt19937 random(20000);
    std::vector<packer::PackInput> inputs;
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> bytes;
        const size_t size = 30 + random() % 370;
        while (bytes.size() < size)
            for (const char* w = words[random() % 9]; *w; ++w) bytes.push_back(static_cast<uint8_t>(*w));
        inputs.push_back({"F" + std::to_string(i) + ".TXT", std::move(bytes), packer::MethodChoice{true, {}}, {}});
    }
    for (auto _ : state) benchmark::DoNotOptimize(packer::pack_members(inputs, 2).data());
    state.counters["files"] = static_cast<double>(inputs.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    print_sizes();
    for (const packer::Coding& coding : packer::all_codings()) {
        if (coding.method == packer::METHOD_STORED) continue;
        benchmark::RegisterBenchmark(("LargeRealMembers/" + packer::coding_name(coding)).c_str(), one_choice,
                                     packer::MethodChoice{false, coding})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("LargeRealMembers/best", one_choice, packer::MethodChoice{true, {}})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("EveryRealMember/best-2-jobs", best_two_jobs)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ManySmallFiles/best-2-jobs", many_small_files)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
