#include "tools/dist/demo_build.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "tools/dist/demo_game.h"
#include "tools/dist/disk_set.h"
#include "tools/file_io.h"
#include "tools/packer/pack_job.h"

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

bool read_program(const fs::path& path, const char* dos_name, DiskFile& file, std::string& error) {
    file.name = dos_name;
    file.executable = tools::is_executable(path);
    return tools::read_file(path, file.bytes, error);
}

bool write_set(const DemoOptions& options, const ProgramSet& set, const std::vector<Volume>& volumes,
               std::ostream& report, std::string& error) {
    DiskFile install, unspool;
    if (!read_program(set.install_path, "INSTALL.EXE", install, error) ||
        !read_program(set.unspool_path, "UNSPOOL.EXE", unspool, error))
        return false;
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
    if (!write_disk_set(folder, disks, options.format, images, error, on_disk)) return false;
    report << folder.string() << ": " << disks.size() << " disks of " << options.format.name
           << (images ? ", with floppy images\n" : "\n");
    return true;
}

bool build_demo_reporting_to(const DemoOptions& options, std::ostream& report, std::string& error) {
    std::vector<DemoFile> game = make_demo_game(options.seed);

    const fs::path game_dir = options.out_dir / "game";
    std::error_code failure;
    fs::create_directories(game_dir, failure);
    if (failure) {
        error = "cannot write " + game_dir.string() + ": " + failure.message();
        return false;
    }
    uint64_t game_bytes = 0;
    for (const DemoFile& f : game) {
        if (!tools::write_file(game_dir / f.name, f.bytes, error)) return false;
        game_bytes += f.bytes.size();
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
        if (!write_set(options, set, volumes, report, error)) return false;
    return true;
}

}  // namespace

bool build_demo(const DemoOptions& options, std::ostream& report, std::string& error) {
    // The report waits until the progress line has ended, so the two never share a line.
    std::ostringstream log;
    const bool built = build_demo_reporting_to(options, log, error);
    if (options.progress) options.progress->finish();
    report << log.str();
    return built;
}

}  // namespace dist
