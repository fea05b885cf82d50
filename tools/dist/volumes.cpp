#include "tools/dist/volumes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace dist {
namespace {

constexpr int MAX_VOLUMES = 9999;  // four digits in the name

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

DiskFormat default_disk_format() { return {"1.44M", 512, 2847, 1440}; }

std::optional<DiskFormat> parse_disk_format(std::string_view text) {
    // Data areas of freshly formatted FAT12 disks: sectors after the boot sector, both
    // FATs and the root directory, in clusters.
    static const DiskFormat formats[] = {
        {"1.44M", 512, 2847, 1440},
        {"1.2M", 512, 2371, 1200},
        {"720K", 1024, 713, 720},
        {"360K", 1024, 354, 360},
    };
    std::string wanted = upper(text);
    for (const DiskFormat& f : formats)
        if (wanted == f.name) return f;
    uint32_t bytes = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (problem != std::errc{} || end != text.data() + text.size() || bytes == 0) return std::nullopt;
    return DiskFormat{std::string(text) + " bytes", 1, bytes, 0};
}

std::string check_split_name(std::string_view whole_name) {
    size_t dot = whole_name.find('.');
    std::string_view base = whole_name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? "" : whole_name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        (dot != std::string_view::npos && extension.find('.') != std::string_view::npos))
        return "volume names need a DOS name (1 to 8 characters, a dot and at most 3 more): " +
               std::string(whole_name);
    for (char c : whole_name)
        if (c == '\\' || c == '/' || c == ':' || c == ' ' || static_cast<unsigned char>(c) < 0x21)
            return "volume names need a DOS name without paths or blanks: " + std::string(whole_name);
    return "";
}

std::string volume_file_name(std::string_view whole_name, int volume_number) {
    std::string name = upper(whole_name);
    if (volume_number <= 1) return name;
    size_t dot = name.find('.');
    std::string base = name.substr(0, std::min<size_t>(dot, 4));
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    char digits[12];
    std::snprintf(digits, sizeof digits, "%04d", volume_number - 1);
    return base + digits + extension;
}

std::array<uint8_t, VOLUME_HEADER_SIZE> volume_header(std::string_view whole_name, int16_t volume_number) {
    std::array<uint8_t, VOLUME_HEADER_SIZE> header{};
    std::string name = upper(whole_name);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 13), header.begin());
    uint16_t number = static_cast<uint16_t>(volume_number);
    header[14] = static_cast<uint8_t>(number);
    header[15] = static_cast<uint8_t>(number >> 8);
    return header;
}

uint32_t room_beside(const DiskFormat& format, std::span<const uint64_t> other_file_sizes) {
    uint64_t used = 0;
    for (uint64_t size : other_file_sizes) used += format.clusters_for(size);
    return used >= format.clusters ? 0 : static_cast<uint32_t>((format.clusters - used) * format.cluster_bytes);
}

bool split_into_volumes(std::string_view whole_name, std::span<const uint8_t> data,
                        std::span<const uint32_t> room, std::vector<Volume>& volumes, std::string& error) {
    volumes.clear();
    if (std::string reason = check_split_name(whole_name); !reason.empty()) {
        error = reason;
        return false;
    }
    size_t taken = 0;
    for (int number = 1;; ++number) {
        uint32_t disk_room = room[std::min<size_t>(number - 1, room.size() - 1)];
        if (disk_room <= VOLUME_HEADER_SIZE && !(data.empty() && disk_room == VOLUME_HEADER_SIZE)) {
            error = "disk " + std::to_string(number) + " has room for " + std::to_string(disk_room) +
                    " bytes: too small for a " + std::to_string(VOLUME_HEADER_SIZE) +
                    "-byte volume header and data";
            return false;
        }
        if (number > MAX_VOLUMES) {
            error = "more than " + std::to_string(MAX_VOLUMES) + " volumes";
            return false;
        }
        size_t part = std::min<size_t>(disk_room - VOLUME_HEADER_SIZE, data.size() - taken);
        bool last = taken + part == data.size();
        Volume v;
        v.file_name = volume_file_name(whole_name, number);
        auto header = volume_header(whole_name, last ? LAST_VOLUME : static_cast<int16_t>(number));
        v.bytes.assign(header.begin(), header.end());
        v.bytes.insert(v.bytes.end(), data.begin() + static_cast<long>(taken),
                       data.begin() + static_cast<long>(taken + part));
        volumes.push_back(std::move(v));
        taken += part;
        if (last) return true;
    }
}

}  // namespace dist
