// A set of distribution disks laid out as folders disk1/, disk2/, ... and, on request,
// as FAT12 floppy images disk1.img, disk2.img, ... for DOSBox's imgmount.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/dist/volumes.h"

namespace dist {

struct DiskFile {
    std::string name;
    std::vector<uint8_t> bytes;
    bool executable = false;  // a host program, kept runnable
};

using DiskContents = std::vector<DiskFile>;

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
                    const DiskFormat& format, bool make_images, std::string& error,
                    const std::function<void(size_t disks_done)>& on_disk = {});

}  // namespace dist
