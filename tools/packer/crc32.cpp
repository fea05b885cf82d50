#include "tools/packer/crc32.h"

#include "unspool/crc32.h"

namespace packer {

// The same register the extractor checks members with.
uint32_t crc32(std::span<const uint8_t> bytes) {
    return unspool::crc32_final(unspool::crc32_update(unspool::CRC32_START, bytes.data(), bytes.size()));
}

}  // namespace packer
