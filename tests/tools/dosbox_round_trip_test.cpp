// A sample of the round trips under DOSBox, with the real DOS extractor: one archive
// holding a few telling inputs in every coding.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/tools/tool_test_support.h"
#include "tools/packer/crc32.h"
#include "tools/packer/methods.h"
#include "tools/packer/shrink.h"
#include "tools/packer/zip_archive.h"

namespace tools_test {
namespace {
namespace fs = std::filesystem;

std::optional<fs::path> dos_unspool(std::string& why) {
    const char* chosen = std::getenv("MORVA_DOS_UNSPOOL");
    fs::path program = chosen ? fs::path(chosen) : fs::path(DOS_UNSPOOL_PROGRAM);
    if (!fs::exists(program)) {
        why = "the DOS extractor " + program.string() + " has not been built";
        return std::nullopt;
    }
    if (!fs::exists("/usr/bin/dosbox")) {
        why = "DOSBox is not installed";
        return std::nullopt;
    }
    return program;
}

TEST(DosboxRoundTrip, DosExtractorRecreatesASampleOfEveryCoding) {
    std::string why;
    auto unspool = dos_unspool(why);
    if (!unspool) GTEST_SKIP() << why;

    const std::vector<NamedInput> sample = {
        {"empty", {}},
        {"all 256 byte values", [] { Bytes b(256); for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i); return b; }()},
        {"a run of 70000 bytes", Bytes(70000, 'x')},
        {"text of 200000 bytes", english_text(200000, 1)},
        {"repeat 8192 back", repeated_block(8192, 8)},
        {"bytes of Fibonacci counts", fibonacci_counts(22, 1)},  // 16-bit codes in use
    };
    TempDir dir;
    std::vector<packer::ArchiveMember> members;
    std::vector<std::pair<std::string, const NamedInput*>> expected;
    const auto codings = packer::all_codings();
    for (size_t c = 0; c < codings.size(); ++c)
        for (size_t i = 0; i < sample.size(); ++i) {
            std::string name = "C" + std::to_string(c) + "I" + std::to_string(i) + ".BIN";
            members.push_back(packer::make_member(name, sample[i].bytes, {false, codings[c]}, packer::dos_stamp(1991, 10, 31, 12, 0, 0)));
            expected.push_back({name, &sample[i]});
        }
    // Shrunk with the dictionary cleared before the codes widen past 9 and 11 bits.
    for (int width : {9, 11}) {
        std::string name = "W" + std::to_string(width) + ".BIN";
        const NamedInput& text = sample[3];
        members.push_back({name, {{packer::METHOD_SHRUNK, 0}, packer::shrink(text.bytes, width)}, packer::crc32(text.bytes),
                           static_cast<uint32_t>(text.bytes.size()), packer::dos_stamp(1991, 10, 31, 12, 0, 0)});
        expected.push_back({name, &text});
    }
    write_bytes(dir.path() / "SAMPLE.ZIP", packer::archive_bytes(members));
    fs::copy_file(*unspool, dir.path() / "UNSPOOL.EXE");

    ProgramRun run = run_program(dir.path(), {"/bin/bash", DOSBOX_RUNNER,
                                              "--mount", "c=" + dir.path().string(), "--cycles", "200000", "--timeout", "240",
                                              "--errorlevel", (dir.path() / "EXIT.TXT").string(), "UNSPOOL SAMPLE.ZIP"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The extractor's own word: no member with a CRC or any other error line.
    const Bytes exit_code = read_bytes(dir.path() / "EXIT.TXT");
    EXPECT_EQ(std::string(exit_code.begin(), exit_code.end()).substr(0, 1), "0") << run.output;
    for (const auto& [name, input] : expected) {
        // DOSBox shows the names it creates in upper case: look the file up either way.
        fs::path file = dir.path() / name;
        if (!fs::exists(file)) {
            std::string lower = name;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            file = dir.path() / lower;
        }
        EXPECT_TRUE(read_bytes(file) == input->bytes) << name << " (" << input->label << ")\n" << run.output;
    }
}

}  // namespace
}  // namespace tools_test
