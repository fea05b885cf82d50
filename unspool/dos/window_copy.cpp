// copy_forward on DOS: the string move is defined byte by byte, front to back, overlap or
// not, at one instruction a byte.
#include "unspool/streams.h"

namespace unspool {

void copy_forward(uint8_t* to, const uint8_t* source, uint16_t count) {
    asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
}

}  // namespace unspool
