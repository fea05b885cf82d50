#include "tools/packer/zip_archive.h"

#include "tools/packer/crc32.h"

namespace packer {
namespace {

constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034B50;
constexpr uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014B50;
constexpr uint32_t END_RECORD_SIGNATURE = 0x06054B50;
constexpr uint16_t VERSION_NEEDED = 10;  // 1.0: every method here predates deflating
constexpr uint16_t VERSION_MADE_BY = 10; // high byte 0: MS-DOS attributes
constexpr size_t LOCAL_HEADER_SIZE = 30;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint16_t get16(std::span<const uint8_t> in, size_t at) { return static_cast<uint16_t>(in[at] | in[at + 1] << 8); }

uint32_t get32(std::span<const uint8_t> in, size_t at) {
    return get16(in, at) | static_cast<uint32_t>(get16(in, at + 2)) << 16;
}

// The fields that the local and the central header share, from "version needed" on.
void put_common_fields(std::vector<uint8_t>& out, const ArchiveMember& m) {
    put16(out, VERSION_NEEDED);
    put16(out, m.encoded.coding.flags);
    put16(out, m.encoded.coding.method);
    put16(out, m.stamp.time);
    put16(out, m.stamp.date);
    put32(out, m.crc);
    put32(out, static_cast<uint32_t>(m.encoded.data.size()));
    put32(out, m.size);
    put16(out, static_cast<uint32_t>(m.name.size()));
    put16(out, 0);  // extra field length
}

}  // namespace

DosStamp dos_stamp(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return {0, static_cast<uint16_t>(1 << 5 | 1)};
    return {static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2),
            static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day)};
}

DosStamp dos_stamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return dos_stamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

ArchiveMember make_member(std::string name, std::span<const uint8_t> data, const MethodChoice& choice,
                          DosStamp stamp) {
    return {std::move(name), encode(data, choice), crc32(data), static_cast<uint32_t>(data.size()), stamp};
}

std::vector<uint8_t> archive_bytes(const std::vector<ArchiveMember>& members) {
    std::vector<uint8_t> out;
    std::vector<uint32_t> offsets;
    for (const ArchiveMember& m : members) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        put32(out, LOCAL_HEADER_SIGNATURE);
        put_common_fields(out, m);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.encoded.data.begin(), m.encoded.data.end());
    }
    const uint32_t directory_offset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const ArchiveMember& m = members[i];
        put32(out, CENTRAL_HEADER_SIGNATURE);
        put16(out, VERSION_MADE_BY);
        put_common_fields(out, m);
        put16(out, 0);  // comment length
        put16(out, 0);  // disk number start
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes: an ordinary file
        put32(out, offsets[i]);
        out.insert(out.end(), m.name.begin(), m.name.end());
    }
    const uint32_t directory_size = static_cast<uint32_t>(out.size()) - directory_offset;
    put32(out, END_RECORD_SIGNATURE);
    put16(out, 0);  // this disk
    put16(out, 0);  // disk of the central directory
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, 0);  // comment length
    return out;
}

std::optional<std::vector<MemberInfo>> list_members(std::span<const uint8_t> archive) {
    std::vector<MemberInfo> members;
    size_t at = 0;
    while (at + 4 <= archive.size()) {
        uint32_t signature = get32(archive, at);
        if (signature == CENTRAL_HEADER_SIGNATURE || signature == END_RECORD_SIGNATURE) return members;
        if (signature != LOCAL_HEADER_SIGNATURE || at + LOCAL_HEADER_SIZE > archive.size()) return std::nullopt;
        MemberInfo m;
        m.coding = {get16(archive, at + 8), get16(archive, at + 6)};
        m.stamp = {get16(archive, at + 10), get16(archive, at + 12)};
        m.crc = get32(archive, at + 14);
        m.compressed_size = get32(archive, at + 18);
        m.size = get32(archive, at + 22);
        size_t name_length = get16(archive, at + 26);
        size_t extra_length = get16(archive, at + 28);
        m.data_offset = at + LOCAL_HEADER_SIZE + name_length + extra_length;
        if (m.data_offset + m.compressed_size > archive.size()) return std::nullopt;
        m.name.assign(archive.begin() + static_cast<long>(at + LOCAL_HEADER_SIZE),
                      archive.begin() + static_cast<long>(at + LOCAL_HEADER_SIZE + name_length));
        // Only the two flag bits that choose the implode settings are part of the coding.
        if (m.coding.method == METHOD_IMPLODED) m.coding.flags &= 0x06;
        else m.coding.flags = 0;
        members.push_back(m);
        at = m.data_offset + m.compressed_size;
    }
    return members;
}

}  // namespace packer
