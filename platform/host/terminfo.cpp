// Terminal capabilities and key strings from terminfo (kept apart: term.h defines many macros).
#include "platform/host/terminal.h"

#include <curses.h>
#include <term.h>

namespace {

std::string cap(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

std::string cap1(const std::string& fmt, int p) {
    if (fmt.empty()) return {};
    char* s = tiparm(fmt.c_str(), p);
    return s ? std::string(s) : std::string();
}

} // namespace

bool term_caps_load(const char* term, int fd, TermCaps* caps) {
    int err = 0;
    if (setupterm(const_cast<char*>(term), fd, &err) != OK) return false;
    TermCaps& c = *caps;
    c = TermCaps{};
    c.cup = cap("cup");
    if (c.cup.empty()) return false;
    c.sgr0 = cap("sgr0");
    c.bold = cap("bold");
    c.smul = cap("smul");
    c.rev = cap("rev");
    c.colors = tigetnum("colors");
    if (c.colors < 0) c.colors = 0;
    std::string setaf = cap("setaf"), setab = cap("setab");
    for (int i = 0; i < 16; ++i) {
        if (i < c.colors) {
            c.setaf[i] = cap1(setaf, i);
            c.setab[i] = cap1(setab, i);
        }
    }
    c.civis = cap("civis");
    c.cnorm = cap("cnorm");
    c.cvvis = cap("cvvis");
    c.clear = cap("clear");
    c.smcup = cap("smcup");
    c.rmcup = cap("rmcup");
    c.smkx = cap("smkx");
    c.rmkx = cap("rmkx");
    c.rmam = cap("rmam");
    c.smam = cap("smam");
    std::string ss = cap("Ss");
    if (!ss.empty()) {
        c.cursor_style[0] = cap1(ss, 0);
        c.cursor_style[1] = cap1(ss, 4);
        c.cursor_style[2] = cap1(ss, 2);
        c.se = cap("Se");
    }
    c.backspace_is_del = cap("kbs") != "\b";
    c.has_mouse = !cap("kmous").empty();

    // The terminal's own key strings with the BIOS codes they stand for.
    auto add = [&](const char* name, uint16_t key) {
        std::string s = cap(name);
        if (!s.empty()) c.keys.push_back({s, key});
    };
    static constexpr const char* FKEYS[] = {"kf1", "kf2", "kf3", "kf4",  "kf5",  "kf6",
                                            "kf7", "kf8", "kf9", "kf10", "kf11", "kf12"};
    for (int i = 0; i < 12; ++i) {
        NamedKey k =
            i < 10 ? static_cast<NamedKey>(NK_F1 + i) : static_cast<NamedKey>(NK_F11 + i - 10);
        add(FKEYS[i], key_code_named(k, 0));
        // kf13.. are the Shift forms, kf25.. Ctrl, kf49.. Alt (xterm's layout).
        std::string n = "kf" + std::to_string(i + 13);
        add(n.c_str(), key_code_named(k, MOD_SHIFT));
        n = "kf" + std::to_string(i + 25);
        add(n.c_str(), key_code_named(k, MOD_CTRL));
        n = "kf" + std::to_string(i + 49);
        add(n.c_str(), key_code_named(k, MOD_ALT));
    }
    struct Named {
        const char* plain;
        const char* base; // extended name stem: kLFT, kUP, ...
        NamedKey key;
    };
    static constexpr Named CURSOR[] = {
        {"kcuu1", "kUP", NK_UP},     {"kcud1", "kDN", NK_DOWN},  {"kcub1", "kLFT", NK_LEFT},
        {"kcuf1", "kRIT", NK_RIGHT}, {"khome", "kHOM", NK_HOME}, {"kend", "kEND", NK_END},
        {"kpp", "kPRV", NK_PGUP},    {"knp", "kNXT", NK_PGDN},   {"kich1", "kIC", NK_INS},
        {"kdch1", "kDC", NK_DEL},
    };
    for (const auto& k : CURSOR) {
        add(k.plain, key_code_named(k.key, 0));
        std::string b = k.base;
        add((b + "2").c_str(), key_code_named(k.key, MOD_SHIFT));
        add((b + "3").c_str(), key_code_named(k.key, MOD_ALT));
        add((b + "5").c_str(), key_code_named(k.key, MOD_CTRL));
        add((b + "6").c_str(), key_code_named(k.key, MOD_CTRL | MOD_SHIFT));
    }
    add("kcbt", 0x0F00); // Shift-Tab
    add("kent", 0xE00D); // keypad Enter
    del_curterm(cur_term);
    cur_term = nullptr;
    return true;
}
