// KEYFEED.COM: a resident test helper that types for a DOS program under test and takes
// pictures of its screen. Test code only: it never goes onto a game disk.
//
//     KEYFEED script-file
//
// loads the script, takes over the BIOS keyboard interrupt (16h), stays resident and
// gives the command line back. From then on every key wait of every program is answered
// from the script:
//
//   - INT 16h AH=00h/10h (wait for a key): first the script's file commands that stand
//     before the next key are carried out in order, then that key is returned and used up.
//   - INT 16h AH=01h/11h (is a key ready?): answers "ready" with the next key, using up
//     nothing and carrying out nothing.
//   - Every other INT 16h function goes to the BIOS.
//   - After the script's last key every wait gets Esc (011Bh), so a program always finds
//     its way out; the test's time bound catches one that does not.
//   - A key wait made from inside DOS (a program that reads its keys through DOS) gets
//     its key, but file commands wait for the next key wait made outside DOS: DOS cannot
//     be called from inside itself.
//
// The script is a text file, one command a line, words separated by blanks, the command
// word in any case. Empty lines and lines whose first word begins with ; or # are skipped.
//
//   UP, DOWN, LEFT, RIGHT, ENTER, ESC, BACKSPACE, TAB, SPACE [count]
//                         the key (4800h, 5000h, 4B00h, 4D00h, 1C0Dh, 011Bh, 0E08h, 0F09h,
//                         3920h), count times (1 to 999, default 1)
//   KEY hhhh [count]      the BIOS key word hhhh (hex: scan code, character)
//   TYPE text             every character after the blank behind TYPE, blanks included,
//                         as a key word with scan code 0
//   DUMP                  write the visible text page (2000 cells, 4000 bytes: character
//                         and attribute, the page the BIOS shows at 0040h:0062h) to the
//                         next file PAGEnn.BIN of the dump folder, numbered from 01
//   DUMPDIR folder        the folder of later dumps; at the start it is the directory
//                         that was current when KEYFEED was started (give a full path:
//                         the program under test may change drive and directory)
//   MOVE from to          move the file `from` to `to` on the same drive (DOS rename),
//                         replacing `to`; stands for a disk change when each disk of a
//                         set is a folder of its own on a mounted floppy drive
//   SHOT                  write the cursor as the video card draws it to the next file
//                         SHOTnn.BIN of the dump folder (numbered from 01 like the dumps):
//                         the CRT controller's registers 0Ah to 0Fh (cursor start and end
//                         line, display start address, cursor address), 6 bytes; then wait,
//                         with the screen as it is, until someone outside removes that file.
//                         The test takes DOSBox's screenshot in the meantime.
//   FONT                  write the video BIOS's 8x16 font (INT 10h AX=1130h BH=06h: 256
//                         characters of 16 bytes, in code-page order) to FONT.BIN of the
//                         dump folder
//
// Since a command runs at the key wait that follows it, "DUMP" before a key records the
// screen exactly as the program shows it while it waits for that key.
//
// Example: record the first screen, press Enter, record the next one, then Esc.
//
//     DUMPDIR C:\OUT
//     DUMP
//     ENTER
//     DUMP
//     ESC
//
// A line that is not understood (or a script too long for the helper) stops the start
// with a message and exit code 1, and nothing stays resident.
#include "harness/keyfeed/key_script.h"

using key_script::Command;
using key_script::Script;

// Shared with keyfeed_entry.S.
extern "C" {
uint8_t keyfeed_function;            // AH of the INT 16h request being answered
uint16_t keyfeed_previous_int16[2];  // offset, segment: the BIOS handler
uint16_t keyfeed_answer();
[[noreturn]] void keyfeed_start();
void keyfeed_int16();   // the interrupt entry
extern char keyfeed_end[];  // end of everything that must stay resident
}

namespace {

constexpr uint16_t SCRIPT_FILE_BYTES = 24000;  // read into the memory past the resident part
constexpr uint16_t PATH_BYTES = 80;
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t BIOS_ACTIVE_PAGE = 0x0062;
constexpr uint16_t BIOS_TICKS = 0x006C;  // timer ticks since midnight, low word first
constexpr uint16_t TEXT_SEGMENT = 0xB800;
constexpr uint16_t TEXT_PAGE_BYTES = 4096;
constexpr uint16_t TEXT_PAGE_SCREEN_BYTES = 4000;
constexpr uint16_t CRTC_INDEX_PORT = 0x3D4, CRTC_DATA_PORT = 0x3D5;
constexpr uint8_t CRTC_CURSOR_START = 0x0A, CRTC_CURSOR_ADDRESS_LOW = 0x0F;
constexpr uint16_t FONT_BYTES = 256 * 16;

Script script;
uint16_t next_key;     // commands before it: keys used up
uint16_t next_action;  // commands before it: file commands carried out
uint16_t dump_count;
uint16_t shot_count;
char dump_folder[PATH_BYTES];
uint16_t in_dos_offset, in_dos_segment;  // DOS's busy flag

// ---- DOS, called directly ---------------------------------------------------------------

struct DosResult {
    uint16_t ax;
    bool failed;
};

DosResult dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, const void* dx = nullptr,
              const void* di = nullptr) {
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "=@ccc"(failed)
                 : "d"(dx), "D"(di) : "memory");
    return DosResult{ax, failed};
}

// A .COM program's segment is its PSP.
uint16_t our_segment() {
    uint16_t segment;
    asm("movw %%cs, %w0" : "=r"(segment));
    return segment;
}

uint8_t far_peek(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tmovb %%es:(%2), %0\n\tpopw %%es"
                 : "=q"(value) : "r"(segment), "b"(static_cast<uint32_t>(offset)) : "memory");
    return value;
}

bool dos_write_far(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
    uint16_t ax = 0x4000;
    bool failed;
    asm volatile("pushw %%ds\n\tmovw %w[segment], %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(count), "d"(static_cast<uint32_t>(offset)), [segment] "S"(segment)
                 : "memory");
    return !failed && ax == count;
}

uint16_t length_of(const char* text) {
    uint16_t n = 0;
    while (text[n]) ++n;
    return n;
}

void say(const char* text) { dos(0x4000, 1, length_of(text), text); }

[[noreturn]] void leave(uint8_t code) {
    dos(static_cast<uint16_t>(0x4C00 | code));
    __builtin_unreachable();
}

// Appends `text` to the NUL-terminated `path` of PATH_BYTES, cutting what does not fit.
void append(char* path, const char* text) {
    uint16_t n = length_of(path);
    while (*text && n + 1 < PATH_BYTES) path[n++] = *text++;
    path[n] = '\0';
}

void append_number(char* path, uint16_t number, uint16_t min_digits) {
    char digits[6];
    uint16_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 || n < min_digits);
    char text[6];
    for (uint16_t i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
    append(path, text);
}

// ---- The file commands, carried out with our own PSP so that the program under test
// keeps all its handles. -------------------------------------------------------------------

// The dump folder's file `name`, with `number` in two digits or more behind it unless it is 0.
void dump_path(char* path, const char* name, uint16_t number) {
    path[0] = '\0';
    append(path, dump_folder);
    const uint16_t n = length_of(path);
    if (n != 0 && path[n - 1] != '\\') append(path, "\\");
    append(path, name);
    if (number != 0) append_number(path, number, 2);
    append(path, ".BIN");
}

void dump_visible_page() {
    char path[PATH_BYTES];
    dump_path(path, "PAGE", ++dump_count);
    const DosResult created = dos(0x3C00, 0, 0, path);
    if (created.failed) return;
    const uint16_t page = far_peek(BIOS_DATA_SEGMENT, BIOS_ACTIVE_PAGE);
    dos_write_far(created.ax, TEXT_SEGMENT, static_cast<uint16_t>(page * TEXT_PAGE_BYTES), TEXT_PAGE_SCREEN_BYTES);
    dos(0x3E00, created.ax);
}

uint8_t crtc_register(uint8_t index) {
    uint8_t value;
    asm volatile("outb %b0, %w1" : : "a"(index), "Nd"(CRTC_INDEX_PORT));
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(CRTC_DATA_PORT));
    return value;
}

uint16_t bios_ticks() {
    return static_cast<uint16_t>(far_peek(BIOS_DATA_SEGMENT, BIOS_TICKS) | far_peek(BIOS_DATA_SEGMENT, BIOS_TICKS + 1) << 8);
}

// Waits for `count` ticks of the timer (55 ms each) in HLT, so that the emulated machine
// spends the time drawing frames, not in our loop.
void wait_ticks(uint16_t count) {
    const uint16_t start = bios_ticks();
    while (static_cast<uint16_t>(bios_ticks() - start) < count) asm volatile("hlt");
}

void write_cursor_and_wait() {
    // A screenshot shows a frame the card has drawn: let it draw a few of the screen as
    // it stands (a page just switched to was seen to come one frame late) before the file
    // says that the screen is ready.
    wait_ticks(2);
    char path[PATH_BYTES];
    dump_path(path, "SHOT", ++shot_count);
    uint8_t registers[CRTC_CURSOR_ADDRESS_LOW - CRTC_CURSOR_START + 1];
    for (uint8_t i = 0; i < sizeof registers; ++i) registers[i] = crtc_register(static_cast<uint8_t>(CRTC_CURSOR_START + i));
    const DosResult created = dos(0x3C00, 0, 0, path);
    if (created.failed) return;
    dos(0x4000, created.ax, sizeof registers, registers);
    dos(0x3E00, created.ax);
    // The emulated machine runs on meanwhile, so the screen (and the blinking cursor) is
    // drawn as always; only the program under test waits.
    for (DosResult opened; !(opened = dos(0x3D00, 0, 0, path)).failed;) {
        dos(0x3E00, opened.ax);
        wait_ticks(1);
    }
}

void write_font() {
    // The BIOS answers in ES:BP; BP may be the compiler's, so it is kept around the call.
    uint16_t segment, offset, ax = 0x1130, bx = 0x0600;
    asm volatile("pushw %%es\n\tpushl %%ebp\n\tint $0x10\n\tmovw %%bp, %w1\n\tmovw %%es, %w0\n\tpopl %%ebp\n\tpopw %%es"
                 : "=S"(segment), "=D"(offset), "+a"(ax), "+b"(bx) : : "cx", "dx", "memory");
    char path[PATH_BYTES];
    dump_path(path, "FONT", 0);
    const DosResult created = dos(0x3C00, 0, 0, path);
    if (created.failed) return;
    dos_write_far(created.ax, segment, offset, FONT_BYTES);
    dos(0x3E00, created.ax);
}

void move_file(const char* from, const char* to) {
    if (!dos(0x5600, 0, 0, from, to).failed) return;
    dos(0x4100, 0, 0, to);  // rename does not replace: make room, then try once more
    dos(0x5600, 0, 0, from, to);
}

void carry_out(const Command& command) {
    switch (command.operation) {
    case key_script::DUMP:
        dump_visible_page();
        break;
    case key_script::SHOT:
        write_cursor_and_wait();
        break;
    case key_script::FONT:
        write_font();
        break;
    case key_script::DUMP_FOLDER:
        dump_folder[0] = '\0';
        append(dump_folder, key_script::text_of(script, command.first_text));
        break;
    case key_script::MOVE:
        move_file(key_script::text_of(script, command.first_text),
                  key_script::text_of(script, command.second_text));
        break;
    default:
        break;
    }
}

// Carries out the file commands not yet carried out before command number `up_to`.
void carry_out_actions(uint16_t up_to) {
    uint16_t caller_psp;
    asm volatile("int $0x21" : "=b"(caller_psp) : "a"(0x5100) : "memory");
    asm volatile("int $0x21" : : "a"(0x5000), "b"(our_segment()) : "memory");
    for (; next_action < up_to; ++next_action)
        if (script.commands[next_action].operation != key_script::KEY) carry_out(script.commands[next_action]);
    asm volatile("int $0x21" : : "a"(0x5000), "b"(caller_psp) : "memory");
}

bool dos_is_busy() { return far_peek(in_dos_segment, in_dos_offset) != 0; }

// ---- Loading -------------------------------------------------------------------------------

// The first word of the command tail (PSP:80h holds its length, 81h its text).
bool script_name(char* name) {
    const uint16_t psp = our_segment();
    const uint8_t tail_length = far_peek(psp, 0x80);
    auto tail = [psp](uint16_t i) { return static_cast<char>(far_peek(psp, static_cast<uint16_t>(0x81 + i))); };
    uint16_t i = 0, n = 0;
    while (i < tail_length && tail(i) == ' ') ++i;
    while (i < tail_length && tail(i) != ' ' && tail(i) != '\r' && n + 1 < PATH_BYTES) name[n++] = tail(i++);
    name[n] = '\0';
    return n != 0;
}

void load_script(const char* name) {
    const DosResult opened = dos(0x3D00, 0, 0, name);
    if (opened.failed) {
        say("KEYFEED: cannot open the script file\r\n");
        leave(1);
    }
    char* text = keyfeed_end;
    const DosResult read = dos(0x3F00, opened.ax, SCRIPT_FILE_BYTES, text);
    dos(0x3E00, opened.ax);
    if (read.failed || read.ax == SCRIPT_FILE_BYTES) {
        say("KEYFEED: cannot read the script file, or it is too long\r\n");
        leave(1);
    }
    const uint16_t bad_line = key_script::parse(text, read.ax, script);
    if (bad_line != 0) {
        char message[PATH_BYTES] = "KEYFEED: line ";
        append_number(message, bad_line, 1);
        append(message, " of the script not understood\r\n");
        say(message);
        leave(1);
    }
}

void set_default_dump_folder() {
    const uint8_t drive = static_cast<uint8_t>(dos(0x1900).ax);
    char letter[] = {static_cast<char>('A' + drive), ':', '\\', '\0'};
    append(dump_folder, letter);
    char directory[64];
    uint16_t ax = 0x4700;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(0), "S"(directory) : "memory");
    if (!failed) append(dump_folder, directory);
}

}  // namespace

extern "C" uint16_t keyfeed_answer() {
    const bool just_looking = (keyfeed_function & 0x01) != 0;  // 01h and 11h
    uint16_t key_at = next_key;
    while (key_at < script.command_count && script.commands[key_at].operation != key_script::KEY) ++key_at;
    if (just_looking) return key_at < script.command_count ? script.commands[key_at].key : key_script::END_OF_SCRIPT_KEY;

    if (!dos_is_busy()) carry_out_actions(key_at < script.command_count ? key_at + 1 : script.command_count);
    if (key_at == script.command_count) {
        next_key = key_at;
        return key_script::END_OF_SCRIPT_KEY;
    }
    next_key = static_cast<uint16_t>(key_at + 1);
    return script.commands[key_at].key;
}

extern "C" void keyfeed_start() {
    char name[PATH_BYTES];
    if (!script_name(name)) {
        say("usage: KEYFEED script-file\r\n");
        leave(1);
    }
    load_script(name);
    set_default_dump_folder();

    uint16_t es_value, bx_value;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w0\n\tpopw %%es"
                 : "=r"(es_value), "=b"(bx_value) : "a"(0x3400) : "memory");
    in_dos_segment = es_value;
    in_dos_offset = bx_value;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w0\n\tpopw %%es"
                 : "=r"(es_value), "=b"(bx_value) : "a"(0x3516) : "memory");
    keyfeed_previous_int16[0] = bx_value;
    keyfeed_previous_int16[1] = es_value;
    asm volatile("pushw %%es\n\tint $0x21\n\tpopw %%es" : : "a"(0x2516), "d"(&keyfeed_int16) : "memory");

    // The environment block is not needed while resident.
    const uint16_t environment =
        static_cast<uint16_t>(far_peek(our_segment(), 0x2C) | far_peek(our_segment(), 0x2D) << 8);
    asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tmovb $0x49, %%ah\n\tint $0x21\n\tpopw %%es"
                 : : "r"(environment) : "ax", "memory");

    char message[PATH_BYTES] = "KEYFEED: ";
    append_number(message, script.command_count, 1);
    append(message, " commands, resident\r\n");
    say(message);

    // A resident program keeps its open handles: give back the five standard ones, so that
    // the redirected console file is not held open (and its position kept) by us while the
    // programs after us write to it.
    for (uint16_t handle = 0; handle < 5; ++handle) dos(0x3E00, handle);

    const uint16_t resident_paragraphs =
        static_cast<uint16_t>((reinterpret_cast<uint32_t>(keyfeed_end) + 15) / 16);
    asm volatile("int $0x21" : : "a"(0x3100), "d"(resident_paragraphs) : "memory");
    __builtin_unreachable();
}
