// Forms on the window operations: fields in a circular list, walked with Enter, the arrows and
// the page keys; typed fields through the line editor, list fields through an embedded menu.
#include "widgets/form.h"

#include "platform/heap.h"
#include "platform/reset.h"
#include "screen/window.h"
#include "screen/winready.h"
#include "widgets/edit.h"
#include "widgets/menu.h"
#include "widgets/menu_select.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int16_t ROLE_LABEL = 0;
constexpr int16_t ROLE_VALUE = 1;
constexpr int16_t ROLE_EDIT = 3;
constexpr int16_t RANGE_HELP_TOPIC = 18;
constexpr int FKEY_SLOTS = 12;

// Everything this module writes; a new machine starts without list fields.
struct FormState {
    // Indexed by list number and shared by all forms, so a number can serve one list field at a
    // time.
    Menu* lists[FORM_LISTS] = {};
    // Indexed by key number from 1; slot 0 is not used.
    FieldHook fkeys[FKEY_SLOTS + 1] = {};
    Form* editing = nullptr; // the form whose field is being edited, for F1
};
// constinit makes the compiler insist on constant initialisation, so the state is ready before any
// start-up code runs.
constinit FormState g_form;

void reset_forms() {
    g_form = FormState{};
}

[[maybe_unused]] const bool g_registered = (machine_reset_register(reset_forms), true);

// In a list field the data pointer holds the list number itself and must not be dereferenced.
int16_t list_number(const FormField* f) {
    return static_cast<int16_t>(reinterpret_cast<intptr_t>(f->data));
}

Menu* list_menu(const FormField* f) {
    const int16_t n = list_number(f);
    return (n >= 0 && n < FORM_LISTS) ? g_form.lists[n] : nullptr;
}

int16_t label_length(const char* label) {
    return static_cast<int16_t>(label ? std::strlen(label) : 0);
}

// The list is a ring without a null end, so the walk is bounded by field_count, which must already
// include a new field. form_add_field relies on these indexes running from 1 without gaps.
void renumber(Form* form) {
    FormField* f = form->first;
    for (int16_t i = 1; i <= form->field_count; ++i, f = f->next)
        f->index = i;
}

// The prefix and label of every item, the item chosen last marked as chosen, as the menu
// itself draws them when it starts.
void draw_list(Form* form, FormField* field) {
    Menu* m = list_menu(field);
    if (!m) return;
    // A menu without a window takes the form's; one tied to another window is left alone.
    if (!m->window) m->window = form->window;
    if (m->window != form->window) return;
    const MenuItem* chosen = m->default_item ? m->default_item : m->first;
    for (MenuItem* it = m->first; it; it = it->next) {
        std::string text = "  ";
        text += it->text ? it->text : "";
        win_puts(form->window, it->row, it->col, 0, text.c_str());
        // Coloured after the text, so that writing the item in role 0 does not undo the mark.
        if (it == chosen) win_set_color(form->window, it->row, it->col, it->width, 2);
    }
}

void draw_value(Form* form, FormField* field) {
    if (field->type == LIST) {
        draw_list(form, field);
        return;
    }
    char text[EDIT_MAX_WIDTH + 2] = {};
    if (value_to_text(field->type, field->data, text, sizeof text) != 1) return;
    // The value area is as wide as the edit; a longer text would run past it.
    if (field->width >= 0 && static_cast<size_t>(field->width) < sizeof text)
        text[field->width] = '\0';
    win_puts(form->window, field->row, field->input_col, ROLE_VALUE, text);
}

// The line editor's F1 hook takes no arguments, so the form reaches the handler through
// g_form.editing.
void form_f1() {
    FieldHook h = g_form.fkeys[1];
    if (h && g_form.editing) h(g_form.editing, g_form.editing->current);
}

void show_range(const FormField* field) {
    char lo[VALUE_TEXT_SIZE] = "", hi[VALUE_TEXT_SIZE] = "";
    if (field->min) value_to_text(field->type, field->min, lo, sizeof lo);
    if (field->max) value_to_text(field->type, field->max, hi, sizeof hi);
    // Room for both bounds: two texts of at most 47 characters and 20 fixed ones make 114, plus
    // the terminator. A null bound leaves its place empty.
    char text[2 * VALUE_TEXT_SIZE + 32];
    std::snprintf(text, sizeof text, " Valid range: %s to %s. ", lo, hi);
    win_message(text, -1, -1, RANGE_HELP_TOPIC);
}

// Takes the edit colour off the field being left, then moves. Next of the last field is the first
// and prev of the first is the last; form_step recognises the way out by that wrap.
void move_by_key(Form* form, int16_t key) {
    FormField* f = form->current;
    win_set_color(form->window, f->row, f->input_col, f->width, ROLE_VALUE);
    switch (key) {
    case EDIT_END_ENTER:
    case EDIT_END_DOWN:
        form->current = f->next;
        break;
    case EDIT_END_UP:
        form->current = f->prev;
        break;
    case EDIT_END_PGUP:
        form->current = form->first;
        break;
    case EDIT_END_PGDN:
        form->current = form->last;
        break;
    default:
        break;
    }
}

// What editing one field gave: the key it was left with, or a result at or below 0 from a hook
// or the editor, and whether the field's pre_hook declined to have it edited.
struct FieldEdit {
    int16_t key;
    bool declined;
    bool failed = false; // the editor could not run (a text too long to edit)
};

// Runs pre_hook, the edit, post_hook, the redraw and the move, in that order. The early returns
// leave form->current where it is, and form_step decides what follows.
FieldEdit edit_current(Form* form) {
    FormField* field = form->current;
    if (field->pre_hook) {
        const int16_t r = field->pre_hook(form, field);
        if (r <= 0) return {r, true};
    }
    int16_t key;
    if (field->type == LIST) {
        Menu* m = list_menu(field);
        int16_t r = 0;
        if (m) {
            // Set before each run, because form_run creates a new window each time and clears the
            // old pointer at its end.
            m->window = form->window;
            r = menu_run(m);
        }
        // For a list field min is no bound but the place, an int16_t, where the chosen item's
        // value is stored.
        if (r > 0 && field->min) std::memcpy(field->min, &r, sizeof r);
        // Leaving the menu without a positive result, or having no menu at all, counts as going
        // back a field.
        key = r > 0 ? EDIT_END_DOWN : EDIT_END_UP;
    } else {
        const std::string blanks(static_cast<size_t>(field->width > 0 ? field->width : 0), ' ');
        win_puts(form->window, field->row, field->input_col, ROLE_EDIT, blanks.c_str());
        g_form.editing = form;
        const uint8_t attr = win_palette_color(static_cast<int16_t>(form->window->color_role),
                                               static_cast<int16_t>(PAL_TEXT + ROLE_EDIT));
        // The editor works in screen cells, so the form's place plus one is added: form row 5 and
        // field row 2 give screen row 8.
        key = edit_value(field->type, field->data, field->min, field->max,
                         static_cast<int16_t>(form->row + field->row + 1),
                         static_cast<int16_t>(form->col + field->input_col + 1), field->width, attr,
                         form_f1);
        // Cleared at once, so form_f1 does nothing outside an edit.
        g_form.editing = nullptr;
        // Escape steps back one field with the old text restored; on the first field it therefore
        // leaves the form with 0.
        if (key == EDIT_END_ESCAPE) key = EDIT_END_UP;
        // Only -2, a refused number, lets the user try again; other negative results mark the
        // editor as failed.
        if (key < 0) return {key, false, key != -2};
    }
    // Runs with the new value already stored. A result of 0 or below keeps the user on this field
    // for another edit, and -2 also brings up the range message.
    if (field->post_hook) {
        const int16_t r = field->post_hook(form, field, key);
        if (r <= 0) return {r, false};
    }
    // Redrawn before the move, while this field is still the current one.
    draw_value(form, field);
    move_by_key(form, key);
    return {key, false};
}

// Field edits until one walks out of the form: 1 past the last field, 0 back before the first.
int16_t form_step(Form* form) {
    int16_t heading = EDIT_END_DOWN; // the way the user last moved
    for (;;) {
        FieldEdit e = edit_current(form);
        if (e.declined) {
            // A field that will not be edited is passed over in the way the user was going, so
            // a hook that declines cannot hold the form in a loop without a key.
            e.key = heading;
            move_by_key(form, e.key);
        } else if (e.key == -2) {
            show_range(form->current);
            // The current field has not changed, so the same one is edited again.
            continue;
        } else if (e.failed) {
            return 0; // a field that cannot be edited would hold the user for ever: leave
        }
        if (e.key == EDIT_END_ENTER || e.key == EDIT_END_DOWN) {
            heading = EDIT_END_DOWN;
            // The move is already made, so standing on the first field after going forward means
            // the ring has wrapped past the last one.
            if (form->current == form->first) return 1;
        } else if (e.key == EDIT_END_UP) {
            heading = EDIT_END_UP;
            // The same test backwards: going up from the first field arrives at the last.
            if (form->current == form->last) return 0;
        } else if (e.key == EDIT_END_PGUP) {
            // Page Up lands on the first field. Heading down makes a declining first field pass
            // the user on into the form instead of out of it; Page Down is the mirror case.
            heading = EDIT_END_DOWN;
        } else if (e.key == EDIT_END_PGDN) {
            heading = EDIT_END_UP;
        }
    }
}

} // namespace

Form* form_create(const char* name, const char* title, int16_t row, int16_t col, int16_t width,
                  int16_t height, int16_t color) {
    // Members not set below, such as first, window and hook, rely on the memory being zeroed.
    Form* f = static_cast<Form*>(far_calloc(1, sizeof(Form)));
    if (!f) return nullptr;
    // Only the pointers are kept, so both strings must outlive the form.
    f->name = name;
    f->title = title;
    f->row = row;
    f->col = col;
    f->width = width;
    f->height = height;
    // Colours 1 to 3 become offsets 0 to 2 from COLOR_ROLE_FORM; any other value counts as 1.
    f->color = (color >= 1 && color <= 3) ? static_cast<int16_t>(color - 1) : int16_t{0};
    return f;
}

int16_t form_add_field(Form* form, const char* label, const char* format, void* data, void* min,
                       void* max, int16_t row, int16_t col, int16_t width, int16_t type,
                       int16_t position, int16_t make_default, int16_t help_topic,
                       FieldHook pre_hook, FieldKeyHook post_hook) {
    if (!form) return -3;
    int16_t list_no = -1;
    if (type == LIST) {
        list_no = static_cast<int16_t>(reinterpret_cast<intptr_t>(data));
        // A number whose menu still exists is refused, even when another form made it.
        if (list_no < 0 || list_no >= FORM_LISTS || g_form.lists[list_no]) return -2;
    }
    FormField* f = static_cast<FormField*>(far_calloc(1, sizeof(FormField)));
    if (!f) return -1;
    if (type == LIST) {
        // Made before the field is linked in, so a failure leaves the form and the list table
        // unchanged.
        Menu* m = menu_create("", label, 255, 255, 0, 1, MENU_EMBEDDED);
        if (!m) {
            far_free(f);
            return -1;
        }
        g_form.lists[list_no] = m;
    }
    f->label = label;
    f->format = format;
    f->data = data;
    f->min = min;
    f->max = max;
    f->row = row;
    f->col = col;
    f->type = type;
    f->help_topic = help_topic;
    f->pre_hook = pre_hook;
    f->post_hook = post_hook;
    if (type == LIST) {
        f->input_col = col;
        f->width = label_length(label);
    } else {
        // One blank separates label and value: a four-letter label at column 2 puts the value at
        // column 7.
        f->input_col = static_cast<int16_t>(col + label_length(label) + 1);
        f->width = width;
    }

    if (!form->first) {
        // A single field is its own neighbour, which closes the ring. It also becomes the default,
        // whatever make_default says.
        f->next = f->prev = f;
        form->first = form->last = form->default_field = f;
    } else {
        FormField* before = nullptr;
        FormField* g = form->first;
        for (int16_t i = 0; i < form->field_count; ++i, g = g->next) {
            // The new field goes before the first one whose index reaches position. With three
            // fields, 2 makes it the second, 1 or less the first, and 4 or more the last.
            if (g->index >= position) {
                before = g;
                break;
            }
        }
        // Before the first field this is the last one, through the ring, so the four links below
        // serve each place alike.
        FormField* after = before ? before->prev : form->last;
        f->prev = after;
        f->next = after->next;
        // Must come before after->next is changed, or the old neighbour could no longer be
        // reached.
        after->next->prev = f;
        after->next = f;
        // At the front and at the back the links are the same; only first and last tell the two
        // apart.
        if (!before)
            form->last = f;
        else if (before == form->first)
            form->first = f;
        if (make_default) form->default_field = f;
    }
    ++form->field_count;
    renumber(form);
    return 0;
}

int16_t form_add_list_item(Form* form, const char* text, int16_t list_no, int16_t row, int16_t col,
                           int16_t value, int16_t position, int16_t make_default,
                           int16_t help_topic) {
    // The list field must have been added first, as form_add_field makes the menu.
    if (!form || list_no < 0 || list_no >= FORM_LISTS || !g_form.lists[list_no]) return -3;
    // The value should be above 0, since edit_current takes 0 or less as leaving the list without
    // a choice.
    if (menu_add_item_at(g_form.lists[list_no], text, row, col, 0, position, value, RETURN, nullptr,
                         make_default, help_topic) < 0)
        return -1;
    return 1;
}

int16_t form_run(Form* form) {
    if (!form) return 0;
    if (!form->first) return -2;
    // Resolved before the window is made, as edit_current uses the same numbers for screen places.
    // Height 9 gives row (25 - 9) / 2 = 8, which the form keeps for later runs.
    if (form->row == -1) form->row = static_cast<int16_t>((25 - form->height) / 2);
    if (form->col == -1) form->col = static_cast<int16_t>((80 - form->width) / 2);
    // Created hidden and shown once all fields are drawn.
    form->window = win_create(form->title, form->row, form->col, form->width, form->height, 0, 0,
                              static_cast<int16_t>(form->color + COLOR_ROLE_FORM), WIN_HIDE);
    if (!form->window) return -1;

    FormField* f = form->first;
    for (int16_t i = 0; i < form->field_count; ++i, f = f->next) {
        win_puts(form->window, f->row, f->col, f->type == LIST ? ROLE_VALUE : ROLE_LABEL,
                 f->label ? f->label : "");
        draw_value(form, f);
    }
    form->current = form->default_field ? form->default_field : form->first;
    win_show(form->window, WIN_FRONT);

    int16_t result;
    do {
        result = form_step(form);
        // The hook sees 1 or 0 and may turn it negative to keep the form open. Editing then goes
        // on at the current field: the first after walking out forwards, the last after walking
        // out backwards.
        if (form->hook) result = form->hook(form, result);
    } while (result < 0);

    // The menus outlive this window. A pointer left in one would make draw_list skip the list at
    // the next run.
    for (Menu*& m : g_form.lists)
        if (m && m->window == form->window) m->window = nullptr;
    win_destroy(form->window);
    form->window = nullptr;
    return result;
}

int16_t form_free(Form* form) {
    if (!form) return -1;
    if (form->window) {
        for (Menu*& m : g_form.lists)
            if (m && m->window == form->window) m->window = nullptr;
        win_destroy(form->window);
        form->window = nullptr;
    }
    FormField* f = form->first;
    // Counted, because the ring has no null end; next is read before the field is freed.
    for (int16_t i = 0; i < form->field_count; ++i) {
        FormField* next = f->next;
        if (f->type == LIST) {
            const int16_t n = list_number(f);
            if (n >= 0 && n < FORM_LISTS && g_form.lists[n]) {
                menu_free(g_form.lists[n]);
                // Emptying the slot lets form_add_field use the list number again.
                g_form.lists[n] = nullptr;
            }
        }
        far_free(f);
        f = next;
    }
    far_free(form);
    return 0;
}

// Returns the hook that was set before, so a caller can put it back; null removes the hook.
FormHook form_set_hook(Form* form, FormHook hook) {
    if (!form) return nullptr;
    return std::exchange(form->hook, hook);
}

FieldHook form_set_fkey_handler(int16_t n, FieldHook handler) {
    // A number outside 1 to 12 gives null, the same answer as a key without a handler.
    if (n < 1 || n > FKEY_SLOTS) return nullptr;
    return std::exchange(g_form.fkeys[n], handler);
}

FieldHook form_get_fkey_handler(int16_t n) {
    return (n >= 1 && n <= FKEY_SLOTS) ? g_form.fkeys[n] : nullptr;
}

Menu* form_list_menu(int16_t n) {
    return (n >= 0 && n < FORM_LISTS) ? g_form.lists[n] : nullptr;
}
