// Files for the DOSBox tests: a scratch folder per run (kept with MORVA_KEEP_DOSBOX_FILES
// set, to look at what DOS left), and whole-file reads and writes. Host-only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/temporary_folder.h"

namespace dosbox_files {

inline std::optional<std::string> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A scratch folder per run, kept with MORVA_KEEP_DOSBOX_FILES set.
using TemporaryFolder = DosboxFolder;

}  // namespace dosbox_files
