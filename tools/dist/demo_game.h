// The demo game: the 18 files the installer looks for, with made-up contents, and the
// coding each gets in the archive, so that the demo archive holds every method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packer/methods.h"
#include "tools/packer/zip_archive.h"

namespace dist {

constexpr uint64_t DEMO_SEED = 19901031;
// The one split file the installer's file table names: INSTALL.EXE installs an archive of
// this name holding the 18 game files, and no other.
constexpr const char* INSTALLER_ARCHIVE_NAME = "MVARC.ZIP";
constexpr const char* DEMO_ARCHIVE_NAME = INSTALLER_ARCHIVE_NAME;

struct DemoFile {
    std::string name;
    std::vector<uint8_t> bytes;
    packer::MethodChoice method;
};

// In the installer's order of game files.
std::vector<DemoFile> make_demo_game(uint64_t seed);

// The date and time every demo member carries.
packer::DosStamp demo_stamp();

}  // namespace dist
