// The CRC-32 run on Linux (crc32.h, unspool/host/crc32_ways.h): folding for blocks of
// 64 bytes or more where the processor can, else sixteen tables.
#include "unspool/host/crc32_ways.h"

namespace unspool {

size_t crc32_run(uint32_t& crc, const uint8_t* bytes, size_t count) {
#if defined(__x86_64__)
    if (count >= 64 && crc32_detail::can_fold()) {
        crc = crc32_detail::update_by_folding(crc, bytes, count);
        return count;
    }
#endif
    crc = crc32_detail::update_by_tables(crc, bytes, count);
    return count;
}

}  // namespace unspool
