// The destination form: the OK button, the drive field and the directory field, moved
// between with the arrows and edited in place. The answer stays in dest_drive and dest_dir.
#pragma once

#include <cstdint>

constexpr uint16_t DEST_DRIVE_BYTES = 3;  // a letter and a NUL (the installation adds a colon)
constexpr uint16_t DEST_DIR_BYTES = 66;   // a path of at most 65 characters and a NUL
constexpr uint16_t DEST_DIR_MAX_LENGTH = DEST_DIR_BYTES - 1;

extern char dest_drive[DEST_DRIVE_BYTES];  // "C" at start
extern char dest_dir[DEST_DIR_BYTES];      // "\MORVA" at start

// Items of the form, in the order the arrows move through them.
constexpr int16_t FORM_OK_BUTTON = 0;
constexpr int16_t FORM_DRIVE_FIELD = 1;
constexpr int16_t FORM_DIRECTORY_FIELD = 2;

int16_t destination_form();  // 1 Enter on OK, 0 Esc
void draw_destination_form(int16_t focus);
void edit_drive_field();
void edit_directory_field();
