// Drives, disks and folders of the fake machine: DOS's path resolution over them, the setup
// of drives and disks, and the directory and drive requests.
#include "platform/fake/fake_machine.h"

namespace fake {

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') {
        ADD_FAILURE() << "fake: no drive letter '" << letter << "'";
        return 2;
    }
    return letter - 'A';
}

const std::vector<std::string>* current_directory_of(uint8_t drive) {
    if (drive >= DRIVE_COUNT || !machine.drives[drive].present) return nullptr;
    return &machine.drives[drive].current;
}

uint16_t not_ready_error() {
    return machine.critical_errors_fail ? CRITICAL_ERROR_BASE + CRITICAL_DRIVE_NOT_READY : ERROR_NOT_READY;
}

// The disk in a drive, or nothing with *error set when there is none.
Folder* disk_of(uint8_t drive, uint16_t* error) {
    Drive& d = machine.drives[drive];
    if (d.inserted < 0) {
        *error = not_ready_error();
        return nullptr;
    }
    return &d.disks[d.inserted];
}

Folder* walk(Folder* root, const std::vector<std::string>& parts) {
    Folder* at = root;
    for (const std::string& part : parts) {
        auto found = at->folders.find(part);
        if (found == at->folders.end()) return nullptr;
        at = found->second.get();
    }
    return at;
}

// The folder a resolved request names (its `parts`), or nothing with *error set.
Folder* folder_of(const dosnames::Resolved& where, uint16_t* error) {
    if (where.error) {
        *error = where.error;
        return nullptr;
    }
    Folder* disk = disk_of(where.drive, error);
    if (disk == nullptr) return nullptr;
    Folder* folder = walk(disk, where.parts);
    if (folder == nullptr) *error = platform::ERROR_PATH_NOT_FOUND;
    return folder;
}

dosnames::Resolved resolve(const char* path, dosnames::Naming naming, bool creating) {
    return dosnames::resolve(path, machine.current_drive, current_directory_of, naming, creating);
}

SetupPlace setup_place(std::string_view path, int disk) {
    std::string text(path);
    dosnames::Resolved where = resolve(text.c_str(), dosnames::Naming::file, true);
    if (where.error || !machine.drives[where.drive].present) {
        ADD_FAILURE() << "fake: cannot place \"" << text << "\" (error " << where.error << ")";
        return {nullptr, {}, 0};
    }
    Drive& drive = machine.drives[where.drive];
    int which = disk == -2 ? drive.inserted : disk;
    if (which < 0 || which >= static_cast<int>(drive.disks.size())) {
        ADD_FAILURE() << "fake: no disk " << which << " for \"" << text << "\"";
        return {nullptr, {}, 0};
    }
    Folder* at = &drive.disks[which];
    for (const std::string& part : where.parts) {
        auto& slot = at->folders[part];
        if (!slot) slot = std::make_unique<Folder>();
        at = slot.get();
    }
    return {at, where.last, where.drive};
}

void add_drive(char letter, int disk_count) {
    int index = drive_index(letter);
    machine.drives[index] = empty_drive(index, disk_count);
}

void change_disk(char letter, int disk) {
    Drive& drive = machine.drives[drive_index(letter)];
    if (disk < -1 || disk >= static_cast<int>(drive.disks.size())) {
        ADD_FAILURE() << "fake: drive " << letter << ": has no disk " << disk;
        return;
    }
    drive.inserted = disk;
    drive.current.clear();  // a new disk is read from its root
}

int current_disk(char letter) {
    return machine.drives[drive_index(letter)].inserted;
}

void set_free_space(char letter, platform::FreeSpace space) {
    machine.drives[drive_index(letter)].space = space;
}

void make_dirs(std::string_view path) {
    std::string with_file = std::string(path) + "\\X";
    setup_place(with_file);
}

bool dir_exists(std::string_view path) {
    std::string text(path);
    uint16_t error = 0;
    return folder_of(resolve(text.c_str(), dosnames::Naming::directory), &error) != nullptr;
}

std::vector<std::string> dir_list(std::string_view path) {
    std::string text(path);
    uint16_t error = 0;
    Folder* folder = folder_of(resolve(text.c_str(), dosnames::Naming::directory), &error);
    std::vector<std::string> names;
    if (folder == nullptr) return names;
    for (const auto& [name, sub] : folder->folders) names.push_back(name + "\\");
    for (const auto& [name, data] : folder->files) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fake

namespace platform {

using fake::Service;
using namespace fake;  // the machine's internals

Result dir_current(uint8_t drive, char* buffer) {
    if (uint16_t e = injected_error(Service::dir_current)) return failed(e);
    uint8_t index = drive == 0 ? machine.current_drive : static_cast<uint8_t>(drive - 1);
    const std::vector<std::string>* current = current_directory_of(index);
    if (current == nullptr) return failed(ERROR_INVALID_DRIVE);
    std::string text = dosnames::join(*current);
    std::memcpy(buffer, text.c_str(), text.size() + 1);  // at most 63 characters, see dos_names.h
    return done();
}

Result dir_change(const char* path) {
    if (uint16_t e = injected_error(Service::dir_change)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::directory);
    uint16_t error = 0;
    if (folder_of(where, &error) == nullptr) return failed(error);
    machine.drives[where.drive].current = where.parts;
    return done();
}

Result dir_make(const char* path) {
    if (uint16_t e = injected_error(Service::dir_make)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::directory);
    if (where.error) return failed(where.error);
    if (where.parts.empty()) return failed(ERROR_ACCESS_DENIED);  // the root is always there
    std::string name = where.parts.back();
    where.parts.pop_back();
    uint16_t error = 0;
    Folder* parent = folder_of(where, &error);
    if (parent == nullptr) return failed(error);
    if (parent->folders.count(name) || parent->files.count(name)) return failed(ERROR_ACCESS_DENIED);
    parent->folders[name] = std::make_unique<Folder>();
    return done();
}

uint8_t drive_current() {
    return machine.current_drive;
}

uint8_t drive_select(uint8_t drive) {
    if (current_directory_of(drive) != nullptr) machine.current_drive = drive;
    return LAST_DRIVE_COUNT;
}

FreeSpace drive_free_space(uint8_t drive) {
    uint8_t index = drive == 0 ? machine.current_drive : static_cast<uint8_t>(drive - 1);
    if (current_directory_of(index) == nullptr || machine.drives[index].inserted < 0)
        return FreeSpace{0xFFFF, 0, 0, 0};
    return machine.drives[index].space;
}

}  // namespace platform
