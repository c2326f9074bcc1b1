// Menu selection: drawing the items, keeping the highlight in view, the key loop, marking,
// choosing and the result that ends a menu. Everything reaches the screen through windows.
#include "widgets/menu_select.h"

#include "platform/ascii.h"
#include "platform/reset.h"
#include "screen/kbd.h"
#include "screen/program_help.h"
#include "screen/window.h"
#include "screen/windraw.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Runs a menu as a loop over keys: menu_run lays out a window and fills it through draw_all, then
// key_loop keeps one item highlighted in m->current until something ends the menu. Moving keys
// draw the old item plain and change m->current; the top of the loop scrolls the new item into
// view and highlights it. Enter goes through settle_choice and activate, whose outcome decides
// whether the loop ends. Type handlers, function key slots and the browse state are shared by all
// menus. In mode 2, menu_run neither opens, shows nor destroys the window.
enum ItemRole : int16_t { ROLE_NORMAL = 0, ROLE_HIGHLIGHT = 1, ROLE_CHOSEN = 2 };
constexpr char ARROW = 0x1A;
constexpr int FKEY_SLOTS = 12;

// Everything this module writes.
struct SelectState {
    MenuItemFn type_handlers[5] = {};      // CUSTOM, SUBMENU, ACTION, APPLICATION, RETURN
    MenuItemFn fkeys[FKEY_SLOTS + 1] = {}; // slots 1..12
    MenuItemFn move_hook = nullptr;        // while browsing
    int16_t browse_topic = 0;              // kept after a browse
    Menu* browse_menu = nullptr;           // the menu being browsed, null when none
    const MenuItem* last_reported = nullptr;
    int running = 0;     // menu_run calls in progress, nested
    bool cancel = false; // every running menu is to end
};
constinit SelectState g_select;

// ACTION_SHOWN and MARKABLE have no slot of their own and give -1 here; handler_for turns them
// into ACTION first, while menu_set_type_handler refuses them.
int type_slot(int16_t type) {
    switch (type) {
    case CUSTOM:
        return 0;
    case SUBMENU:
        return 1;
    case ACTION:
        return 2;
    case APPLICATION:
        return 3;
    case RETURN:
        return 4;
    default:
        return -1;
    }
}

MenuItemFn handler_for(int16_t type) {
    if (type == ACTION_SHOWN || type == MARKABLE) type = ACTION;
    int slot = type_slot(type);
    return slot < 0 ? nullptr : g_select.type_handlers[slot];
}

// The data pointer holds a function only for the action types; for SUBMENU it holds a Menu, so the
// type must be checked before this is called.
MenuItemFn item_fn(const MenuItem* it) {
    return reinterpret_cast<MenuItemFn>(it->data);
}

bool browsing(const Menu* m) {
    return g_select.browse_menu == m;
}

void set_marker(Window* w, uint16_t bit, bool on) {
    if (on)
        w->markers |= bit;
    else
        w->markers &= static_cast<uint16_t>(~bit);
}

// The prefix and the colour of one item; its label stays.
void draw_item(Menu* m, MenuItem* it, int16_t role) {
    Window* w = m->window;
    if (!w || !it) return;
    char prefix[3] = {it->marked ? '*' : ' ', role != ROLE_NORMAL ? ARROW : ' ', '\0'};
    // The prefix fills the two cells before the label, and the colour call then covers the item's
    // whole width, label included.
    win_puts(w, it->row, it->col, role, prefix);
    win_set_color(w, it->row, it->col, it->width, role);
}

// Every prefix and label in the normal colour, the current item chosen.
void draw_all(Menu* m) {
    Window* w = m->window;
    if (!w) return;
    // One drawing of the window at the end instead of one per row written.
    win_begin_update();
    for (MenuItem* it = m->first; it; it = it->next) {
        char prefix[3] = {it->marked ? '*' : ' ', it == m->current ? ARROW : ' ', '\0'};
        win_puts(w, it->row, it->col, ROLE_NORMAL, prefix);
        win_puts(w, it->row, static_cast<int16_t>(it->col + 2), ROLE_NORMAL,
                 it->text ? it->text : "");
        if (it->type == SUBMENU) {
            // A text holds at most MENU_TEXT_MAX characters.
            const int len = it->text ? static_cast<int>(std::strlen(it->text)) : 0;
            int16_t after = static_cast<int16_t>(it->col + 2 + len);
            win_puts(w, it->row, after, ROLE_NORMAL, "...");
        }
    }
    if (m->current)
        win_set_color(w, m->current->row, m->current->col, m->current->width, ROLE_CHOSEN);
    win_end_update();
}

void recompute_markers(Window* w) {
    set_marker(w, WIN_MARK_MORE_LEFT, w->scroll_col > 1);
    // With a view of 60 columns in a buffer of 80, the right marker is on at scroll 0 (60 < 80)
    // and off at scroll 20.
    set_marker(w, WIN_MARK_MORE_RIGHT, w->scroll_col + w->view_cols < w->buf_cols);
}

void bring_into_view(Menu* m, const MenuItem* it) {
    Window* w = m->window;
    if (!w || m->mode == MENU_EMBEDDED) return;
    const int c = it->col;
    // The whole item, not only its first cell: a view widened for a long title holds no whole
    // number of columns, so an item may begin inside it and end past it.
    if (w->scroll_col > c) {
        set_marker(w, WIN_MARK_MORE_RIGHT, true);
        if (c == 0) set_marker(w, WIN_MARK_MORE_LEFT, false);
        win_scroll(w, WIN_SCROLL_LEFT, static_cast<int16_t>(w->scroll_col - c));
    } else if (c + it->width > w->scroll_col + w->view_cols) {
        set_marker(w, WIN_MARK_MORE_LEFT, true);
        if (c + m->cell_width >= w->buf_cols) set_marker(w, WIN_MARK_MORE_RIGHT, false);
        // Its column at the right edge; an item wider than the view shows from its start.
        const int to = std::min(c + m->cell_width - w->view_cols, c);
        if (to > w->scroll_col)
            win_scroll(w, WIN_SCROLL_RIGHT, static_cast<int16_t>(to - w->scroll_col));
    }
}

// Opens the laid-out window (hidden) when there is none, or renews it after a change of items.
// 0 when a new window took the old one's place, -1 when the old one was kept and redrawn (or
// none could be opened for a menu without one), -2 when the new layout got no window at all:
// the old one, which it does not fit, is gone too, and the running menu ends.
int16_t layout_window(Menu* m) {
    const int16_t visible = menu_compute_layout(m);
    Window* old = m->window;
    const int16_t buf_cols = static_cast<int16_t>(m->width - 2);
    const int16_t buf_rows = static_cast<int16_t>(m->height - 2);
    if (old && old->buf_cols == buf_cols && old->buf_rows == buf_rows) {
        win_clear(old);
        draw_all(m);
        recompute_markers(old);
        if (old->depth) win_draw(old);
        return -1;
    }
    const auto make = [&] {
        return win_create(m->title, m->row, m->col, visible, m->height, buf_cols, buf_rows,
                          static_cast<int16_t>(m->color + COLOR_ROLE_MENU), WIN_HIDE);
    };
    Window* w = make();
    if (!w && !old) return -1;
    struct Kept {
        uint16_t markers, scroll_col, scroll_row, depth;
    } kept{};
    if (old) kept = {old->markers, old->scroll_col, old->scroll_row, old->depth};
    // The old window may hold the slot or the memory the new one needs: it goes first, and the
    // screen shows only the end of the exchange.
    const bool exchange = !w;
    if (exchange) {
        win_begin_update();
        win_destroy(old);
        old = nullptr;
        m->window = nullptr;
        w = make();
        if (!w) {
            win_end_update();
            return -2;
        }
    }
    m->window = w;
    if (!old && !exchange) return 0;
    w->markers = kept.markers;
    if (kept.scroll_col) win_scroll(w, WIN_SCROLL_RIGHT, static_cast<int16_t>(kept.scroll_col));
    if (kept.scroll_row) win_scroll(w, WIN_SCROLL_DOWN, static_cast<int16_t>(kept.scroll_row));
    draw_all(m);
    recompute_markers(w);
    if (kept.depth) win_show(w, static_cast<int16_t>(kept.depth));
    if (old) win_destroy(old);
    if (exchange) win_end_update();
    return 0;
}

int16_t relayout_hook(Menu* m) {
    if (!m) return -1;
    if (!m->window) return 0;
    if (m->mode == MENU_EMBEDDED) return -1; // an embedded menu is its owner's to draw
    return layout_window(m);
}

void destroy_window_hook(Window* w) {
    win_destroy(w);
}

// Runs at program start and again from menu_run, so the hooks are in place whenever a menu opens.
void install_hooks() {
    menu_set_screen_hooks({relayout_hook, destroy_window_hook});
}
// A program that runs menus has this module linked, and with it the relayout of open menus.
const bool g_hooks_installed = (install_hooks(), true);

// Moves the highlight by n items without wrapping.
void move_by(Menu* m, int n) {
    MenuItem* target = m->current;
    int steps = 0;
    if (n > 0) {
        while (steps < n && target->next) {
            target = target->next;
            ++steps;
        }
    } else {
        while (steps < -n && target->prev) {
            target = target->prev;
            ++steps;
        }
    }
    if (!steps) return;
    draw_item(m, m->current, ROLE_NORMAL);
    m->current = target;
}

void move_to(Menu* m, MenuItem* target) {
    if (!target || target == m->current) return;
    draw_item(m, m->current, ROLE_NORMAL);
    m->current = target;
}

void hot_letter(Menu* m, char ch) {
    if (ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f' || ch == ' ') ch = '_';
    ch = ascii_lower(ch);
    for (MenuItem* it = m->current->next ? m->current->next : m->first; it != m->current;
         it = it->next ? it->next : m->first) {
        if (it->text && it->text[0] && ascii_lower(it->text[0]) == ch) {
            move_to(m, it);
            return;
        }
    }
}

void toggle_mark(Menu* m) {
    MenuItem* cur = m->current;
    if (cur->type != MARKABLE) return;
    cur->marked = cur->marked ? 0 : 1;
    // Drawn plain because the highlight is about to leave. If no other markable item exists, the
    // current one stays and key_loop highlights it again.
    draw_item(m, cur, ROLE_NORMAL);
    for (MenuItem* it = cur->next ? cur->next : m->first; it != cur;
         it = it->next ? it->next : m->first) {
        if (it->type == MARKABLE) {
            m->current = it;
            return;
        }
    }
}

// Enter: which item is chosen, with the marks settled as the user meant them.
MenuItem* settle_choice(Menu* m) {
    MenuItem* cur = m->current;
    const bool was_marked = cur->marked != 0;
    // The current item's own mark is taken off first so that the count covers only the others.
    // With no others marked, the current item is chosen and ends up unmarked.
    cur->marked = 0;
    int others = 0;
    for (MenuItem* it = m->first; it; it = it->next)
        others += it->marked ? 1 : 0;
    if (others == 0) return cur;
    if (was_marked) {
        cur->marked = 1;
        return cur;
    }
    // Enter on an unmarked item while others are marked chooses a marked one instead: the closest
    // before it, or if there is none, the closest after it. At least one exists here, so near is
    // never null below.
    MenuItem* near = nullptr;
    for (MenuItem* it = cur->prev; it && !near; it = it->prev)
        if (it->marked) near = it;
    for (MenuItem* it = cur->next; it && !near; it = it->next)
        if (it->marked) near = it;
    // A lone mark is used up by the choice; with two or more, all marks stay for the action to
    // read.
    if (others == 1) near->marked = 0;
    draw_item(m, cur, ROLE_NORMAL);
    m->current = near;
    return near;
}

struct Activation {
    int16_t result;
    bool ends;
};

// An action may remove its own item: only what was read before it is used afterwards.
Activation activate(Menu* m, MenuItem* it) {
    const int16_t type = it->type;
    const int16_t value = it->value;
    MenuItemFn handler = handler_for(type);
    int16_t result = 0;
    if (handler) {
        result = handler(m, it);
        if (type == RETURN) return {result, result != 0};
    } else {
        switch (type) {
        case SUBMENU:
            if (m->window && m->mode != MENU_EMBEDDED) win_show(m->window, WIN_HIDE);
            result = menu_run(static_cast<Menu*>(it->data));
            break;
        case ACTION:
            if (it->data) {
                if (m->window && m->mode != MENU_EMBEDDED) win_show(m->window, WIN_HIDE);
                result = item_fn(it)(m, it);
            }
            break;
        case ACTION_SHOWN:
        case MARKABLE:
            if (it->data) result = item_fn(it)(m, it);
            break;
        case RETURN:
            return {value, true};
        default: // CUSTOM, APPLICATION and unlisted types: nothing
            break;
        }
    }
    const bool known = type == CUSTOM || type == SUBMENU || type == ACTION || type == APPLICATION ||
                       type == ACTION_SHOWN || type == MARKABLE;
    return {result, known && m->mode == MENU_ENDS_ON_RESULT && result > 0};
}

// Compares addresses without reading through item, since the action may have removed it.
bool holds(const Menu* m, const MenuItem* item) {
    for (const MenuItem* it = m->first; it; it = it->next)
        if (it == item) return true;
    return false;
}

// The view's whole columns and the current item's column within the view.
void view_columns(const Menu* m, int* v, int* k) {
    const Window* w = m->window;
    *v = 1;
    *k = 0;
    if (!w || m->cell_width <= 0) return;
    *v = w->view_cols / m->cell_width;
    *k = (m->current->col - w->scroll_col) / m->cell_width;
}

// A key without a character: the F-keys call the program's handlers (F1 while browsing asks for
// help); the movement keys give the number of items to move the highlight by.
int scan_move(Menu* m, uint8_t scan) {
    const int rows = m->rows > 0 ? m->rows : 1;
    const int count = m->item_count;
    int v = 1, k = 0;
    int n = 0;
    switch (scan) {
    case SCAN_F1:
        if (browsing(m)) {
            program_help(g_select.browse_topic);
            break;
        }
        [[fallthrough]];
    case SCAN_F2:
    case SCAN_F3:
    case SCAN_F4:
    case SCAN_F5:
    case SCAN_F6:
    case SCAN_F7:
    case SCAN_F8:
    case SCAN_F9:
    case SCAN_F10:
        if (MenuItemFn f = g_select.fkeys[scan - SCAN_F1 + 1]) f(m, m->current);
        break;
    case SCAN_HOME:
    case SCAN_CTRL_HOME:
        n = -count;
        break;
    case SCAN_END:
    case SCAN_CTRL_END:
        n = count;
        break;
    case SCAN_UP:
        n = -1;
        break;
    case SCAN_DOWN:
        n = 1;
        break;
    case SCAN_LEFT:
        n = m->arrows_step_items ? -1 : -rows;
        break;
    case SCAN_RIGHT:
        n = m->arrows_step_items ? 1 : rows;
        break;
    case SCAN_PGUP:
    case SCAN_CTRL_LEFT:
    case SCAN_CTRL_PGUP:
    case SCAN_CTRL_UP:
        view_columns(m, &v, &k);
        n = -(v + k) * rows;
        break;
    case SCAN_PGDN:
    case SCAN_CTRL_RIGHT:
    case SCAN_CTRL_PGDN:
    case SCAN_CTRL_DOWN:
        view_columns(m, &v, &k);
        n = (2 * v - k - 1) * rows;
        break;
    default:
        break;
    }
    return n;
}

int16_t key_loop(Menu* m) {
    for (;;) {
        if (g_select.cancel) return 0;
        // A relayout that found no window for the items ends the menu as if it had not opened.
        if (m->mode != MENU_EMBEDDED && !m->window) return -2;
        if (!m->current) m->current = m->default_item ? m->default_item : m->first;
        if (!m->current) return -1;
        bring_into_view(m, m->current);
        draw_item(m, m->current, ROLE_HIGHLIGHT);
        if (browsing(m) && m->current != g_select.last_reported) {
            g_select.last_reported = m->current;
            if (g_select.move_hook) g_select.move_hook(m, m->current);
        }
        uint8_t key = 0;
        if (kbd_read(&key)) {
            const bool escape = key == CH_ESCAPE || (key == CH_ENTER && browsing(m));
            if (escape) {
                draw_item(m, m->current, ROLE_NORMAL);
                if (!m->exit_hook || m->exit_hook(m, nullptr)) return 0;
            } else if (key == CH_ENTER) {
                MenuItem* chosen = settle_choice(m);
                draw_item(m, chosen, ROLE_CHOSEN);
                m->default_item = chosen;
                Activation a = activate(m, chosen);
                if (g_select.cancel) return 0;
                // The hook sees the chosen item only while the menu still holds it.
                if (a.ends &&
                    (!m->exit_hook || m->exit_hook(m, holds(m, chosen) ? chosen : nullptr)))
                    return a.result;
                if (m->window && m->mode != MENU_EMBEDDED) win_show(m->window, WIN_FRONT);
            } else if (key == ' ' || key == '*') {
                toggle_mark(m);
            } else if (key < 128) {
                hot_letter(m, static_cast<char>(key));
            }
            continue;
        }
        if (int n = scan_move(m, key)) move_by(m, n);
    }
}

} // namespace

int16_t menu_run(Menu* m) {
    if (!m) return 0;
    install_hooks();
    if (!m->first) return -2;
    if (m->mode != MENU_EMBEDDED && !m->window) layout_window(m);
    if (m->mode != MENU_EMBEDDED && !m->window) return -2;
    if (!m->default_item) m->default_item = m->first;
    m->current = m->default_item;
    Window* w = m->window;
    draw_all(m);
    if (w && w->buf_cols > w->view_cols) set_marker(w, WIN_MARK_MORE_RIGHT, true);
    if (w && m->mode != MENU_EMBEDDED) win_show(w, WIN_FRONT);
    int16_t result = 0;
    {
        // Counted also when the loop is left by an exception (a key script that ran out).
        struct Running {
            Running() { ++g_select.running; }
            ~Running() {
                if (--g_select.running == 0) g_select.cancel = false;
            }
        } running;
        result = key_loop(m);
    }
    if (m->mode != MENU_EMBEDDED && !browsing(m) && m->window) {
        win_destroy(m->window);
        m->window = nullptr;
    }
    return result;
}

int16_t menu_browse(Menu* m, MenuItemFn move_hook, int16_t help_topic) {
    Menu* outer_menu = g_select.browse_menu;
    MenuItemFn outer_hook = g_select.move_hook;
    const MenuItem* outer_reported = g_select.last_reported;
    g_select.browse_menu = m;
    g_select.move_hook = move_hook;
    g_select.browse_topic = help_topic;
    g_select.last_reported = nullptr;
    int16_t result = menu_run(m);
    g_select.browse_menu = outer_menu;
    g_select.move_hook = outer_menu ? outer_hook : nullptr;
    g_select.last_reported = outer_reported;
    return result;
}

void menu_cancel_all() {
    if (g_select.running > 0) g_select.cancel = true;
}

bool menu_cancelling() {
    return g_select.cancel;
}

MenuItemFn menu_set_exit_hook(Menu* m, MenuItemFn hook) {
    if (!m) return nullptr;
    return std::exchange(m->exit_hook, hook);
}

MenuItemFn menu_set_fkey_handler(int16_t n, MenuItemFn handler) {
    if (n < 1 || n > FKEY_SLOTS) return nullptr;
    return std::exchange(g_select.fkeys[n], handler);
}

MenuItemFn menu_set_type_handler(int16_t type, MenuItemFn handler) {
    int slot = type_slot(type);
    if (slot < 0) return nullptr;
    return std::exchange(g_select.type_handlers[slot], handler);
}

namespace {
[[maybe_unused]] const bool g_registered = (machine_reset_register(menu_select_reset), true);
}

void menu_select_reset() {
    g_select = SelectState{};
}
