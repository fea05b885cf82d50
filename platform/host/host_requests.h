// What every DOS request of the Linux platform starts from: where its path leads (the
// folder, opened inside its drive, and the last name) and the DOS error code for a Linux
// failure. Host-only; shared by the files of the file, directory and drive services.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/common/dos_names.h"
#include "platform/host/host_folders.h"
#include "platform/host/host_internal.h"
#include "platform/platform.h"

namespace host {

inline platform::Result failed(uint16_t error) { return platform::Result{0, error}; }
inline platform::Result done(uint16_t value = 0) { return platform::Result{value, 0}; }

// The DOS error of the same condition as `linux_error`; `not_found` for a name that is
// not there (file or path not found, as the request tells).
uint16_t dos_error(int linux_error, uint16_t not_found);
bool disk_full(int linux_error);

// The read-only attribute of DOS is the owner's write permission here; it is checked by
// hand so that it holds for root too.
inline bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A DOS path read against the current drive and directories.
dosnames::Resolved resolve(const char* path, dosnames::Naming naming, bool creating = false);

// Where a file request lands: the folder, opened inside its drive, and the last name.
struct Place {
    uint16_t error;
    uint8_t drive;
    std::string dos_name;
    FolderChain folder;
};
// `creating`: the name may be made there (a read-only drive refuses it). A request with
// two paths passes the same `request` to both, so that one folder is walked to once.
Place place_of(const char* path, dosnames::Naming naming, bool creating = false, RequestFolder* request = nullptr);

}  // namespace host
