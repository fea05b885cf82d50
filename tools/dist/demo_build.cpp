#include "tools/dist/demo_build.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>

#include "tools/dist/demo_game.h"
#include "tools/dist/disk_set.h"
#include "tools/file_io.h"
#include "tools/packer/pack_job.h"

extern char** environ;

namespace dist {
namespace fs = std::filesystem;
namespace {

std::string percent(uint64_t part, uint64_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0);
    return text;
}

void report_members(const std::vector<packer::ArchiveMember>& members, std::ostream& report) {
    std::map<std::string, std::pair<uint64_t, uint64_t>> by_method;
    uint64_t size = 0, packed = 0;
    for (const packer::ArchiveMember& m : members) {
        std::string method = packer::coding_name(m.encoded.coding);
        char line[128];
        std::snprintf(line, sizeof line, "  %-12s %-15s %9u -> %9zu  %s\n", m.name.c_str(), method.c_str(), m.size,
                      m.encoded.data.size(), percent(m.encoded.data.size(), m.size).c_str());
        report << line;
        by_method[method].first += m.size;
        by_method[method].second += m.encoded.data.size();
        size += m.size;
        packed += m.encoded.data.size();
    }
    report << "  by method:\n";
    for (const auto& [method, sizes] : by_method) {
        char line[128];
        std::snprintf(line, sizeof line, "  %-28s %9llu -> %9llu  %s\n", method.c_str(),
                      static_cast<unsigned long long>(sizes.first), static_cast<unsigned long long>(sizes.second),
                      percent(sizes.second, sizes.first).c_str());
        report << line;
    }
    char line[128];
    std::snprintf(line, sizeof line, "  %-28s %9llu -> %9llu  %s\n", "all", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(packed), percent(packed, size).c_str());
    report << line;
}

// The bytes of the first `count` volumes (all of them by default).
uint64_t volumes_bytes(const std::vector<Volume>& volumes, size_t count = SIZE_MAX) {
    uint64_t total = 0;
    for (size_t i = 0; i < volumes.size() && i < count; ++i) total += volumes[i].bytes.size();
    return total;
}

#ifndef MORVA_STRIP_PROGRAM
#define MORVA_STRIP_PROGRAM "strip"
#endif

// A copy of the program without its symbols and debug information (a build with them is
// ten times the size), made by the toolchain's strip into a file beside the set's folder.
bool read_stripped(const fs::path& path, const fs::path& scratch_dir, std::vector<uint8_t>& bytes,
                   std::string& error) {
    const fs::path scratch = scratch_dir / (path.filename().string() + ".stripped");
    const std::string input = path.string(), output = scratch.string();
    const char* argv[] = {MORVA_STRIP_PROGRAM, "--strip-all", "-o", output.c_str(), input.c_str(), nullptr};
    pid_t child;
    int status = 0;
    int spawned = posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (spawned == 0) {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    bool stripped = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    bool read = stripped && tools::read_file(scratch, bytes, error);
    std::error_code ignored;
    fs::remove(scratch, ignored);
    if (!stripped) error = "cannot strip " + input + " with " + MORVA_STRIP_PROGRAM;
    return read;
}

bool read_program(const ProgramSet& set, const fs::path& path, const char* dos_name, const fs::path& scratch_dir,
                  DiskFile& file, std::string& error) {
    file.name = dos_name;
    file.executable = tools::is_executable(path);
    if (set.strip) return read_stripped(path, scratch_dir, file.bytes, error);
    return tools::read_file(path, file.bytes, error);
}

uint64_t in_blocks(uint64_t bytes) { return (bytes + INSTALL_BLOCK_BYTES - 1) / INSTALL_BLOCK_BYTES * INSTALL_BLOCK_BYTES; }

// The most the installation of a set takes at once: during the extraction, both programs,
// the joined archive and every game file.
uint64_t installation_peak(const DiskFile& install, const DiskFile& unspool, const std::vector<Volume>& volumes,
                           uint64_t game_space) {
    const uint64_t archive = volumes_bytes(volumes) - volumes.size() * VOLUME_HEADER_SIZE;
    return INSTALL_BLOCK_BYTES + in_blocks(install.bytes.size()) + in_blocks(unspool.bytes.size()) +
           in_blocks(archive) + game_space;
}

// Before anything is made: the output folder can be written, and no program of a set lies
// where the demo is written (the game's folder, the archive, a set's disks).
bool outputs_can_be_written(const DemoOptions& options, std::string& error) {
    if (!tools::can_write_folder_at(options.out_dir, error)) return false;
    for (const ProgramSet& set : options.sets) {
        for (const fs::path& program : {set.install_path, set.unspool_path}) {
            if (tools::lies_within(program, options.out_dir / "game") ||
                tools::same_file(program, options.out_dir / DEMO_ARCHIVE_NAME) ||
                replaced_by_disk_set(options.out_dir / set.folder, program)) {
                error = "cannot write the demo into " + options.out_dir.string() + ": " + program.string() +
                        " lies where it is written";
                return false;
            }
        }
    }
    return true;
}

bool write_set(const DemoOptions& options, const ProgramSet& set, const std::vector<Volume>& volumes,
               uint64_t game_space, std::ostream& report, std::ostream& warnings, std::string& error) {
    DiskFile install, unspool;
    if (!read_program(set, set.install_path, "INSTALL.EXE", options.out_dir, install, error) ||
        !read_program(set, set.unspool_path, "UNSPOOL.EXE", options.out_dir, unspool, error))
        return false;
    // Said, not refused: a sanitized build's programs are large by their nature, and its
    // disks serve tests on folders with room to spare.
    const uint64_t peak = installation_peak(install, unspool, volumes, game_space);
    if (peak > INSTALL_REQUIRED_SPACE)
        warnings << "warning: the installation of the " << set.folder << " set takes up to " << peak
                 << " bytes, more than the " << INSTALL_REQUIRED_SPACE << " the installer checks for ("
                 << set.install_path.string() << " and " << set.unspool_path.string() << " are "
                 << install.bytes.size() + unspool.bytes.size() << " bytes)\n";
    const uint64_t programs[] = {install.bytes.size(), unspool.bytes.size()};
    const uint64_t reserved[] = {DEMO_PROGRAM_ROOM};
    if (set.floppy && room_beside(options.format, programs) < room_beside(options.format, reserved)) {
        error = "cannot fit " + set.install_path.string() + " and " + set.unspool_path.string() + " (" +
                std::to_string(programs[0] + programs[1]) + " bytes) into the " +
                std::to_string(DEMO_PROGRAM_ROOM) + " bytes that disk 1 keeps for them";
        return false;
    }

    std::vector<DiskContents> disks(volumes.size());
    disks[0].push_back(std::move(install));
    disks[0].push_back(std::move(unspool));
    for (size_t i = 0; i < volumes.size(); ++i) disks[i].push_back({volumes[i].file_name, volumes[i].bytes, false});
    const fs::path folder = options.out_dir / set.folder;
    const bool images = options.images;
    auto on_disk = [&](size_t done) {
        if (options.progress)
            options.progress->update("disks", done, disks.size(), volumes_bytes(volumes), volumes_bytes(volumes, done));
    };
    if (!write_disk_set(folder, disks, options.format, images, DiskStamp{}, error, on_disk)) return false;
    report << folder.string() << ": " << disks.size() << " disks of " << options.format.name
           << (images ? ", with floppy images\n" : "\n");
    return true;
}

bool build_demo_reporting_to(const DemoOptions& options, std::ostream& report, std::ostream& warnings,
                             std::string& error) {
    if (!outputs_can_be_written(options, error)) return false;
    std::vector<DemoFile> game = make_demo_game(options.seed);

    const fs::path game_dir = options.out_dir / "game";
    std::error_code failure;
    fs::create_directories(game_dir, failure);
    if (failure) {
        error = "cannot write " + game_dir.string() + ": " + failure.message();
        return false;
    }
    uint64_t game_bytes = 0, game_space = 0;
    for (const DemoFile& f : game) {
        if (!tools::write_file(game_dir / f.name, f.bytes, error)) return false;
        game_bytes += f.bytes.size();
        game_space += in_blocks(f.bytes.size());
    }

    std::vector<packer::PackInput> inputs;
    for (const DemoFile& f : game) inputs.push_back({f.name, f.bytes, f.method, demo_stamp()});
    uint64_t packed = 0, bytes_in = 0, bytes_out = 0;
    std::vector<packer::ArchiveMember> members = packer::pack_members(
        inputs, options.workers, [&](const packer::ArchiveMember& m, const packer::PackInput&) {
            bytes_in += m.size;
            bytes_out += m.encoded.data.size();
            if (options.progress) options.progress->update("files", ++packed, inputs.size(), bytes_in, bytes_out);
        });
    std::vector<uint8_t> archive = packer::archive_bytes(members);
    if (!tools::write_file(options.out_dir / DEMO_ARCHIVE_NAME, archive, error)) return false;

    report << "demo game (seed " << options.seed << "): " << game.size() << " files, " << game_bytes
           << " bytes; " << DEMO_ARCHIVE_NAME << " " << archive.size() << " bytes\n";
    report_members(members, report);
    const uint64_t reserved[] = {DEMO_PROGRAM_ROOM};
    const uint32_t room[] = {room_beside(options.format, reserved), options.format.capacity()};
    std::vector<Volume> volumes;
    if (!split_into_volumes(DEMO_ARCHIVE_NAME, archive, room, volumes, error)) return false;
    for (const ProgramSet& set : options.sets)
        if (!write_set(options, set, volumes, game_space, report, warnings, error)) return false;
    return true;
}

}  // namespace

bool build_demo(const DemoOptions& options, std::ostream& report, std::string& error) {
    // The report waits until the progress line has ended, so the two never share a line.
    std::ostringstream log, warnings;
    const bool built = build_demo_reporting_to(options, log, warnings, error);
    if (options.progress) options.progress->finish();
    report << log.str();
    if (options.warnings) *options.warnings << warnings.str();
    return built;
}

}  // namespace dist
