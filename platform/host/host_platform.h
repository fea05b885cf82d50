// What the Linux programs' start-up, the host stand-in command interpreter and the tests
// need of the Linux platform beyond platform.h. Host-only.
//
// Drives are mapped to folders from the environment, as a DOSBox user mounts them:
//   MORVA_DRIVE_A=/games/disk1:/games/disk2   a drive with one folder per disk
//   MORVA_DRIVE_C=/games/dos                  a drive with one folder
//   MORVA_CURRENT_DRIVE=A                     the drive current at start
//   MORVA_CWD_C=\MORVA                        the current directory of a drive at start
//   MORVA_DISK_A=2                            the disk in the drive at start (1 = first folder)
// Without MORVA_CURRENT_DRIVE the current drive is the one whose folder holds the Linux
// working directory (that folder's subdirectory becoming its current directory); when
// none does and C: is not mapped, C: is the Linux working directory, current at its root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace host {

// The Linux start-up of a program: loads the drive mapping (its complaints go to standard
// error), hands `entry` the parameters as DOS would, and leaves through program_exit so
// that the terminal is always given back. For the installer started from A: or B: (an
// installation) it also warns when no command interpreter can be found; in a terminal the
// installer waits for Enter after any warning, before its screen hides them.
enum class ProgramKind : uint8_t { plain, installer };
[[noreturn]] void run_program(int (*entry)(int, char**), int argc, char** argv,
                              ProgramKind kind = ProgramKind::plain);

// Reads the drive mapping from the environment, closes every file handle above 2, and
// gives back the complaints about it (a folder that is not there, a bad letter), one a
// line, to be shown before the program starts. Every platform call loads the mapping
// first if nothing has yet; tests call this again after changing the environment.
std::string load_drive_map();

// The program's parameters as DOS hands them over: the command tail is the parameters
// joined by blanks, and a parameter is a run of characters above 20h in it.
std::vector<std::string> dos_parameters(int argc, char** argv);

// Function 36h figures for a disk with these many free and total bytes: 512-byte
// sectors, clusters of 1 to 64 sectors so that the counts fit 16 bits, capped like DOS
// at 64 x 512 x 65535 bytes (just under 2 GB).
platform::FreeSpace free_space_figures(uint64_t free_bytes, uint64_t total_bytes);

// The Linux path of a DOS path: existing names are matched without regard to case, a
// name that is not there is given in DOS's form (upper case, 8.3). error is the DOS
// error code of a path that cannot be followed (0 when only the last name is missing).
// The folders on the way stay inside the drive, as for every request; the last name is
// given as it lies there, for a program the user names to be run (COMSPEC, a command).
struct LinuxPath {
    uint16_t error;
    std::string path;
    bool exists;
};
LinuxPath linux_path_of(const char* dos_path);

// The Linux folder of the current directory of the current drive ("" when the current
// drive is not mapped).
std::string current_linux_folder();

// Why the Linux working directory cannot be found (deleted while in use, a path longer
// than the system's limit), or "" when it can. A program started there ends at once:
// its drive C: and its current drive are taken from that folder.
std::string working_folder_problem();

// The environment entries ("NAME=value") that hand the mapping, the disks, the current
// drive and the current directories on to a child program.
std::vector<std::string> mapping_environment();

// Puts the next disk (folder) into every drive that has several, as DOSBox's Ctrl-F4
// does, and gives back a short note saying what is in the drives now.
std::string change_disks();

// What is in the drives that have several disks ("A: disk 1 of 3"), "" when none has.
std::string disks_in_drives();

}  // namespace host
