// The contract of a fast run: how a target's accelerator for a decoder takes over from
// the decoder's portable loop for a stretch of symbols, and gives back to it.
//
// Each decoder is written once, in portable C++, complete and correct on every input on
// its own. A run only makes it faster: it may change the speed, never a byte, a console
// line or an exit code. Runs live in files of their own per target (unspool/dos/ in
// assembly, unspool/host/ in C++), chosen by the build (cmake/sources.cmake), never by a
// conditional inside a method; unspool/no_runs.cpp stands in for all of them when the build
// turns the runs off, and chunk_runs_enabled turns them off while the program runs (the
// tests and the fuzz target compare the two).
//
// What a run receives. The decoder calls it between two symbols (nothing of the next
// symbol read), for unreduce and explode only while the fetched chunk holds the run's
// room (UNREDUCE_RUN_ROOM, EXPLODE_RUN_ROOM: the bytes a symbol of the run may load
// without a test, a constant of the target's run). The run takes the streams' state in
// one load, load_chunk_run: the bit reader's unread bits, the fetched chunk's untaken
// bytes, the place of the next byte in the window and how far the run may produce
// (out_end: the window's end, or where the member's declared size is reached if that
// comes first). The decoder's own state (its tables, its state between symbols) it
// reaches through the decoder's run header (unshrink_run.h, unreduce_run.h,
// explode_run.h), which names what the run may change.
//
// What it may do. Take bits only out of the fetched chunk: it never fetches, and so never
// reads the archive at another moment than the portable loop would. Read the window only
// below the next byte. Write it only at and after the next byte, within the window,
// leaving there the bytes the portable loop would produce up to where the run stops;
// whatever it writes beyond them (a copy made in moves of a fixed size) is scratch that
// no read sees: reads go only below the next byte, and a copy from at or beyond it gives
// zeros (copy_earlier_output), so nothing a run leaves past its output, in this member
// or for the next, can show. Change the decoder's state as the portable loop would,
// symbol by symbol.
//
// Where it stops. Before the first symbol it cannot finish, whose bits it leaves unread:
// one whose bits may run past the chunk's fetched bytes, whose output would pass out_end
// (so no full window falls due inside a run), or a case the run leaves to the portable
// loop (a control code, a long chain, a copy across the window's ends or from before the
// member's first byte). Or inside a symbol, with the bits it took of it given back taken
// and the parts it decoded in the decoder's hand-back record (unreduce: the copy to make;
// explode: how far the symbol got, and its parts), from which the decoder's portable
// code reads the rest of that symbol and carries it out. It gives everything back in one
// store, store_chunk_run, which writes a full window out.
//
// A run tells whether it took a bit. One that did not has made no progress: the decoder
// then decodes the next symbol with its portable loop, which always can, so the two
// never spin.
#pragma once

#include <cstdint>

#include "unspool/streams.h"

namespace unspool {

// The streams as a run holds them.
struct ChunkRun {
    uint32_t bits;            // the bit reader's unread bits, the next one at bit 0; zeros above
    uint16_t bit_count;       // how many of them (0 to 32)
    const uint8_t* in;        // the next untaken byte of the fetched chunk
    const uint8_t* in_end;    // past the chunk's last fetched byte
    uint8_t* out;             // where the next byte goes in the window
    uint8_t* out_end;         // the window's end, or where the member's declared size is reached
    bool history;             // the window has been filled once: all of it is the member's
};

// False makes every decoder use its portable loop alone. True unless the build turns the
// runs off (no_runs.cpp); the tests and the fuzz target set it to compare the two.
extern bool chunk_runs_enabled;

// The streams' state for a run of a member whose declared size is `declared` (above
// bytes_out).
UNSPOOL_HOT ChunkRun load_chunk_run(int32_t declared) {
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
    run.out_end = left < window_end - run.out ? run.out + left : window_end;
    run.history = w.bytes_out >= WINDOW_SIZE;
    return run;
}

// Gives the run's state back to the streams: the bytes it took from the chunk (the last
// becomes the bit reader's kept byte), the bits left, the bytes it produced (a full
// window is written out).
UNSPOOL_HOT void store_chunk_run(const ChunkRun& run) {
    ByteSource& s = byte_source;
    BitReader& r = bit_reader;
    OutputWindow& w = output_window;
    // Below 0 when a run that reads by position gives back whole bytes the reader held.
    const int32_t taken = static_cast<int32_t>(run.in - (s.buffer + s.position));
    if (taken != 0) {
        r.current_byte = run.in[-1];
        s.position = static_cast<uint16_t>(s.position + taken);
        s.buffered = static_cast<uint16_t>(s.buffered - taken);
    }
    r.bits = run.bits;
    r.bit_count = run.bit_count;
    const uint16_t produced = static_cast<uint16_t>(run.out - (w.window + w.window_pos));
    w.bytes_out += produced;
    w.window_pos = static_cast<uint16_t>(w.window_pos + produced);
    if (w.window_pos == WINDOW_SIZE) write_full_window();  // only ever between symbols
}

// The bits of a 32-bit reader register that are held, with zeros above them.
UNSPOOL_HOT uint32_t held_bits(uint32_t bits, uint16_t bit_count) {
    return bit_count >= 32 ? bits : bits & ((1u << bit_count) - 1);
}

// For a run that reads by bit position, counted from the chunk's first byte: where the
// bit reader stands, and the reader set to stand at `bit_position` (its unread bits are
// those left of the byte that position falls in).
UNSPOOL_HOT uint32_t chunk_bit_position(const ChunkRun& run) {
    return static_cast<uint32_t>(run.in - byte_source.buffer) * 8 - run.bit_count;
}

UNSPOOL_HOT void set_chunk_bit_position(ChunkRun& run, uint32_t bit_position) {
    const uint32_t next_byte = (bit_position + 7) >> 3;
    const uint16_t held = static_cast<uint16_t>(next_byte * 8 - bit_position);
    run.in = byte_source.buffer + next_byte;
    run.bits = held != 0 ? static_cast<uint32_t>(run.in[-1]) >> (8 - held) : 0;
    run.bit_count = held;
}

}  // namespace unspool
