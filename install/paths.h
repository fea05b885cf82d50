// DOS paths as the installer handles them: split into drive, directory, base name and
// extension, put together again, and a destination directory made with its parents.
#pragma once

#include <cstdint>

// Paths are at most 80 characters; a directory at most 65, as DOS and the destination
// form allow (sizes named as install/text.h says).
constexpr uint16_t PATH_CAPACITY = 81;
constexpr uint16_t DIRECTORY_CAPACITY = 66;
constexpr uint16_t DIRECTORY_MAX_LENGTH = DIRECTORY_CAPACITY - 1;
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

// Makes sure a directory (given without a drive) exists on the current drive, parents
// first. One that exists already becomes the drive's current directory. A trailing
// backslash is removed in place; the root "\" stays as it is.
void make_path(char* directory);
