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

#if !defined(MORVA_DOS)
// The bit reader held in local variables (registers, where the compiler can) for a run of
// symbols whose bits all lie in the fetched chunk, so that a decoder's hot loop does not
// go through memory for every bit. Taken from the bit reader, and given back with store()
// before anything else reads bits (or when the run ends). Linux only: the DOS runs are
// in assembly.
//
// refill() takes bytes of the chunk until at least 56 bits are held, whatever it held
// before, so a decoder needs one refill a symbol: it loads eight bytes and counts only
// the whole ones that fit, so the bits above the count are those of the next untaken
// byte, and the next load puts the same bits in the same place. It never reads past the
// fetched bytes while has_room() holds. A decoder calls refill_for() before each symbol
// instead: near the chunk's end it takes the last bytes one at a time, and tells whether
// the symbol's bits are all held. store() gives back the whole bytes held beyond what the
// bit reader keeps.
class ChunkBits {
public:
    static constexpr uint16_t SYMBOL_BITS = 56;  // the bits held after a refill
    static constexpr uint16_t ROOM = 8;          // the bytes one refill loads

    ChunkBits() { load(); }

    UNSPOOL_HOT void load() {
        bits_ = bit_reader.bits;
        count_ = bit_reader.bit_count;
        position_ = byte_source.position;
        end_ = static_cast<uint16_t>(position_ + byte_source.buffered);
        limit_ = byte_source.buffered >= ROOM ? static_cast<uint16_t>(end_ - ROOM + 1) : 0;
    }
    UNSPOOL_HOT void store() {
        ByteSource& s = byte_source;
        if (count_ > 32) {
            // Bytes taken since load(), as the bit reader held at most 32 bits then.
            const uint16_t untaken = static_cast<uint16_t>((count_ - 25) >> 3);
            position_ = static_cast<uint16_t>(position_ - untaken);
            count_ = static_cast<uint16_t>(count_ - untaken * 8);
        }
        const uint16_t taken = static_cast<uint16_t>(position_ - s.position);
        if (taken != 0) {
            bit_reader.current_byte = s.buffer[position_ - 1];
            s.position = position_;
            s.buffered = static_cast<uint16_t>(s.buffered - taken);
        }
        bit_reader.bits = static_cast<uint32_t>(count_ >= 32 ? bits_ : bits_ & ((1u << count_) - 1));
        bit_reader.bit_count = count_;
    }

    // True when a refill can load its eight bytes from the chunk.
    UNSPOOL_HOT bool has_room() const { return position_ < limit_; }

    // Before a symbol of at most `symbol_bits` bits (up to SYMBOL_BITS): refills, and
    // gives true when they are all held. False only at the chunk's end, with every byte
    // of it taken, when a bit of the symbol may have to come from the next chunk.
    UNSPOOL_HOT bool refill_for(uint16_t symbol_bits) {
        if (__builtin_expect(has_room(), 1)) {
            refill();
            return true;
        }
        return refill_from_last_bytes(symbol_bits);
    }
    bool refill_from_last_bytes(uint16_t symbol_bits) {
        // The bits above the count are those of these same bytes, or zeros.
        for (; count_ <= 56 && position_ < end_; position_ = static_cast<uint16_t>(position_ + 1), count_ += 8)
            bits_ |= static_cast<uint64_t>(byte_source.buffer[position_]) << count_;
        return count_ >= symbol_bits;
    }

    // No branch: with 56 or more bits held it takes no byte, and puts back bits that are
    // there already. A decoder may load the refill's bytes ahead, with next_bytes(), as
    // soon as the refill before has been made, and refill with them later.
    UNSPOOL_HOT void refill() { refill(next_bytes()); }
    UNSPOOL_HOT uint64_t next_bytes() const {
        uint64_t word;
        __builtin_memcpy(&word, byte_source.buffer + position_, 8);  // little-endian
        return word;
    }
    UNSPOOL_HOT void refill(uint64_t next) {
        bits_ |= next << count_;
        position_ = static_cast<uint16_t>(position_ + ((63 - count_) >> 3));
        count_ |= 56;
    }

    // The next bits, at least 16 of them valid after a refill and up to SYMBOL_BITS taken.
    UNSPOOL_HOT uint32_t ahead() const { return static_cast<uint32_t>(bits_); }
    // All the bits held, for a decoder that shifts them itself (so that each of its table
    // indexes is one shift from the bits it comes from) and then hands back with took()
    // what is left once it has taken n of them.
    UNSPOOL_HOT uint64_t held() const { return bits_; }
    UNSPOOL_HOT uint16_t held_count() const { return count_; }
    UNSPOOL_HOT void took(uint64_t rest, uint32_t n) {
        bits_ = rest;
        count_ = static_cast<uint16_t>(count_ - n);
    }
    // The next n bits (n at most what is held), and taking them.
    UNSPOOL_HOT uint16_t peek(uint16_t n) const { return static_cast<uint16_t>(bits_ & ((1u << n) - 1)); }
    UNSPOOL_HOT void drop(uint16_t n) {
        bits_ >>= n;
        count_ = static_cast<uint16_t>(count_ - n);
    }
    UNSPOOL_HOT uint16_t take(uint16_t n) {
        const uint16_t value = peek(n);
        drop(n);
        return value;
    }

private:
    uint64_t bits_;
    uint16_t count_;
    uint16_t position_;  // next untaken byte of the chunk
    uint16_t end_;       // past the chunk's last byte
    uint16_t limit_;     // has_room() while position_ is below it
};
#endif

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

#if !defined(MORVA_DOS)
// Moves of a fixed size, which the compiler makes one load and one store.
UNSPOOL_HOT void move_2(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 2); }
UNSPOOL_HOT void move_4(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 4); }
UNSPOOL_HOT void move_8(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 8); }
UNSPOOL_HOT void move_16(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 16); }

// Copies `count` bytes (at most 32) between places that do not overlap, with no call and
// no byte outside the target touched: two moves of a fixed size, the second ending where
// the copy ends.
UNSPOOL_HOT void copy_short_apart(uint8_t* to, const uint8_t* source, uint16_t count) {
    if (count >= 16) {
        move_16(to, source);
        move_16(to + count - 16, source + count - 16);
    } else if (count >= 8) {
        move_8(to, source);
        move_8(to + count - 8, source + count - 8);
    } else if (count >= 4) {
        move_4(to, source);
        move_4(to + count - 4, source + count - 4);
    } else if (count >= 2) {
        move_2(to, source);
        move_2(to + count - 2, source + count - 2);
    } else if (count == 1) {
        *to = *source;
    }
}

// Where the moves of copy_apart_2_to_8 that do not fit the count go, and what they read
// instead: apart, so that those loads never wait on the stores of the copy before.
inline uint8_t copy_scratch[8];
inline constexpr uint8_t copy_scratch_source[8] = {};

// copy_short_apart for 2 to 8 bytes, the usual match, without a branch on the count,
// which comes as good as random: moves of 2 and of 4 bytes, each pair from the start and
// to the end, those of 4 taken from and to scratch bytes when the count is below 4 (the
// addresses chosen by conditional moves).
UNSPOOL_HOT void copy_apart_2_to_8(uint8_t* to, const uint8_t* source, size_t count) {
    const bool wide = count >= 4;
    uint8_t* const to_4 = wide ? to : copy_scratch + 2;
    const uint8_t* const from_4 = wide ? source : copy_scratch_source + 2;
    move_2(to, source);
    move_2(to + count - 2, source + count - 2);
    move_4(to_4, from_4);
    move_4(to_4 + count - 4, from_4 + count - 4);
}
// copy_forward from `apart` bytes back, both 8 or more: eight bytes at
// a time, each read from bytes already in place; the last move ends where the copy ends,
// and what it reads is in place too, as it starts at least eight bytes back.
UNSPOOL_HOT void copy_repeating(uint8_t* to, size_t apart, uint16_t count) {
    const uint8_t* const source = to - apart;
    const uint16_t last = static_cast<uint16_t>(count - 8);
    uint16_t done = 0;
    if (apart >= 16)
        for (; done + 16 <= last; done = static_cast<uint16_t>(done + 16)) move_16(to + done, source + done);
    for (; done < last; done = static_cast<uint16_t>(done + 8)) move_8(to + done, source + done);
    move_8(to + last, source + last);
}
#endif

#if !defined(MORVA_DOS)
// Copies `count` bytes between places that do not overlap: the short ones with no call.
UNSPOOL_HOT void copy_apart(uint8_t* to, const uint8_t* source, uint16_t count) {
    if (__builtin_expect(count >= 2 && count <= 8, 1)) {
        copy_apart_2_to_8(to, source, count);
    } else if (count <= 32) {
        copy_short_apart(to, source, count);
    } else {
        memcpy(to, source, count);
    }
}

// copy_forward from `apart` bytes below the target (at least 1).
UNSPOOL_HOT void copy_from_below(uint8_t* to, size_t apart, uint16_t count) {
    const uint8_t* const source = to - apart;
    if (__builtin_expect(apart >= count, 1)) {
        copy_apart(to, source, count);  // nothing read has been written by this copy yet
    } else if (apart == 1) {
        memset(to, *source, count);  // a run of the last byte
    } else if (apart >= 8) {
        copy_repeating(to, apart, count);
    } else {
        // A short period: byte by byte until the bytes in place hold a whole number of
        // periods at least eight long, then from that far back.
        const uint16_t far_back = static_cast<uint16_t>(apart * ((7 + apart) / apart));
        const uint16_t head = static_cast<uint16_t>(far_back - apart);
        if (count < head + 8) {
            for (uint16_t i = 0; i < count; ++i) to[i] = source[i];
            return;
        }
        for (uint16_t i = 0; i < head; ++i) to[i] = source[i];
        copy_repeating(to + head, far_back, static_cast<uint16_t>(count - head));
    }
}
#endif

// Copies `count` bytes front to back, one at a time as far as the result goes: where the
// source overlaps the target from below, the bytes just copied are copied again.
UNSPOOL_HOT void copy_forward(uint8_t* to, const uint8_t* source, uint16_t count) {
#if defined(MORVA_DOS)
    // The string move is defined byte by byte, front to back, overlap or not; one
    // instruction a byte.
    asm volatile("rep movsb" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
#else
    if (source < to) {
        copy_from_below(to, static_cast<size_t>(to - source), count);
    } else if (static_cast<size_t>(source - to) >= count) {
        // A source above the target is where a copy reaches back across the window's
        // start to its far end; most of those copies, like most others, do not overlap.
        copy_apart(to, source, count);
    } else {
        memmove(to, source, count);  // read before it is overwritten, as front to back
    }
#endif
}

#if !defined(MORVA_DOS)
// For a decoder that keeps the place of the next byte itself: the copy of `count` bytes
// from `back` (1 to WINDOW_SIZE) bytes before `out`, whose target the caller has checked
// against the window's end. False, with nothing done, when the source lies before the
// member's first byte (`history` is false until the window has been filled once) or
// runs across the window's end; the streams' copy_back deals with those.
UNSPOOL_HOT bool copy_in_window(uint8_t* out, uint16_t back, uint16_t count, bool history) {
    uint8_t* const window = output_window.window;
    if (__builtin_expect(out - back >= window, 1)) {
        copy_from_below(out, back, count);
        return true;
    }
    // Behind the window's start: the same bytes at its far end, when it has them.
    const uint8_t* const from = out - back + WINDOW_SIZE;
    if (!history || count > window + WINDOW_SIZE - from) return false;
    copy_forward(out, from, count);
    return true;
}
#endif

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
