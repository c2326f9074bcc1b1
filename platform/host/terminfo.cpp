// Terminal capabilities and key strings from terminfo (kept apart: term.h defines many macros).
#include "platform/host/terminfo.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// tputs writes through a plain callback; this is where it goes. tputs uses the current terminal,
// so output and the switch of the current terminal happen under one lock.
std::mutex g_tputs_mutex;
std::string* g_tputs_out = nullptr;

int tputs_append(int ch) {
    g_tputs_out->push_back(static_cast<char>(ch));
    return ch;
}

// `s` as the current terminal's output routine sends it: padding becomes delay characters or
// nothing, as the entry and the line speed say. Caller holds g_tputs_mutex.
std::string padded_locked(const char* s) {
    std::string out;
    if (s == nullptr || *s == 0) return out;
    g_tputs_out = &out;
    tputs(s, 1, tputs_append);
    g_tputs_out = nullptr;
    return out;
}

// The same for the entry `term`, whatever terminal is current.
std::string padded(TERMINAL* term, const char* s) {
    std::lock_guard<std::mutex> lock(g_tputs_mutex);
    TERMINAL* old = set_curterm(term);
    std::string out = padded_locked(s);
    set_curterm(old);
    return out;
}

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

// What the presenter writes, from the current entry: cursor motion (none: false), attributes,
// colours, cursor shapes and modes. The output lock is held already.
bool read_output_caps(TermCaps& c) {
    // Capability strings through the output routine.
    auto out = [](const std::string& s) { return padded_locked(s.c_str()); };
    auto pcap = [&](const char* name) { return out(cap(name)); };
    c.cup = cap("cup");
    c.cup_padded = c.cup.find("$<") != std::string::npos;
    if (c.cup.empty()) return false;
    c.sgr0 = pcap("sgr0");
    c.bold = pcap("bold");
    c.smul = pcap("smul");
    c.rev = pcap("rev");
    c.colors = tigetnum("colors");
    if (c.colors < 0) c.colors = 0;
    // RGB is a flag, a number or a string depending on the entry; tmux's Tc is a flag.
    c.direct_colour =
        tigetflag("RGB") > 0 || tigetnum("RGB") > 0 || !cap("RGB").empty() || tigetflag("Tc") > 0;
    std::string setaf = cap("setaf"), setab = cap("setab");
    for (int i = 0; i < 16; ++i) {
        if (i < c.colors) {
            c.setaf[i] = out(cap1(setaf, i));
            c.setab[i] = out(cap1(setab, i));
        }
    }
    c.civis = pcap("civis");
    c.cnorm = pcap("cnorm");
    c.cvvis = pcap("cvvis");
    c.clear = pcap("clear");
    c.smcup = pcap("smcup");
    c.rmcup = pcap("rmcup");
    c.smkx = pcap("smkx");
    c.rmkx = pcap("rmkx");
    c.rmam = pcap("rmam");
    c.smam = pcap("smam");
    std::string ss = cap("Ss");
    if (!ss.empty()) {
        c.cursor_style[0] = out(cap1(ss, 0));
        c.cursor_style[1] = out(cap1(ss, 4));
        c.cursor_style[2] = out(cap1(ss, 2));
        c.se = pcap("Se");
    }
    c.backspace_is_del = cap("kbs") != "\b";
    c.has_mouse = !cap("kmous").empty();
    return true;
}

// The terminal's own key strings with the BIOS codes they stand for, from the current entry.
void read_key_strings(TermCaps& c) {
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
}

} // namespace

bool term_caps_load(const char* term, int fd, TermCaps* caps) {
    int err = 0;
    TERMINAL* old = cur_term;
    {
        std::lock_guard<std::mutex> lock(g_tputs_mutex);
        if (setupterm(const_cast<char*>(term), fd, &err) != OK) {
            set_curterm(old);
            return false;
        }
    }
    TERMINAL* entry = cur_term;
    set_curterm(old);
    TermCaps& c = *caps;
    c = TermCaps{};
    c.entry = std::shared_ptr<void>(entry, [](void* t) {
        std::lock_guard<std::mutex> lock(g_tputs_mutex);
        TERMINAL* prev = set_curterm(static_cast<TERMINAL*>(t));
        del_curterm(static_cast<TERMINAL*>(t));
        if (prev != t) set_curterm(prev);
    });
    std::lock_guard<std::mutex> lock(g_tputs_mutex);
    TERMINAL* before = set_curterm(entry);
    const bool usable = read_output_caps(c);
    if (usable) read_key_strings(c);
    set_curterm(before);
    return usable;
}

namespace {

// The VGA palette's 16 text colours, PC colour order (blue in bit 0, red in bit 2).
constexpr uint32_t VGA_RGB[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr int CUBE_LEVEL[6] = {0, 95, 135, 175, 215, 255};

constexpr int sq(int v) {
    return v * v;
}

// The 256-colour palette's entries 16-255 as xterm defines them.
constexpr uint32_t cube_rgb(int i) {
    if (i >= 232) {
        const uint32_t g = static_cast<uint32_t>(8 + 10 * (i - 232));
        return g << 16 | g << 8 | g;
    }
    const int n = i - 16;
    return static_cast<uint32_t>(CUBE_LEVEL[n / 36]) << 16 |
           static_cast<uint32_t>(CUBE_LEVEL[n / 6 % 6]) << 8 |
           static_cast<uint32_t>(CUBE_LEVEL[n % 6]);
}

constexpr int nearest_cube(uint32_t rgb) {
    int best = 16, best_d = 1 << 30;
    for (int i = 16; i < 256; ++i) {
        const uint32_t c = cube_rgb(i);
        const int d = sq(static_cast<int>(c >> 16) - static_cast<int>(rgb >> 16)) +
                      sq(static_cast<int>(c >> 8 & 0xFF) - static_cast<int>(rgb >> 8 & 0xFF)) +
                      sq(static_cast<int>(c & 0xFF) - static_cast<int>(rgb & 0xFF));
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

constexpr std::array<int, 16> CUBE_OF_PC = [] {
    std::array<int, 16> t{};
    for (int i = 0; i < 16; ++i)
        t[static_cast<std::size_t>(i)] = nearest_cube(VGA_RGB[i]);
    return t;
}();

} // namespace

int term_cube_index(int pc) {
    return CUBE_OF_PC[static_cast<std::size_t>(pc & 15)];
}

TermPalette term_palette_choose(const TermCaps& caps, const char* colorterm, int asked) {
    if (asked >= PALETTE_ANSI && asked <= PALETTE_VGA) return static_cast<TermPalette>(asked);
    if (caps.colors < 8) return PALETTE_ANSI; // no colours at all: reverse and bold
    if (caps.direct_colour) return PALETTE_VGA;
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return PALETTE_VGA;
    return caps.colors >= 256 ? PALETTE_CUBE : PALETTE_ANSI;
}

void term_colour_params(TermPalette p, int base, int pc, std::string& out) {
    // Made once: the presenter asks for them for every change of colour.
    static const auto TABLE = [] {
        std::array<std::string, 64> t; // [vga][background][pc]
        char buf[24];
        for (int i = 0; i < 64; ++i) {
            const int b = i & 16 ? 48 : 38, c = i & 15;
            const uint32_t v = VGA_RGB[c];
            if (i & 32)
                std::snprintf(buf, sizeof buf, "%d;2;%u;%u;%u", b, v >> 16, v >> 8 & 0xFF,
                              v & 0xFF);
            else
                std::snprintf(buf, sizeof buf, "%d;5;%d", b,
                              CUBE_OF_PC[static_cast<std::size_t>(c)]);
            t[static_cast<std::size_t>(i)] = buf;
        }
        return t;
    }();
    out += TABLE[static_cast<std::size_t>((p == PALETTE_VGA ? 32 : 0) | (base == 48 ? 16 : 0) |
                                          (pc & 15))];
}

// Why the terminal cannot be used, for the message before the program gives up.
std::string term_type_problem() {
    const char* term = std::getenv("TERM");
    std::string advice = "; set TERM to the type of your terminal (for example xterm-256color), "
                         "or TVFC_SCREEN=none to run without a screen";
    if (term == nullptr || *term == 0) return "TERM is not set" + advice;
    std::string t = "the terminal type \"";
    for (const char* p = term; *p && p - term < 64; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        t += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    t += "\"";
    int err = 0;
    std::lock_guard<std::mutex> lock(g_tputs_mutex);
    TERMINAL* old = cur_term;
    const bool known = setupterm(term, STDOUT_FILENO, &err) == OK;
    if (known) del_curterm(cur_term);
    set_curterm(old);
    if (!known) return t + " (TERM) has no terminfo entry" + advice;
    return t + " (TERM) cannot place the cursor" + advice;
}

std::string term_cup(const TermCaps& caps, int row, int col) {
    const char* s = tiparm(caps.cup.c_str(), row, col);
    if (s == nullptr) return {};
    if (!caps.cup_padded || !caps.entry) return s;
    std::string copy = s; // tiparm's buffer is shared
    return padded(static_cast<TERMINAL*>(caps.entry.get()), copy.c_str());
}

bool term_backspace_is_del(int erase_char, const TermCaps& caps) {
    if (erase_char == 0x7F) return true;
    if (erase_char == 0x08) return false;
    return caps.backspace_is_del;
}
