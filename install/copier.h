// The split-volume copier: moves one entry of the installer's file table from the floppies
// into the destination directory. A split entry lies on the disks as volumes, one a disk,
// each opened by a VolumeHeader; they are joined into one file on the way, and the user is
// asked for each further disk.
#pragma once

#include <cstdint>

// One buffer that fits a single 64 KB segment; a volume filling a 1.44 MB disk takes 23 reads.
constexpr uint16_t COPY_BUFFER_SIZE = 64000;
constexpr uint16_t COPY_BUFFER_PARAGRAPHS = COPY_BUFFER_SIZE / 16;
static_assert(COPY_BUFFER_SIZE % 16 == 0, "the copy buffer is allocated in paragraphs");

// Start of every volume of a split file (little-endian, 16 bytes).
struct VolumeHeader {
    char file_name[14];     // the whole file's name in upper case, e.g. MVARC.ZIP, NUL-terminated
    int16_t volume_number;  // 1 on disk 1, 2 on disk 2, ...; LAST_VOLUME on the last one
};
static_assert(sizeof(VolumeHeader) == 16, "the header is read as 16 bytes");
constexpr int16_t LAST_VOLUME = -1;

// Text sizes, terminator included. Paths are at most 80 characters; a directory at most 65,
// as DOS and the destination form allow.
constexpr uint16_t PATH_CAPACITY = 81;
constexpr uint16_t DIRECTORY_CAPACITY = 66;
constexpr uint16_t BASE_NAME_CAPACITY = 9;
constexpr uint16_t EXTENSION_CAPACITY = 5;

// A path split into its four parts. Parts that are too long keep their first characters.
struct PathParts {
    char drive[3];                         // letter and colon, or empty
    char directory[DIRECTORY_CAPACITY];    // up to and including the last '\' or '/'
    char base_name[BASE_NAME_CAPACITY];    // at most 8 characters
    char extension[EXTENSION_CAPACITY];    // the last dot and what follows, at most 4 characters
};

// Leading blanks are skipped and at most 80 characters looked at.
void split_path(const char* path, PathParts* parts);
// drive (letter and colon, or empty), then the directory with a '\' behind it unless it is
// empty or already ends in a separator, then the base name and the extension. The result is
// cut to fit `capacity`.
void merge_path(char* out, uint16_t capacity, const char* drive, const char* directory,
                const char* base_name, const char* extension);

// Copies one entry: 1 when it is complete in the destination, 0 after a failure that has
// been shown, acknowledged with a key and recorded in skip_configuration.
//   source_path  the entry on the start drive, e.g. A:\MVARC.ZIP; upper-cased in place
//   dest_path    destination drive and directory, e.g. C:\MORVA
//   is_split     nonzero: the file lies on the disks as volumes with VolumeHeaders
// Expects page 2 shown and slot 0 selected, and leaves them so, with the start drive current.
int16_t copy_entry(char* source_path, const char* dest_path, int16_t is_split);

// Makes sure a directory (given without a drive) exists on the current drive, parents
// first. One that exists already becomes the drive's current directory. A trailing
// backslash is removed in place; the root "\" stays as it is.
void make_path(char* directory);

// The bell, through the DOS character output that the output capture lets pass.
void beep();

// Texts on the progress page stand in row progress_row + 4 of the main window. With many
// volumes that row runs on past the page; these keep every such text on the page.
//   put_progress_text draws nothing when the row is off the page;
//   put_progress_error draws on the page's last row instead, so that the reason is seen.
void put_progress_text(const char* text, int16_t x, int16_t foreground, int16_t background,
                       int16_t field_width);
void put_progress_error(const char* text);
