// Shared between the Linux platform's own files; not for the programs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host_folders.h"
#include "platform/platform.h"

namespace host {

// ---- host_drives.cpp ----
void ensure_drive_map();
bool drive_mapped(uint8_t drive);
bool drive_read_only(uint8_t drive);  // nothing on it may be created, changed or removed
uint8_t current_drive_number();
void set_current_drive(uint8_t drive);
const std::vector<std::string>* current_directory_parts(uint8_t drive);  // nothing for an unmapped drive
void set_current_directory(uint8_t drive, std::vector<std::string> parts);
const std::string& drive_folder(uint8_t drive);  // the folder of the disk in the drive (until the map changes)
// The Linux folder of a drive's directory given as normal DOS parts; error 3 when a part
// is not a folder there.
uint16_t folder_of(uint8_t drive, const std::vector<std::string>& parts, std::string* folder);
// The entry of a Linux folder whose DOS name is `normal`, or "" when there is none.
std::string entry_named(const std::string& folder, const std::string& normal);

// ---- floppy_images.cpp ----
// Reads the files of a FAT floppy image with mtools into a folder of this process's own,
// and gives that folder, or "" and why in `complaint`.
std::string unpack_floppy_image(const std::string& image, std::string* complaint);
void remove_unpacked_images();  // every folder unpack_floppy_image made; also at exit

// ---- host_handles.cpp ----
void close_all_files();
void set_sink(platform::ConsoleSink sink);
platform::ConsoleSink sink();  // where handle 1 goes while set

// ---- host_files.cpp (and host_requests.h) ----
// The folder that one path of a request led to, for the request's next path: a path to
// the same directory takes it as it was just found, rather than look at the way again.
struct RequestFolder {
    bool known = false;
    uint8_t drive = 0;
    std::vector<std::string> parts;
    FolderChain folder;
};
// The status of the regular file a DOS path names, with links followed within the drive
// only; false when it names none.
bool file_identity(const char* dos_path, struct stat* st, RequestFolder* request = nullptr);

// ---- host_console.cpp ----
// Whether a standard handle (0 to 2) is a terminal, asked of Linux once per run: nothing
// in the programs changes what their standard handles are. Another fd is asked each time.
bool console_is_terminal(int fd);
void forget_console_kinds();  // a new run (the drive mapping read again): ask again
// The bytes as the screen shows them: CP437 glyphs, control bytes other than CR, LF, BEL,
// BS and TAB as their glyphs, never as the terminal's own control sequences.
void write_to_terminal(int fd, const uint8_t* bytes, uint16_t count);

// ---- host_programs.cpp: the way to the screen ----
// What the file and program services ask of the terminal screen. The screen puts its own
// in when it starts; until then (and for ever in the extractor, which is linked without
// the screen and its terminal library) they do nothing, and the bell rings on standard
// output.
struct ScreenHooks {
    bool (*is_up)();
    void (*render_if_due)();
    void (*render_now)();
    void (*repaint)();
    void (*suspend)();
    void (*resume)();
    void (*restore_terminal)();
    void (*ring_bell)();
};
const ScreenHooks& screen_hooks();
void attach_screen(const ScreenHooks* hooks);

// ---- host_screen.cpp (outside it, through screen_hooks) ----
bool screen_is_up();
void render_if_due();          // cheap: a flag test unless the text changed
void render_now();             // the visible page, the cursor and the note line
void repaint_screen();         // every cell again, whatever the terminal shows now
void suspend_screen();         // hands the terminal to a child program
void resume_screen();
void restore_terminal();       // idempotent; not from a signal handler (stopping.h has that case)
void terminal_bell();

}  // namespace host
