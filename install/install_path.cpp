// The install drive and path: a form with the drive letter and the path, its checks, and the
// creation of every missing directory level of the chosen path.
#include "install/dialogs.h"

#include "doslib/dosserv.h"
#include "doslib/drives.h"
#include "install/installer.h"
#include "platform/dos/dosapi.h"
#include "platform/reset.h"
#include "widgets/edit.h"
#include "widgets/form.h"
#include "widgets/msgbox.h"

#include <cstdio>
#include <string>

namespace {

// What this module writes: the drive and path chosen, and the form's texts while it runs.
struct PathState {
    int16_t drive = 3;
    char result[80] = "";
    bool accepted = false;
    char drive_text[4] = "C  ";
    char path_text[40] = "\\Ferncast                            ";
};
PathState g_path;
[[maybe_unused]] const bool g_registered =
    (machine_reset_register([] { g_path = PathState{}; }), true);

} // namespace

int16_t chosen_drive() {
    return g_path.drive;
}

void set_chosen_drive(int16_t drive) {
    g_path.drive = drive;
}

const char* install_path_result() {
    return g_path.result;
}

int16_t create_install_path(const char* t) {
    if (!t || !*t) return -1;
    std::string path;
    path += static_cast<char>(g_path.drive + 64);
    path += ":\\";
    const std::string text = t;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of("\\/", i);
        if (i == std::string::npos) break;
        std::size_t end = text.find_first_of("\\/", i);
        path += text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? text.size() : end;
        DosStat st{};
        if (dos_stat(path.c_str(), &st) == 0) {
            if (!(st.mode & DOS_S_IFDIR)) {
                installer_ui().error("\n\nError: %s already exists and is not a directory",
                                     path.c_str());
                return -2;
            }
        } else if (dos_mkdir(path.c_str()) != 0) {
            // The system's text for the DOS error, then, where the host refused, the host folder
            // and the host's reason.
            const std::string reason = dos_last_host_reason();
            std::string host = reason.empty() ? "" : dos_host_path_of(path.c_str());
            if (!reason.empty()) host += (host.empty() ? "" : ": ") + reason;
            for (std::size_t at = 0; (at = host.find('%', at)) != std::string::npos; at += 2)
                host.insert(at, 1, '%'); // the message is a format: a % is shown as it is
            const std::string message =
                "\nError creating directory %s:\n\n%s" + (host.empty() ? "" : "\n(" + host + ")");
            installer_ui().error(message.c_str(), path.c_str());
            return -3;
        }
        path += '\\';
    }
    // The result buffer holds 80 characters; DOS refuses longer paths before this.
    std::snprintf(g_path.result, sizeof g_path.result, "%s", path.c_str());
    return 0;
}

// ---- The form -----------------------------------------------------------------------------

namespace {

const Instructions DRIVE_INSTRUCTIONS = {"Set Drive Instructions",
                                         "Type in drive letter, then press Enter",
                                         "Escape = Use C:\\Ferncast\\"};
const Instructions PATH_INSTRUCTIONS = {
    "Set Path Instructions", "Type in install path, then press Enter", "Escape = Alter Drive"};

// Keys that leave a field without taking its text: both leave handlers then put the default back
// and return the key, with no check made and no directory created.
bool moves_back(int16_t k) {
    return k == 0 || k == 27 || k == 72;
}

// A field of the form entered: its instructions shown, its starting text put in and its editing
// mode set.
int16_t enter_field(FormField* field, const Instructions* instructions, const char* text,
                    int16_t mode) {
    instructions_swap(nullptr, instructions);
    copy_string(static_cast<char*>(field->data), text);
    edit_mode_set(mode);
    return 1;
}

} // namespace

int16_t drive_field_enter(Form*, FormField* field) {
    return enter_field(field, &DRIVE_INSTRUCTIONS, "C", EDIT_LETTER);
}

int16_t drive_field_leave(Form* form, FormField* field, int16_t k) {
    if (moves_back(k)) {
        drive_field_enter(form, field);
        return k;
    }
    char c = static_cast<const char*>(field->data)[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    g_path.drive = static_cast<int16_t>(c - 64);
    if (g_path.drive < 3) {
        installer_ui().error("\n\nDOS Tovanel must be installed on a hard drive", nullptr);
        return -1;
    }
    if (g_path.drive > 26) {
        installer_ui().error("\n\nValid hard drives are between C and Z", nullptr);
        return -1;
    }
    DriveClass k_class = classify_drive(g_path.drive);
    if (k_class != LOCAL_HARD_DISK && k_class != NETWORK_DRIVE) {
        installer_ui().error("\nThat drive is not readable\n\nDOS Tovanel can only be installed on "
                             "a hard or network drives that are present",
                             nullptr);
        return -1;
    }
    return k;
}

int16_t path_field_enter(Form*, FormField* field) {
    return enter_field(field, &PATH_INSTRUCTIONS, "\\Ferncast", EDIT_PATH);
}

int16_t path_field_leave(Form* form, FormField* field, int16_t k) {
    if (moves_back(k)) {
        path_field_enter(form, field);
        return k;
    }
    const char* text = static_cast<const char*>(field->data);
    if (!text[0]) {
        installer_ui().error("\n\nThe path cannot be empty", nullptr);
        path_field_enter(form, field);
        return -1;
    }
    if (create_install_path(text) != 0) {
        path_field_enter(form, field);
        return -1;
    }
    g_path.accepted = true;
    return k;
}

Form* build_install_form() {
    Form* f = form_create("Install Path Setting Form", "Install Path", -1, -1, 56, 7, 2);
    if (!f) return nullptr;
    std::snprintf(g_path.drive_text, sizeof g_path.drive_text, "C  ");
    std::snprintf(g_path.path_text, sizeof g_path.path_text, "%s",
                  "\\Ferncast                            ");
    static const char* const DRIVE_LOW = "C";
    static const char* const DRIVE_HIGH = "Z";
    if (form_add_field(f, "Drive:    ", "%[C-Z]c", g_path.drive_text, const_cast<char*>(DRIVE_LOW),
                       const_cast<char*>(DRIVE_HIGH), 1, 3, 1, TEXT, 1, 1, 0, drive_field_enter,
                       drive_field_leave) != 0 ||
        form_add_field(f, "Path: ", "%s", g_path.path_text, nullptr, nullptr, 3, 3, 35, TEXT, 2, 0,
                       0, path_field_enter, path_field_leave) != 0) {
        form_free(f);
        return nullptr;
    }
    // The fields show their starting text.
    for (FormField* field = f->first; field; field = field->next) {
        field->pre_hook(f, field);
        if (field == f->last) break;
    }
    return f;
}

const char* choose_install_dir() {
    Instructions saved{};
    instructions_get(&saved);
    Form* f = build_install_form();
    if (!f) return nullptr;
    g_path.accepted = false;
    const int16_t mode = edit_mode_get();
    form_run(f);
    form_free(f);
    instructions_swap(nullptr, &saved);
    edit_mode_set(mode);
    return g_path.accepted ? g_path.result : nullptr;
}
