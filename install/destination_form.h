// The destination form: the OK button, the drive field and the directory field, moved
// between with the arrows and edited in place. The answer stays in dest_drive and dest_dir.
#pragma once

#include <cstdint>

#include "install/paths.h"

// A letter and a NUL, and room for the colon the installation adds.
constexpr uint16_t DEST_DRIVE_CAPACITY = 3;

extern char dest_drive[DEST_DRIVE_CAPACITY];  // DEFAULT_DEST_DRIVE at start
extern char dest_dir[DIRECTORY_CAPACITY];     // DEFAULT_DEST_DIR at start, at most 65 characters
// Both back to their defaults (messages.h), as a program run starts.
void reset_destination();

// Items of the form, in the order the arrows move through them.
constexpr int16_t FORM_OK_BUTTON = 0;
constexpr int16_t FORM_DRIVE_FIELD = 1;
constexpr int16_t FORM_DIRECTORY_FIELD = 2;

int16_t destination_form();  // 1 Enter on OK, 0 Esc
void draw_destination_form(int16_t focus);
void edit_drive_field();
void edit_directory_field();
