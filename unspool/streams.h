// The three streams through which every member is extracted, one instance each:
//
//   ByteSource    the member's compressed bytes, fetched from the archive in chunks of at
//                 most 512 and never past the member's compressed size;
//   BitReader     bits from ByteSource, least significant first;
//   OutputWindow  the produced bytes in a circular buffer of 8193, written to the member's
//                 file whenever it fills; also the history the decoders copy from.
//
// begin_member resets all three for a member. The hot paths are inline here; whatever
// calls DOS lives in streams.cpp.
#pragma once

#include <cstdint>

#include "platform/runtime.h"

// The few steps the decoders take for every symbol or byte: always inline, whatever the
// compiler would weigh for code size.
#define UNSPOOL_HOT inline __attribute__((always_inline))

namespace unspool {

constexpr uint16_t INPUT_CHUNK_SIZE = 512;
constexpr uint16_t WINDOW_SIZE = 8193;

// Files the streams read and write; set by the archive walk.
extern uint16_t archive_handle;
extern uint16_t output_handle;

struct ByteSource {
    int32_t remaining;                 // compressed bytes not yet fetched from the archive
    uint8_t buffer[INPUT_CHUNK_SIZE];  // the chunk last fetched
    uint16_t position;                 // index of the next byte to deliver
    uint16_t buffered;                 // fetched bytes not yet delivered
    bool input_exhausted;              // a byte was asked for and none was left
};

// The bit reader keeps the unread bits of the bytes it has taken, the next bit at bit 0.
// It takes bytes ahead only out of the chunk already fetched; it asks DOS for the next
// chunk only when a request needs a bit that no fetched byte holds, exactly when a reader
// going bit by bit would, so the archive is read at the same moments. Past the end of
// the member's input it goes on delivering the bits of the last byte a request needed,
// from its lowest bit, again and again; the decoders stop on input_exhausted.
struct BitReader {
    uint32_t bits;         // unread bits, next one at bit 0; zeros above them
    uint16_t bit_count;    // how many of them (0 to 32)
    uint8_t current_byte;  // the byte taken last; kept across members
};

struct OutputWindow {
    uint8_t window[WINDOW_SIZE];
    uint16_t window_pos;  // next index to store; always bytes_out mod WINDOW_SIZE
    int32_t bytes_out;    // bytes produced for the current member
    uint32_t crc;         // running CRC-32 of the bytes written out so far
};

extern ByteSource byte_source;
extern BitReader bit_reader;
extern OutputWindow output_window;

void begin_member(int32_t compressed_size);

// Out-of-line halves of the hot paths.
bool fetch_chunk();         // false, with input_exhausted set, when nothing more comes
void write_full_window();   // the window is full: write it, show a dot, start again

// The next compressed byte into `byte`; when none is left, sets input_exhausted and
// leaves `byte` unchanged.
inline void read_byte(uint8_t& byte) {
    ByteSource& s = byte_source;
    if (s.buffered == 0 && !fetch_chunk()) return;
    byte = s.buffer[s.position++];
    --s.buffered;
}

// Takes four bytes of the fetched chunk into a bit reader that holds at most 24 bits
// and whose chunk has four bytes left, or as many of them as it has room for.
UNSPOOL_HOT void take_buffered_word() {
    BitReader& r = bit_reader;
    ByteSource& s = byte_source;
    uint32_t word;
    __builtin_memcpy(&word, s.buffer + s.position, 4);  // little-endian on both targets
    const uint16_t take = static_cast<uint16_t>((32 - r.bit_count) >> 3);  // 1 to 4
    if (take < 4) word &= (1u << (take * 8)) - 1;
    r.bits |= word << r.bit_count;
    r.bit_count += take * 8;
    s.position += take;
    s.buffered -= take;
    r.current_byte = s.buffer[s.position - 1];
}

// Takes bytes of the fetched chunk into the bit reader while it has room for a whole
// byte. Never calls DOS.
void take_buffered_bytes();

// read_bits when the bit reader holds fewer than n bits: takes bytes of the fetched chunk,
// and fetches, or goes past the end, when they are not enough.
uint16_t read_bits_refilling(uint16_t n);
// What read_bits_refilling does when the fetched bytes are used up.
uint16_t read_bits_fetching(uint16_t n);
// True when the bit reader holds n bits once it has taken what it can of the fetched
// chunk.
bool hold_bits(uint16_t n);

// The next n bits (0 to 16), the first of them at bit 0 of the result.
UNSPOOL_HOT uint16_t read_bits(uint16_t n) {
    BitReader& r = bit_reader;
    if (r.bit_count < n) {
        if (byte_source.buffered < 4) return read_bits_refilling(n);
        take_buffered_word();  // now at least 25 bits
    }
    const uint16_t value = static_cast<uint16_t>(r.bits & ((1u << n) - 1));
    r.bits >>= n;
    r.bit_count -= n;
    return value;
}

// The next n bits (1 to 16) without taking them, when the fetched bytes hold them: true,
// with the bits in `value` (the first at bit 0). False when a fetch would be needed;
// nothing is taken then either.
UNSPOOL_HOT bool peek_bits(uint16_t n, uint16_t& value) {
    BitReader& r = bit_reader;
    if (r.bit_count < n) {
        if (byte_source.buffered >= 4) {
            take_buffered_word();
        } else if (!hold_bits(n)) {
            return false;
        }
    }
    value = static_cast<uint16_t>(r.bits & ((1u << n) - 1));
    return true;
}

// Takes n bits that peek_bits has shown.
UNSPOOL_HOT void drop_bits(uint16_t n) {
    bit_reader.bits >>= n;
    bit_reader.bit_count -= n;
}

// Bytes produced straight into the window (at window_pos, no further than its end) are
// counted here; a full window is written out.
UNSPOOL_HOT void advance_output(uint16_t count) {
    OutputWindow& w = output_window;
    w.bytes_out += count;
    w.window_pos += count;
    if (w.window_pos == WINDOW_SIZE) write_full_window();
}

UNSPOOL_HOT void put_byte(uint8_t byte) {
    OutputWindow& w = output_window;
    w.window[w.window_pos] = byte;
    ++w.bytes_out;
    if (++w.window_pos == WINDOW_SIZE) write_full_window();
}

// Repeats `count` earlier bytes, the first from output position `start` (signed; a
// position before the member's first byte gives 0). As if byte by byte, so a source that
// overlaps what is being produced repeats it; block moves where it does not.
void copy_earlier_output(int32_t start, uint16_t count);

// put_bytes where the bytes do not all fit before the window's end.
void put_bytes_wrapping(const uint8_t* bytes, uint16_t count);

// Produces `count` bytes from `bytes` (which are not in the window).
UNSPOOL_HOT void put_bytes(const uint8_t* bytes, uint16_t count) {
    OutputWindow& w = output_window;
    if (count > WINDOW_SIZE - w.window_pos) {
        put_bytes_wrapping(bytes, count);
        return;
    }
    uint8_t* to = w.window + w.window_pos;
    if (count >= 8) {
        memcpy(to, bytes, count);
    } else {
        for (uint16_t i = 0; i < count; ++i) to[i] = bytes[i];
    }
    advance_output(count);
}

// Copies `count` bytes front to back, as if one at a time: where the source overlaps the
// target from below, the bytes just copied are copied again. Each target has its fastest
// way (unspool/dos/window_copy.cpp, unspool/host/window_copy.cpp); a build without the
// decoders' fast runs copies byte by byte (no_runs.cpp).
void copy_forward(uint8_t* to, const uint8_t* source, uint16_t count);

// copy_earlier_output from `back` bytes before the next one (1 to WINDOW_SIZE), with a
// short path for the usual copy: all of it in the member's output so far, and neither
// its source nor its target reaching the window's end.
UNSPOOL_HOT void copy_back(uint16_t back, uint16_t count) {
    OutputWindow& w = output_window;
    const uint16_t pos = w.window_pos;
    if (w.bytes_out >= back && count <= WINDOW_SIZE - pos && w.bytes_out <= INT32_MAX - count) {
        const uint16_t from = pos >= back ? pos - back : pos + (WINDOW_SIZE - back);
        if (count <= WINDOW_SIZE - from) {
            copy_forward(w.window + pos, w.window + from, count);
            advance_output(count);
            return;
        }
    }
    copy_earlier_output(w.bytes_out - back, count);
}

// The stored method: the member's compressed bytes are its output.
void copy_stored();

// Skips the compressed bytes not yet fetched and ends the member's input.
void skip_remaining();

// Writes what was produced since the last full window.
void finish_output();

// CRC-32 of everything the member produced, once finish_output has run.
uint32_t output_crc();

}  // namespace unspool
