// CRC-32 of the ZIP headers: reflected polynomial EDB88320h, initial and final value
// FFFFFFFFh.
#pragma once

#include <cstdint>
#include <span>

namespace packer {

uint32_t crc32(std::span<const uint8_t> bytes);

}  // namespace packer
