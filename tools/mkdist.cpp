// mkdist: builds a game distribution the way a publisher of the early nineties did: a
// ZIP archive in the legacy methods, cut into volumes for floppy disks.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>
#include <vector>

#include "tools/dist/demo_build.h"
#include "tools/dist/demo_game.h"
#include "tools/dist/disk_set.h"
#include "tools/dist/volumes.h"
#include "tools/file_io.h"
#include "tools/packer/pack_job.h"
#include "tools/packer/zip_archive.h"
#include "tools/progress.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Sizes in the archives are signed 32-bit numbers on the extractor's side, and the end
// record counts members in 16 bits.
constexpr uint64_t MAX_INPUT_BYTES = 0x7FFFFFFF;
constexpr size_t MAX_MEMBERS = 0xFFFF;

constexpr const char* GENERAL_HELP = R"(Usage: mkdist COMMAND [OPTIONS] ARGUMENTS
Builds the floppy distribution of a DOS game: legacy ZIP archives and disk volumes.

Commands:
  pack    write a ZIP archive of files in the methods stored, shrunk, reduced, imploded
  list    show the members of a ZIP archive with their methods and sizes
  split   cut a file into volumes for floppy disks (folders disk1/, disk2/, ... or images)
  demo    build the demo game: its files, MVARC.ZIP and the disk sets

"mkdist COMMAND --help" tells more about each.
)";

constexpr const char* PACK_HELP = R"(Usage: mkdist pack [--method METHOD] [--time STAMP] [--jobs N] ARCHIVE FILE[=METHOD]...
Writes ARCHIVE with one member per FILE, named by the file's base name, in the given
method (the --method default, itself "best" unless given).

Methods:
  stored          method 0, the bytes as they are
  shrink          method 1, dynamic LZW of 9 to 13 bits with partial clearing
  reduce1..4      methods 2 to 5, follower sets and matches of factor 1 to 4
  implode-4k      method 6, 4 KB dictionary, literals as plain bytes
  implode-4k-lit  method 6, 4 KB dictionary, literal tree
  implode-8k      method 6, 8 KB dictionary, literals as plain bytes
  implode-8k-lit  method 6, 8 KB dictionary, literal tree
  best            each of the above, keeping the smallest
The numbers 0 to 5 name methods 0 to 5.

Options:
  --method METHOD  method of every FILE that names none (default best)
  --time STAMP     date and time of every member, YYYY-MM-DDTHH:MM:SS (default: each
                   file's modification time)
  --jobs N         files packed at the same time (default 2)
)";

constexpr const char* LIST_HELP = R"(Usage: mkdist list ARCHIVE
Lists each member of ARCHIVE under a header row: name, coding, size, compressed size,
ratio, CRC-32.
)";

constexpr const char* SPLIT_HELP = R"(Usage: mkdist split [--disk FORMAT] [--with PATH[=NAME]]... [--label TEXT] [--date DATE] [--images] FILE OUT_DIR
Cuts FILE into volumes, one per disk, each opened by a 16-byte volume header, and lays
them out as OUT_DIR/disk1/, OUT_DIR/disk2/, ... Volume 1 keeps FILE's name (which must
be a DOS 8.3 name); volume k is named by the first four characters of the base name, k-1
as four digits and the extension (MVARC.ZIP, MVAR0001.ZIP, MVAR0002.ZIP, ...).
Earlier diskN folders and images in OUT_DIR are replaced. This project's INSTALL.EXE
installs only MVARC.ZIP (the 18 game files): a warning says so when it goes on disk 1
of a set of another file.

Options:
  --disk FORMAT     1.44M (default), 1.2M, 720K, 360K, or a number of bytes per disk
  --with PATH=NAME  a file that also goes on disk 1, under NAME (default its own name);
                    the volume on disk 1 is smaller by the space it takes
  --label TEXT      disk k's volume label is TEXT, a blank and k (default MORVA: MORVA 1,
                    MORVA 2, ...); 11 characters at most in all
  --date DATE       date of every file on the disks, YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, local
                    time (default 1991-11-01 12:53:20 UTC)
  --images          also make OUT_DIR/disk1.img, ... as FAT12 floppy images (mtools)
)";

constexpr const char* DEMO_HELP = R"(Usage: mkdist demo [--seed N] [--disk FORMAT] [--images] [--dos DIR] [--host DIR] [--jobs N] OUT_DIR
Builds the demo game, the same for the same seed:
  OUT_DIR/game/       the 18 game files
  OUT_DIR/MVARC.ZIP   their archive, in a mix of every method
  OUT_DIR/dos/        with --dos: disk1/, disk2/, ...; disk 1 also holds DIR/INSTALL.EXE
                      and DIR/UNSPOOL.EXE (the DOS builds), in room it keeps for them
  OUT_DIR/host/       with --host: the same volumes, with DIR/morva-install and DIR/unspool
                      (the Linux builds, stripped) under the names INSTALL.EXE and UNSPOOL.EXE

Options:
  --seed N         seed of the made-up contents (default 19901031)
  --disk FORMAT    1.44M (default), 1.2M, 720K, 360K, or a number of bytes per disk
  --images         also make OUT_DIR/dos/diskN.img and OUT_DIR/host/diskN.img floppy images
                   (mtools); a host disk 1 whose programs are larger than the room it keeps
                   gets a larger FAT image, which the Linux programs read as a floppy
  --jobs N         files packed at the same time (default 2)
)";

struct Arguments {
    std::vector<std::string_view> words;
    size_t at = 0;

    bool done() const { return at >= words.size(); }
    std::string_view peek() const { return words[at]; }
    std::string_view take() { return words[at++]; }
};

int usage_error(const std::string& message, const char* command) {
    std::cerr << "mkdist: " << message << "\n";
    std::cerr << "Try \"mkdist " << command << " --help\".\n";
    return EXIT_USAGE;
}

int failed(const std::string& message) {
    std::cerr << "mkdist: " << message << "\n";
    return EXIT_FAILED;
}

bool parse_unsigned(std::string_view text, uint64_t& value) {
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    return problem == std::errc{} && end == text.data() + text.size();
}

// YYYY-MM-DDTHH:MM:SS
bool parse_stamp(std::string_view text, packer::DosStamp& stamp) {
    int year, month, day, hour, minute, second;
    char tail;
    std::string copy(text);
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 6)
        return false;
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    stamp = packer::dos_stamp(year, month, day, hour, minute, second);
    return true;
}

// YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS as local time, as DOS keeps file times (and mtools
// writes them).
bool parse_local_time(std::string_view text, std::time_t& when) {
    std::string copy(text);
    if (copy.size() == 10) copy += "T00:00:00";
    std::tm fields{};
    char tail;
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &tail) != 6)
        return false;
    if (fields.tm_year < 1980 || fields.tm_year > 2107 || fields.tm_mon < 1 || fields.tm_mon > 12 ||
        fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59 || fields.tm_sec > 59)
        return false;
    const int day = fields.tm_mday;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_isdst = -1;
    when = std::mktime(&fields);
    return when != static_cast<std::time_t>(-1) && fields.tm_mday == day;  // no 31 April
}

// Takes "--name value" or "--name=value" when the next word is that option.
bool take_option(Arguments& args, std::string_view name, std::string_view& value, bool& missing) {
    std::string_view word = args.peek();
    if (word == name) {
        args.take();
        if (args.done()) {
            missing = true;
            return true;
        }
        value = args.take();
        return true;
    }
    if (word.size() > name.size() && word.substr(0, name.size()) == name && word[name.size()] == '=') {
        value = word.substr(name.size() + 1);
        args.take();
        return true;
    }
    return false;
}

bool wants_help(const Arguments& args) {
    return std::any_of(args.words.begin() + static_cast<long>(args.at), args.words.end(),
                       [](std::string_view w) { return w == "--help" || w == "-h"; });
}

// ---- pack ---------------------------------------------------------------------------

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

int pack_command(Arguments& args) {
    if (wants_help(args)) {
        std::cout << PACK_HELP;
        return 0;
    }
    packer::MethodChoice default_method{true, {}};
    bool fixed_time = false;
    packer::DosStamp stamp{};
    uint64_t jobs = 2;
    std::vector<std::string_view> positional;
    while (!args.done()) {
        std::string_view value;
        bool missing = false;
        if (take_option(args, "--method", value, missing)) {
            if (missing) return usage_error("--method needs a method", "pack");
            auto method = packer::parse_method(value);
            if (!method) return usage_error("unknown method \"" + std::string(value) + "\"", "pack");
            default_method = *method;
        } else if (take_option(args, "--time", value, missing)) {
            if (missing || !parse_stamp(value, stamp))
                return usage_error("--time needs a date and time YYYY-MM-DDTHH:MM:SS from 1980 on", "pack");
            fixed_time = true;
        } else if (take_option(args, "--jobs", value, missing)) {
            if (missing || !parse_unsigned(value, jobs) || jobs == 0 || jobs > 64)
                return usage_error("--jobs needs a number from 1 to 64", "pack");
        } else if (args.peek().size() > 1 && args.peek()[0] == '-') {
            return usage_error("unknown option " + std::string(args.peek()), "pack");
        } else {
            positional.push_back(args.take());
        }
    }
    if (positional.size() < 2) return usage_error("pack needs an archive name and at least one file", "pack");
    if (positional.size() - 1 > MAX_MEMBERS)
        return failed("cannot pack " + std::to_string(positional.size() - 1) + " files: an archive holds at most " +
                      std::to_string(MAX_MEMBERS) + " members");

    const fs::path archive_path(positional[0]);
    if (std::string error; !tools::can_write_file_at(archive_path, error)) return failed(error);
    std::vector<packer::PackInput> inputs;
    std::unordered_set<std::string> names_taken;  // upper case, as DOS sees them
    for (size_t i = 1; i < positional.size(); ++i) {
        std::string_view argument = positional[i];
        packer::MethodChoice method = default_method;
        if (size_t equals = argument.rfind('='); equals != std::string_view::npos) {
            auto named = packer::parse_method(argument.substr(equals + 1));
            if (!named) return usage_error("unknown method in \"" + std::string(argument) + "\"", "pack");
            method = *named;
            argument = argument.substr(0, equals);
        }
        const fs::path path(argument);
        packer::PackInput input{path.filename().string(), {}, method, stamp};
        std::string error;
        if (input.name.empty()) return failed("cannot pack " + path.string() + ": it names no file");
        if (input.name.size() > 255) return failed("cannot pack " + path.string() + ": its name is longer than 255");
        if (tools::same_file(path, archive_path))
            return failed("cannot write " + archive_path.string() + ": it is " + path.string() + ", one of the files to pack");
        if (!tools::read_file(path, input.bytes, error, MAX_INPUT_BYTES)) return failed(error);
        if (!dist::check_split_name(input.name).empty())
            std::cerr << "mkdist: warning: " << input.name
                      << " is not a DOS name (8 characters, a dot, 3 more): DOS will not keep that name\n";
        if (!fixed_time) {
            struct stat info {};
            ::stat(path.c_str(), &info);
            input.stamp = packer::dos_stamp(info.st_mtime);
        }
        if (!names_taken.insert(upper(input.name)).second)
            return failed("two files would both be member " + input.name + " (DOS names ignore case)");
        inputs.push_back(std::move(input));
    }

    tools::ProgressLine progress(stderr);
    uint64_t packed = 0, bytes_in = 0, bytes_out = 0;
    std::vector<packer::ArchiveMember> members = packer::pack_members(
        inputs, static_cast<unsigned>(jobs), [&](const packer::ArchiveMember& m, const packer::PackInput&) {
            bytes_in += m.size;
            bytes_out += m.encoded.data.size();
            progress.update("files", ++packed, inputs.size(), bytes_in, bytes_out);
        });
    progress.finish();
    std::vector<uint8_t> archive = packer::archive_bytes(members);
    if (archive.size() > 0x7FFFFFFFu) return failed("cannot write " + archive_path.string() + ": larger than 2 GB");
    std::string error;
    if (!tools::write_file(archive_path, archive, error)) return failed(error);
    for (const packer::ArchiveMember& m : members)
        std::printf("%-14s %-15s %10u -> %10zu\n", m.name.c_str(), packer::coding_name(m.encoded.coding).c_str(),
                    m.size, m.encoded.data.size());
    std::printf("%s: %zu members, %zu bytes\n", archive_path.c_str(), members.size(), archive.size());
    return 0;
}

// ---- list ---------------------------------------------------------------------------

// Whether the bytes end with an end of central directory record and its comment, as every
// whole archive does (an empty or one-byte file has none).
bool ends_with_end_record(const std::vector<uint8_t>& archive) {
    constexpr size_t END_RECORD_BYTES = 22;
    if (archive.size() < END_RECORD_BYTES) return false;
    const size_t lowest = archive.size() - END_RECORD_BYTES > 0xFFFF ? archive.size() - END_RECORD_BYTES - 0xFFFF : 0;
    for (size_t at = archive.size() - END_RECORD_BYTES;; --at) {
        const size_t comment = archive[at + 20] | archive[at + 21] << 8;
        if (archive[at] == 'P' && archive[at + 1] == 'K' && archive[at + 2] == 5 && archive[at + 3] == 6 &&
            at + END_RECORD_BYTES + comment == archive.size())
            return true;
        if (at == lowest) return false;
    }
}

int list_command(Arguments& args) {
    if (wants_help(args)) {
        std::cout << LIST_HELP;
        return 0;
    }
    if (args.words.size() - args.at != 1) return usage_error("list needs one archive name", "list");
    const fs::path path(args.take());
    std::vector<uint8_t> archive;
    std::string error;
    if (!tools::read_file(path, archive, error, MAX_INPUT_BYTES)) return failed(error);
    auto members = packer::list_members(archive);
    if (!members || !ends_with_end_record(archive))
        return failed("cannot list " + path.string() + ": not a ZIP archive, or cut short");
    // The name and coding columns are as wide as their longest entry (a member may have a
    // name of 255 characters), at least as wide as for 8.3 names and the codings.
    int name_width = 14, coding_width = 15;
    for (const packer::MemberInfo& m : *members) {
        name_width = std::max(name_width, static_cast<int>(m.name.size()));
        coding_width = std::max(coding_width, static_cast<int>(packer::coding_name(m.coding).size()));
    }
    std::printf("%-*s %-*s %10s %10s %7s  %s\n", name_width, "name", coding_width, "coding", "size", "compressed",
                "ratio", "CRC-32");
    for (const packer::MemberInfo& m : *members) {
        double ratio = m.size ? 100.0 * m.compressed_size / m.size : 100.0;
        std::printf("%-*s %-*s %10u %10u %6.1f%%  %08x\n", name_width, m.name.c_str(), coding_width,
                    packer::coding_name(m.coding).c_str(), m.size, m.compressed_size, ratio, m.crc);
    }
    return 0;
}

// ---- split --------------------------------------------------------------------------

int split_command(Arguments& args) {
    if (wants_help(args)) {
        std::cout << SPLIT_HELP;
        return 0;
    }
    dist::DiskFormat format = dist::default_disk_format();
    dist::DiskStamp stamp;
    bool images = false;
    std::vector<std::string_view> extras, positional;
    while (!args.done()) {
        std::string_view value;
        bool missing = false;
        if (take_option(args, "--disk", value, missing)) {
            auto parsed = missing ? std::nullopt : dist::parse_disk_format(value);
            if (!parsed) return usage_error("--disk needs 1.44M, 1.2M, 720K, 360K or a number of bytes", "split");
            format = *parsed;
        } else if (take_option(args, "--label", value, missing)) {
            if (missing) return usage_error("--label needs a text", "split");
            stamp.label = upper(std::string(value));  // as DOS shows a label
        } else if (take_option(args, "--date", value, missing)) {
            if (missing || !parse_local_time(value, stamp.file_time))
                return usage_error("--date needs a date YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS from 1980 to 2107", "split");
        } else if (take_option(args, "--with", value, missing)) {
            if (missing) return usage_error("--with needs a file", "split");
            extras.push_back(value);
        } else if (args.peek() == "--images") {
            args.take();
            images = true;
        } else if (args.peek().size() > 1 && args.peek()[0] == '-') {
            return usage_error("unknown option " + std::string(args.peek()), "split");
        } else {
            positional.push_back(args.take());
        }
    }
    if (positional.size() != 2) return usage_error("split needs a file and an output folder", "split");
    if (images && format.image_kilobytes == 0)
        return usage_error("--images needs one of the floppy formats 1.44M, 1.2M, 720K, 360K", "split");

    const fs::path source(positional[0]);
    const fs::path out_dir(positional[1]);
    const std::string name = source.filename().string();
    if (std::string reason = dist::check_split_name(name); !reason.empty()) return failed(reason);
    std::vector<uint8_t> data;
    std::string error;
    if (!tools::can_write_folder_at(out_dir, error)) return failed(error);
    // The new set replaces the disk folders of an earlier one: no file it is made from may lie there.
    auto replaced = [&](const fs::path& input) {
        return failed("cannot split into " + out_dir.string() + ": " + input.string() +
                      " lies in the disks there, which the new set replaces");
    };
    if (dist::replaced_by_disk_set(out_dir, source)) return replaced(source);
    if (!tools::read_file(source, data, error, MAX_INPUT_BYTES)) return failed(error);
    std::unordered_set<std::string> names_on_disk1 = {upper(name)};

    dist::DiskContents first_disk;
    std::vector<uint64_t> beside;
    for (std::string_view argument : extras) {
        size_t equals = argument.rfind('=');
        fs::path path(argument.substr(0, equals));
        dist::DiskFile file{equals == std::string_view::npos ? path.filename().string() : std::string(argument.substr(equals + 1)),
                            {}, tools::is_executable(path)};
        if (std::string reason = dist::check_split_name(file.name); !reason.empty()) return failed(reason);
        if (!names_on_disk1.insert(upper(file.name)).second)
            return failed("two files would both be " + file.name + " on disk 1 (DOS names ignore case)");
        if (dist::replaced_by_disk_set(out_dir, path)) return replaced(path);
        if (!tools::read_file(path, file.bytes, error, MAX_INPUT_BYTES)) return failed(error);
        beside.push_back(file.bytes.size());
        first_disk.push_back(std::move(file));
    }
    const uint32_t room[] = {dist::room_beside(format, beside), format.capacity()};
    std::vector<dist::Volume> volumes;
    if (!dist::split_into_volumes(name, data, room, volumes, error)) return failed("cannot split " + source.string() + ": " + error);
    if (std::string reason = dist::check_disk_label(stamp.label, volumes.size()); !reason.empty())
        return usage_error(reason, "split");
    const bool has_installer = std::any_of(first_disk.begin(), first_disk.end(),
                                           [](const dist::DiskFile& f) { return upper(f.name) == "INSTALL.EXE"; });
    if (has_installer && upper(name) != dist::INSTALLER_ARCHIVE_NAME)
        std::cerr << "mkdist: warning: INSTALL.EXE installs " << dist::INSTALLER_ARCHIVE_NAME
                  << " (the game's 18 files) and no other archive: from a set of " << upper(name)
                  << " it would ask for disk #1 again and again (see tools/README.md)\n";

    std::vector<dist::DiskContents> disks(volumes.size());
    disks[0] = std::move(first_disk);
    for (size_t i = 0; i < volumes.size(); ++i) {
        std::printf("disk%zu/%-12s %9zu bytes\n", i + 1, volumes[i].file_name.c_str(), volumes[i].bytes.size());
        disks[i].push_back({volumes[i].file_name, std::move(volumes[i].bytes), false});
    }
    tools::ProgressLine progress(stderr);
    auto on_disk = [&](size_t done) {
        // In: the part of FILE on the disks written; out: all they hold (headers and
        // the files of disk 1 too).
        uint64_t consumed = 0, written = 0;
        for (size_t i = 0; i < done; ++i) {
            consumed += disks[i].back().bytes.size() - dist::VOLUME_HEADER_SIZE;
            for (const dist::DiskFile& f : disks[i]) written += f.bytes.size();
        }
        progress.update("disks", done, disks.size(), consumed, written);
    };
    const bool written = dist::write_disk_set(out_dir, disks, format, images, stamp, error, on_disk);
    progress.finish();
    if (!written) return failed(error);
    return 0;
}

// ---- demo ---------------------------------------------------------------------------

int demo_command(Arguments& args) {
    if (wants_help(args)) {
        std::cout << DEMO_HELP;
        return 0;
    }
    dist::DemoOptions options{{}, dist::DEMO_SEED, dist::default_disk_format(), false, {}, 2};
    std::vector<std::string_view> positional;
    while (!args.done()) {
        std::string_view value;
        bool missing = false;
        uint64_t number = 0;
        if (take_option(args, "--seed", value, missing)) {
            if (missing || !parse_unsigned(value, options.seed)) return usage_error("--seed needs a number", "demo");
        } else if (take_option(args, "--disk", value, missing)) {
            auto parsed = missing ? std::nullopt : dist::parse_disk_format(value);
            if (!parsed) return usage_error("--disk needs 1.44M, 1.2M, 720K, 360K or a number of bytes", "demo");
            options.format = *parsed;
        } else if (take_option(args, "--dos", value, missing)) {
            if (missing) return usage_error("--dos needs the folder of INSTALL.EXE and UNSPOOL.EXE", "demo");
            options.sets.push_back({"dos", fs::path(value) / "INSTALL.EXE", fs::path(value) / "UNSPOOL.EXE", true});
        } else if (take_option(args, "--host", value, missing)) {
            if (missing) return usage_error("--host needs the folder of morva-install and unspool", "demo");
            options.sets.push_back({"host", fs::path(value) / "morva-install", fs::path(value) / "unspool", false, true});
        } else if (take_option(args, "--jobs", value, missing)) {
            if (missing || !parse_unsigned(value, number) || number == 0 || number > 64)
                return usage_error("--jobs needs a number from 1 to 64", "demo");
            options.workers = static_cast<unsigned>(number);
        } else if (args.peek() == "--images") {
            args.take();
            options.images = true;
        } else if (args.peek().size() > 1 && args.peek()[0] == '-') {
            return usage_error("unknown option " + std::string(args.peek()), "demo");
        } else {
            positional.push_back(args.take());
        }
    }
    if (positional.size() != 1) return usage_error("demo needs one output folder", "demo");
    if (options.images && options.format.image_kilobytes == 0)
        return usage_error("--images needs one of the floppy formats 1.44M, 1.2M, 720K, 360K", "demo");
    options.out_dir = fs::path(positional[0]);
    tools::ProgressLine progress(stderr);
    options.progress = &progress;
    std::string error;
    options.warnings = &std::cerr;
    if (!dist::build_demo(options, std::cout, error)) return failed(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) args.words.emplace_back(argv[i]);
    if (args.done() || args.peek() == "--help" || args.peek() == "-h" || args.peek() == "help") {
        std::cout << GENERAL_HELP;
        return args.done() ? EXIT_USAGE : 0;
    }
    std::string_view command = args.take();
    if (command == "pack") return pack_command(args);
    if (command == "list") return list_command(args);
    if (command == "split") return split_command(args);
    if (command == "demo") return demo_command(args);
    std::cerr << "mkdist: unknown command \"" << command << "\"\n" << GENERAL_HELP;
    return EXIT_USAGE;
}
