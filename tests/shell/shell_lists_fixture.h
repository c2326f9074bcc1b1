// What the shell's list tests share: list-file texts written line by line, and an item found by
// its text.
#pragma once

#include "data/menu_records.h"

#include <cstring>
#include <string>
#include <vector>

// The lines, each ended by CR LF as the list files hold them.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

inline const char* const APP_HEADER = "Ferncast DOS Tovanel Application File, Version 1";
inline const char* const MENU_HEADER = "Ferncast DOS Tovanel Menu File, Version 1";

// The item of `menu` whose text is `text`.
inline MenuItem* item_named(Menu* menu, const char* text) {
    for (MenuItem* it = menu ? menu->first : nullptr; it; it = it->next)
        if (it->text && std::strcmp(it->text, text) == 0) return it;
    return nullptr;
}
