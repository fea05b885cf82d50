// The host runs' tools (chunk_run.h): the bit reader held in locals for a stretch of the
// fetched chunk, and copies within the window by moves of a fixed size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/runtime.h"
#include "unspool/chunk_run.h"
#include "unspool/streams.h"

namespace unspool {

// The bit reader held in local variables (registers, where the compiler can) for a run of
// symbols whose bits all lie in the fetched chunk, so that a decoder's hot loop does not
// go through memory for every bit. Taken from a ChunkRun, and given back to it with
// store() before anything else reads bits (or when the run ends).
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

    explicit ChunkBits(const ChunkRun& run) { load(run); }

    UNSPOOL_HOT void load(const ChunkRun& run) {
        bits_ = run.bits;
        count_ = run.bit_count;
        position_ = static_cast<uint16_t>(run.in - byte_source.buffer);
        end_ = static_cast<uint16_t>(run.in_end - byte_source.buffer);
        limit_ = end_ - position_ >= ROOM ? static_cast<uint16_t>(end_ - ROOM + 1) : 0;
    }
    UNSPOOL_HOT void store(ChunkRun& run) {
        if (count_ > 32) {
            // Bytes taken since load(), as the bit reader held at most 32 bits then.
            const uint16_t untaken = static_cast<uint16_t>((count_ - 25) >> 3);
            position_ = static_cast<uint16_t>(position_ - untaken);
            count_ = static_cast<uint16_t>(count_ - untaken * 8);
        }
        run.in = byte_source.buffer + position_;
        run.bits = static_cast<uint32_t>(count_ >= 32 ? bits_ : bits_ & ((1u << count_) - 1));
        run.bit_count = count_;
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

// The copies within the window, built from moves of a fixed size, which the compiler
// makes one load and one store: copy_apart and copy_in_window write exactly the target's
// bytes, as a copy byte by byte from front to back would; copy_in_steps also writes
// scratch past the target, for a caller that has room for it.
UNSPOOL_HOT void move_2(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 2); }
UNSPOOL_HOT void move_4(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 4); }
UNSPOOL_HOT void move_8(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 8); }
UNSPOOL_HOT void move_16(uint8_t* to, const uint8_t* from) { __builtin_memcpy(to, from, 16); }

// Where copy_apart's moves of 4 bytes go for a count of 2 or 3, and what they read: apart
// from the window, so that those loads never wait on the stores of the copy before.
inline uint8_t copy_scratch[8];
inline constexpr uint8_t copy_scratch_source[8] = {};

// Copies `count` bytes between places that do not overlap. Reads only the source's bytes
// and writes only the target's (and copy_scratch), with no call up to 32 bytes: two moves
// of one size, the first from the start and the second ending where the copy ends. The
// usual match, 2 to 8 bytes, whose count comes as good as random, takes no branch on it:
// moves of 2 and of 4 bytes, those of 4 to and from the scratch bytes when the count is
// below 4 (the addresses chosen by conditional moves).
UNSPOOL_HOT void copy_apart(uint8_t* to, const uint8_t* source, size_t count) {
    if (__builtin_expect(count - 2 <= 8 - 2, 1)) {
        const bool wide = count >= 4;
        uint8_t* const to_4 = wide ? to : copy_scratch + 2;
        const uint8_t* const from_4 = wide ? source : copy_scratch_source + 2;
        move_2(to, source);
        move_2(to + count - 2, source + count - 2);
        move_4(to_4, from_4);
        move_4(to_4 + count - 4, from_4 + count - 4);
    } else if (count > 32) {
        memcpy(to, source, count);
    } else if (count > 16) {
        move_16(to, source);
        move_16(to + count - 16, source + count - 16);
    } else if (count > 8) {
        move_8(to, source);
        move_8(to + count - 8, source + count - 8);
    } else if (count == 1) {
        *to = *source;
    }
}

// The copy of `count` bytes from `back` (1 to WINDOW_SIZE) bytes before `out`, as byte by
// byte front to back: where the source overlaps the target from below, the `back` bytes
// before the target repeat. For a run, which keeps the place of the next byte itself, and
// for copy_forward. The caller has checked the target against the window's end. Reads
// only the source's bytes and those the copy has written, and writes only the target's
// (and copy_scratch). False, with nothing done, when the source lies before the member's
// first byte (`history` is false until the window has been filled once) or runs across
// the window's end; the streams' copy_back deals with those.
UNSPOOL_HOT bool copy_in_window(uint8_t* out, uint16_t back, uint16_t count, bool history) {
    uint8_t* const window = output_window.window;
    if (__builtin_expect(back <= out - window, 1)) {
        // Where the source overlaps the target, the bytes between them repeat: each move
        // copies all of them that are in place, from the source on, which doubles them,
        // and no move overlaps what it writes.
        const uint8_t* const from = out - back;
        size_t in_place = back;
        while (__builtin_expect(in_place < count, 0)) {
            copy_apart(out, from, in_place);
            out += in_place;
            count = static_cast<uint16_t>(count - in_place);
            in_place *= 2;
        }
        copy_apart(out, from, count);
        return true;
    }
    // Behind the window's start: the same bytes at its far end, when it has them, above
    // the target. Most of those copies, like most others, do not overlap it; those that
    // do read each byte before they write over it, as front to back.
    const uint8_t* const from = out + (WINDOW_SIZE - back);
    if (!history || count > window + WINDOW_SIZE - from) return false;
    if (static_cast<size_t>(from - out) >= count) {
        copy_apart(out, from, count);
    } else {
        memmove(out, from, count);
    }
    return true;
}

// Copies `length` bytes (1 or more) in moves of COPY_STEP, each read whole before it is
// written: a source less than a step below the target does not repeat as byte by byte,
// and the last move may write up to COPY_STEP - 1 bytes past the end, scratch that no
// read may see before it is produced again (chunk_run.h). The caller checks both: the
// source, and the room for the scratch, in the window and before any byte a later copy
// may read. Reads and writes nothing else.
//
// Measured against copy_apart in its place (callgrind, and cachegrind's simulated branch
// mispredictions): the unshrink run's strings +4.9% instructions and 2.2 times the
// mispredictions on large-shrink.zip; the unreduce run's copies +0.5% and +6%, on
// large-reduce4.zip. Their lengths come as good as random, and one loop of steps guesses
// them better than copy_apart's sizes.
constexpr uint32_t COPY_STEP = 16;
UNSPOOL_HOT void copy_in_steps(uint8_t* to, const uint8_t* from, uint32_t length) {
    uint32_t done = 0;
    do {
        uint8_t step[COPY_STEP];
        __builtin_memcpy(step, from + done, COPY_STEP);
        __builtin_memcpy(to + done, step, COPY_STEP);
        done += COPY_STEP;
    } while (done < length);
}

}  // namespace unspool
