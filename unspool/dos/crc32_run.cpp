// The CRC-32 run on DOS (crc32.h): four bytes a step through the four tables, the
// register kept in a register throughout: twelve instructions for four bytes, about a
// third of the method's.
#include "unspool/crc32.h"

namespace unspool {

size_t crc32_run(uint32_t& crc, const uint8_t* bytes, size_t count) {
    const auto& t = crc32_detail::TABLES.entry;
    uint32_t words = static_cast<uint32_t>(count >> 2);
    const uint8_t* at = bytes;
    if (words != 0) {
        asm volatile("1:\n\t"
            "lodsl (%%esi), %%eax\n\t"
            "xorl %%edx, %%eax\n\t"
            "movzbl %%al, %%ebx\n\t"
            "movl %c[t3](,%%ebx,4), %%edx\n\t"
            "movzbl %%ah, %%ebx\n\t"
            "xorl %c[t2](,%%ebx,4), %%edx\n\t"
            "shrl %[half_register], %%eax\n\t"
            "movzbl %%al, %%ebx\n\t"
            "xorl %c[t1](,%%ebx,4), %%edx\n\t"
            "movzbl %%ah, %%ebx\n\t"
            "xorl %c[t0](,%%ebx,4), %%edx\n\t"
            "addr32 loop 1b"
            : "+d"(crc), "+S"(at), "+c"(words)
            : [t0] "i"(t[0]), [t1] "i"(t[1]), [t2] "i"(t[2]), [t3] "i"(t[3]), [half_register] "i"(16)
            : "eax", "ebx", "cc", "memory");
    }
    return count & ~static_cast<size_t>(3);
}

}  // namespace unspool
