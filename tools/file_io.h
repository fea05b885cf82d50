// Whole-file reads and writes for the distribution tools. A file is written under a
// temporary name beside its destination and renamed into place only when every byte is
// on disk, so an interrupted or failed write never leaves a short file under the real
// name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tools {

// On failure `error` reads "cannot read PATH: CAUSE". Only a regular file is read: a
// folder, a FIFO or a device is refused without waiting on it, and so is a file of more
// than `max_bytes`, before any of it is read.
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error,
               uint64_t max_bytes = UINT64_MAX);

// Whether two paths name one existing file (device and inode), however they are spelt.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether an existing file lies in an existing folder or below it, links followed.
bool lies_within(const std::filesystem::path& file, const std::filesystem::path& folder);

// Whether a file can be written at `path` (its folder there and writable, no folder or
// device under its name), checked before any work; `error` says why not.
bool can_write_file_at(const std::filesystem::path& path, std::string& error);
// Whether a folder can be made or filled at `path`: an existing folder that is writable, or
// a name whose nearest existing parent is one.
bool can_write_folder_at(const std::filesystem::path& path, std::string& error);

// On failure `error` reads "cannot write PATH: CAUSE" and nothing is left under PATH's
// name that was not there before.
// `executable` gives the file the execute permission (programs of a host distribution).
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error,
                bool executable = false);

// Whether the file at `path` may be executed, for copying programs as programs.
bool is_executable(const std::filesystem::path& path);

}  // namespace tools
