// The emulator settings of the menu shell: the file, and the form that edits it.
#include "shell/shell_settings.h"

#include "data/config.h"
#include "data/listfile.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"
#include "shell/shell_help.h"
#include "widgets/edit.h"
#include "widgets/form.h"
#include "widgets/msgbox.h"

#include <cstring>
#include <vector>

namespace {

// Returns a view into the caller's text, so it is good only while that text lives. A carriage
// return is cut at the end only, which lets a file with DOS line ends read like one without: "yes
// \r" becomes "yes".
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Changes the letters A to Z only; other bytes pass through as they are, whatever the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// yes/no (also true/false, on/off, 1/0): 1, 0, or -1 for anything else.
int yes_no(std::string_view value) {
    const std::string v = lower(value);
    if (v == "yes" || v == "true" || v == "on" || v == "1") return 1;
    if (v == "no" || v == "false" || v == "off" || v == "0") return 0;
    return -1;
}

// The position of a name is the number of its BuiltinFallback: the parser casts the index to the
// enum and fallback_name indexes with the enum, so the order here must follow the enum's values.
constexpr const char* FALLBACK_NAMES[] = {"ask", "dosbox", "never"};

// The fallback's name in the file: its value, or -1 for a name that is none.
int fallback_of(std::string_view value) {
    const std::string v = lower(value);
    for (int i = 0; i < 3; ++i)
        if (v == FALLBACK_NAMES[i]) return i;
    return -1;
}

// A value outside the enum is written as "ask", so the file never gets a name that fallback_of
// would refuse.
const char* fallback_name(BuiltinFallback f) {
    return f >= FALLBACK_ASK && f <= FALLBACK_NEVER ? FALLBACK_NAMES[f] : FALLBACK_NAMES[0];
}

// The largest settings file read: a few lines are expected.
constexpr long SETTINGS_MAX_BYTES = 65536;

} // namespace

// Builds the whole text from `s` alone, so comments and unknown lines of an existing file do not
// outlive a save. Commands keep their order, one line each, as shell_settings_parse collects them.
std::string shell_settings_text(const EmulatorSettings& s) {
    std::string text = "; Tovanel settings: how DOS programs are started in the DOS emulator.\n";
    text += "emulator=" + s.command + "\n";
    text += std::string("full_screen=") + (s.full_screen ? "yes" : "no") + "\n";
    text += std::string("stay_open=") + (s.stay_open ? "yes" : "no") + "\n";
    text += std::string("text_output=") + (s.text_output ? "yes" : "no") + "\n";
    text += std::string("fallback=") + fallback_name(s.fallback) + "\n";
    for (const std::string& c : s.commands)
        text += "command=" + c + "\n";
    return text;
}

// Each good line goes straight into `s`, so settings the text does not name keep the caller's
// values, and of two lines with the same name the later one wins. Commands are the exception: they
// are gathered apart and replace the old list.
int16_t shell_settings_parse(std::string_view text, EmulatorSettings* s, std::string* problem) {
    problem->clear();
    int16_t bad = 0;
    std::vector<std::string> commands;
    auto refuse = [&](int line, const std::string& why) {
        ++bad;
        if (!problem->empty()) *problem += " ";
        *problem += "Line " + std::to_string(line) + ": " + why + ".";
    };
    int number = 0;
    // A last line without a line end is read too: in "a=1\nb=2" the second search finds nothing,
    // the line runs to the end of the text at 7, and `start` becomes 8, which ends the loop.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = trimmed(text.substr(start, nl - start));
        start = nl + 1;
        // Counted before blank and comment lines are skipped, so that a reported number is the
        // line an editor shows.
        ++number;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // The first equals sign splits the line, so a value may hold more of them: "command=set
        // A=1" gives the value "set A=1".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            refuse(number, "not name=value");
            continue;
        }
        const std::string name = lower(trimmed(line.substr(0, eq)));
        const std::string_view value = trimmed(line.substr(eq + 1));
        // The three yes/no settings share one branch below; for another name the pointer is null
        // and the line falls through to the refusal if nothing else takes it.
        bool* flag = name == "full_screen"   ? &s->full_screen
                     : name == "stay_open"   ? &s->stay_open
                     : name == "text_output" ? &s->text_output
                                             : nullptr;
        // An empty value is accepted and stored, since it has a meaning of its own. Whether the
        // program exists is checked in the form, not here.
        if (name == "emulator") {
            s->command = std::string(value);
        } else if (name == "command") {
            const std::string why = dos_emulator_command_problem(value);
            if (why.empty())
                commands.emplace_back(value);
            else
                refuse(number, "the command cannot be passed to the emulator: " + why);
        } else if (name == "fallback") {
            const int v = fallback_of(value);
            if (v < 0)
                refuse(number, "fallback is ask, dosbox or never");
            else
                s->fallback = static_cast<BuiltinFallback>(v);
        } else if (flag) {
            const int v = yes_no(value);
            if (v < 0)
                refuse(number, name + " is yes or no");
            else
                *flag = v == 1;
        } else {
            refuse(number, "\"" + name + "\" is not a setting");
        }
    }
    // Assigned after the loop, so reading a file again does not append to the old list, and a file
    // without command lines empties it.
    s->commands = commands;
    return bad;
}

// The two parts are joined as they stand, so FC_ETC must bring its closing backslash. With FC_ETC
// null the path is the bare file name.
std::string shell_settings_path() {
    return std::string(settings.FC_ETC ? settings.FC_ETC : "") + SHELL_SETTINGS_FILE;
}

// `s` is first touched by the parser, so a missing, unreadable or oversized file leaves it exactly
// as the caller passed it in.
int16_t shell_settings_load(EmulatorSettings* s, std::string* problem) {
    problem->clear();
    const std::string path = shell_settings_path();
    // Asked before opening, so that a file that does not exist (1, no problem text) is told apart
    // from one that is there but will not open (-1).
    if (dos_access(path.c_str()) != 0) return 1;
    DosStreamPtr f(dos_fopen(path.c_str(), "rb"));
    std::string text;
    if (f) {
        char buf[4096];
        std::size_t n;
        // The size is tested before the append, so the text may pass the limit by at most one
        // buffer. That overshoot is what the size check below detects; a file of exactly 65536
        // bytes is still accepted.
        while ((n = dos_fread(buf, 1, sizeof buf, f.get())) > 0 &&
               static_cast<long>(text.size()) <= SETTINGS_MAX_BYTES)
            text.append(buf, n);
    }
    // A read of 0 bytes can mean the end or an error, so the stream is asked as well; half a file
    // is never parsed.
    if (!f || dos_ferror(f.get())) {
        *problem =
            "The settings file " + path + " cannot be read; the emulator's defaults are used.";
        return -1;
    }
    if (static_cast<long>(text.size()) > SETTINGS_MAX_BYTES) {
        *problem = "The settings file " + path +
                   " is too large to be a settings file; the "
                   "emulator's defaults are used.";
        return -1;
    }
    std::string why;
    // The result is -1 even though the good lines have already taken effect in `s`.
    if (shell_settings_parse(text, s, &why) != 0) {
        *problem = "The settings file " + path + " has lines Tovanel cannot read. " + why;
        return -1;
    }
    return 0;
}

// The new text goes to the file of `w`, and whole_install is reached only after whole_finish has
// succeeded; until then the old settings file keeps its place.
int16_t shell_settings_save(const EmulatorSettings& s) {
    const std::string path = shell_settings_path();
    WholeFile w;
    DosStream* f = whole_open(&w, path.c_str(), false);
    if (!f) return -1;
    dos_fputs(shell_settings_text(s).c_str(), f);
    if (whole_finish(&w) != 0) return -1;
    return whole_install(&w) == 0 ? 0 : -1;
}

// ---- The form --------------------------------------------------------------------------------

namespace {

// Both the size of the buffers, less their closing zero, and the width given to the form's text
// fields; the two have to agree.
constexpr int16_t TEXT_WIDTH = 42;
// The form's values while it runs, filled from the settings each time it is built.
struct SettingsForm {
    char emulator[TEXT_WIDTH + 1];
    char commands[SHELL_SETTINGS_FORM_COMMANDS][TEXT_WIDTH + 1];
    // Numbers of the chosen list items, counted from 1. For the first three 1 is "no" and 2 is
    // "yes"; `fallback` is the enum value plus one.
    int16_t screen = 1, after = 1, display = 1, fallback = 1;
};
// The form's fields point into this object, so it must outlive the form. shell_settings_edit also
// reads the answers from it after form_free.
SettingsForm g_form{};
// The comma expression exists only to run the registration during static initialization; the
// registered function puts the form values back to their defaults.
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_form = SettingsForm{}; }), true);

const Instructions SETTINGS_INSTRUCTIONS = {
    "Settings", "Enter or Down goes to the next field; Enter on the last one saves the settings.",
    "Up goes back; Up or Escape on the first field leaves without saving.  F1 Help"};

// The field checks run only for these keys, so a user with a bad entry can still go back or leave.
bool moves_on(int16_t key) {
    return key == EDIT_END_ENTER || key == 80 || key == 81;
}

// Returning the key accepts the field; -1 follows a message and refuses it. An empty field passes,
// because it selects the default emulator.
int16_t emulator_left(Form*, FormField*, int16_t key) {
    if (!moves_on(key) || !g_form.emulator[0]) return key;
    // "builtin": the built-in machine, in the terminal itself.
    if (trimmed(g_form.emulator) == "builtin") return key;
    if (dos_emulator_host_command(g_form.emulator).empty()) {
        const std::string text = std::string("There is no program ") + g_form.emulator +
                                 " on the PATH. Name the emulator's program (dosbox, "
                                 "dosbox-x, /usr/bin/dosbox), builtin for the built-in "
                                 "machine, or leave the field empty.";
        msg_message(text.c_str());
        return -1;
    }
    return key;
}

// Shared by all the command lines, so the text comes from the field and not from a fixed buffer.
// The test is the one shell_settings_parse applies to a command in the file.
int16_t command_left(Form*, FormField* field, int16_t key) {
    if (!moves_on(key)) return key;
    const std::string why = dos_emulator_command_problem(static_cast<const char*>(field->data));
    if (why.empty()) return key;
    const std::string text = "This command cannot be passed to the emulator: " + why + ".";
    msg_message(text.c_str());
    return -1;
}

// strncpy writes no closing zero when the text has 42 characters or more, so the last byte is set
// by hand. For shorter texts it fills the rest with zeros, which wipes what an earlier form left.
void copy_in(char* buf, const std::string& s) {
    std::strncpy(buf, s.c_str(), TEXT_WIDTH);
    buf[TEXT_WIDTH] = '\0';
}

// Fills g_form before any field is added, because the list items are marked as chosen by comparing
// with its values. Returns null when a part cannot be added, with the unfinished form already
// freed.
Form* build_form(const EmulatorSettings& s) {
    copy_in(g_form.emulator, s.command);
    for (int i = 0; i < SHELL_SETTINGS_FORM_COMMANDS; ++i)
        copy_in(g_form.commands[i], i < static_cast<int>(s.commands.size())
                                        ? s.commands[static_cast<std::size_t>(i)]
                                        : "");
    g_form.screen = s.full_screen ? 2 : 1;
    g_form.after = s.stay_open ? 2 : 1;
    g_form.display = s.text_output ? 2 : 1;
    g_form.fallback = static_cast<int16_t>(s.fallback + 1);
    Form* f = form_create("Settings Form", "Settings", -1, -1, 68, 15, 1);
    if (!f) return nullptr;
    static const char* const COMMAND_LABELS[SHELL_SETTINGS_FORM_COMMANDS] = {
        "Before the program: ", "                    ", "                    ",
        "                    "};
    // Once one step fails `ok` skips the rest, so there is a single place that frees the form.
    // Mind the two conventions: form_add_field succeeds with 0, form_add_list_item with 1.
    bool ok =
        form_add_field(f, "Emulator program:   ", "%s", g_form.emulator, nullptr, nullptr, 1, 2,
                       TEXT_WIDTH, TEXT, 99, 1, HELP_SHELL_SETTINGS, nullptr, emulator_left) == 0;
    // The choices, each a list field in rows 3 to 6 whose item numbered as its value (from 1)
    // is the one set.
    struct Choice {
        const char* text;
        int16_t col;
    };
    struct ChoiceField {
        const char* label;
        int16_t* value;
        Choice items[3]; // a null text: no more
    };
    static const ChoiceField CHOICES[] = {
        {"Screen:", &g_form.screen, {{"Window", 23}, {"Full screen", 33}}},
        {"After the program:",
         &g_form.after,
         {{"Leave the emulator", 23}, {"Stay at its prompt", 43}}},
        {"No display:", &g_form.display, {{"Do not start it", 23}, {"Run without a display", 43}}},
        // What happens to a program the built-in machine cannot run.
        {"Built-in refuses:",
         &g_form.fallback,
         {{"Ask first", 23}, {"Start DOSBox", 35}, {"Only say why", 50}}},
    };
    // `n` is both the list's number, which ties the items to their field, and the source of its
    // row: list 1 stands in row 3, list 4 in row 6.
    for (int16_t n = 1; ok && n <= 4; ++n) {
        const ChoiceField& c = CHOICES[n - 1];
        const auto row = static_cast<int16_t>(2 + n);
        ok = form_add_field(f, c.label, "", form_list_number(n), c.value, nullptr, row, 2, 0, LIST,
                            99, 0, HELP_SHELL_SETTINGS, nullptr, nullptr) == 0;
        for (int16_t i = 1; ok && i <= 3 && c.items[i - 1].text; ++i)
            ok = form_add_list_item(f, c.items[i - 1].text, n, row, c.items[i - 1].col, i, 99,
                                    *c.value == i, HELP_SHELL_SETTINGS) == 1;
    }
    // The command lines take rows 8 to 11, one for each buffer in g_form.
    for (int i = 0; ok && i < SHELL_SETTINGS_FORM_COMMANDS; ++i)
        ok = form_add_field(f, COMMAND_LABELS[i], "%s", g_form.commands[i], nullptr, nullptr,
                            static_cast<int16_t>(8 + i), 2, TEXT_WIDTH, TEXT, 99, 0,
                            HELP_SHELL_SETTINGS, nullptr, command_left) == 0;
    if (!ok) {
        form_free(f);
        return nullptr;
    }
    return f;
}

} // namespace

// Starts from the settings in use, not from the file. The instructions and the edit mode are
// changed around form_run and put back before the result is looked at, so every way out restores
// them.
int16_t shell_settings_edit() {
    EmulatorSettings s = dos_emulator_settings();
    Form* f = build_form(s);
    if (!f) {
        msg_message("Not enough memory for the Settings form.");
        return 0;
    }
    Instructions saved{};
    instructions_swap(&saved, &SETTINGS_INSTRUCTIONS);
    const int16_t mode = edit_mode_set(EDIT_FREE);
    const int16_t done = form_run(f);
    edit_mode_set(mode);
    instructions_swap(nullptr, &saved);
    form_free(f);
    if (done != 1) return 0;

    // A copy of the old settings, so that whatever the form does not show is carried over.
    EmulatorSettings changed = s;
    changed.command = std::string(trimmed(g_form.emulator));
    changed.full_screen = g_form.screen == 2;
    changed.stay_open = g_form.after == 2;
    changed.text_output = g_form.display == 2;
    // Undoes the plus one of build_form: item 2, "Start DOSBox", becomes 1. A number outside 1 to
    // 3 falls back to 0.
    changed.fallback = static_cast<BuiltinFallback>(
        g_form.fallback >= 1 && g_form.fallback <= 3 ? g_form.fallback - 1 : 0);
    // Blank lines are dropped and the rest close up. With six commands in use and the second line
    // cleared, the saved list is the first, third, fourth, fifth and sixth.
    std::vector<std::string> commands;
    for (int i = 0; i < SHELL_SETTINGS_FORM_COMMANDS; ++i)
        if (!trimmed(g_form.commands[i]).empty())
            commands.emplace_back(trimmed(g_form.commands[i]));
    // Commands beyond the form's lines stay as the file had them.
    for (std::size_t i = SHELL_SETTINGS_FORM_COMMANDS; i < s.commands.size(); ++i)
        commands.push_back(s.commands[i]);
    changed.commands = commands;
    // Saving comes before dos_emulator_configure, so after a failed save the running program still
    // uses the old settings.
    if (shell_settings_save(changed) != 0) {
        const std::string text = "The settings could not be saved in " + shell_settings_path() +
                                 ": " + dos_error_text(dos_extended_error()) +
                                 ". The settings are as they were.";
        msg_message(text.c_str());
        return -1;
    }
    dos_emulator_configure(changed);
    return 1;
}
