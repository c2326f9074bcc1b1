// The user's name: a one-line entry box and a yes/no question, until a name is confirmed.
#include "install/dialogs.h"

#include "data/config.h"
#include "doslib/dosserv.h"
#include "install/installer.h"
#include "screen/winready.h"
#include "widgets/edit.h"
#include "widgets/msgbox.h"

#include <string>

namespace {

// Counts characters without the terminating zero, hence the buffer's extra byte; the "%40c"
// picture given to input_box repeats the number, so change both together.
constexpr int16_t NAME_WIDTH = 40;

const Instructions NAME_INSTRUCTIONS = {"Instructions", "Press Y or Enter to accept name",
                                        "Press N or Escape to change name"};

} // namespace

int16_t enter_user_name() {
    char buffer[NAME_WIDTH + 1] = "";
    copy_string(buffer, settings.FC_USER); // FC_USER never holds more than 40 characters here
    input_box(EDIT_NO_QUOTE, "< Enter Your Name >", "", buffer, "%40c", -1, -1, NAME_WIDTH, 0);
    // The old string is released only after its text was copied into the buffer for editing.
    release_block(settings.FC_USER);
    // An empty entry is stored as null, which keeps the inner loop of ask_user_name asking.
    settings.FC_USER = buffer[0] ? dup_string(buffer) : nullptr;
    return 1;
}

int16_t ask_user_name() {
    for (;;) {
        release_block(settings.FC_USER);
        settings.FC_USER = nullptr;
        while (!settings.FC_USER || !settings.FC_USER[0])
            enter_user_name();
        Instructions saved{};
        instructions_swap(&saved, &NAME_INSTRUCTIONS);
        std::string question =
            std::string(" Is \"") + settings.FC_USER + "\" correct? ( YES / NO ) ";
        int16_t yes = win_confirm(question.c_str(), -1, -1, 0);
        // Put back before the answer is tested, so both outcomes restore the earlier instructions.
        instructions_swap(nullptr, &saved);
        // Zero or a negative answer starts over, discarding the name just typed.
        if (yes > 0) return 0;
    }
}
