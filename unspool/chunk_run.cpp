/*
 * Copies the shared byte source, bit reader and output window into a ChunkRun and back. The store
 * measures progress against the streams' old positions, so they must not move between load and
 * store.
 */
#include "unspool/chunk_run.h"

namespace unspool {

ChunkRun load_chunk_run(int32_t declared) {
    const ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    ChunkRun run;
    run.bits = bit_reader.bits;
    run.bit_count = bit_reader.bit_count;
    run.in = s.buffer + s.position;
    run.in_end = run.in + s.buffered;
    run.out = w.window + w.window_pos;
    uint8_t* const window_end = w.window + WINDOW_SIZE;
    const int32_t left = declared - w.bytes_out;
    // Comparing counts keeps out + left from being formed past the window: with 100 bytes of room,
    // left 30 ends the run after 30.
    run.out_end = left < window_end - run.out ? run.out + left : window_end;
    run.history = w.bytes_out >= WINDOW_SIZE;
    return run;
}

bool store_chunk_run(const ChunkRun& run) {
    ByteSource& s = byte_source;
    BitReader& r = bit_reader;
    OutputWindow& w = output_window;
    const uint16_t taken = static_cast<uint16_t>(run.in - (s.buffer + s.position));
    // Must precede the update of r.bit_count. Loading a byte is not progress: 3 held bits plus one
    // byte taken, 11 held after, gives false.
    const bool took_bits = taken * 8u + r.bit_count != run.bit_count;
    if (taken != 0) {
        r.current_byte = run.in[-1];
        s.position = static_cast<uint16_t>(s.position + taken);
        s.buffered = static_cast<uint16_t>(s.buffered - taken);
    }
    // A shift by 32 would be undefined, so a full register skips the mask.
    r.bits = run.bit_count >= 32 ? run.bits : run.bits & ((1u << run.bit_count) - 1);
    r.bit_count = run.bit_count;
    const uint16_t produced = static_cast<uint16_t>(run.out - (w.window + w.window_pos));
    w.bytes_out += produced;
    w.window_pos = static_cast<uint16_t>(w.window_pos + produced);
    if (w.window_pos == WINDOW_SIZE) write_full_window();  // only ever between symbols
    return took_bits;
}

uint32_t chunk_bit_position(const ChunkRun& run) {
    return static_cast<uint32_t>(run.in - byte_source.buffer) * 8 - run.bit_count;
}

// Position 13 gives next_byte 2 and 3 held bits, the top three of byte 1.
void set_chunk_bit_position(ChunkRun& run, uint32_t bit_position) {
    const uint32_t next_byte = (bit_position + 7) >> 3;
    const uint16_t held = static_cast<uint16_t>(next_byte * 8 - bit_position);
    run.in = byte_source.buffer + next_byte;
    run.bits = held != 0 ? static_cast<uint32_t>(run.in[-1]) >> (8 - held) : 0;
    run.bit_count = held;
}

}  // namespace unspool
