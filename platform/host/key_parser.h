// Terminal bytes to BIOS key words (scan code in the high byte, character in the low byte),
// as INT 16h gives them for a US keyboard. Pure: the bytes come from a getter, so tables
// of byte strings test it.
#pragma once

#include <cstdint>
#include <functional>

namespace keys {

struct ParsedKey {
    enum class Kind : uint8_t {
        key,          // `word` is the BIOS key word
        change_disk,  // Ctrl-F4 or F4: the platform changes the floppy disks, as DOSBox does
        ignored,      // a sequence with no BIOS key (or cut short)
    };
    Kind kind;
    uint16_t word;
    int unread;  // a byte read ahead that begins the next key, or -1
};

// `first` is a byte already read; `next` gives the byte that follows within a short wait,
// or -1 when none comes (a lone Esc is told from an escape sequence that way).
ParsedKey parse_key(int first, const std::function<int()>& next);

}  // namespace keys
