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

// On failure `error` reads "cannot read PATH: CAUSE".
bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error);

// On failure `error` reads "cannot write PATH: CAUSE" and nothing is left under PATH's
// name that was not there before.
// `executable` gives the file the execute permission (programs of a host distribution).
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error,
                bool executable = false);

// Whether the file at `path` may be executed, for copying programs as programs.
bool is_executable(const std::filesystem::path& path);

}  // namespace tools
