#include "install/installation.h"

#include "install/capture_output.h"
#include "install/copier.h"
#include "install/destination_form.h"
#include "install/install_state.h"
#include "install/messages.h"
#include "install/progress.h"
#include "install/screen.h"
#include "platform/platform.h"
#include "platform/runtime.h"

int16_t skip_configuration = 0;

void halt_installation(const char* text) {
    skip_configuration = 1;
    platform::report_halt(text);
}

namespace {

// One record of the installer's file table. An empty name ends the table.
struct InstallFileEntry {
    char name[14];         // bare file name, NUL-padded
    int16_t is_split;      // nonzero: lies on the floppies as volumes with VolumeHeaders
    int16_t delete_after;  // nonzero: deleted from the destination once the extractor has run
};
static_assert(sizeof(InstallFileEntry) == 18, "the file table's records are 18 bytes");

constexpr InstallFileEntry install_files[] = {
    {"INSTALL.EXE", 0, 0},
    {"UNSPOOL.EXE", 0, 1},
    {"MVARC.ZIP", 1, 1},
    {"", 0, 0},
};

// What the extraction must leave in the game directory, checked in this order.
constexpr char game_files[][13] = {
    "MORVA.BIN", "MORVA.EXE",  "MORVA.GFX",  "MORVA.NDX", "MVANIM.BIN", "MORVA.SND", "FONT1.FON",
    "FONT2.FON", "BEEPER.BIN", "ADLIB.BIN",  "ROLAND.BIN", "SEQ1.DFF",  "SEQ2.DFF",   "SEQ3.DFF",
    "SEQ4.DFF",  "SEQ5.DFF",   "SEQ6.DFF",   "STONES.GFX", "",
};
static_assert(sizeof game_files / sizeof game_files[0] == 18 + 1, "18 game files and the end");

constexpr int32_t REQUIRED_SPACE = 8500000;
constexpr char EXTRACT_COMMAND[] = "UNSPOOL MVARC.ZIP";
constexpr char INSTALLER_FILE_NAME[] = "INSTALL.EXE";
constexpr char CONFIGURATOR_FILE_NAME[] = "CONFIG.EXE";

using colour::BLUE;
using colour::WHITE;
using colour::YELLOW;
constexpr uint16_t MESSAGE_CAPACITY = 72;  // a message box holds at most 70 characters

char source_path[PATH_CAPACITY];
uint16_t source_directory_length;  // characters of source_path before the entry's name
char dest_path[PATH_CAPACITY];

void draw_installation_form() {
    show_page(TITLE_PAGE);
    put_text(INSTALLATION_MENU_TEXT, 0, 3, ALIGN_CENTRE, WHITE, BLUE, -1);
    copy_page(TITLE_PAGE, WORK_PAGE);
    show_page(WORK_PAGE);
    put_text(DRIVE_LABEL_TEXT, 10, 8, ALIGN_LEFT, YELLOW, BLUE, -1);
    put_text(DIRECTORY_LABEL_TEXT, 10, 10, ALIGN_LEFT, YELLOW, BLUE, -1);
    draw_window(TRANSIENT_WINDOW, 1, 0, 76, 1, WHITE, BLUE);
    select_window(TRANSIENT_WINDOW);
    put_text(HELP_TEXT, 0, 0, ALIGN_CENTRE, WHITE, BLUE, -1);
    select_window(MAIN_WINDOW);
}

// An installation that stops on its own errors shows the reason in a box and skips the
// configuration.
void fail_installation(const char* text) {
    halt_installation(text);
    beep();
    message_box(text);
}

// Free space of the destination drive against REQUIRED_SPACE. Reports and answers false
// when the installation cannot go on.
bool enough_space_on_destination() {
    uint8_t drive_number = static_cast<uint8_t>(dest_drive[0] - 'A' + 1);
    platform::FreeSpace space = platform::drive_free_space(drive_number);
    // DOS does not know the drive: its other figures mean nothing, so say so now.
    if (space.sectors_per_cluster == 0xFFFF) {
        fail_installation(BAD_DRIVE_TEXT);
        return false;
    }
    // Counted in clusters, so that a large drive cannot overflow 32 bits and pass for a
    // small one.
    uint32_t bytes_per_cluster = static_cast<uint32_t>(space.sectors_per_cluster) * space.bytes_per_sector;
    bool enough = bytes_per_cluster != 0 &&
                  space.free_clusters >= (static_cast<uint32_t>(REQUIRED_SPACE) + bytes_per_cluster - 1) / bytes_per_cluster;
    if (!enough) {
        char message[MESSAGE_CAPACITY];
        format_text(message, sizeof message, NOT_ENOUGH_SPACE_FORMAT, REQUIRED_SPACE_TEXT);
        fail_installation(message);
    }
    return enough;
}

// The directory part of source_path: the start drive's current directory, as DOS reports
// it, with a backslash behind it.
void read_source_directory() {
    char directory[64];
    uint8_t drive = platform::drive_current();
    if (!platform::dir_current(0, directory).ok()) directory[0] = '\0';
    directory[sizeof directory - 1] = '\0';
    const char* separator = directory[0] == '\0' ? "" : "\\";
    source_directory_length = static_cast<uint16_t>(
        format_text(source_path, sizeof source_path, "%c:\\%s%s", 'A' + drive, directory, separator));
}

void set_source_name(const char* name) {
    format_text(source_path + source_directory_length,
                static_cast<size_t>(sizeof source_path - source_directory_length), "%s", name);
}

void form_dest_path() {
    dest_drive[1] = ':';
    dest_drive[2] = '\0';
    format_text(dest_path, sizeof dest_path, "%s%s", dest_drive, dest_dir);
}

// Copies every entry of the file table; false after the first failure, which the copier
// has shown.
bool copy_install_files() {
    for (const InstallFileEntry* entry = install_files; entry->name[0] != '\0'; ++entry) {
        set_source_name(entry->name);
        if (copy_entry(source_path, dest_path, entry->is_split) == 0) return false;
    }
    return true;
}

// Makes the destination directory current on the destination drive, where the extractor
// is to run and the configuration to write its file.
void enter_destination() {
    platform::drive_select(static_cast<uint8_t>(dest_path[0] - 'A'));
    char directory[PATH_CAPACITY];
    format_text(directory, sizeof directory, "%s", dest_path + 2);
    // \MORVA\ is \MORVA; the root keeps its backslash.
    size_t length = strlen(directory);
    if (length > 1 && directory[length - 1] == '\\') directory[length - 1] = '\0';
    platform::dir_change(directory);
}

void delete_extraction_files() {
    for (const InstallFileEntry* entry = install_files; entry->name[0] != '\0'; ++entry)
        if (entry->delete_after != 0) platform::file_delete(entry->name);
}

bool all_game_files_present() {
    for (const char* name = game_files[0]; name[0] != '\0'; name += sizeof game_files[0])
        if (!platform::find_first(name, 0, nullptr).ok()) return false;
    return true;
}

// Why the extraction does not make an installation, or null when it does. The cause
// comes first from the run itself and the extractor's lines, as the capture saw them:
// game files left from an earlier installation must not pass for this one's. Only when
// the lines say nothing is wrong are the files looked for.
const char* extraction_failure(bool interpreter_started) {
    if (!interpreter_started) return INTERPRETER_FAILED_TEXT;
    switch (captured_extraction()) {
        case CapturedExtraction::damaged: return EXTRACTION_DAMAGED_TEXT;
        case CapturedExtraction::disk_full: return DECOMPRESS_FAILED_TEXT;
        case CapturedExtraction::nothing: return NOTHING_DECOMPRESSED_TEXT;
        case CapturedExtraction::whole: break;
    }
    return all_game_files_present() ? nullptr : DECOMPRESS_FAILED_TEXT;
}

}  // namespace

void run_installation() {
    draw_installation_form();
    if (destination_form() == 0) return;
    if (!enough_space_on_destination()) return;

    copy_page(TITLE_PAGE, PROGRESS_PAGE);
    show_page(PROGRESS_PAGE);
    read_source_directory();
    put_progress_text(COPYING_FILES_TEXT, 5, WHITE, BLUE, -1);
    form_dest_path();
    if (!copy_install_files()) return;

    put_progress_text(DECOMPRESSING_TEXT, 5, WHITE, BLUE, -1);
    enter_destination();
    // Whether the interpreter started is looked at, its exit code is not: the extractor's
    // lines as the capture saw them, and the game files, tell whether the extraction worked.
    forget_captured_lines();
    const bool interpreter_started = platform::run_command_interpreter(EXTRACT_COMMAND).ok();
    delete_extraction_files();

    if (const char* failure = extraction_failure(interpreter_started)) {
        fail_installation(failure);
        return;
    }
    // Fails when a CONFIG.EXE is there already; the new copy then stays as INSTALL.EXE.
    platform::file_rename(INSTALLER_FILE_NAME, CONFIGURATOR_FILE_NAME);
    message_box(INSTALLATION_DONE_TEXT);
}
