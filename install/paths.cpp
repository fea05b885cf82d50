#include "install/paths.h"

#include "install/text.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {

constexpr uint16_t PATH_LOOKED_AT = 80;  // characters of a path that splitting considers

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

void split_path(const char* path, PathParts* parts) {
    while (*path == ' ') ++path;
    uint16_t length = 0;
    while (length < PATH_LOOKED_AT && path[length] != '\0') ++length;

    uint16_t at = 0;
    if (length >= 2 && path[1] == ':') {
        copy_cut(parts->drive, sizeof parts->drive, path, 2);
        at = 2;
    } else {
        parts->drive[0] = '\0';
    }

    uint16_t name_start = at;
    for (uint16_t i = at; i < length; ++i)
        if (is_separator(path[i])) name_start = static_cast<uint16_t>(i + 1);
    copy_cut(parts->directory, sizeof parts->directory, path + at, static_cast<uint16_t>(name_start - at));

    uint16_t dot = length;
    for (uint16_t i = name_start; i < length; ++i)
        if (path[i] == '.') dot = i;
    copy_cut(parts->base_name, sizeof parts->base_name, path + name_start, static_cast<uint16_t>(dot - name_start));
    copy_cut(parts->extension, sizeof parts->extension, path + dot, static_cast<uint16_t>(length - dot));
}

void merge_path(char* out, uint16_t capacity, const char* drive, const char* directory,
                const char* base_name, const char* extension) {
    uint16_t length = 0;
    out[0] = '\0';
    if (drive[0] != '\0') {
        char letter_and_colon[3] = {drive[0], ':', '\0'};
        append_text(out, capacity, &length, letter_and_colon);
    }
    append_text(out, capacity, &length, directory);
    uint16_t directory_length = static_cast<uint16_t>(strlen(directory));
    if (directory_length != 0 && !is_separator(directory[directory_length - 1]))
        append_text(out, capacity, &length, "\\");
    append_text(out, capacity, &length, base_name);
    append_text(out, capacity, &length, extension);
}

void make_path(char* directory) {
    uint16_t length = static_cast<uint16_t>(strlen(directory));
    // The root keeps its one backslash: it is a directory of its own and always exists.
    if (length > 1 && directory[length - 1] == '\\') directory[--length] = '\0';
    if (platform::dir_change(directory).ok()) return;

    char parent[DIRECTORY_CAPACITY];
    copy_cut(parent, sizeof parent, directory, length);
    char* last_backslash = nullptr;
    for (char* c = parent; *c != '\0'; ++c)
        if (*c == '\\') last_backslash = c;
    if (last_backslash == nullptr) return;
    *last_backslash = '\0';
    make_path(parent);
    // A directory that could not be made shows itself when the output file cannot be created.
    platform::dir_make(directory);
}
