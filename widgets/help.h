// The help viewer: topics of the help file shown in the help box, with the variant for the
// configured directory words, and the two ready-made F1 handlers.
#pragma once

#include "widgets/helpfile.h"
#include "widgets/menu.h"

#include <cstdint>

// 0 after the user closed the help box, -1 when the text cannot be had ("Unable to get help").
int16_t help_show(int16_t topic);
// The topic help_show reads for a requested one (a topic out of range gives 5).
int16_t help_variant(int16_t topic);
struct Form;
struct FormField;

// F1 handlers: the item's (or field's) topic when it lies in 1..242, else topic 2 (3).
int16_t help_for_menu_item(Menu* menu, MenuItem* item);
int16_t help_for_form_field(Form* form, FormField* field);
