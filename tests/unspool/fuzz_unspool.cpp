// libFuzzer target over the archive walk and every decoder, on the in-memory machine.
//
// Input: when the first byte is 80h or above, the rest is an archive as it stands.
// Otherwise it picks a member: byte 0 the method (mod 7) and the method of a second
// member (div 7, mod 7), byte 1 the general purpose flags, bytes 2-3 the uncompressed
// size, and the rest the compressed data; both members carry the same data, so that one
// decoder meets the tables another left behind.
//
// Each input is extracted twice, with the decoders' fast runs and with their portable
// loops alone (chunk_runs_enabled): the files left, the console bytes and the exit code
// must be the same, or the target stops on the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/unspool_run.h"
#include "unspool/chunk_run.h"

using namespace unspool_test;

namespace {

// What an extraction leaves: its outcome and every file in C:\, by name.
struct Extraction {
    Outcome outcome;
    std::vector<std::pair<std::string, Bytes>> files;
    bool operator==(const Extraction& other) const {
        return outcome.exit_code == other.outcome.exit_code && outcome.console == other.outcome.console &&
               files == other.files;
    }
};

Extraction extract(const Bytes& zip, bool runs) {
    unspool::chunk_runs_enabled = runs;
    fake::reset();
    Extraction e{run_unspool(zip), {}};
    for (const std::string& name : fake::dir_list("C:\\")) e.files.emplace_back(name, file_or_empty("C:\\" + name));
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Bytes input(reinterpret_cast<const char*>(data), size);
    Bytes zip;
    if (data[0] >= 0x80 || size < 4) {
        zip = input.substr(1);
    } else {
        const Bytes compressed = input.substr(4);
        const uint32_t out_size = data[2] | (data[3] << 8);
        Member first = coded("FIRST.BIN", data[0] % 7, compressed, Bytes(out_size, '\0'), data[1]);
        Member second = coded("SECOND.BIN", (data[0] / 7) % 7, compressed, Bytes(out_size, '\0'), data[1]);
        zip = archive({first, second});
    }
    const Extraction with_runs = extract(zip, true);
    const Extraction portable = extract(zip, false);
    unspool::chunk_runs_enabled = true;
    if (!(with_runs == portable)) {
        std::fprintf(stderr, "the fast runs and the portable loops differ on this input\n");
        std::abort();
    }
    return 0;
}
