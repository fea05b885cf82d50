#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>

#include "platform/host/host_platform.h"
#include "tests/platform/sandbox.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

namespace sandbox {

namespace {

// The temporary tree, made anew by each reset; the last goes when the test program ends.
std::optional<TemporaryFolder> tree;
fs::path root() { return tree ? tree->path() : fs::path(); }

fs::path folder(char drive) { return root() / std::string(1, drive); }

rlim_t original_limit = RLIM_INFINITY;

}  // namespace

const char* name() { return "host"; }

void reset(std::initializer_list<char> drives) {
    tree.reset();
    tree.emplace("morva-drives");
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        for (const char* prefix : {"MORVA_DRIVE_", "MORVA_DISK_", "MORVA_CWD_"})
            unsetenv((std::string(prefix) + letter).c_str());
    }
    for (char d : drives) {
        fs::create_directory(folder(d));
        setenv((std::string("MORVA_DRIVE_") + d).c_str(), folder(d).c_str(), 1);
    }
    setenv("MORVA_CURRENT_DRIVE", std::string(1, *drives.begin()).c_str(), 1);
    host::load_drive_map();
}

void put_file(char drive, const std::string& path, const std::string& bytes) {
    fs::path where = folder(drive) / path;
    fs::create_directories(where.parent_path());
    std::ofstream(where, std::ios::binary) << bytes;
}

void put_dir(char drive, const std::string& path) { fs::create_directories(folder(drive) / path); }

void make_read_only(char drive, const std::string& path) {
    fs::permissions(folder(drive) / path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

std::vector<std::string> names_in(char drive, const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder(drive) / path)) {
        std::string n = entry.path().filename().string();
        for (char& c : n) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The size limit of a process stands in for a full disk: a write past it is cut short.
void limit_writes(char, uint32_t bytes) {
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    original_limit = limit.rlim_cur;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

void lift_limit() {
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = original_limit;
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace sandbox
