// ZIP archives as the extractor reads them: local headers with sizes and CRC-32 (no
// data descriptors, no encryption), the central directory, the end record.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/packer/methods.h"

namespace packer {

struct DosStamp {
    uint16_t time;  // hours << 11 | minutes << 5 | seconds / 2
    uint16_t date;  // (year - 1980) << 9 | month << 5 | day
};

// Local time of `when`; times before 1980 are given as 1980-01-01 00:00.
DosStamp dos_stamp(std::time_t when);
DosStamp dos_stamp(int year, int month, int day, int hour, int minute, int second);

struct ArchiveMember {
    std::string name;
    Encoded encoded;
    uint32_t crc;
    uint32_t size;  // uncompressed
    DosStamp stamp;
};

ArchiveMember make_member(std::string name, std::span<const uint8_t> data, const MethodChoice& choice,
                          DosStamp stamp);

std::vector<uint8_t> archive_bytes(const std::vector<ArchiveMember>& members);

// A member's local header as found when the archive is read front to back.
struct MemberInfo {
    std::string name;
    Coding coding;
    uint32_t crc;
    uint32_t compressed_size;
    uint32_t size;
    DosStamp stamp;
    size_t data_offset;
};

// The members of an archive, read front to back up to its central directory; nullopt
// when a record is cut short or its signature is unknown.
std::optional<std::vector<MemberInfo>> list_members(std::span<const uint8_t> archive);

}  // namespace packer
