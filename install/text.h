// The installer's small helpers for NUL-terminated texts.
//
// Sizes are named by what they count, here and in every room of the installer:
//   ..._CAPACITY    bytes of a text buffer, its terminating NUL included (PATH_CAPACITY 81);
//   ..._MAX_LENGTH  characters a text may have, the NUL left out (DIRECTORY_MAX_LENGTH 65);
//   ..._BYTES       bytes of data that is not a text (CONFIGURATION_FILE_BYTES), and the
//                   program's own COPY_BUFFER_SIZE, which counts bytes the same way.
#pragma once

#include <cstdint>

char upper_case(char c);  // a to z become A to Z; every other byte stays
bool same_text(const char* a, const char* b);
// Copies at most capacity - 1 characters of text[0, length) and a NUL.
void copy_cut(char* out, uint16_t capacity, const char* text, uint16_t length);
// Appends `text` behind the *length characters of `out`, as far as `capacity` allows.
void append_text(char* out, uint16_t capacity, uint16_t* length, const char* text);
