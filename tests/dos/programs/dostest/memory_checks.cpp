// Memory outside the near segment: a block from DOS filled from a file, the text pages,
// and the BIOS services whose effect the BIOS data area shows.
#include "checks.h"
#include "platform/dos/far_memory.h"
#include "platform/platform.h"
#include "platform/runtime.h"

using namespace platform;
using platform::dos::far_peek8;
using platform::dos::far_peek16;
using platform::dos::far_poke8;

namespace {

constexpr uint16_t BUFFER_BYTES = 64000;  // the installer's copy buffer
constexpr uint16_t CHUNK_BYTES = 1000;
constexpr uint16_t TEXT_SEGMENT = 0xB800;
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;

uint8_t far_pattern(uint32_t i) { return static_cast<uint8_t>((i * 13) ^ (i >> 9)); }

uint8_t chunk[CHUNK_BYTES];

// FAR.DAT: BUFFER_BYTES of far_pattern, written from near memory in chunks.
bool write_far_pattern_file() {
    Result file = file_create("FAR.DAT");
    if (!file.ok()) return false;
    for (uint32_t at = 0; at < BUFFER_BYTES; at += CHUNK_BYTES) {
        for (uint16_t i = 0; i < CHUNK_BYTES; ++i) chunk[i] = far_pattern(at + i);
        file_write(file.value, chunk, CHUNK_BYTES);
    }
    file_close(file.value);
    return true;
}

bool far_block_holds_pattern(uint16_t segment) {
    for (uint32_t i = 0; i < BUFFER_BYTES; ++i)
        if (far_peek8(segment, static_cast<uint16_t>(i)) != far_pattern(i)) return false;
    return true;
}

bool file_holds_far_pattern(const char* name) {
    Result file = file_open(name, OPEN_READ);
    if (!file.ok()) return false;
    bool same = true;
    for (uint32_t at = 0; at < BUFFER_BYTES && same; at += CHUNK_BYTES) {
        same = file_read(file.value, chunk, CHUNK_BYTES).value == CHUNK_BYTES;
        for (uint16_t i = 0; i < CHUNK_BYTES && same; ++i) same = chunk[i] == far_pattern(at + i);
    }
    same = same && file_read(file.value, chunk, 1).value == 0;
    file_close(file.value);
    return same;
}

}  // namespace

// FAR2.DAT stays behind for dostest.sh: written from the far block, equal to FAR.DAT.
void check_far_buffer() {
    check(write_far_pattern_file(), "FAR.DAT written");
    Result block = memory_allocate((BUFFER_BYTES + 15) / 16);
    check(block.ok(), "memory_allocate of a 64000-byte block");
    if (!block.ok()) return;
    check_equal(memory_allocate(0xFFFF).error, 8, "memory_allocate of more than there is: error 8");

    Result in = file_open("FAR.DAT", OPEN_READ);
    check(in.ok() && file_read_far(in.value, block.value, BUFFER_BYTES).value == BUFFER_BYTES,
          "file_read_far of 64000 bytes");
    file_close(in.value);
    check(far_block_holds_pattern(block.value), "the far block holds the file");

    Result out = file_create("FAR2.DAT");
    check(out.ok() && file_write_far(out.value, block.value, BUFFER_BYTES).value == BUFFER_BYTES,
          "file_write_far of 64000 bytes");
    file_close(out.value);
    check(file_holds_far_pattern("FAR2.DAT"), "file_write_far wrote the block");

    memory_free(block.value);
    Result again = memory_allocate((BUFFER_BYTES + 15) / 16);
    check(again.ok() && again.value == block.value, "memory_free gives the block back");
    memory_free(again.value);
}

void check_text_memory() {
    text_poke(0, 'A');
    text_poke(1, 0x1E);
    check(text_peek(0) == 'A' && text_peek(1) == 0x1E, "text_poke and text_peek on page 0");
    check(far_peek8(TEXT_SEGMENT, 0) == 'A' && far_peek8(TEXT_SEGMENT, 1) == 0x1E,
          "the cell is in B800:0000");

    text_fill(TEXT_PAGE_BYTES * 3, 'x', 0x17, TEXT_CELLS);
    check(far_peek16(TEXT_SEGMENT, TEXT_PAGE_BYTES * 3) == 0x1778 &&
              far_peek16(TEXT_SEGMENT, TEXT_PAGE_BYTES * 3 + 2 * (TEXT_CELLS - 1)) == 0x1778,
          "text_fill of page 3");

    // Cells 0..9 of page 3 numbered, then moved two cells up and two down (overlapping).
    uint16_t base = TEXT_PAGE_BYTES * 3;
    for (uint8_t i = 0; i < 10; ++i) text_poke(static_cast<uint16_t>(base + 2 * i), '0' + i);
    text_copy(base + 4, base, 6);
    char row[11] = {};
    for (uint8_t i = 0; i < 10; ++i) row[i] = static_cast<char>(text_peek(static_cast<uint16_t>(base + 2 * i)));
    check_text(row, "0101234589", "text_copy to higher cells, overlapping");
    text_copy(base, base + 4, 6);
    for (uint8_t i = 0; i < 10; ++i) row[i] = static_cast<char>(text_peek(static_cast<uint16_t>(base + 2 * i)));
    check_text(row, "0123454589", "text_copy to lower cells, overlapping");
    check_equal(text_peek(base + 1), 0x17, "text_copy moves the attributes too");

    text_copy(0, TEXT_PAGE_BYTES * 3, TEXT_CELLS);  // page 3 onto page 0, as copy_page does
    check(far_peek16(TEXT_SEGMENT, 2 * (TEXT_CELLS - 1)) == 0x1778, "text_copy of a whole page");

    // Past the four pages: B800:4000 is real memory, but not ours to touch.
    far_poke8(TEXT_SEGMENT, TEXT_MEMORY_BYTES, 0x99);
    text_poke(TEXT_MEMORY_BYTES, 0x11);
    check_equal(far_peek8(TEXT_SEGMENT, TEXT_MEMORY_BYTES), 0x99, "text_poke past the pages is dropped");
    check_equal(text_peek(TEXT_MEMORY_BYTES), 0, "text_peek past the pages gives 0");
    check_equal(text_peek(0xFFFF), 0, "text_peek at FFFFh gives 0");
    text_fill(TEXT_MEMORY_BYTES - 4, '#', 0x4F, 4);
    check(far_peek16(TEXT_SEGMENT, TEXT_MEMORY_BYTES - 2) == 0x4F23 &&
              far_peek8(TEXT_SEGMENT, TEXT_MEMORY_BYTES) == 0x99,
          "text_fill stops at the end of the pages");
    text_copy(TEXT_MEMORY_BYTES - 4, TEXT_MEMORY_BYTES - 2, 2);
    check(far_peek16(TEXT_SEGMENT, TEXT_MEMORY_BYTES - 4) == 0x4F23 &&
              far_peek16(TEXT_SEGMENT, TEXT_MEMORY_BYTES - 2) == 0,
          "text_copy reads cells past the pages as 0");
}

// The BIOS keeps the mode, page, cursor and shape in its data area at 0040h.
void check_bios() {
    bios_set_video_mode(3);
    check_equal(far_peek8(BIOS_DATA_SEGMENT, 0x49), 3, "bios_set_video_mode 3");
    check_equal(text_peek(0), ' ', "mode 3 clears the pages");
    bios_select_page(2);
    check_equal(far_peek8(BIOS_DATA_SEGMENT, 0x62), 2, "bios_select_page");
    bios_set_cursor_position(2, 12, 40);
    check_equal(far_peek16(BIOS_DATA_SEGMENT, 0x50 + 2 * 2), (12 << 8) | 40, "bios_set_cursor_position");
    bios_set_cursor_shape(6, 7);
    check_equal(far_peek16(BIOS_DATA_SEGMENT, 0x60), (6 << 8) | 7, "bios_set_cursor_shape");
    bios_select_page(0);

    // A key word placed in the keyboard buffer (INT 16h AH=05h) comes back from the wait.
    uint16_t ax = 0x0500, cx = 0x4800;
    asm volatile("int $0x16" : "+a"(ax), "+c"(cx) : : "cc", "memory");
    check_equal(bios_read_key(), 0x4800, "bios_read_key");
}
