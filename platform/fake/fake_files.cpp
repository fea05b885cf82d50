// Files and handles of the fake machine: the files a test puts on its drives, and the file
// requests, far reads and writes included.
#include "platform/fake/fake_machine.h"

namespace fake {

std::shared_ptr<FileData> setup_file(std::string_view path) {
    std::string text(path);
    dosnames::Resolved where = resolve(text.c_str(), dosnames::Naming::file);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return nullptr;
    auto found = folder->files.find(where.last);
    return found == folder->files.end() ? nullptr : found->second;
}

Handle* handle_of(uint16_t handle) {
    if (handle >= HANDLE_COUNT || machine.handles[handle].kind == HandleKind::unused) return nullptr;
    return &machine.handles[handle];
}

int free_handle() {
    for (int i = 0; i < HANDLE_COUNT; ++i)
        if (machine.handles[i].kind == HandleKind::unused) return i;
    return -1;
}

Result open_device(dosnames::Device device, uint8_t access) {
    int slot = free_handle();
    if (slot < 0) return failed(platform::ERROR_TOO_MANY_OPEN_FILES);
    Handle& h = machine.handles[slot];
    h = Handle{};
    h.kind = device == dosnames::Device::console ? HandleKind::console_out : HandleKind::null;
    h.access = access;
    return done(static_cast<uint16_t>(slot));
}

Result read_into(uint16_t handle, uint8_t* buffer, uint16_t count) {
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(platform::ERROR_INVALID_HANDLE);
    if (h->kind != HandleKind::file) return done(0);  // devices: nothing to read here
    if (h->access == platform::OPEN_WRITE) return failed(platform::ERROR_ACCESS_DENIED);
    const std::vector<uint8_t>& bytes = h->data->bytes;
    uint32_t available = h->position < bytes.size() ? static_cast<uint32_t>(bytes.size()) - h->position : 0;
    uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count, available));
    if (n) std::memcpy(buffer, bytes.data() + h->position, n);
    h->position += n;
    return done(n);
}

Result write_from(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(platform::ERROR_INVALID_HANDLE);
    switch (h->kind) {
        case HandleKind::null: return done(count);
        case HandleKind::console_in:
        case HandleKind::console_out:
        case HandleKind::console_error: console_write(h->kind, buffer, count); return done(count);
        default: break;
    }
    if (h->access == platform::OPEN_READ) return failed(platform::ERROR_ACCESS_DENIED);
    std::vector<uint8_t>& bytes = h->data->bytes;
    h->data->time = machine.clock.time;
    h->data->date = machine.clock.date;
    if (count == 0) {  // DOS: a write of nothing sets the file's end at the pointer
        bytes.resize(h->position);
        return done(0);
    }
    Drive& drive = machine.drives[h->drive];
    uint16_t n = count;
    if (drive.writes_limited) {
        n = static_cast<uint16_t>(std::min<uint32_t>(count, drive.write_allowance));
        drive.write_allowance -= n;
    }
    if (n == 0) return done(0);
    if (bytes.size() < h->position + n) bytes.resize(h->position + n);
    std::memcpy(bytes.data() + h->position, buffer, n);
    h->position += n;
    return done(n);
}

void put_file(std::string_view path, std::string_view bytes, uint16_t time, uint16_t date) {
    SetupPlace place = setup_place(path);
    if (place.folder == nullptr) return;
    auto data = std::make_shared<FileData>();
    data->bytes.assign(bytes.begin(), bytes.end());
    data->time = time;
    data->date = date;
    place.folder->files[place.name] = data;
}

void put_file_on_disk(char letter, int disk, std::string_view path, std::string_view bytes) {
    std::string full = std::string(1, letter) + ":" + std::string(path);
    SetupPlace place = setup_place(full, disk);
    if (place.folder == nullptr) return;
    auto data = std::make_shared<FileData>();
    data->bytes.assign(bytes.begin(), bytes.end());
    place.folder->files[place.name] = data;
}

void set_read_only(std::string_view path, bool read_only) {
    std::shared_ptr<FileData> data = setup_file(path);
    if (data == nullptr) {
        ADD_FAILURE() << "fake: no file \"" << path << "\" to make read-only";
        return;
    }
    data->read_only = read_only;
}

std::optional<std::string> file_bytes(std::string_view path) {
    std::shared_ptr<FileData> data = setup_file(path);
    if (data == nullptr) return std::nullopt;
    return std::string(data->bytes.begin(), data->bytes.end());
}

bool file_exists(std::string_view path) { return setup_file(path) != nullptr; }

Stamp file_stamp(std::string_view path) {
    std::shared_ptr<FileData> data = setup_file(path);
    if (data == nullptr) {
        ADD_FAILURE() << "fake: no file \"" << path << "\"";
        return {0, 0};
    }
    return {data->time, data->date};
}

void set_clock(uint16_t time, uint16_t date) {
    machine.clock = {time, date};
}

int open_file_count() {
    int count = 0;
    for (int i = 3; i < HANDLE_COUNT; ++i) count += machine.handles[i].kind != HandleKind::unused;
    return count;
}

void limit_writes(char letter, uint32_t bytes) {
    Drive& drive = machine.drives[drive_index(letter)];
    drive.writes_limited = true;
    drive.write_allowance = bytes;
}

}  // namespace fake

namespace platform {

using fake::Service;
using namespace fake;  // the machine's internals

Result file_create(const char* path) {
    if (uint16_t e = injected_error(Service::file_create)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::file, true);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    if (dosnames::Device device = dosnames::device_of(where.last); device != dosnames::Device::none)
        return open_device(device, OPEN_READ_WRITE);
    if (folder->folders.count(where.last)) return failed(ERROR_ACCESS_DENIED);
    std::shared_ptr<FileData>& data = folder->files[where.last];
    if (data && data->read_only) return failed(ERROR_ACCESS_DENIED);
    int slot = free_handle();
    if (slot < 0) {
        if (!data) folder->files.erase(where.last);
        return failed(ERROR_TOO_MANY_OPEN_FILES);
    }
    if (!data) data = std::make_shared<FileData>();
    data->bytes.clear();  // replaces the file: handles still open on it see it emptied
    data->time = machine.clock.time;
    data->date = machine.clock.date;
    Handle& h = machine.handles[slot];
    h = Handle{HandleKind::file, data, where.drive, 0, OPEN_READ_WRITE};
    return done(static_cast<uint16_t>(slot));
}

// One file is one FileData, whatever the path that reached it.
bool file_is_own_input(const char* path, const char* input_path) {
    std::shared_ptr<FileData> target = path != nullptr ? setup_file(path) : nullptr;
    if (target == nullptr) return false;
    if (input_path != nullptr && setup_file(input_path) == target) return true;
    return !machine.program_file.empty() && setup_file(machine.program_file) == target;
}

Result file_open(const char* path, uint8_t access) {
    if (uint16_t e = injected_error(Service::file_open)) return failed(e);
    uint8_t mode = access & 0x07;
    if (mode > OPEN_READ_WRITE) return failed(ERROR_INVALID_ACCESS);
    dosnames::Resolved where = resolve(path, dosnames::Naming::file);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    if (dosnames::Device device = dosnames::device_of(where.last); device != dosnames::Device::none)
        return open_device(device, mode);
    if (folder->folders.count(where.last)) return failed(ERROR_ACCESS_DENIED);
    auto found = folder->files.find(where.last);
    if (found == folder->files.end()) return failed(ERROR_FILE_NOT_FOUND);
    if (mode != OPEN_READ && found->second->read_only) return failed(ERROR_ACCESS_DENIED);
    int slot = free_handle();
    if (slot < 0) return failed(ERROR_TOO_MANY_OPEN_FILES);
    machine.handles[slot] = Handle{HandleKind::file, found->second, where.drive, 0, mode};
    return done(static_cast<uint16_t>(slot));
}

Result file_read(uint16_t handle, void* buffer, uint16_t count) {
    if (uint16_t e = injected_error(Service::file_read)) return failed(e);
    Result read = read_into(handle, static_cast<uint8_t*>(buffer), fake::readable_count(fake::Service::file_read, count));
    fake::count_read(fake::Service::file_read, read);
    return read;
}

Result file_write(uint16_t handle, const void* buffer, uint16_t count) {
    if (uint16_t e = injected_error(Service::file_write)) return failed(e);
    return write_from(handle, static_cast<const uint8_t*>(buffer), count);
}

Result file_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* new_position) {
    if (uint16_t e = injected_error(Service::file_seek)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    if (origin > SEEK_FROM_END) return failed(ERROR_INVALID_FUNCTION);
    uint32_t base = 0;
    if (h->kind == HandleKind::file) {
        if (origin == SEEK_FROM_CURRENT) base = h->position;
        if (origin == SEEK_FROM_END) base = static_cast<uint32_t>(h->data->bytes.size());
        h->position = base + static_cast<uint32_t>(offset);  // DOS keeps the pointer modulo 2^32
    }
    uint32_t position = h->kind == HandleKind::file ? h->position : 0;
    if (new_position) *new_position = position;
    return done(static_cast<uint16_t>(position));
}

Result file_close(uint16_t handle) {
    if (uint16_t e = injected_error(Service::file_close)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    *h = Handle{};
    return done();
}

Result file_get_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    if (uint16_t e = injected_error(Service::file_get_time)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    Stamp stamp = h->kind == HandleKind::file ? Stamp{h->data->time, h->data->date} : machine.clock;
    if (time) *time = stamp.time;
    if (date) *date = stamp.date;
    return done();
}

Result file_set_time(uint16_t handle, uint16_t time, uint16_t date) {
    if (uint16_t e = injected_error(Service::file_set_time)) return failed(e);
    Handle* h = handle_of(handle);
    if (h == nullptr) return failed(ERROR_INVALID_HANDLE);
    if (h->kind == HandleKind::file) {  // devices keep no date
        h->data->time = time;
        h->data->date = date;
    }
    return done();
}

Result file_delete(const char* path) {
    if (uint16_t e = injected_error(Service::file_delete)) return failed(e);
    dosnames::Resolved where = resolve(path, dosnames::Naming::file);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    if (folder->folders.count(where.last) || dosnames::device_of(where.last) != dosnames::Device::none)
        return failed(ERROR_ACCESS_DENIED);
    auto found = folder->files.find(where.last);
    if (found == folder->files.end()) return failed(ERROR_FILE_NOT_FOUND);
    if (found->second->read_only) return failed(ERROR_ACCESS_DENIED);
    folder->files.erase(found);
    return done();
}

Result file_rename(const char* old_path, const char* new_path) {
    if (uint16_t e = injected_error(Service::file_rename)) return failed(e);
    dosnames::Resolved from = resolve(old_path, dosnames::Naming::file);
    dosnames::Resolved to = resolve(new_path, dosnames::Naming::file, true);
    uint16_t error = 0;
    Folder* from_folder = folder_of(from, &error);
    if (from_folder == nullptr) return failed(error);
    auto file = from_folder->files.find(from.last);
    auto folder = from_folder->folders.find(from.last);
    if (file == from_folder->files.end() && folder == from_folder->folders.end())
        return failed(ERROR_FILE_NOT_FOUND);
    if (to.error == 0 && to.drive != from.drive) return failed(ERROR_NOT_SAME_DEVICE);
    Folder* to_folder = folder_of(to, &error);
    if (to_folder == nullptr) return failed(error);
    if (to_folder->files.count(to.last) || to_folder->folders.count(to.last) ||
        dosnames::device_of(to.last) != dosnames::Device::none)
        return failed(ERROR_ACCESS_DENIED);
    if (file != from_folder->files.end()) {
        std::shared_ptr<FileData> data = file->second;
        from_folder->files.erase(file);
        to_folder->files[to.last] = data;
        return done();
    }
    if (to_folder != from_folder) return failed(ERROR_ACCESS_DENIED);  // a folder is renamed in place only
    std::unique_ptr<Folder> moved = std::move(folder->second);
    from_folder->folders.erase(folder);
    from_folder->folders[to.last] = std::move(moved);
    return done();
}

Result find_first(const char* pattern, uint16_t attributes, FoundFile* found) {
    if (uint16_t e = injected_error(Service::find_first)) return failed(e);
    dosnames::Resolved where = resolve(pattern, dosnames::Naming::pattern);
    if (where.error == ERROR_FILE_NOT_FOUND) return failed(ERROR_NO_MORE_FILES);
    uint16_t error = 0;
    Folder* folder = folder_of(where, &error);
    if (folder == nullptr) return failed(error);
    struct Candidate {
        std::string name;
        uint8_t attribute;
        uint32_t size;
    };
    std::vector<Candidate> candidates;
    for (const auto& [name, data] : folder->files)
        candidates.push_back({name, static_cast<uint8_t>(ATTRIBUTE_ARCHIVE | (data->read_only ? ATTRIBUTE_READ_ONLY : 0)),
                              static_cast<uint32_t>(data->bytes.size())});
    if (attributes & ATTRIBUTE_DIRECTORY)
        for (const auto& [name, sub] : folder->folders) candidates.push_back({name, ATTRIBUTE_DIRECTORY, 0});
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.name < b.name; });
    for (const Candidate& c : candidates) {
        if (!dosnames::matches_pattern(c.name, where.last)) continue;
        if (found) {
            std::memset(found, 0, sizeof *found);
            std::memcpy(found->name, c.name.c_str(), std::min<size_t>(c.name.size(), sizeof found->name - 1));
            found->attribute = c.attribute;
            found->size = c.size;
        }
        return done();
    }
    return failed(ERROR_NO_MORE_FILES);
}

Result file_read_far(uint16_t handle, uint16_t segment, uint16_t count) {
    if (uint16_t e = injected_error(Service::file_read_far)) return failed(e);
    std::vector<uint8_t>* block = far_block(segment, count);
    if (block == nullptr) return failed(ERROR_INVALID_BLOCK);
    Result read = read_into(handle, block->data(), fake::readable_count(fake::Service::file_read_far, count));
    fake::count_read(fake::Service::file_read_far, read);
    return read;
}

Result file_write_far(uint16_t handle, uint16_t segment, uint16_t count) {
    if (uint16_t e = injected_error(Service::file_write_far)) return failed(e);
    std::vector<uint8_t>* block = far_block(segment, count);
    if (block == nullptr) return failed(ERROR_INVALID_BLOCK);
    return write_from(handle, block->data(), count);
}

}  // namespace platform
