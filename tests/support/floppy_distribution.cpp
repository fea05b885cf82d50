/*
 * Builds a floppy set in memory and lays it out on the fake drive A:. game_floppies chains the
 * steps: game_members makes the files, stored_zip packs them, and split_into_volumes cuts the
 * archive and puts a volume_header before each piece. put_on_drive_a then names the pieces with
 * volume_name and writes them to the disks.
 */
#include "tests/support/floppy_distribution.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/game_files.h"
#include "tools/packer/zip_archive.h"

namespace distribution {
namespace {

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

constexpr packer::DosStamp MEMBER_STAMP = {(10 << 11) | (30 << 5),                 // 10:30:00
                                           ((1991 - 1980) << 9) | (3 << 5) | 14};  // 14 Mar 1991

}  // namespace

std::vector<Member> game_members() {
    std::vector<Member> members;
    uint32_t seed = 12345;
    for (const char* name : game_files::NAMES) {
        std::string bytes = std::string(name) + " of the demo game\r\n";
        // The seed runs on from member to member but starts the same in every run, so the bytes
        // are repeatable; the first length is 200 + 12345 % 300 = 245.
        size_t length = 200 + (seed % 300);
        while (bytes.size() < length) {
            seed = seed * 1103515245u + 12345u;
            bytes += static_cast<char>(seed >> 16);
        }
        members.emplace_back(name, bytes);
    }
    return members;
}

std::string stored_zip(const std::vector<Member>& members) {
    std::vector<packer::ArchiveMember> stored;
    for (const auto& [name, bytes] : members) {
        std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        stored.push_back(packer::make_member(name, data, {false, {packer::METHOD_STORED, 0}}, MEMBER_STAMP));
    }
    std::vector<uint8_t> zip = packer::archive_bytes(stored);
    return std::string(zip.begin(), zip.end());
}

std::string volume_header(const std::string& file_name, int16_t volume_number) {
    std::string header(14, '\0');
    // At most 13 characters are overwritten in place, so the name field stays 14 bytes long and
    // ends in a zero.
    header.replace(0, std::min<size_t>(file_name.size(), 13), file_name.substr(0, 13));
    put16(header, static_cast<uint16_t>(volume_number));
    return header;
}

std::vector<std::string> split_into_volumes(const std::string& file, const std::string& file_name,
                                            size_t data_bytes) {
    std::vector<std::string> volumes;
    size_t at = 0;
    // The body runs at least once, so an empty file still gives one volume, numbered -1.
    // data_bytes must be above zero, or `at` would never advance. Ten bytes cut by 4 give pieces
    // of 4, 4 and 2, numbered 1, 2 and -1.
    do {
        size_t n = std::min(data_bytes, file.size() - at);
        bool last = at + n == file.size();
        int16_t number = last ? -1 : static_cast<int16_t>(volumes.size() + 1);
        volumes.push_back(volume_header(file_name, number) + file.substr(at, n));
        at += n;
    } while (at < file.size());
    return volumes;
}

std::string volume_name(const std::string& file_name, int k) {
    if (k == 1) return file_name;
    size_t dot = file_name.find('.');
    char number[16];
    std::snprintf(number, sizeof number, "%04d", k - 1);
    // For MVARC.ZIP and k = 2 this joins MVAR, 0001 and .ZIP. The name needs a dot, since substr
    // throws when find gave npos.
    return file_name.substr(0, std::min<size_t>(dot, 4)) + number + file_name.substr(dot);
}

Floppies game_floppies(int volume_count) {
    Floppies floppies;
    std::string archive = stored_zip(game_members());
    // Rounded up so that no remainder spills into one more volume: 10 bytes in 3 volumes take 4
    // each, where 3 each would need a fourth.
    size_t per_volume = (archive.size() + volume_count - 1) / volume_count;
    floppies.archive_volumes = split_into_volumes(archive, "MVARC.ZIP", per_volume);
    return floppies;
}

void put_on_drive_a(const Floppies& floppies, bool one_disk) {
    int volumes = static_cast<int>(floppies.archive_volumes.size());
    int disks = one_disk ? 1 : volumes;
    bool extra = !floppies.extra_disk.empty();
    fake::add_drive('A', disks + (extra ? 1 : 0));
    // Disks count from 0 here, so `disks` is the index of the extra one.
    for (const auto& [name, bytes] : floppies.extra_disk) fake::put_file_on_disk('A', disks, "\\" + name, bytes);
    // The directory must not be empty, as back() reads its last character.
    std::string dir = floppies.directory + (floppies.directory.back() == '\\' ? "" : "\\");
    fake::put_file_on_disk('A', 0, dir + "INSTALL.EXE", floppies.installer);
    fake::put_file_on_disk('A', 0, dir + "UNSPOOL.EXE", floppies.extractor);
    // After a disk change DOS reads the new disk from its root: the later disks hold their
    // volume there.
    for (int k = 1; k <= volumes; ++k) {
        bool on_first_disk = one_disk || k == 1;
        fake::put_file_on_disk('A', on_first_disk ? 0 : k - 1,
                               (on_first_disk ? dir : std::string("\\")) + volume_name("MVARC.ZIP", k),
                               floppies.archive_volumes[k - 1]);
    }
    fake::change_disk('A', 0);
    platform::drive_select(0);
    if (floppies.directory != "\\") platform::dir_change(floppies.directory.c_str());
}

}  // namespace distribution
