// The split-volume copier: moves one entry of the installer's file table from the floppies
// into the destination directory. A split entry lies on the disks as volumes, one a disk,
// each opened by a VolumeHeader; they are joined into one file on the way, and the user is
// asked for each further disk.
#pragma once

#include <cstdint>

#include "install/paths.h"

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

// Copies one entry: 1 when it is complete in the destination, 0 after a failure that has
// been shown, acknowledged with a key and recorded in skip_configuration.
//   source_path  the entry on the start drive, e.g. A:\MVARC.ZIP; upper-cased in place
//   dest_path    destination drive and directory, e.g. C:\MORVA
//   is_split     nonzero: the file lies on the disks as volumes with VolumeHeaders
// Expects page 2 shown and slot 0 selected, and leaves them so, with the start drive current.
int16_t copy_entry(char* source_path, const char* dest_path, int16_t is_split);
