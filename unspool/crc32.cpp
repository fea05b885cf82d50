/*
 * Carries a running CRC-32 register across one block, finishing bytewise what the fast run leaves.
 */
#include "unspool/crc32.h"

#include "unspool/chunk_run.h"

namespace unspool {

uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t count) {
    // The run advances crc by reference, so the loop must resume at done.
    const size_t done = chunk_runs_enabled ? crc32_run(crc, bytes, count) : 0;
    const auto& table = crc32_detail::TABLES.entry[0];
    for (size_t i = done; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace unspool
