// The portable half of the output capture: what a child program writes to standard output
// becomes progress dots behind "Decompressing files", one for each carriage return. On Linux
// the bytes arrive through the ConsoleSink (platform.h); on DOS the interrupt 21h handler
// (platform/dos/capture_hooks.S) hands them over, a chunk at a time, through the same sink.
#pragma once

#include <cstdint>

// One dot per carriage return in the bytes; everything else, line feeds included, is passed
// over. The lines are looked at too (see captured_extraction). A platform::ConsoleSink.
void capture_console_output(const uint8_t* bytes, uint16_t count);

// What the extractor's lines since forget_captured_lines say of the extraction, by the
// kind of its error lines; the first that applies:
//   damaged    damaged data on the disks: a CRC error, "Invalid Zipfile Header" (also a
//              header cut short), an archive cut inside a member, a member of a method the
//              extractor does not know (its file stays empty), a read that failed;
//   disk_full  a full destination: a write taken only in part ("disk full"), an output
//              file that could not be created;
//   nothing    not one member line: the extractor did not run, or found no archive;
//   damaged    a line the installer does not know, beside member lines;
//   whole      every line a member that came out whole ("  done.").
// An empty line says nothing; a line left unfinished counts as written.
enum class CapturedExtraction : uint8_t { whole, nothing, damaged, disk_full };
void forget_captured_lines();
CapturedExtraction captured_extraction();
