// Every text the extractor writes to standard output, in one place.
//
// The installer counts the carriage returns in these lines to draw its progress row, so a
// clean extraction must give exactly one line end per member; nothing here may gain or
// lose a CR LF without the installer's capture being looked at too.
#pragma once

namespace unspool::messages {

inline constexpr char LINE_END[] = "\r\n";

// Parameter count other than 1: five lines, five line ends.
inline constexpr char USAGE[] =
    "\r\n"
    "Unspool:  Zipfile Extract v1.0 of 07-28-90; written for THE LONG NIGHT OF MORVA\r\n"
    "          by the installer team, who keep it in their care.\r\n"
    "\r\n"
    "Usage:  Unspool FILE[.zip]\r\n";

// Member lines: label (10 characters, so the names line up), name, then MEMBER_OPENED.
inline constexpr char LABEL_STORED[] = " Extract: ";
inline constexpr char LABEL_SHRUNK[] = "UnShrink: ";
inline constexpr char LABEL_REDUCED[] = "  Expand: ";
inline constexpr char LABEL_IMPLODED[] = " Explode: ";
inline constexpr char MEMBER_OPENED[] = " ...";
inline constexpr char UNKNOWN_METHOD[] = "Unknown compression method.";
inline constexpr char PROGRESS_DOT[] = ".";  // one per 8193 bytes produced
inline constexpr char MEMBER_DONE[] = "  done.\r\n";

inline constexpr char INVALID_HEADER[] = "Invalid Zipfile Header\r\n";
inline constexpr char CANNOT_CREATE[] = "Can't create output: ";  // + member name + LINE_END
// A member whose data the archive does not hold whole (a cut archive, or a size that
// damage made too large): + member name + LINE_END, after the member's own line.
inline constexpr char ARCHIVE_ENDS_IN_MEMBER[] = "Unexpected end of Zipfile: ";

// The report line of a failed DOS request:
//   DOS_ERROR_OPEN + error text + DOS_ERROR_FILE + last file name + DOS_ERROR_CLOSE
// It keeps its trailing space before the line end.
inline constexpr char DOS_ERROR_OPEN[] = " DOS error [";
inline constexpr char DOS_ERROR_FILE[] = "] on file [";
inline constexpr char DOS_ERROR_CLOSE[] = "] \r\n";

// Error texts by DOS error code; any other code is shown in decimal.
inline constexpr char TEXT_FILE_NOT_FOUND[] = "file not found";   // 2
inline constexpr char TEXT_PATH_NOT_FOUND[] = "dir not found";    // 3
inline constexpr char TEXT_TOO_MANY_OPEN[] = "too many open files";  // 4
inline constexpr char TEXT_ACCESS_DENIED[] = "access denied";     // 5
inline constexpr char TEXT_DISK_FULL[] = "disk full";             // a write taken only in part

// A member whose bytes do not match the CRC-32 of its local header, in the style of the
// DOS error line: CRC_ERROR_OPEN + member name + DOS_ERROR_CLOSE.
inline constexpr char CRC_ERROR_OPEN[] = " CRC error [data damaged] on file [";

}  // namespace unspool::messages
