// The fields of the current member's local file header that the extractor keeps after
// reading it. The archive walk fills it; the decoders read their settings from it.
#pragma once

#include <cstdint>

namespace unspool {

// A counted field of the archive as kept: at most its first 255 bytes.
constexpr uint16_t FIELD_LIMIT = 255;
struct FieldText {
    uint16_t length;
    char bytes[FIELD_LIMIT + 1];  // NUL after the kept bytes
};

// General purpose flags the extractor looks at.
constexpr uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;  // sizes and CRC follow the data
constexpr uint16_t FLAG_8K_DICTIONARY = 0x0002;    // imploded: 8 KB window, 7 low distance bits
constexpr uint16_t FLAG_LITERAL_TREE = 0x0004;     // imploded: literals are coded

struct EntryHeader {
    uint16_t method;
    uint16_t flags;
    uint16_t time;               // DOS file time, as stored
    uint16_t date;               // DOS file date, as stored
    uint32_t crc32;              // of the uncompressed bytes
    int32_t compressed_size;
    int32_t uncompressed_size;   // where the reducing and imploding decoders stop
    FieldText member_name;       // exactly as stored
    FieldText extra_field;       // read, not used
};
extern EntryHeader entry_header;

}  // namespace unspool
