// CRC-32 as the ZIP headers hold it (reflected polynomial EDB88320h, initial and final
// value FFFFFFFFh), worked out bit by bit: an oracle for the tests that shares no code
// with the extractor's table or the packer's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

uint32_t crc32_oracle(std::string_view bytes);
uint32_t crc32_oracle(std::span<const uint8_t> bytes);
