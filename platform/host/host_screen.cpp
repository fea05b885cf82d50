// The colour text pages and the BIOS video and keyboard services, drawn and read in the
// terminal with ncursesw. The terminal is taken over at the first BIOS call only, so a
// program that never touches the screen (the extractor) stays a plain stdout program. A
// program that does needs a terminal that can place the cursor and show colours, and is
// refused before it reads a key when it has none.
#include <curses.h>
#include <term.h>
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/host/key_parser.h"
#include "platform/host/stopping.h"
#include "platform/host/terminal_colours.h"
#include "platform/platform.h"

namespace host {
namespace {

constexpr long RENDER_INTERVAL_MS = 40;   // progress shows live without redrawing on every cell
constexpr int SEQUENCE_WAIT_MS = 50;      // how long an escape sequence may take to arrive
constexpr int SIZE_CHECK_INTERVAL_MS = 200;
constexpr int BIOS_PAGES = 8;             // the BIOS keeps a cursor for eight pages
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
constexpr uint8_t DEFAULT_CURSOR_START = 6, DEFAULT_CURSOR_END = 7;

// The disk line: the last row, over the background pattern that no window of the programs
// covers. At rest it says what is in the drives; just after a change it says so brightly.
constexpr int DISK_LINE_ROW = platform::TEXT_ROWS - 1;
constexpr uint8_t DISK_LINE_ATTRIBUTE = 0x70;     // black on light grey
constexpr uint8_t DISK_CHANGED_ATTRIBUTE = 0x1E;  // yellow on blue
constexpr const char* DISK_KEYS_TEXT = "F4 or Ctrl-F4 changes disks.";
// At a prompt that no key leaves (show_way_out), the row says what still does.
constexpr const char* WAY_OUT_TEXT = "Ctrl-C ends the installer.";
constexpr size_t DISK_LINE_TEXT_MAX = platform::TEXT_COLUMNS - 2;  // a blank either side

// Colour numbers of the display adapter (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey) as curses numbers them.
constexpr short CURSES_COLOUR[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Colours : uint8_t {
    eight,    // the bright colours are the dark ones in bold
    sixteen,  // the terminal's own palette; bright foregrounds in bold as well, as some
              // palettes hardly tell white from light grey
    indexed,  // 256 colours: the fixed colour nearest each VGA colour
    direct,   // 24-bit: the VGA colours themselves
};

struct Screen {
    std::array<uint8_t, platform::TEXT_MEMORY_BYTES> text{};
    uint8_t page = 0;
    uint8_t cursor_start = DEFAULT_CURSOR_START, cursor_end = DEFAULT_CURSOR_END;
    std::array<std::array<uint8_t, 2>, BIOS_PAGES> cursor_at{};  // row, column
    bool started = false;    // the first BIOS call has been made
    bool terminal = false;   // curses owns the terminal
    bool suspended = false;  // handed to a child for the time being
    Colours colours = Colours::eight;
    bool unicode_glyphs = true;  // false: line drawing and ASCII stand-ins
    bool was_too_small = false;  // the size notice is up
    int drawn_rows = 0, drawn_columns = 0;  // the terminal's size at the last drawing
    bool dirty = true;
    timespec last_render{};
    std::string note;  // what a disk change did, until the next key
    bool way_out = false;  // the program waits at a prompt that no key leaves
    int unread = -1;   // a byte read ahead by the key parser
};

Screen screen;

void blank_pages() {
    for (size_t i = 0; i < screen.text.size(); i += 2) {
        screen.text[i] = ' ';
        screen.text[i + 1] = BLANK_ATTRIBUTE;
    }
}

// With 8 colours one pair per foreground and background, bg * 8 + (7 - fg), so that light
// grey on black is pair 0, the terminal's own (such terminals often have 64 pairs only).
// Otherwise one pair for each of the 16 foregrounds on the 8 backgrounds.
short pair_of(uint8_t attribute) {
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    if (screen.colours == Colours::eight) return static_cast<short>(bg * 8 + (7 - (fg & 7)));
    return static_cast<short>(1 + bg * 16 + fg);
}

int terminal_colour(int number) {
    switch (screen.colours) {
        case Colours::direct: {
            // Direct-colour terminal types take the lowest values (below 8, 16 or 256) as
            // their palette's colours: black and blue go out a shade of red and green off.
            uint32_t rgb = terminal_colours::VGA_RGB[number];
            return static_cast<int>(rgb < 0x100 ? rgb | 0x010100 : rgb);
        }
        case Colours::indexed: return terminal_colours::nearest_xterm_colour(terminal_colours::VGA_RGB[number]);
        default: return CURSES_COLOUR[number & 7] + (number >= 8 ? 8 : 0);
    }
}

void set_up_colours() {
    start_color();
    if (COLORS >= 0x1000000)
        screen.colours = Colours::direct;
    else if (COLORS >= 256)
        screen.colours = Colours::indexed;
    else if (COLORS >= 16)
        screen.colours = Colours::sixteen;
    if (COLOR_PAIRS < 1 + 8 * 16) screen.colours = Colours::eight;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            if (screen.colours == Colours::eight) {
                if (fg >= 8) continue;
                short pair = pair_of(static_cast<uint8_t>(bg << 4 | fg));
                if (pair != 0) init_pair(pair, CURSES_COLOUR[fg], CURSES_COLOUR[bg]);
                continue;
            }
            init_extended_pair(pair_of(static_cast<uint8_t>(bg << 4 | fg)), terminal_colour(fg), terminal_colour(bg));
        }
}

attr_t style_of(uint8_t attribute) {
    attr_t style = 0;
    bool bright = (attribute & 0x08) != 0;
    if (bright && (screen.colours == Colours::eight || screen.colours == Colours::sixteen)) style |= A_BOLD;
    if (attribute & 0x80) style |= A_BLINK;
    return style;
}

// ---- giving the terminal back ----
// At the program's end curses gives the terminal back (endwin). A program ended by a
// signal cannot call on curses: the terminal's modes as they were before, and the bytes
// that end curses' use of it, are made ready when it starts, for a handler to set and
// write. Either way the terminal is touched only while this program is in the foreground:
// in the background (stopped with Ctrl-Z, then killed) it would be stopped again for
// touching it, and the terminal is the shell's by then.

struct TerminalAsFound {
    volatile sig_atomic_t in_program_mode = 0;  // curses has it: the modes and bytes below are due
    termios modes{};
    char ending[256] = {};  // the attributes and the cursor as normal, out of the alternate screen
    size_t ending_length = 0;
    char clearing[64] = {};  // clears the screen, for a type without an alternate screen (linux)
    size_t clearing_length = 0;
};
TerminalAsFound as_found;

bool in_foreground() { return tcgetpgrp(STDOUT_FILENO) == getpgrp(); }

// Appends a terminfo string (its padding taken out) to `out`, while it fits.
void append_capability(const char* capability, char* out, size_t capacity, size_t* length) {
    const char* value = tigetstr(capability);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    for (size_t i = 0; value[i] != '\0'; ++i) {
        if (value[i] == '$' && value[i + 1] == '<') {  // $<5> and the like: a delay, not bytes
            const char* close = std::strchr(value + i, '>');
            if (close != nullptr) {
                i = static_cast<size_t>(close - value);
                continue;
            }
        }
        if (*length + 1 < capacity) out[(*length)++] = value[i];
    }
}

bool has_alternate_screen() {
    const char* value = tigetstr("rmcup");
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

void make_ready_to_give_back() {
    as_found.ending_length = as_found.clearing_length = 0;
    append_capability("sgr0", as_found.ending, sizeof as_found.ending, &as_found.ending_length);
    append_capability("cnorm", as_found.ending, sizeof as_found.ending, &as_found.ending_length);
    if (!has_alternate_screen())
        append_capability("clear", as_found.clearing, sizeof as_found.clearing, &as_found.clearing_length);
    append_capability("rmcup", as_found.ending, sizeof as_found.ending, &as_found.ending_length);
}

void write_all(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(STDOUT_FILENO, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

// The terminal's step when the program stops (stopping.h). At exit curses is still
// there to be asked; in a signal handler only what is safe there is done, with SIGTTOU
// ignored meanwhile so that a program put into the background between the look and the
// writing is not stopped by it.
void give_terminal_back(stopping::Way way) {
    if (way == stopping::Way::exiting) {
        restore_terminal();
        return;
    }
    if (!as_found.in_program_mode) return;
    as_found.in_program_mode = 0;
    if (!in_foreground()) return;
    struct sigaction ignored {}, before {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(SIGTTOU, &ignored, &before);
    write_all(as_found.clearing, as_found.clearing_length);
    write_all(as_found.ending, as_found.ending_length);
    tcsetattr(STDIN_FILENO, TCSANOW, &as_found.modes);
    sigaction(SIGTTOU, &before, nullptr);
}

// ---- what the terminal can do ----

[[noreturn]] void refuse_terminal(const std::string& why) {
    std::fputs(("This program draws its screens in a terminal: " + why + "\n").c_str(), stderr);
    std::exit(1);
}

bool has_string(const char* capability) {
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

bool has_direct_colour() { return tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || has_string("RGB"); }

bool user_asks_for_direct_colour() {
    const char* colour_term = getenv("COLORTERM");
    return colour_term != nullptr && (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
}

// Loads a terminal type's description quietly; false when this machine has none for it.
bool terminal_type_known(const std::string& type) {
    int error = 0;
    return setupterm(type.c_str(), STDOUT_FILENO, &error) == OK;
}

// The terminal type to draw with, or a refusal: input and output must be a terminal that
// can place the cursor and has colours. A terminal that says it shows 24-bit colour
// (COLORTERM) while its type does not is drawn as the direct-colour variant of that type
// when this machine knows one (xterm-256color: xterm-direct).
std::string terminal_type_to_use() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) refuse_terminal("standard input and output are not a terminal.");
    const char* term = getenv("TERM");
    if (term == nullptr || *term == '\0') refuse_terminal("TERM is not set.");
    std::string type = term;
    if (!terminal_type_known(type))  // a generic type (dumb) is not loaded either
        refuse_terminal("TERM=" + type + " cannot place the cursor or show colours, or is not known here.");
    bool places_cursor = has_string("cup"), shows_colours = tigetnum("colors") >= 8;
    bool direct = has_direct_colour();
    del_curterm(cur_term);
    if (!places_cursor || !shows_colours)
        refuse_terminal("TERM=" + type + " cannot " +
                        (places_cursor ? "show colours." : shows_colours ? "place the cursor." : "place the cursor or show colours."));
    if (!direct && user_asks_for_direct_colour()) {
        std::string variant = type.substr(0, type.find('-')) + "-direct";
        if (terminal_type_known(variant)) {
            bool variant_direct = has_direct_colour() && has_string("cup");
            del_curterm(cur_term);
            if (variant_direct) type = variant;
        }
    }
    return type;
}

// CP437 glyphs need a UTF-8 locale; a locale that is not installed leaves the C locale.
const ScreenHooks TERMINAL_SCREEN = {screen_is_up,   render_if_due, render_now,       repaint_screen,
                                     suspend_screen, resume_screen, restore_terminal, terminal_bell};

bool locale_shows_unicode() {
    return std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void start_terminal() {
    if (screen.started) return;
    screen.started = true;
    std::string type = terminal_type_to_use();
    screen.unicode_glyphs = locale_shows_unicode();
    tcgetattr(STDIN_FILENO, &as_found.modes);
    // Before curses starts: it then leaves the ending signals to the handlers there.
    stopping::on_stop(stopping::Step::terminal, give_terminal_back);
    SCREEN* terminal = newterm(type.c_str(), stdout, stdin);
    if (terminal == nullptr) refuse_terminal("TERM=" + type + " could not be opened.");
    set_term(terminal);
    make_ready_to_give_back();
    screen.terminal = true;
    as_found.in_program_mode = 1;
    attach_screen(&TERMINAL_SCREEN);
    cbreak();  // Ctrl-C still interrupts, as the user of a Linux terminal expects
    noecho();
    nonl();
    keypad(stdscr, FALSE);  // the key parser reads the bytes itself
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_up_colours();
    screen.dirty = true;
}

// ---- drawing ----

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

// curses learns of a new size only while it reads a key; progress drawn meanwhile asks
// the terminal itself.
void follow_terminal_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row != LINES || size.ws_col != COLS) resize_term(size.ws_row, size.ws_col);
}

bool terminal_too_small() { return LINES < platform::TEXT_ROWS || COLS < platform::TEXT_COLUMNS; }

void draw_size_notice() {
    std::string now = std::to_string(COLS) + " x " + std::to_string(LINES);
    const std::string notice[] = {
        "The terminal is too small: " + now + ".",
        "This program needs 80 x 25.",
        "Make the terminal larger,",
        "or press Ctrl-C to end.",
    };
    constexpr int LINE_COUNT = sizeof notice / sizeof notice[0];
    erase();
    attr_set(A_NORMAL, 0, nullptr);
    int top = LINES > LINE_COUNT ? (LINES - LINE_COUNT) / 2 : 0;
    for (int i = 0; i < LINE_COUNT && top + i < LINES; ++i) {
        int width = static_cast<int>(notice[i].size());
        int left = COLS > width ? (COLS - width) / 2 : 0;
        mvaddnstr(top + i, left, notice[i].c_str(), COLS - left);
    }
    curs_set(0);
}

void draw_cell(int row, int column, uint8_t character, uint8_t attribute) {
    attr_t style = style_of(attribute);
    short pair = pair_of(attribute);
    if (screen.unicode_glyphs) {
        wchar_t glyph[2] = {static_cast<wchar_t>(cp437::TO_UNICODE[character]), 0};
        cchar_t c;
        setcchar(&c, glyph, style, pair, nullptr);
        mvadd_wch(row, column, &c);  // the bottom-right cell answers ERR yet is drawn
        return;
    }
    cp437::StandIn stand_in = cp437::stand_in(character);
    chtype c = stand_in.line_drawing ? NCURSES_ACS(stand_in.line_drawing) : static_cast<unsigned char>(stand_in.ascii);
    mvaddch(row, column, c | style | COLOR_PAIR(pair));
}

// The disk line's text and colours, or "" when there is nothing to say: what is in the
// drives and the keys that change disks, or just after a change what it did; at a prompt
// that no key leaves, also the way out. The first wording that fits the row is taken, and
// the way out is the last thing to give way.
std::string disk_line(uint8_t* attribute) {
    const std::string disks = disks_in_drives();
    const std::string way_out = screen.way_out ? std::string(" ") + WAY_OUT_TEXT : std::string{};
    const std::string keys = std::string(". ") + DISK_KEYS_TEXT;
    std::vector<std::string> wordings;
    if (screen.note.empty()) {
        *attribute = DISK_LINE_ATTRIBUTE;
        if (disks.empty()) return screen.way_out ? WAY_OUT_TEXT : std::string{};
        wordings = {disks + keys + way_out, disks + "." + way_out};
    } else {
        *attribute = DISK_CHANGED_ATTRIBUTE;
        if (disks.empty()) return screen.note + "." + way_out;
        // The note names the folders too, when the row has room for them.
        wordings = {screen.note + keys + way_out, "Disk changed: " + disks + keys + way_out,
                    "Disk changed: " + disks + "." + way_out};
    }
    for (const std::string& wording : wordings)
        if (wording.size() <= DISK_LINE_TEXT_MAX) return wording;
    return wordings.back();
}

void draw_disk_line() {
    uint8_t attribute = 0;
    std::string text = disk_line(&attribute);
    if (text.empty()) return;
    text = " " + text.substr(0, DISK_LINE_TEXT_MAX) + " ";
    int left = (platform::TEXT_COLUMNS - static_cast<int>(text.size())) / 2;
    for (size_t i = 0; i < text.size(); ++i)
        draw_cell(DISK_LINE_ROW, left + static_cast<int>(i), static_cast<uint8_t>(text[i]), attribute);
}

void draw_page() {
    const uint8_t* page = &screen.text[screen.page * platform::TEXT_PAGE_BYTES];
    for (int row = 0; row < platform::TEXT_ROWS; ++row)
        for (int column = 0; column < platform::TEXT_COLUMNS; ++column) {
            const uint8_t* cell = page + (row * platform::TEXT_COLUMNS + column) * 2;
            draw_cell(row, column, cell[0], cell[1]);
        }
    draw_disk_line();
    const auto& at = screen.cursor_at[screen.page];
    if (cursor_hidden()) {
        curs_set(0);
    } else {
        curs_set(1);
        move(at[0] < platform::TEXT_ROWS ? at[0] : platform::TEXT_ROWS - 1,
             at[1] < platform::TEXT_COLUMNS ? at[1] : platform::TEXT_COLUMNS - 1);
    }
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

// ---- keys ----

void redraw_if_resized() {
    follow_terminal_size();
    if (LINES != screen.drawn_rows || COLS != screen.drawn_columns) render_now();
}

// A byte of keyboard input: waiting for it when `wait_ms` is negative, -1 after the wait.
int read_input_byte(int wait_ms) {
    if (screen.unread >= 0) {
        int c = screen.unread;
        screen.unread = -1;
        return c;
    }
    // A long wait looks at the terminal's size now and then: a resize may come at any
    // moment, also while curses is not reading, and is drawn at once.
    wtimeout(stdscr, wait_ms < 0 ? SIZE_CHECK_INTERVAL_MS : wait_ms);
    while (true) {
        int c = wgetch(stdscr);
        if (c == KEY_RESIZE) {
            clearok(stdscr, TRUE);
            render_now();
            continue;
        }
        if (c != ERR) return c;
        if (wait_ms >= 0) return -1;
        redraw_if_resized();
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // The terminal has gone: nothing can answer a key wait.
            restore_terminal();
            std::fputs("No more keys: the terminal has gone.\n", stderr);
            std::exit(1);
        }
        // else the interval passed, or a signal came between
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
    follow_terminal_size();
    bool too_small = terminal_too_small();
    if (too_small) {
        draw_size_notice();
    } else {
        if (screen.was_too_small) {
            flushinp();  // keys typed at the notice do nothing
            clearok(curscr, TRUE);
            erase();
        }
        draw_page();
    }
    screen.was_too_small = too_small;
    screen.drawn_rows = LINES;
    screen.drawn_columns = COLS;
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
    as_found.in_program_mode = 0;
    def_prog_mode();
    endwin();
    screen.suspended = true;
}

void resume_screen() {
    if (!screen.terminal || !screen.suspended) return;
    screen.suspended = false;
    reset_prog_mode();
    as_found.in_program_mode = 1;
    repaint_screen();
}

// The screen the program leaves is blank, as the mode set before a DOS program ends
// leaves it: a terminal type without an alternate screen to leave is cleared.
void restore_terminal() {
    if (!screen.terminal) return;
    screen.terminal = false;
    as_found.in_program_mode = 0;
    if (!screen.suspended && in_foreground()) {
        endwin();
        std::fflush(stdout);
        write_all(as_found.clearing, as_found.clearing_length);
    }
    std::fflush(stdout);
}

void terminal_bell() {
    if (screen_is_up()) {
        beep();
        return;
    }
    const char bell_byte = 7;
    if (::write(STDOUT_FILENO, &bell_byte, 1) < 0) { /* no terminal to ring */ }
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

void show_way_out(bool shown) {
    if (host::screen.way_out == shown) return;
    host::screen.way_out = shown;
    host::mark_changed();
}

uint16_t bios_read_key() {
    host::start_terminal();
    host::render_now();
    while (true) {
        int first = host::read_input_byte(-1);
        keys::ParsedKey parsed = keys::parse_key(first, [] { return host::read_input_byte(host::SEQUENCE_WAIT_MS); });
        if (parsed.unread >= 0) host::screen.unread = parsed.unread;
        host::redraw_if_resized();  // a key typed just after a resize meets the screen it sees
        if (host::terminal_too_small()) continue;  // only Ctrl-C acts while the size notice is up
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
