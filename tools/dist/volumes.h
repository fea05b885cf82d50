// Floppy volumes of a split file: the 16-byte volume header, the volume file names, and
// how much of each disk a volume may fill.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dist {

constexpr size_t VOLUME_HEADER_SIZE = 16;
constexpr int16_t LAST_VOLUME = -1;

// A disk as the splitter fills it: files take whole clusters of the disk's data area.
// The four DOS floppy formats, or a plain byte budget per disk (cluster of 1 byte).
struct DiskFormat {
    std::string name;
    uint32_t cluster_bytes;
    uint32_t clusters;         // free clusters of an empty, freshly formatted disk
    uint32_t image_kilobytes;  // mformat's -f for a disk image; 0 when there is none

    uint32_t capacity() const { return cluster_bytes * clusters; }
    uint32_t clusters_for(uint64_t file_bytes) const {
        return static_cast<uint32_t>((file_bytes + cluster_bytes - 1) / cluster_bytes);
    }
};

// "1.44M" (the default), "1.2M", "720K", "360K", or a number of bytes per disk.
std::optional<DiskFormat> parse_disk_format(std::string_view text);
DiskFormat default_disk_format();

// Volume 1 keeps the file's own name; volume k >= 2 is the first four characters of the
// base name, k - 1 as four digits, and the extension: MVARC.ZIP, MVAR0001.ZIP, ...
std::string volume_file_name(std::string_view whole_name, int volume_number);

// file_name (the whole file's name in upper case, zero-padded to 14 bytes) and
// volume_number (1, 2, ..., or LAST_VOLUME), little-endian.
std::array<uint8_t, VOLUME_HEADER_SIZE> volume_header(std::string_view whole_name, int16_t volume_number);

struct Volume {
    std::string file_name;
    std::vector<uint8_t> bytes;  // header, then the volume's part of the file
};

// Why a name cannot be split, or "" when it can: volumes need an 8.3 DOS name.
std::string check_split_name(std::string_view whole_name);

// Cuts `data` into volumes, volume k taking at most room[k - 1] bytes in all (header
// included; the last figure of `room` serves for every later disk). Fails with a reason
// when a disk has no room for a header and at least one byte of the file.
bool split_into_volumes(std::string_view whole_name, std::span<const uint8_t> data,
                        std::span<const uint32_t> room, std::vector<Volume>& volumes, std::string& error);

// The room a volume has on a disk that also holds files of these sizes.
uint32_t room_beside(const DiskFormat& format, std::span<const uint64_t> other_file_sizes);

}  // namespace dist
