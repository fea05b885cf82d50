#include <algorithm>

#include "platform/fake/fake_platform.h"
#include "tests/platform/sandbox.h"

namespace sandbox {

namespace {
std::string dos_path(char drive, const std::string& path) {
    std::string out = std::string(1, drive) + ":\\" + path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}
}  // namespace

const char* name() { return "fake"; }

void reset(std::initializer_list<char> drives) {
    fake::reset();
    for (char d : drives) fake::add_drive(d);
    platform::drive_select(static_cast<uint8_t>(*drives.begin() - 'A'));
}

void put_file(char drive, const std::string& path, const std::string& bytes) {
    fake::put_file(dos_path(drive, path), bytes);
}

void put_dir(char drive, const std::string& path) { fake::make_dirs(dos_path(drive, path)); }

void make_read_only(char drive, const std::string& path) { fake::set_read_only(dos_path(drive, path)); }

std::vector<std::string> names_in(char drive, const std::string& path) {
    std::vector<std::string> names = fake::dir_list(dos_path(drive, path));
    for (std::string& n : names)
        if (!n.empty() && n.back() == '\\') n.pop_back();
    std::sort(names.begin(), names.end());
    return names;
}

void limit_writes(char drive, uint32_t bytes) { fake::limit_writes(drive, bytes); }
void lift_limit() { fake::limit_writes('C', 0xFFFFFFFF); }

}  // namespace sandbox
