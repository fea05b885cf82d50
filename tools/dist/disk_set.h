// A set of distribution disks laid out as folders disk1/, disk2/, ... and, on request,
// as FAT12 floppy images disk1.img, disk2.img, ... for DOSBox's imgmount.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dist/volumes.h"

namespace dist {

struct DiskFile {
    std::string name;
    std::vector<uint8_t> bytes;
    bool executable = false;  // a host program, kept runnable
};

using DiskContents = std::vector<DiskFile>;

// What the disks of a set are stamped with: disk k's volume label is `label`, a blank and
// k ("MORVA 1"), and every file on the disks, in the folders and on the images, carries
// `file_time`, so that a set depends only on its contents.
struct DiskStamp {
    std::string label = "MORVA";
    std::time_t file_time = 689000000;  // 1991-11-01 12:53 UTC
};

// Why `label` cannot label every disk of a set of `disk_count`, or "" when it can: a FAT
// volume label has at most 11 characters (here with the blank and the disk number), in
// upper case, without the characters DOS keeps out of file names.
std::string check_disk_label(std::string_view label, size_t disk_count);

// Writes every disk into `out_dir`, which is created when missing. The set is built in
// a staging folder inside `out_dir` and moved into place only when complete; then the
// diskN folders and diskN.img images of an earlier set in `out_dir` are replaced. On
// failure nothing of the new set is left behind and `error` names the file and cause.
// `on_disk`, when given, is told after each disk is written how many are done.
// Whether writing a disk set into `out_dir` would replace or remove the existing file at
// `file` (it lies in an earlier diskN folder or is an earlier image, however it is
// reached): a file the set is made from must not be one of them.
bool replaced_by_disk_set(const std::filesystem::path& out_dir, const std::filesystem::path& file);

bool write_disk_set(const std::filesystem::path& out_dir, const std::vector<DiskContents>& disks,
                    const DiskFormat& format, bool make_images, const DiskStamp& stamp, std::string& error,
                    const std::function<void(size_t disks_done)>& on_disk = {});

}  // namespace dist
