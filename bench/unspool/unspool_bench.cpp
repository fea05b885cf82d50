// MB/s of output for each method: the extractor runs whole (walk, decoder, streams) on the
// in-memory machine, so the figures leave out the disk but keep every DOS request. Inputs:
// the real archives beside the repository, hand-built streams, and archives our packer
// makes of the demo game's files (each coding on its own, and the demo archive's mix).
//
//   unspool_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fake/fake_platform.h"
#include "tools/dist/demo_game.h"
#include "tools/packer/zip_archive.h"
#include "tests/unspool/stream_builders.h"
#include "tests/unspool/unspool_run.h"

using namespace unspool_test;

namespace {

void extract(benchmark::State& state, const Bytes& zip, size_t output_bytes) {
    for (auto _ : state) {
        fake::reset();
        Outcome r = run_unspool(zip);
        benchmark::DoNotOptimize(r.console.data());
        if (r.console.find("CRC error") != std::string::npos) {
            state.SkipWithError("the archive does not extract cleanly");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output_bytes));
}

Bytes text_like(size_t size) {
    std::mt19937 random(7);
    static const char* words[] = {"the ", "long ", "night ", "of ", "MORVA ", "gate ", "tower ", "\r\n", "and ", "key "};
    Bytes out;
    while (out.size() < size) out += words[random() % 10];
    out.resize(size);
    return out;
}

constexpr size_t LARGE = 1 << 20;

void register_hand_built() {
    auto add = [](const std::string& name, Member m) {
        const size_t out = m.uncompressed_size;
        const Bytes zip = archive({m});
        benchmark::RegisterBenchmark(("HandBuilt/" + name).c_str(),
                                     [zip, out](benchmark::State& s) { extract(s, zip, out); })
            ->Unit(benchmark::kMillisecond);
    };
    const Bytes text = text_like(LARGE);
    add("stored", stored("S.BIN", Bytes(4 * LARGE, 'x')));
    add("shrunk", coded("S.BIN", 1, shrink_encode(text), text));
    const int max_distance[] = {0, 512, 1024, 2048, 4096};
    for (int factor = 1; factor <= 4; ++factor) {
        // Short matches, so that most of the time goes into coded bytes, not copies.
        const std::vector<Token> tokens = sample_tokens(factor, LARGE, max_distance[factor], 4, 12);
        const Bytes out = expected_output(tokens);
        add("reduced" + std::to_string(factor), coded("R.BIN", 1 + factor, reduce_encode(tokens, factor), out));
    }
    for (int flags : {0, 2, 4, 6}) {
        const int min_length = flags & 4 ? 3 : 2;
        const std::vector<Token> tokens = sample_tokens(flags, LARGE, flags & 2 ? 8192 : 4096, min_length, min_length + 10);
        const Bytes out = expected_output(tokens);
        add("imploded-" + std::string(flags & 2 ? "8k" : "4k") + (flags & 4 ? "-literal-tree" : "-plain"),
            coded("I.BIN", 6, implode_encode(tokens, flags & 2, flags & 4), out, static_cast<uint16_t>(flags)));
    }
}

void register_real_archives() {
    const std::filesystem::path dir = UNSPOOL_FIXTURE_DIR;
    if (!std::filesystem::is_directory(dir)) return;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".zip") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t out = 0;  // uncompressed sizes from the local headers
        for (size_t at = 0; at + 30 <= zip.size() && zip.compare(at, 4, "PK\3\4") == 0;) {
            auto le = [&](size_t p, int w) {
                uint32_t v = 0;
                for (int i = w - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(zip[p + i]);
                return v;
            };
            out += le(at + 22, 4);
            at += 30 + le(at + 26, 2) + le(at + 28, 2) + le(at + 18, 4);
        }
        benchmark::RegisterBenchmark(("RealArchive/" + entry.path().filename().string()).c_str(),
                                     [zip, out](benchmark::State& s) { extract(s, zip, out); })
            ->Unit(benchmark::kMicrosecond);
    }
}

// Packing takes some seconds, so only the demo files of moderate size take part (about
// 1.6 MB: the executable, the pictures, the fonts, the drivers and the music).
void register_packed() {
    std::vector<dist::DemoFile> files = dist::make_demo_game(dist::DEMO_SEED);
    std::erase_if(files, [](const dist::DemoFile& f) { return f.bytes.size() > 1'300'000 || f.name == "MVANIM.BIN"; });
    size_t out = 0;
    for (const auto& f : files) out += f.bytes.size();
    auto add = [out](const std::string& name, const std::vector<packer::ArchiveMember>& members) {
        const std::vector<uint8_t> bytes = packer::archive_bytes(members);
        const Bytes zip(bytes.begin(), bytes.end());
        benchmark::RegisterBenchmark(("Packed/" + name).c_str(), [zip, out](benchmark::State& s) { extract(s, zip, out); })
            ->Unit(benchmark::kMillisecond);
    };
    std::vector<packer::ArchiveMember> mix;
    for (const auto& f : files) mix.push_back(packer::make_member(f.name, f.bytes, f.method, dist::demo_stamp()));
    add("demo-mix", mix);
    for (const packer::Coding& coding : packer::all_codings()) {
        std::vector<packer::ArchiveMember> members;
        for (const auto& f : files)
            members.push_back(packer::make_member(f.name, f.bytes, {false, coding}, dist::demo_stamp()));
        add(packer::coding_name(coding), members);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_real_archives();
    register_hand_built();
    register_packed();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
