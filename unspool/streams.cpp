#include "unspool/streams.h"

#include "platform/runtime.h"
#include "unspool/console.h"
#include "unspool/crc32.h"
#include "unspool/dos_file.h"
#include "unspool/messages.h"

namespace unspool {

uint16_t archive_handle;
uint16_t output_handle;

ByteSource byte_source;
BitReader bit_reader;
OutputWindow output_window;

// The largest distance any decoder copies from is 8192 bytes back; the window holds that
// and the byte about to be produced.
static_assert(WINDOW_SIZE == 8193, "the window is 8193 bytes, written out a window at a time");
static_assert(INPUT_CHUNK_SIZE <= 512, "archive input is read in chunks of at most 512 bytes");

void begin_member(int32_t compressed_size) {
    // Whole bytes the bit reader took ahead of need go back to being untaken: the byte
    // kept is the last one a request needed.
    if (bit_reader.bit_count >= 8)
        bit_reader.current_byte = byte_source.buffer[byte_source.position - 1 - (bit_reader.bit_count >> 3)];
    byte_source.remaining = compressed_size;
    byte_source.buffered = 0;
    byte_source.input_exhausted = false;
    bit_reader.bits = 0;
    bit_reader.bit_count = 0;
    output_window.bytes_out = 0;
    output_window.window_pos = 0;
    output_window.crc = CRC32_START;
}

bool fetch_chunk() {
    ByteSource& s = byte_source;
    // Once the input has ended it stays ended: a decoder that goes on asking after a
    // failed read must not repeat the read (and its report) for every bit. A size that
    // is negative cannot be real; such a member has no data to read.
    if (s.input_exhausted || s.remaining <= 0) {
        s.input_exhausted = true;
        return false;
    }
    const uint16_t wanted = s.remaining >= INPUT_CHUNK_SIZE ? INPUT_CHUNK_SIZE : static_cast<uint16_t>(s.remaining);
    const int16_t got = dos_read(archive_handle, s.buffer, wanted);
    // An archive that ends early, or a read that fails, ends the member's input. The
    // remaining count stays, so that skip_remaining still moves the archive past the
    // member and the walk stays in step (or finds the end of the file).
    if (got <= 0) {
        s.input_exhausted = true;
        return false;
    }
    s.buffered = static_cast<uint16_t>(got);
    s.position = 0;
    s.remaining -= got;
    return true;
}

void take_buffered_bytes() {
    BitReader& r = bit_reader;
    ByteSource& s = byte_source;
    if (r.bit_count > 24 || s.buffered == 0) return;
    if (s.buffered >= 4) {
        take_buffered_word();
        return;
    }
    uint16_t position = s.position;
    uint16_t buffered = s.buffered;
    uint32_t bits = r.bits;
    uint16_t count = r.bit_count;
    do {
        bits |= static_cast<uint32_t>(s.buffer[position++]) << count;
        count += 8;
    } while (--buffered != 0 && count <= 24);
    r.bits = bits;
    r.bit_count = count;
    r.current_byte = s.buffer[position - 1];
    s.position = position;
    s.buffered = buffered;
}

uint16_t read_bits_refilling(uint16_t n) {
    take_buffered_bytes();
    BitReader& r = bit_reader;
    if (r.bit_count < n) return read_bits_fetching(n);
    const uint16_t value = static_cast<uint16_t>(r.bits & ((1u << n) - 1));
    r.bits >>= n;
    r.bit_count -= n;
    return value;
}

bool hold_bits(uint16_t n) {
    take_buffered_bytes();
    return bit_reader.bit_count >= n;
}

uint16_t read_bits_fetching(uint16_t n) {
    BitReader& r = bit_reader;
    // Every bit held is part of this request, so the byte taken last is the one a
    // request needed last.
    while (r.bit_count < n) {
        read_byte(r.current_byte);
        r.bits |= static_cast<uint32_t>(r.current_byte) << r.bit_count;
        r.bit_count += 8;
    }
    const uint16_t value = static_cast<uint16_t>(r.bits & ((1u << n) - 1));
    r.bits >>= n;
    r.bit_count -= n;
    return value;
}

static void write_window_part(uint16_t count) {
    OutputWindow& w = output_window;
    w.crc = crc32_update(w.crc, w.window, count);
    dos_write(output_handle, w.window, count);
}

void write_full_window() {
    write_window_part(WINDOW_SIZE);
    output_window.window_pos = 0;
    console_text(messages::PROGRESS_DOT);
}

void copy_earlier_output(int32_t start, uint16_t count) {
    OutputWindow& w = output_window;
    // The decoders test the declared size only before each copy; a copy never takes the
    // signed output count past its top, whatever size a header declares.
    const int32_t room = INT32_MAX - w.bytes_out;
    if (count > room) count = static_cast<uint16_t>(room);
    // A source at or beyond the next byte (an imploded distance that no table entry
    // matches) lies ahead of the output, and stays ahead as the copy goes: zeros, as
    // before the member's first byte. The window there holds nothing of the member's
    // that a reader could rely on: an earlier member's bytes, the member's own a window
    // back, or whatever a fast copy wrote past its end.
    if (start >= w.bytes_out) start = -static_cast<int32_t>(count);
    for (; count > 0 && start < 0; --count, ++start) put_byte(0);
    if (count == 0) return;
    uint16_t from = static_cast<uint16_t>(start % WINDOW_SIZE);
    while (count > 0) {
        // A run in which neither the source nor the target index wraps.
        uint16_t run = count;
        if (run > WINDOW_SIZE - w.window_pos) run = WINDOW_SIZE - w.window_pos;
        if (run > WINDOW_SIZE - from) run = WINDOW_SIZE - from;
        uint8_t* to = w.window + w.window_pos;
        const uint8_t* source = w.window + from;
        if (to > source && to < source + run) {
            // The source overlaps the bytes being produced: they repeat.
            for (uint16_t i = 0; i < run; ++i) to[i] = source[i];
        } else {
            // A source at or ahead of the target is read before it is overwritten, as a
            // forward byte copy would read it.
            memmove(to, source, run);
        }
        count -= run;
        from += run;
        if (from == WINDOW_SIZE) from = 0;
        advance_output(run);
    }
}

void put_bytes_wrapping(const uint8_t* bytes, uint16_t count) {
    OutputWindow& w = output_window;
    while (count > 0) {
        uint16_t run = WINDOW_SIZE - w.window_pos;
        if (run > count) run = count;
        memcpy(w.window + w.window_pos, bytes, run);
        bytes += run;
        count -= run;
        advance_output(run);
    }
}

void copy_stored() {
    ByteSource& s = byte_source;
    OutputWindow& w = output_window;
    // Block moves in place of read_byte/put_byte pairs, with the reads and writes at the
    // same points: a fetch when the chunk is used up, a write when the window fills.
    for (;;) {
        if (s.buffered == 0 && !fetch_chunk()) return;
        uint16_t count = WINDOW_SIZE - w.window_pos;
        if (count > s.buffered) count = s.buffered;
        memcpy(w.window + w.window_pos, s.buffer + s.position, count);
        s.position += count;
        s.buffered -= count;
        w.bytes_out += count;
        w.window_pos += count;
        if (w.window_pos == WINDOW_SIZE) write_full_window();
    }
}

void skip_remaining() {
    ByteSource& s = byte_source;
    const uint32_t skip = s.remaining > 0 ? static_cast<uint32_t>(s.remaining) : 0;
    dos_seek(archive_handle, static_cast<uint16_t>(skip >> 16), static_cast<uint16_t>(skip & 0xFFFF), 1);
    s.input_exhausted = true;
    s.remaining = 0;
    s.buffered = 0;
}

void finish_output() {
    if (output_window.window_pos > 0) write_window_part(output_window.window_pos);
}

uint32_t output_crc() { return crc32_final(output_window.crc); }

}  // namespace unspool
