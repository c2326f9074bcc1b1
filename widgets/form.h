// Forms: a window with labelled fields filled in one after another. A field holds a typed value
// edited on one line, or is a list whose choices are a menu embedded in the form's window.
#pragma once

#include <cstdint>

struct Form;
struct FormField;
struct Menu;
struct Window;

// Value type of a list field (the others are the ValueType codes of widgets/edit.h).
inline constexpr int16_t LIST = 17;
// List numbers 0..9: at most ten list fields exist at a time.
inline constexpr int16_t FORM_LISTS = 10;

using FormHook = int16_t (*)(Form* form, int16_t result);
using FieldHook = int16_t (*)(Form* form, FormField* field);
using FieldKeyHook = int16_t (*)(Form* form, FormField* field, int16_t key);

struct FormField {
    FormField* prev; // circular list
    FormField* next;
    const char* label;  // written in front of the value; the caller's text
    const char* format; // kept for the owner, read by nobody here
    void* data;         // the value; for a LIST field its list number (form_list_number)
    void* min;          // bounds of the value's type; a LIST field's min receives the choice
    void* max;          //   (an int16_t)
    int16_t row, col;   // the label in the window's text area
    int16_t input_col;  // where the value starts (a LIST field: col)
    int16_t width;      // of the value area (a LIST field: the label length)
    int16_t type;       // ValueType or LIST
    int16_t index;      // 1-based position
    int16_t help_topic;
    FieldHook pre_hook;     // before the field is edited: 0 or less skips the edit
    FieldKeyHook post_hook; // judges the key the field was left with: 0 or less keeps it
};

struct Form {
    FormField* first; // first->prev is last, last->next is first
    FormField* last;
    FormField* current;
    FormField* default_field; // where editing starts
    const char* name;         // kept with the form, not shown
    int16_t field_count;
    Window* window; // while form_run runs
    const char* title;
    int16_t row, col; // -1 centres; the centred value is kept after the first run
    int16_t width, height;
    int16_t color; // 0..2; the window's colour role is color + 18
    FormHook hook;
};

// A list number as a LIST field's data.
inline void* form_list_number(int16_t n) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

Form* form_create(const char* name, const char* title, int16_t row, int16_t col, int16_t width,
                  int16_t height, int16_t color);
// 0; -1 no memory (or no list menu); -2 list number in use (or outside 0..9); -3 null form.
int16_t form_add_field(Form* form, const char* label, const char* format, void* data, void* min,
                       void* max, int16_t row, int16_t col, int16_t width, int16_t type,
                       int16_t position, int16_t make_default, int16_t help_topic,
                       FieldHook pre_hook, FieldKeyHook post_hook);
// 1, or -3 for a null form, a number outside 0..9 or without a list field; -1 no memory.
int16_t form_add_list_item(Form* form, const char* text, int16_t list_no, int16_t row, int16_t col,
                           int16_t value, int16_t position, int16_t make_default,
                           int16_t help_topic);
// 1 completed (walked past the last field), 0 left before the first; the form hook's last
// non-negative result when one is set; 0 for a null form, -2 without fields, -1 when its
// window cannot be made.
int16_t form_run(Form* form);
int16_t form_free(Form* form);
FormHook form_set_hook(Form* form, FormHook hook);
// Slots 1..12; slot 1 is called for F1 while a field is edited, as (form, current field).
FieldHook form_set_fkey_handler(int16_t n, FieldHook handler);
FieldHook form_get_fkey_handler(int16_t n);
// The menu of list number n (0..9), or null.
Menu* form_list_menu(int16_t n);
