// The whole demo distribution: the game's files, its archive, and one disk set per
// build of the two programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/dist/volumes.h"
#include "tools/progress.h"

namespace dist {

// The two programs that go on disk 1 of a set, under their DOS names.
// Both sets carry the same volumes: disk 1 keeps DEMO_PROGRAM_ROOM for the programs
// whatever their size. Programs of a floppy set (the DOS builds) must fit in that room,
// as on a real disk; a host set's programs go into its folder whatever their size.
struct ProgramSet {
    std::string folder;                  // the set's folder in the output, "dos" or "host"
    std::filesystem::path install_path;  // becomes INSTALL.EXE
    std::filesystem::path unspool_path;  // becomes UNSPOOL.EXE
    bool floppy = false;                 // its programs are checked against the room
    bool strip = false;                  // carried without symbols or debug information
};

constexpr uint32_t DEMO_PROGRAM_ROOM = 200 * 1024;

// What the installer checks the destination for. A set whose installation does not fit in
// it is written with a warning: the two programs, the joined archive and the game files
// side by side, as they are during the extraction, each rounded up to a block of
// INSTALL_BLOCK_BYTES (a common file-system block), and one more for the directory.
constexpr uint64_t INSTALL_REQUIRED_SPACE = 8500000;
constexpr uint64_t INSTALL_BLOCK_BYTES = 4096;

struct DemoOptions {
    std::filesystem::path out_dir;
    uint64_t seed;
    DiskFormat format;
    bool images = false;
    std::vector<ProgramSet> sets;
    unsigned workers = 2;
    tools::ProgressLine* progress = nullptr;  // told of each file packed and disk written
    std::ostream* warnings = nullptr;         // told what a player would trip over
};

// Writes out_dir/game/ (the 18 files), out_dir/MVARC.ZIP and, for each set,
// out_dir/<folder>/disk1/, disk2/, ... (and diskN.img for each set with `images`). Reports each
// member's method and sizes to `report`.
bool build_demo(const DemoOptions& options, std::ostream& report, std::string& error);

}  // namespace dist
