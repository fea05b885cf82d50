// The streams of a run (chunk_run.h) as the DOS runs' assembly holds them: addresses are
// 16-bit offsets in the one data segment, the bit reader in a 32-bit register and a count.
// Each run's frame names these fields so; the frame is filled from a ChunkRun and gives
// its state back to it here, for every run alike.
#pragma once

#include <cstdint>

#include "unspool/chunk_run.h"
#include "unspool/streams.h"

namespace unspool {

inline uint16_t address_of(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// A symbol starts only below in_limit, so that the `room` bytes it may load without a test
// lie in the chunk.
template <typename Frame>
void take_chunk(Frame& run, const ChunkRun& chunk, uint16_t room) {
    run.bits = chunk.bits;
    run.count = chunk.bit_count;
    run.in = address_of(chunk.in);
    run.in_limit = static_cast<uint16_t>(address_of(chunk.in_end) - room + 1);
    run.out = address_of(chunk.out);
    run.window_start = address_of(output_window.window);
    run.window_end = static_cast<uint16_t>(run.window_start + WINDOW_SIZE);
    run.out_limit = address_of(chunk.out_end);
    run.history = chunk.history;
}

// The assembly leaves whatever it shifted in above the count.
template <typename Frame>
void give_back_chunk(const Frame& run, ChunkRun& chunk) {
    chunk.bits = held_bits(run.bits, run.count);
    chunk.bit_count = run.count;
    chunk.in += static_cast<uint16_t>(run.in - address_of(chunk.in));
    chunk.out += static_cast<uint16_t>(run.out - address_of(chunk.out));
}

}  // namespace unspool
