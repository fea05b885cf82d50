// The colour text pages and the BIOS video and keyboard services, drawn and read in the
// terminal with ncursesw. The terminal is taken over at the first BIOS call only, so a
// program that never touches the screen (the extractor) stays a plain stdout program.
// Without a terminal (input or output redirected) the pages are kept but not shown and
// keys are read from standard input all the same.
#include <curses.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/cp437.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/host/key_parser.h"
#include "platform/platform.h"

namespace host {
namespace {

constexpr long RENDER_INTERVAL_MS = 40;   // progress shows live without redrawing on every cell
constexpr int SEQUENCE_WAIT_MS = 50;      // how long an escape sequence may take to arrive
constexpr int BIOS_PAGES = 8;             // the BIOS keeps a cursor for eight pages
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
constexpr uint8_t DEFAULT_CURSOR_START = 6, DEFAULT_CURSOR_END = 7;

// Colour numbers of the display adapter (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey) as curses numbers them.
constexpr short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Screen {
    std::array<uint8_t, platform::TEXT_MEMORY_BYTES> text{};
    uint8_t page = 0;
    uint8_t cursor_start = DEFAULT_CURSOR_START, cursor_end = DEFAULT_CURSOR_END;
    std::array<std::array<uint8_t, 2>, BIOS_PAGES> cursor_at{};  // row, column
    bool started = false;    // the first BIOS call has been made
    bool terminal = false;   // curses owns the terminal
    bool suspended = false;  // handed to a child for the time being
    bool bright_colours = false;  // 16 colours: bright ones are colours 8-15, else bold
    bool dirty = true;
    timespec last_render{};
    std::string note;  // shown below the 25 rows when the terminal has room
    int unread = -1;   // a byte read ahead by the key parser
};

Screen screen;

void blank_pages() {
    for (size_t i = 0; i < screen.text.size(); i += 2) {
        screen.text[i] = ' ';
        screen.text[i + 1] = BLANK_ATTRIBUTE;
    }
}

// One pair per foreground and background the 3-bit background allows. With 8 colours the
// pair number is bg * 8 + (7 - fg), so light grey on black is pair 0, the terminal's own.
short pair_of(uint8_t attribute) {
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    if (screen.bright_colours) return static_cast<short>(1 + bg * 16 + fg);
    return static_cast<short>(bg * 8 + (7 - (fg & 7)));
}

void set_up_colours() {
    if (!has_colors()) return;
    start_color();
    screen.bright_colours = COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            if (!screen.bright_colours && fg >= 8) continue;
            short pair = pair_of(static_cast<uint8_t>(bg << 4 | fg));
            if (pair == 0) continue;
            short curses_fg = static_cast<short>(CURSES_COLOUR[fg & 7] + (fg >= 8 ? 8 : 0));
            init_pair(pair, curses_fg, CURSES_COLOUR[bg]);
        }
}

void on_fatal_signal(int signal_number) {
    restore_terminal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void catch_signals() {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(s, on_fatal_signal);
}

void start_terminal() {
    if (screen.started) return;
    screen.started = true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    std::setlocale(LC_CTYPE, "");  // ncursesw draws wide characters in the user's encoding
    SCREEN* terminal = newterm(nullptr, stdout, stdin);
    if (terminal == nullptr) return;
    set_term(terminal);
    screen.terminal = true;
    catch_signals();
    std::atexit(restore_terminal);
    cbreak();  // Ctrl-C still interrupts, as the user of a Linux terminal expects
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // the key parser reads the bytes itself
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_up_colours();
    screen.dirty = true;
}

long milliseconds_since(const timespec& then) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return (now.tv_sec - then.tv_sec) * 1000 + (now.tv_nsec - then.tv_nsec) / 1000000;
}

bool cursor_hidden() {
    // Shape 0,0 is how the installer parks the cursor; bit 5 of the start line or a start
    // below the end hides it on the adapter too.
    return (screen.cursor_start == 0 && screen.cursor_end == 0) || (screen.cursor_start & 0x20) ||
           screen.cursor_start > screen.cursor_end;
}

void mark_changed() {
    screen.dirty = true;
    render_if_due();
}

void change_disks_now() {
    screen.note = change_disks();
    screen.dirty = true;
    render_now();
}

// A byte of keyboard input: waiting for it when `wait_ms` is negative, -1 after the wait.
int read_input_byte(int wait_ms) {
    if (screen.unread >= 0) {
        int c = screen.unread;
        screen.unread = -1;
        return c;
    }
    if (screen.terminal) {
        wtimeout(stdscr, wait_ms);
        while (true) {
            int c = wgetch(stdscr);
            if (c == KEY_RESIZE) {
                clearok(stdscr, TRUE);
                render_now();
                continue;
            }
            if (c == ERR && wait_ms < 0) continue;  // a signal came between
            return c == ERR ? -1 : c;
        }
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (true) {
        int ready = poll(&input, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        unsigned char c;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n == 1) return c;
        if (wait_ms >= 0) return -1;
        // The keyboard has gone (standard input ended): nothing can answer a key wait.
        restore_terminal();
        std::fputs("No more keys: standard input has ended.\n", stderr);
        std::exit(1);
    }
}

}  // namespace

bool screen_is_up() { return screen.terminal && !screen.suspended; }

void render_if_due() {
    if (!screen.dirty || !screen_is_up()) return;
    if (milliseconds_since(screen.last_render) >= RENDER_INTERVAL_MS) render_now();
}

void render_now() {
    if (!screen_is_up()) return;
    int rows = LINES < platform::TEXT_ROWS ? LINES : platform::TEXT_ROWS;
    int columns = COLS < platform::TEXT_COLUMNS ? COLS : platform::TEXT_COLUMNS;
    const uint8_t* page = &screen.text[screen.page * platform::TEXT_PAGE_BYTES];
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const uint8_t* cell = page + (row * platform::TEXT_COLUMNS + column) * 2;
            uint8_t attribute = cell[1];
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437::TO_UNICODE[cell[0]]), 0};
            attr_t style = 0;
            if (!screen.bright_colours && (attribute & 0x08)) style |= A_BOLD;
            if (attribute & 0x80) style |= A_BLINK;
            cchar_t c;
            setcchar(&c, glyph, style, has_colors() ? pair_of(attribute) : 0, nullptr);
            mvadd_wch(row, column, &c);  // the bottom-right cell answers ERR yet is drawn
        }
    }
    if (LINES > platform::TEXT_ROWS) {
        move(platform::TEXT_ROWS, 0);
        clrtoeol();
        attr_set(A_NORMAL, 0, nullptr);
        mvaddnstr(platform::TEXT_ROWS, 0, screen.note.c_str(), COLS);
    }
    const auto& at = screen.cursor_at[screen.page];
    if (cursor_hidden()) {
        curs_set(0);
    } else {
        curs_set(1);
        move(at[0] < rows ? at[0] : rows - 1, at[1] < columns ? at[1] : columns - 1);
    }
    refresh();
    screen.dirty = false;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &screen.last_render);
}

void repaint_screen() {
    if (!screen_is_up()) return;
    clearok(curscr, TRUE);
    render_now();
}

void suspend_screen() {
    if (!screen_is_up()) return;
    def_prog_mode();
    endwin();
    screen.suspended = true;
}

void resume_screen() {
    if (!screen.terminal || !screen.suspended) return;
    screen.suspended = false;
    reset_prog_mode();
    repaint_screen();
}

void restore_terminal() {
    if (!screen.terminal) return;
    screen.terminal = false;
    if (!screen.suspended) endwin();
    std::fflush(stdout);
}

void terminal_bell() {
    if (screen_is_up()) {
        beep();
        return;
    }
    const char bell = 7;
    if (::write(STDOUT_FILENO, &bell, 1) < 0) { /* no terminal to ring */ }
}

}  // namespace host

namespace platform {

void bios_set_video_mode(uint8_t) {
    host::start_terminal();
    host::blank_pages();  // mode 3 (the only one the programs set) clears all pages, shows page 0
    host::screen.page = 0;
    host::screen.cursor_start = host::DEFAULT_CURSOR_START;
    host::screen.cursor_end = host::DEFAULT_CURSOR_END;
    host::screen.cursor_at = {};
    host::mark_changed();
}

void bios_set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    host::start_terminal();
    host::screen.cursor_start = start_line;
    host::screen.cursor_end = end_line;
    host::mark_changed();
}

void bios_set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
    host::start_terminal();
    if (page < host::BIOS_PAGES) host::screen.cursor_at[page] = {row, column};
    host::mark_changed();
}

void bios_select_page(uint8_t page) {
    host::start_terminal();
    if (page < TEXT_PAGE_COUNT) host::screen.page = page;
    host::mark_changed();
}

uint16_t bios_read_key() {
    host::start_terminal();
    host::render_now();
    while (true) {
        int first = host::read_input_byte(-1);
        keys::ParsedKey parsed = keys::parse_key(first, [] { return host::read_input_byte(host::SEQUENCE_WAIT_MS); });
        if (parsed.unread >= 0) host::screen.unread = parsed.unread;
        if (parsed.kind == keys::ParsedKey::Kind::change_disk) host::change_disks_now();
        if (parsed.kind == keys::ParsedKey::Kind::key) {
            if (!host::screen.note.empty()) {  // the note has been read once a key is pressed
                host::screen.note.clear();
                host::screen.dirty = true;
            }
            return parsed.word;
        }
    }
}

uint8_t text_peek(uint16_t offset) { return offset < TEXT_MEMORY_BYTES ? host::screen.text[offset] : 0; }

void text_poke(uint16_t offset, uint8_t value) {
    if (offset >= TEXT_MEMORY_BYTES) return;
    host::screen.text[offset] = value;
    host::mark_changed();
}

void text_copy(uint16_t target_offset, uint16_t source_offset, uint16_t cell_count) {
    uint32_t bytes = cell_count * 2u;
    uint32_t end = (target_offset > source_offset ? target_offset : source_offset) + bytes;
    if (end > TEXT_MEMORY_BYTES) bytes -= (end - TEXT_MEMORY_BYTES < bytes ? end - TEXT_MEMORY_BYTES : bytes);
    if (bytes) std::memmove(&host::screen.text[target_offset], &host::screen.text[source_offset], bytes);
    host::mark_changed();
}

void text_fill(uint16_t offset, uint8_t character, uint8_t attribute, uint16_t cell_count) {
    for (uint32_t at = offset, n = 0; n < cell_count && at + 1 < TEXT_MEMORY_BYTES; ++n, at += 2) {
        host::screen.text[at] = character;
        host::screen.text[at + 1] = attribute;
    }
    host::mark_changed();
}

}  // namespace platform
