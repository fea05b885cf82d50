// Every text the installer shows, in one place, so that a reader sees them all at a glance.
// Bytes are code page 437 (18h and 19h are the up and down arrows). Keep this a plain list.
#pragma once

// Title screen.
constexpr char TITLE_TEXT[] = "THE LONG NIGHT OF MORVA";
constexpr char CREDIT_TEXT[] = "Published by Lantern Hill Software";

// The help window at the top of the menus and of the destination form.
constexpr char HELP_TEXT[] = "Use \x18\x19 to move cursor, ENTER to select";

// Buttons.
constexpr char OK_BUTTON_TEXT[] = "  OK  ";

// Configuration menus. The first of the two leading spaces of a line holds the check mark.
constexpr char SOUND_MENU_TITLE[] = "SOUND CONFIGURATION MENU";
constexpr char SOUND_NONE_TEXT[] = "  No sound";
constexpr char SOUND_SPEAKER_TEXT[] = "  Internal speaker";
constexpr char SOUND_ADLIB_TEXT[] = "  Adlib/Sound Blaster or compatible";
constexpr char SOUND_ROLAND_TEXT[] = "  Roland card";
constexpr char INPUT_MENU_TITLE[] = "INPUT CONFIGURATION MENU";
constexpr char INPUT_KEYBOARD_TEXT[] = "  Keyboard";
constexpr char INPUT_MOUSE_TEXT[] = "  Mouse";
constexpr char CHECK_MARK_TEXT[] = "\xFB";
constexpr char CONFIGURATION_DONE_TEXT[] = "Done, hit any key to exit";
constexpr char CONFIGURATION_WRITE_ERROR_TEXT[] = "Error : unable to write the configuration file.";

// The game's configuration and saved-game file.
constexpr char CONFIGURATION_FILE_NAME[] = "MVCONSAV.$$$";
constexpr char EMPTY_SAVE_SLOT_NAME[] = "    **** EMPTY ****";

// Destination form (its labels and heading are drawn by the installation).
constexpr char DEFAULT_DEST_DRIVE[] = "C";
constexpr char DEFAULT_DEST_DIR[] = "\\MORVA";

// Installation: heading and labels of the destination form, the progress page.
constexpr char INSTALLATION_MENU_TEXT[] = "INSTALLATION MENU";
constexpr char DRIVE_LABEL_TEXT[] = "Drive        :";
constexpr char DIRECTORY_LABEL_TEXT[] = "Directory    :";
constexpr char COPYING_FILES_TEXT[] = "COPYING FILES :";
constexpr char DECOMPRESSING_TEXT[] = "Decompressing files";
// A progress line: the volume, two double lines and a right-pointing triangle, the destination.
constexpr char PROGRESS_LINE_FORMAT[] = "%s \xCD\xCD\x10 %s";
constexpr char INSERT_DISK_FORMAT[] = " Insert disk #%d, hit any key to continue :";

// Installation: outcomes. Those that stop the installation end in "halting".
constexpr char REQUIRED_SPACE_TEXT[] = "8.5mb";
constexpr char NOT_ENOUGH_SPACE_FORMAT[] = "Error : not enough disk space, requires %s.";
constexpr char BAD_DRIVE_TEXT[] = "Error in destination drive specification, halting.";
constexpr char NO_MEMORY_TEXT[] = "Error : not enough memory, halting.";
constexpr char OUTPUT_OPEN_FAILED_TEXT[] = "Error : unable to open output file, halting";
constexpr char SOURCE_READ_FAILED_TEXT[] = "Error : unable to read from the disk, halting.";
constexpr char OUTPUT_WRITE_FAILED_TEXT[] = "Error : unable to write output file, halting.";
// The output file would be the file being read (the destination is the disk's own
// directory, under the same or another drive letter): it is not created.
constexpr char OUTPUT_IS_SOURCE_TEXT[] = "Error : destination and source are the same, halting.";
// The extraction, by what the extractor's lines say. A full destination, or game files
// missing when no line says why:
constexpr char DECOMPRESS_FAILED_TEXT[] =
    "Error : unable to decompress all files, requires more disk space.";
// Damaged data on the disks: a CRC error, a header that cannot be read, an archive cut
// short, a method the extractor does not know, a read that failed.
constexpr char EXTRACTION_DAMAGED_TEXT[] = "Error : decompression failed (damaged disk), halting.";
// The program COMSPEC names could not be started.
constexpr char INTERPRETER_FAILED_TEXT[] = "Error : unable to start the command interpreter, halting.";
// The extractor wrote no line of a member: it did not run, or found nothing to extract.
constexpr char NOTHING_DECOMPRESSED_TEXT[] = "Error : nothing was decompressed, halting.";
constexpr char INSTALLATION_DONE_TEXT[] = "Done, hit any key to configure.";
