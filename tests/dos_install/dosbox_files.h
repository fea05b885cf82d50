// Files for the DOSBox tests: a scratch folder per run (kept with MORVA_KEEP_DOSBOX_FILES
// set, to look at what DOS left), and whole-file reads and writes. Host-only.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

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

class TemporaryFolder {
public:
    TemporaryFolder() {
        char name[] = "/tmp/morva-dosbox-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TemporaryFolder() {
        if (!std::getenv("MORVA_KEEP_DOSBOX_FILES")) std::filesystem::remove_all(path_);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace dosbox_files
