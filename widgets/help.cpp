// The help viewer and the default help file.
#include "widgets/help.h"

#include "data/config.h"
#include "platform/dos/dosapi.h"
#include "platform/heap.h"
#include "widgets/form.h"
#include "widgets/msgbox.h"

#include <string>

namespace {
// Each listed topic is the first of a run of wordings stored under consecutive numbers, so a
// number added here needs its variants right behind it in the help file. The FOLDER_VARIANTS
// entries all appear here too, which lets both shifts combine.
constexpr int16_t DRAWER_VARIANTS[] = {
    9,   21,  25,  27,  29,  31,  33,  35,  40,  42,  49,  53,  59,  61,  63,  65,  67,  71,
    73,  75,  78,  80,  82,  84,  86,  88,  90,  92,  96,  98,  100, 102, 104, 106, 108, 110,
    112, 114, 116, 118, 120, 122, 129, 131, 140, 144, 148, 150, 152, 155, 159, 163, 169, 199};
constexpr int16_t FOLDER_VARIANTS[] = {9, 21, 49, 53, 67, 92, 140, 144, 155, 159, 163};

template <std::size_t N> bool listed(const int16_t (&list)[N], int16_t topic) {
    for (int16_t t : list)
        if (t == topic) return true;
    return false;
}

constexpr const char* HELP_TITLE = "Help";
constexpr int16_t HELP_COLOR_ROLE = 3;
constexpr int16_t HELP_HEIGHT = 13;
constexpr int16_t HELP_WIDTH = 60;
} // namespace

// The shifts add up, and both lookups test the requested topic, not the shifted one: topic 9 stays
// 9 with neither setting, becomes 10 with the drawer one, 11 with the folder one and 12 with both.
int16_t help_variant(int16_t topic) {
    if (topic < 1 || topic > HELP_TOPIC_COUNT) return 5;
    int16_t shown = topic;
    if (settings.FC_USE_DRAWER && listed(DRAWER_VARIANTS, topic)) shown += 1;
    if (settings.FC_USE_FOLDER && listed(FOLDER_VARIANTS, topic)) shown += 2;
    return shown;
}

int16_t help_show(int16_t topic) {
    char* text = help_read(help_variant(topic));
    if (!text) {
        msg_box(HELP_COLOR_ROLE, HELP_TITLE,
                "Unable to get help\n\nExit and start DOS Tovanel again",
                "( press any key to continue )", HELP_HEIGHT, HELP_WIDTH);
        return -1;
    }
    msg_box(HELP_COLOR_ROLE, HELP_TITLE, text, "( press any key when done with help )", HELP_HEIGHT,
            HELP_WIDTH);
    // help_read handed over a heap buffer, so it is released only once msg_box has returned.
    far_free(text);
    return 0;
}

// A null item counts as topic 0, which is out of range and so falls back to topic 2.
int16_t help_for_menu_item(Menu*, MenuItem* item) {
    int16_t topic = item ? item->help_topic : 0;
    return help_show(topic >= 1 && topic <= HELP_TOPIC_COUNT ? topic : 2);
}

int16_t help_for_form_field(Form*, FormField* field) {
    int16_t topic = field ? field->help_topic : 0;
    return help_show(topic >= 1 && topic <= HELP_TOPIC_COUNT ? topic : 3);
}
