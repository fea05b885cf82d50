// A small game distribution built in the test: the 18 game files packed into a ZIP archive
// of stored members, the archive cut into volumes with their 16-byte headers, and the disks
// of a floppy drive laid out as the installer expects them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace distribution {

using Member = std::pair<std::string, std::string>;  // name, bytes

// The 18 names the installation checks, each with a few hundred bytes of its own.
std::vector<Member> game_members();

// A ZIP archive of stored members, as the packer writes it (local headers with CRC-32 and
// sizes, central directory, end record).
std::string stored_zip(const std::vector<Member>& members);

// The header of a volume: the whole file's name and the volume's number.
std::string volume_header(const std::string& file_name, int16_t volume_number);

// The volumes of `file`, each with at most `data_bytes` bytes behind its header; the last
// one is numbered -1.
std::vector<std::string> split_into_volumes(const std::string& file, const std::string& file_name,
                                            size_t data_bytes);

// Name of volume k (1-based) of MVARC.ZIP: MVARC.ZIP, MVAR0001.ZIP, MVAR0002.ZIP, ...
std::string volume_name(const std::string& file_name, int k);

struct Floppies {
    std::string installer = "installer program";
    std::string extractor = "extractor program";
    std::vector<std::string> archive_volumes;
    std::string directory = "\\";  // where the files lie on disk 1
    // Files of one more disk after the last volume's (name at its root, bytes), if any.
    std::vector<Member> extra_disk;
};

// The archive of the 18 game files cut into `volume_count` volumes.
Floppies game_floppies(int volume_count);

// Drive A: with one disk per volume: disk 1 holds INSTALL.EXE, UNSPOOL.EXE and MVARC.ZIP,
// disk k volume k, at its root. With `one_disk` every file lies on a single disk. Disk 1
// is in the drive, A: is the current drive and the files' directory its current directory.
void put_on_drive_a(const Floppies& floppies, bool one_disk = false);

}  // namespace distribution
