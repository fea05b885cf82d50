// libFuzzer target over the archive walk and every decoder, on the in-memory machine.
//
// Input: when the first byte is 80h or above, the rest is an archive as it stands.
// Otherwise it picks a member: byte 0 the method (mod 7) and the method of a second
// member (div 7, mod 7), byte 1 the general purpose flags, bytes 2-3 the uncompressed
// size, and the rest the compressed data; both members carry the same data, so that one
// decoder meets the tables another left behind.
#include <cstddef>
#include <cstdint>

#include "platform/fake/fake_platform.h"
#include "tests/unspool/unspool_run.h"

using namespace unspool_test;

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
    fake::reset();
    run_unspool(zip);
    return 0;
}
