// The demo game and its disks, as the installer's runs use them.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/game_files.h"
#include "tests/tools/tool_test_support.h"
#include "tools/dist/demo_game.h"
#include "tools/packer/zip_archive.h"

namespace tools_test {
namespace {
namespace fs = std::filesystem;

constexpr uint64_t REQUIRED_SPACE = 8500000;
constexpr uint64_t FLOPPY_BYTES = 1457664;

TEST(DemoGame, HoldsTheGameFilesTheSameForTheSameSeed) {
    std::vector<dist::DemoFile> game = dist::make_demo_game(dist::DEMO_SEED);
    ASSERT_EQ(game.size(), 18u);
    for (size_t i = 0; i < game.size(); ++i) EXPECT_EQ(game[i].name, game_files::NAMES[i]);
    std::vector<dist::DemoFile> again = dist::make_demo_game(dist::DEMO_SEED);
    std::vector<dist::DemoFile> other = dist::make_demo_game(dist::DEMO_SEED + 1);
    for (size_t i = 0; i < game.size(); ++i) {
        EXPECT_TRUE(game[i].bytes == again[i].bytes) << game[i].name;
        // The index depends only on the pictures' names and sizes, which every seed keeps.
        if (game[i].name != "MORVA.NDX") {
            EXPECT_FALSE(game[i].bytes == other[i].bytes) << game[i].name;
        }
    }
    EXPECT_EQ(game[1].bytes[0], 'M');  // MORVA.EXE opens with an MZ header
    EXPECT_EQ(game[1].bytes[1], 'Z');

    std::set<std::string> codings;
    for (const dist::DemoFile& f : game)
        if (!f.method.best) codings.insert(packer::coding_name(f.method.coding));
    EXPECT_EQ(codings.size(), packer::all_codings().size());  // every method appears
}

TEST(DemoGame, BuildsDisksThatExtractToTheGame) {
    TempDir dir;
    fs::create_directories(dir.path() / "dosbin");
    write_bytes(dir.path() / "dosbin" / "INSTALL.EXE", random_bytes(40000, 1));
    write_bytes(dir.path() / "dosbin" / "UNSPOOL.EXE", random_bytes(20000, 2));
    ProgramRun run = run_program(dir.path(), {mkdist_program().string(), "demo", "--dos", "dosbin", "demo"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const fs::path demo = dir.path() / "demo";

    // Volumes on disks 1, 2, 3, ... join to the archive.
    Bytes archive = read_bytes(demo / "MVARC.ZIP");
    Bytes joined;
    int disks = 0;
    for (int d = 1; fs::exists(demo / "dos" / ("disk" + std::to_string(d))); ++d, ++disks) {
        fs::path volume = demo / "dos" / ("disk" + std::to_string(d)) / (d == 1 ? std::string("MVARC.ZIP") : "MVAR000" + std::to_string(d - 1) + ".ZIP");
        Bytes bytes = read_bytes(volume);
        ASSERT_GT(bytes.size(), 16u) << volume;
        EXPECT_LE(fs::file_size(volume) + (d == 1 ? 60000 : 0), FLOPPY_BYTES) << volume;
        joined.insert(joined.end(), bytes.begin() + 16, bytes.end());
    }
    EXPECT_GE(disks, 3);
    EXPECT_EQ(joined, archive);
    EXPECT_EQ(read_bytes(demo / "dos" / "disk1" / "UNSPOOL.EXE"), read_bytes(dir.path() / "dosbin" / "UNSPOOL.EXE"));

    // The installation needs close to, and no more than, the space the installer asks for:
    // the archive and the game side by side until the archive is deleted.
    uint64_t game_bytes = 0;
    for (const char* name : game_files::NAMES) game_bytes += fs::file_size(demo / "game" / name);
    EXPECT_GT(game_bytes + archive.size(), REQUIRED_SPACE * 9 / 10);
    EXPECT_LT(game_bytes + archive.size() + 60000, REQUIRED_SPACE);

    auto members = packer::list_members(archive);
    ASSERT_TRUE(members);
    std::set<std::string> codings;
    for (const packer::MemberInfo& m : *members) codings.insert(packer::coding_name(m.coding));
    EXPECT_EQ(codings.size(), packer::all_codings().size());

    std::string why;
    auto unspool = host_unspool(why);
    if (!unspool) GTEST_SKIP() << why;
    fs::create_directory(dir.path() / "installed");
    write_bytes(dir.path() / "installed" / "MVARC.ZIP", joined);
    extract(*unspool, dir.path() / "installed", "MVARC.ZIP");
    for (const char* name : game_files::NAMES)
        EXPECT_TRUE(read_bytes(dir.path() / "installed" / name) == read_bytes(demo / "game" / name)) << name;
}

}  // namespace
}  // namespace tools_test

namespace tools_test {
namespace {

// The Linux programs go onto the disks stripped, small enough for the installation to fit
// in the space the installer checks for; programs that are not are written with a warning.
TEST(DemoGame, HostProgramsAreStrippedAndTheirInstallationFitsTheSpaceCheck) {
    TempDir dir;
    // A small program, and the test's own, which is far too large for the disks.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (const auto& [set, program] : {std::pair<const char*, fs::path>{"small", "/bin/true"}, {"large", self}}) {
        fs::create_directories(dir.path() / set);
        for (const char* name : {"morva-install", "unspool"}) fs::copy_file(program, dir.path() / set / name);
    }
    ProgramRun run = run_program(dir.path(), {mkdist_program().string(), "demo", "--host", "small", "demo"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;

    run = run_program(dir.path(), {mkdist_program().string(), "demo", "--host", "large", "out"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("warning: the installation of the host set takes up to"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("more than the 8500000 the installer checks for"), std::string::npos) << run.output;
    // Stripped, and still a program that runs.
    const fs::path carried = dir.path() / "out" / "host" / "disk1" / "UNSPOOL.EXE";
    EXPECT_LT(fs::file_size(carried), fs::file_size(self));
    EXPECT_EQ(run_program(dir.path(), {carried.string(), "--gtest_filter=NONE"}).exit_code, 0);
}

}  // namespace
}  // namespace tools_test
