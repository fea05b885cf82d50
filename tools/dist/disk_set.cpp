#include "tools/dist/disk_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/file_io.h"

extern char** environ;

namespace dist {
namespace fs = std::filesystem;
namespace {

std::string disk_folder(size_t index) { return "disk" + std::to_string(index + 1); }

// Where a new set is built before it takes the place of an earlier one.
constexpr const char* STAGING_FOLDER = ".partial-set";

// Runs a program (no shell) with its output kept; false and the output in `output`
// when it cannot be started or does not end with status 0.
bool run_program(const std::vector<std::string>& arguments, std::string& output) {
    char log_template[] = "/tmp/mkdist-log-XXXXXX";
    int log = ::mkstemp(log_template);
    if (log < 0) {
        output = std::strerror(errno);
        return false;
    }
    ::unlink(log_template);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started == 0) ::waitpid(pid, &status, 0);
    output.clear();
    char chunk[1024];
    ::lseek(log, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(log, chunk, sizeof chunk)) > 0;) output.append(chunk, static_cast<size_t>(got));
    ::close(log);
    if (started != 0) {
        output = arguments[0] + ": " + std::strerror(started);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// mformat's size options for a disk's image: the floppy format, or for files that do not
// fit on it (the Linux builds of the programs are larger than the room disk 1 keeps for
// the DOS builds) a FAT image of as many 1.44M-style tracks as they need, which the Linux
// programs read as they read a floppy.
std::vector<std::string> image_size(const DiskContents& files, const DiskFormat& format) {
    uint64_t clusters = 0;
    for (const DiskFile& f : files) clusters += format.clusters_for(f.bytes.size());
    if (clusters <= format.clusters) return {"-f", std::to_string(format.image_kilobytes)};
    constexpr uint64_t SECTOR_BYTES = 512, HEADS = 2, SECTORS_PER_TRACK = 18;
    // A quarter more than the files take leaves room for the larger FAT and cluster slack.
    uint64_t sectors = clusters * format.cluster_bytes / SECTOR_BYTES * 5 / 4 + 64;
    uint64_t cylinders = (sectors + HEADS * SECTORS_PER_TRACK - 1) / (HEADS * SECTORS_PER_TRACK);
    return {"-t", std::to_string(cylinders), "-h", std::to_string(HEADS), "-s", std::to_string(SECTORS_PER_TRACK)};
}

std::string disk_label(const DiskStamp& stamp, size_t index) { return stamp.label + " " + std::to_string(index + 1); }

bool make_image(const fs::path& folder, const DiskContents& files, const fs::path& image, size_t index,
                const DiskFormat& format, const DiskStamp& stamp, std::string& error) {
    std::string output;
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08X", 0x19911031u + static_cast<unsigned>(index));
    std::vector<std::string> format_command = {"mformat", "-C", "-v", disk_label(stamp, index),
                                               "-N", serial, "-i", image.string()};
    const std::vector<std::string> size = image_size(files, format);
    format_command.insert(format_command.end(), size.begin(), size.end());
    format_command.push_back("::");
    if (!run_program(format_command, output)) {
        error = "cannot make floppy image " + image.string() + " with mformat (mtools): " + output;
        return false;
    }
    // mcopy -m keeps the folder's file times, which write_disk_set has set.
    std::vector<std::string> copy_command = {"mcopy", "-m", "-i", image.string()};
    for (const DiskFile& f : files) copy_command.push_back((folder / f.name).string());
    copy_command.push_back("::");
    if (files.empty()) return true;
    if (!run_program(copy_command, output)) {
        error = "cannot copy the files of " + folder.string() + " onto " + image.string() + ": " + output;
        return false;
    }
    return true;
}

// diskN or diskN.img: what a set writes, and so what a new set replaces.
bool is_earlier_set_entry(const fs::path& entry) {
    std::string name = entry.filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".img") name.resize(name.size() - 4);
    return name.size() > 4 && name.compare(0, 4, "disk") == 0 &&
           name.find_first_not_of("0123456789", 4) == std::string::npos;
}

}  // namespace

std::string check_disk_label(std::string_view label, size_t disk_count) {
    constexpr size_t LABEL_CHARACTERS = 11;
    const std::string last = std::string(label) + " " + std::to_string(disk_count);
    if (label.empty() || last.size() > LABEL_CHARACTERS)
        return "a disk label is 1 to " + std::to_string(LABEL_CHARACTERS - 1 - std::to_string(disk_count).size()) +
               " characters here (disk " + std::to_string(disk_count) + "'s is \"" + last + "\", at most " +
               std::to_string(LABEL_CHARACTERS) + ")";
    for (char c : label) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                             std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
        if (!allowed)
            return "a disk label holds upper-case letters, digits, blanks and ! # $ % & ' ( ) - @ ^ _ ` { } ~, not \"" +
                   std::string(label) + "\"";
    }
    return "";
}

bool replaced_by_disk_set(const fs::path& out_dir, const fs::path& file) {
    std::error_code failure;
    for (const fs::directory_entry& entry : fs::directory_iterator(out_dir, failure)) {
        const bool staging = entry.path().filename() == STAGING_FOLDER;
        if ((staging || is_earlier_set_entry(entry.path())) &&
            (tools::same_file(entry.path(), file) || tools::lies_within(file, entry.path())))
            return true;
    }
    return false;
}

bool write_disk_set(const fs::path& out_dir, const std::vector<DiskContents>& disks, const DiskFormat& format,
                    bool make_images, const DiskStamp& stamp, std::string& error,
                    const std::function<void(size_t disks_done)>& on_disk) {
    std::error_code failure;
    fs::create_directories(out_dir, failure);
    if (failure) {
        error = "cannot write " + out_dir.string() + ": " + failure.message();
        return false;
    }
    const fs::path staging = out_dir / STAGING_FOLDER;
    fs::remove_all(staging, failure);
    fs::create_directory(staging, failure);
    if (failure) {
        error = "cannot write " + staging.string() + ": " + failure.message();
        return false;
    }
    auto give_up = [&]() {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return false;
    };

    for (size_t i = 0; i < disks.size(); ++i) {
        const fs::path folder = staging / disk_folder(i);
        fs::create_directory(folder, failure);
        if (failure) {
            error = "cannot write " + folder.string() + ": " + failure.message();
            return give_up();
        }
        for (const DiskFile& f : disks[i]) {
            if (!tools::write_file(folder / f.name, f.bytes, error, f.executable)) return give_up();
            const struct timespec times[2] = {{stamp.file_time, 0}, {stamp.file_time, 0}};
            ::utimensat(AT_FDCWD, (folder / f.name).c_str(), times, 0);
        }
        if (make_images && format.image_kilobytes == 0) {
            error = "no floppy image format for disks of " + format.name;
            return give_up();
        }
        if (make_images && !make_image(folder, disks[i], staging / (disk_folder(i) + ".img"), i, format, stamp, error))
            return give_up();
        if (on_disk) on_disk(i + 1);
    }

    for (const fs::directory_entry& entry : fs::directory_iterator(out_dir, failure))
        if (is_earlier_set_entry(entry.path())) fs::remove_all(entry.path(), failure);
    for (const fs::directory_entry& entry : fs::directory_iterator(staging)) {
        fs::rename(entry.path(), out_dir / entry.path().filename(), failure);
        if (failure) {
            error = "cannot write " + (out_dir / entry.path().filename()).string() + ": " + failure.message();
            return give_up();
        }
    }
    fs::remove(staging, failure);
    return true;
}

}  // namespace dist
