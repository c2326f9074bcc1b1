// The installer's own dialogs: the drive and path form and the user-name dialog, and the wiring
// of every dialog of the sequence to the widgets.
#pragma once

#include <cstdint>

struct Form;
struct FormField;

// Points the sequence's dialogs at the message boxes, menus and forms.
void installer_use_dialogs();

// ---- Install drive and path -------------------------------------------------------------------

// Runs the form: the accepted directory (valid until the next call), or null.
const char* choose_install_dir();
// The form with its two fields, each field's enter handler run once; null without memory.
Form* build_install_form();
// Creates every missing level of `text` on the chosen drive and keeps the full path, ending in a
// backslash: 0, -1 empty text, -2 a level exists as a file, -3 a directory cannot be made.
int16_t create_install_path(const char* text);
// The drive (1-based) the drive field was last left with, and the last created path.
int16_t chosen_drive();
void set_chosen_drive(int16_t drive);
const char* install_path_result();

int16_t drive_field_enter(Form* form, FormField* field);
int16_t drive_field_leave(Form* form, FormField* field, int16_t key);
int16_t path_field_enter(Form* form, FormField* field);
int16_t path_field_leave(Form* form, FormField* field, int16_t key);

// ---- User name --------------------------------------------------------------------------------

// Asks until a non-empty name is confirmed; FC_USER holds it. Returns 0.
int16_t ask_user_name();
// The entry box once; FC_USER replaced by the text (null when empty). Returns 1.
int16_t enter_user_name();
