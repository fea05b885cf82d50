// Drive letters mapped to Linux folders, the current drive and a current directory per
// drive, and the case-blind lookup that turns DOS names into Linux ones.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/dos_names.h"
#include "platform/host/host_folders.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"

namespace host {
namespace {

// Builds one process-wide table of DOS drives from MORVA_* environment variables and uses it to
// turn DOS paths into Linux ones. Loading goes in a fixed order: folders and images, then each
// drive's current directory, then the current drive, because each step looks at what the earlier
// ones stored. Queries load the table on first use through ensure_drive_map. mapping_environment
// writes the table back as the same variables, so a child process can rebuild it.
constexpr int DRIVE_COUNT = 26;
constexpr uint8_t DRIVE_C = 2;
constexpr char FOLDER_SEPARATOR = ':';  // between the folders of a drive's disks

// `folders` and `shown` run in parallel: add_disk appends to both or to neither. A drive in the
// table has at least one folder, and `disk` stays below their count, so folders[disk] can be used
// without a check.
struct MappedDrive {
    std::vector<std::string> folders;  // one per disk, absolute, without a trailing '/'
    std::vector<std::string> shown;    // what each disk is to the user: its folder or image
    size_t disk = 0;                   // index of the folder in the drive
    std::vector<std::string> current;  // current directory, normal DOS parts
    bool read_only = false;            // a drive given floppy images, or so inherited
};

// Index 0 is A:, and an empty slot is a letter with no drive. `current` can name an empty slot: it
// falls back to C: even when nothing could be mapped there.
struct DriveMap {
    bool loaded = false;
    std::array<std::optional<MappedDrive>, DRIVE_COUNT> drives;
    uint8_t current = DRIVE_C;
};

DriveMap map;

// An unset variable and an empty one read alike, so callers test only for empty text.
std::string env_text(const std::string& name) {
    const char* value = getenv(name.c_str());
    return value ? value : "";
}

// variable("MORVA_DRIVE_", 2) gives "MORVA_DRIVE_C".
std::string variable(const char* prefix, int drive) { return std::string(prefix) + static_cast<char>('A' + drive); }

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// realpath follows links and fails on a path that does not exist, which gives "". Mapped folders
// and the working directory both pass through here, so parts_below can compare them as plain text.
std::string absolute_folder(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return {};
    return resolved;
}

// "" when the folder cannot be found (working_folder_problem says why).
std::string linux_working_directory() {
    char here[PATH_MAX];
    return getcwd(here, sizeof here) && here[0] == '/' ? here : "";
}

// The DOS parts of `path` below `folder`, or nothing when `path` is not inside it or a
// name on the way is not a DOS name.
std::optional<std::vector<std::string>> parts_below(const std::string& folder, const std::string& path) {
    if (path.compare(0, folder.size(), folder) != 0) return std::nullopt;
    std::string rest = path.substr(folder.size());
    // The match must end at a whole name: with folder "/srv/dos", the path "/srv/dos2" leaves "2"
    // and is refused. The root "/" is exempt because its own slash was already taken off with the
    // prefix.
    if (folder != "/" && !rest.empty() && rest[0] != '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < rest.size()) {
        size_t next = rest.find('/', at);
        if (next == std::string::npos) next = rest.size();
        // The rest normally begins with '/', which yields an empty first piece; it is skipped and
        // not taken for a name.
        if (next > at) {
            std::optional<std::string> name = dosnames::dos_name_of(rest.substr(at, next - at));
            if (!name) return std::nullopt;
            parts.push_back(*name);
        }
        at = next + 1;
    }
    if (dosnames::join(parts).size() > dosnames::MAX_DIRECTORY_CHARS) return std::nullopt;
    return parts;
}

// One disk of a drive's list: a folder as it is, or a floppy image read into a folder of
// its own. A drive given any image is read-only as a whole.
void add_disk(MappedDrive& drive, int letter, const std::string& given, std::string& complaints) {
    std::string absolute = absolute_folder(given);
    if (!absolute.empty() && is_folder(absolute)) {
        drive.folders.push_back(absolute);
        drive.shown.push_back(absolute);
        return;
    }
    if (absolute.empty() || !is_regular_file(absolute)) {
        // A disk that fails is reported and left out, so disk numbers count only those that
        // loaded: if the second of three fails, the third becomes disk 2.
        complaints += variable("MORVA_DRIVE_", letter) + ": no folder or floppy image " + given + "\n";
        return;
    }
    std::string why;
    std::string folder = unpack_floppy_image(absolute, &why);
    if (folder.empty()) {
        complaints += variable("MORVA_DRIVE_", letter) + ": cannot read floppy image " + given + ": " + why + "\n";
        return;
    }
    drive.folders.push_back(folder);
    // The user is shown the image's own path, since `folder` here is a private unpacking folder
    // that would mean nothing to them.
    drive.shown.push_back(absolute);
    drive.read_only = true;
}

void map_drives(std::string& complaints) {
    for (int d = 0; d < DRIVE_COUNT; ++d) {
        std::string list = env_text(variable("MORVA_DRIVE_", d));
        if (list.empty()) continue;
        MappedDrive drive;
        size_t at = 0;
        // For "/a:/b" the pieces start at 0 and 3, and `at` then becomes 6, past the size of 5,
        // which ends the loop. A trailing ':' gives one more, empty piece, which is passed over
        // like any other empty one.
        while (at <= list.size()) {
            size_t next = list.find(FOLDER_SEPARATOR, at);
            if (next == std::string::npos) next = list.size();
            std::string given = list.substr(at, next - at);
            if (!given.empty()) add_disk(drive, d, given, complaints);
            at = next + 1;
        }
        // With no usable disk the letter stays unmapped; add_disk has already noted the reasons.
        if (drive.folders.empty()) continue;
        if (env_text(variable("MORVA_READ_ONLY_", d)) == "1") drive.read_only = true;
        std::string disk = env_text(variable("MORVA_DISK_", d));
        if (!disk.empty()) {
            // Disks are numbered from 1 outside and from 0 inside: "2" selects index 1. Text
            // without a leading number reads as 0 and is refused like a number too high, leaving
            // the first disk in.
            long n = strtol(disk.c_str(), nullptr, 10);
            if (n >= 1 && static_cast<size_t>(n) <= drive.folders.size())
                drive.disk = static_cast<size_t>(n - 1);
            else
                complaints += variable("MORVA_DISK_", d) + ": no disk " + disk + "\n";
        }
        map.drives[d] = std::move(drive);
    }
}

// MORVA_CWD_x, taken as the DOS path it is; a directory that is not there is left out.
void set_current_directories(std::string& complaints) {
    for (int d = 0; d < DRIVE_COUNT; ++d) {
        if (!map.drives[d]) continue;
        std::string text = env_text(variable("MORVA_CWD_", d));
        if (text.empty()) continue;
        // The path is rebuilt as absolute on its own drive: "\MORVA" for drive 2 becomes
        // "C:\MORVA", and a lone "\" becomes "C:\".
        size_t start = text.find_first_not_of("\\/");  // "\\MORVA" and "MORVA" alike
        std::string path = std::string(1, static_cast<char>('A' + d)) + ":\\" +
                           (start == std::string::npos ? "" : text.substr(start));
        dosnames::Resolved where = dosnames::resolve(
            path.c_str(), static_cast<uint8_t>(d), [](uint8_t drive) { return current_directory_parts(drive); },
            dosnames::Naming::directory);
        std::string folder;
        // The directory is stored only once its folder has been found. Otherwise the drive stays
        // at its root, the empty parts that a new MappedDrive starts with.
        if (where.error == 0 && folder_of(where.drive, where.parts, &folder) == 0)
            map.drives[d]->current = where.parts;
        else
            complaints += variable("MORVA_CWD_", d) + ": no directory " + text + "\n";
    }
}

// The drive whose disk folder holds the Linux working directory most closely.
void choose_current_drive(std::string& complaints) {
    std::string wanted = env_text("MORVA_CURRENT_DRIVE");
    if (!wanted.empty()) {
        // Only the first character counts, in either case, so "c:" selects C:. A letter without a
        // drive is reported, and the choice then falls to the working directory as if nothing had
        // been asked for.
        char letter = static_cast<char>(toupper(static_cast<unsigned char>(wanted[0])));
        int d = letter - 'A';
        if (d >= 0 && d < DRIVE_COUNT && map.drives[d]) {
            map.current = static_cast<uint8_t>(d);
            return;
        }
        complaints += "MORVA_CURRENT_DRIVE: no drive " + wanted + "\n";
    }
    std::string here = absolute_folder(linux_working_directory());
    int best = -1;
    size_t best_length = 0;
    std::vector<std::string> best_parts;
    for (int d = 0; d < DRIVE_COUNT; ++d) {
        if (!map.drives[d]) continue;
        const std::string& folder = map.drives[d]->folders[map.drives[d]->disk];
        std::optional<std::vector<std::string>> parts = parts_below(folder, here);
        // The longest folder wins: with C: on /srv and D: on /srv/dos, starting in /srv/dos/games
        // selects D: with GAMES as its directory. Of two drives on the same folder, the earlier
        // letter stays.
        if (parts && (best < 0 || folder.size() > best_length)) {
            best = d;
            best_length = folder.size();
            best_parts = *parts;
        }
    }
    if (best >= 0) {
        map.current = static_cast<uint8_t>(best);
        // A directory asked for through MORVA_CWD_x takes precedence over the one derived from the
        // Linux working directory.
        if (env_text(variable("MORVA_CWD_", best)).empty()) map.drives[best]->current = best_parts;
        return;
    }
    // No drive holds the working directory, so a free C: gets it as its root. A C: that the user
    // has mapped is left alone.
    if (!map.drives[DRIVE_C] && !here.empty()) {
        MappedDrive drive;
        drive.folders = {here};
        drive.shown = {here};
        map.drives[DRIVE_C] = std::move(drive);
        map.current = DRIVE_C;
        return;
    }
    map.current = DRIVE_C;
}

}  // namespace

// Starts over from the environment and can be called again at any time. Returns the complaints,
// one per line, or "" when there are none; a bad setting is skipped and does not stop the load.
std::string load_drive_map() {
    signal(SIGXFSZ, SIG_IGN);  // a file over its size limit is a full disk: short writes, not death
    close_all_files();
    forget_console_kinds();
    forget_folder_names();
    // The old images' folders must go before map_drives unpacks new ones: done later, this would
    // delete the new ones too.
    remove_unpacked_images();
    map = DriveMap{};
    // Set before the steps below, because they call current_directory_parts and folder_of, which
    // come back through ensure_drive_map. Left false, the load would start itself again without
    // end.
    map.loaded = true;
    std::string complaints;
    map_drives(complaints);
    set_current_directories(complaints);
    choose_current_drive(complaints);
    return complaints;
}

// A load started here drops its complaints; a caller that wants to show them must call
// load_drive_map itself.
void ensure_drive_map() {
    if (!map.loaded) load_drive_map();
}

// Also the bounds check for the functions below: any uint8_t may be passed, and true means that
// map.drives[drive] can be dereferenced.
bool drive_mapped(uint8_t drive) {
    ensure_drive_map();
    return drive < DRIVE_COUNT && map.drives[drive].has_value();
}

uint8_t current_drive_number() {
    ensure_drive_map();
    return map.current;
}

bool drive_read_only(uint8_t drive) { return drive_mapped(drive) && map.drives[drive]->read_only; }

void set_current_drive(uint8_t drive) {
    if (drive_mapped(drive)) map.current = drive;
}

// The pointer leads into the table itself: it sees later directory changes and must not be kept
// across load_drive_map.
const std::vector<std::string>* current_directory_parts(uint8_t drive) {
    if (!drive_mapped(drive)) return nullptr;
    return &map.drives[drive]->current;
}

// The parts are stored unchecked; the caller must have made sure that the directory exists, as
// dir_change does by opening it first.
void set_current_directory(uint8_t drive, std::vector<std::string> parts) {
    if (drive_mapped(drive)) map.drives[drive]->current = std::move(parts);
}

// The reference is to the disk now in the drive, so fetch it again after change_disks. An unmapped
// drive gives a lasting empty string.
const std::string& drive_folder(uint8_t drive) {
    static const std::string none;
    if (!drive_mapped(drive)) return none;
    const MappedDrive& d = *map.drives[drive];
    return d.folders[d.disk];
}

std::string entry_named(const std::string& folder, const std::string& normal) {
    // O_PATH gives a descriptor to look names up from without needing read permission on the
    // folder itself.
    UniqueFd fd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd ? entry_in(fd.get(), normal) : std::string{};
}

// Returns 0 or a DOS error code; on an error `folder` is left as it was.
uint16_t folder_of(uint8_t drive, const std::vector<std::string>& parts, std::string* folder) {
    FolderChain chain;
    if (uint16_t error = open_drive_folder(drive, parts, &chain)) return error;
    *folder = chain.path();
    return 0;
}

LinuxPath linux_path_of(const char* dos_path) {
    ensure_drive_map();
    dosnames::Resolved where = dosnames::resolve(dos_path, map.current, current_directory_parts,
                                                 dosnames::Naming::file);
    if (where.error) return {where.error, {}, false};
    std::string folder;
    if (uint16_t error = folder_of(where.drive, where.parts, &folder)) return {error, {}, false};
    std::string name = entry_named(folder, where.last);
    bool exists = !name.empty();
    // An existing file comes back with its spelling on disk, say "readme.txt" for README.TXT. A
    // missing one gets the DOS name, which is the path to create it under.
    return {0, folder + "/" + (exists ? name : where.last), exists};
}

// Covers the same cases in which linux_working_directory gives ""; an empty result means there is
// no problem.
std::string working_folder_problem() {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) {
        if (errno == ERANGE || errno == ENAMETOOLONG)
            return "the folder this program was started in cannot be found: its path is longer than " +
                   std::to_string(PATH_MAX - 1) + " characters";
        return std::string("the folder this program was started in cannot be found (") + std::strerror(errno) + ")";
    }
    if (here[0] != '/') return "the folder this program was started in lies outside its file system's root";
    return {};
}

std::string current_linux_folder() {
    ensure_drive_map();
    if (!drive_mapped(map.current)) return {};
    std::string folder;
    if (folder_of(map.current, map.drives[map.current]->current, &folder) != 0)
        folder = drive_folder(map.current);  // the directory went away under us: its drive's root
    return folder;
}

std::vector<std::string> mapping_environment() {
    ensure_drive_map();
    std::vector<std::string> entries;
    for (int d = 0; d < DRIVE_COUNT; ++d) {
        if (!map.drives[d]) continue;
        const MappedDrive& drive = *map.drives[d];
        std::string list;
        for (const std::string& folder : drive.folders) {
            if (!list.empty()) list += FOLDER_SEPARATOR;
            list += folder;
        }
        entries.push_back(variable("MORVA_DRIVE_", d) + "=" + list);
        entries.push_back(variable("MORVA_DISK_", d) + "=" + std::to_string(drive.disk + 1));
        // The leading backslash keeps the value from being empty even at the root. An empty value
        // would let a child's choose_current_drive put the Linux working directory in its place.
        entries.push_back(variable("MORVA_CWD_", d) + "=\\" + dosnames::join(drive.current));
        // A child gets the folders the images were read into, and keeps them read-only.
        if (drive.read_only) entries.push_back(variable("MORVA_READ_ONLY_", d) + "=1");
    }
    entries.push_back(std::string("MORVA_CURRENT_DRIVE=") + static_cast<char>('A' + map.current));
    return entries;
}

// Moves every drive that has several disks on by one, all at once, and returns a line to show the
// user.
std::string change_disks() {
    ensure_drive_map();
    std::string note;
    for (int d = 0; d < DRIVE_COUNT; ++d) {
        if (!map.drives[d] || map.drives[d]->folders.size() < 2) continue;
        MappedDrive& drive = *map.drives[d];
        // Wraps round: from the last of three, (2 + 1) % 3 gives index 0, shown as "disk 1 of 3".
        drive.disk = (drive.disk + 1) % drive.folders.size();
        drive.current.clear();  // a disk just put in is read from its root
        if (!note.empty()) note += ", ";
        note += std::string(1, static_cast<char>('A' + d)) + ": disk " + std::to_string(drive.disk + 1) + " of " +
                std::to_string(drive.folders.size()) + " (" + drive.shown[drive.disk] + ")";
    }
    return note.empty() ? "No drive has several disks" : "Disk changed: " + note;
}

std::string disks_in_drives() {
    ensure_drive_map();
    std::string text;
    for (int d = 0; d < DRIVE_COUNT; ++d) {
        if (!map.drives[d] || map.drives[d]->folders.size() < 2) continue;
        if (!text.empty()) text += ", ";
        text += std::string(1, static_cast<char>('A' + d)) + ": disk " + std::to_string(map.drives[d]->disk + 1) +
                " of " + std::to_string(map.drives[d]->folders.size());
    }
    return text;
}

// Splits again at blanks and control characters within an argument, so a quoted "A B" becomes two
// parameters. `run` starts afresh for each argument, so neighbours do not join.
std::vector<std::string> dos_parameters(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        std::string run;
        for (const char* c = argv[i]; *c; ++c) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // would count as blanks.
            if (static_cast<unsigned char>(*c) > 0x20) {
                run += *c;
            } else if (!run.empty()) {
                out.push_back(run);
                run.clear();
            }
        }
        if (!run.empty()) out.push_back(run);
    }
    return out;
}

platform::FreeSpace free_space_figures(uint64_t free_bytes, uint64_t total_bytes) {
    constexpr uint64_t SECTOR_BYTES = 512;
    constexpr uint64_t MAX_CLUSTERS = 0xFFFF;
    constexpr uint64_t MAX_SECTORS_PER_CLUSTER = 64;
    // 64 * 512 * 65535 = 2,147,450,880 bytes, the most these 16-bit figures can express; larger
    // disks are reported as this size.
    constexpr uint64_t MAX_BYTES = MAX_SECTORS_PER_CLUSTER * SECTOR_BYTES * MAX_CLUSTERS;
    if (total_bytes > MAX_BYTES) total_bytes = MAX_BYTES;
    if (free_bytes > total_bytes) free_bytes = total_bytes;
    uint64_t sectors_per_cluster = 1;
    // Doubles the cluster until the count fits 16 bits: 100,000,000 bytes make 195,312 clusters of
    // one sector, 97,656 of two and 48,828 of four, so four is chosen. The cap on total_bytes
    // ensures that 64 is enough.
    while (sectors_per_cluster < MAX_SECTORS_PER_CLUSTER &&
           total_bytes / (sectors_per_cluster * SECTOR_BYTES) > MAX_CLUSTERS)
        sectors_per_cluster *= 2;
    uint64_t cluster_bytes = sectors_per_cluster * SECTOR_BYTES;
    // The narrowing casts lose nothing: the total is at most 65,535 clusters and the free count no
    // more than that. Division rounds down, so a partly free cluster is not counted.
    return platform::FreeSpace{static_cast<uint16_t>(sectors_per_cluster),
                               static_cast<uint16_t>(free_bytes / cluster_bytes),
                               static_cast<uint16_t>(SECTOR_BYTES),
                               static_cast<uint16_t>(total_bytes / cluster_bytes)};
}

}  // namespace host
