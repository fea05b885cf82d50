// What the distribution tools' tests share: temporary folders, running the project's
// programs (the extractor, mkdist) as a user would, and the inputs of the round trips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

namespace tools_test {

using Bytes = std::vector<uint8_t>;

// A temporary folder of the test's own (tests/support/temporary_folder.h).
using TempDir = TemporaryFolder;

Bytes read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);

struct ProgramRun {
    int exit_code;       // -1 when it did not end normally
    std::string output;  // standard output and standard error together
};

// Runs `arguments` (program first, no shell) with `directory` as its current directory;
// a `file_size_limit` above 0 caps the size of every file the program writes.
ProgramRun run_program(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                       size_t file_size_limit = 0);

// The host build of the extractor, or nullopt (with the reason in `why`).
std::optional<std::filesystem::path> host_unspool(std::string& why);
std::filesystem::path mkdist_program();
// The real legacy archives (MORVA_FIXTURE_DIR), or nullopt when the folder is absent.
std::optional<std::filesystem::path> fixture_dir();
std::filesystem::path repository_root();

// Extracts `archive` (a file in `directory`) there with the host extractor, running it
// as the installer does: with the bare archive name, from the archive's folder.
ProgramRun extract(const std::filesystem::path& unspool, const std::filesystem::path& directory,
                   const std::string& archive_name);

struct NamedInput {
    std::string label;
    Bytes bytes;
};

// Inputs of the round trips, each chosen for what it makes an encoder do.
std::vector<NamedInput> round_trip_inputs();

Bytes english_text(size_t size, uint32_t seed);
Bytes random_bytes(size_t size, uint32_t seed);
// `symbols` byte values in random order, the first once, the second once, and each further
// one as often as the two before it together: a prefix code fitted to their counts alone
// would need more than 16 bits for the rarest from 18 symbols on.
Bytes fibonacci_counts(int symbols, uint32_t seed);
// `block_size` random bytes followed by the same bytes again: a match exactly
// `block_size` back and nothing nearer.
Bytes repeated_block(size_t block_size, uint32_t seed);

}  // namespace tools_test
