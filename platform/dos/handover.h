// Who holds the terminal lends it to the child programs DOS runs. The console installs its
// handover when it attaches; without one, children simply inherit the terminal as it is.
#pragma once

#include <string>

struct DosChildHandover {
    void (*before_child)();   // a child is about to run: hand the terminal over
    void (*after_child)();    // the child ended: take the terminal back
    void (*before_replace)(); // the program is being replaced: give the terminal back for good
    // The part of the key script not yet typed, as script text: the program that replaces this
    // one goes on with it instead of starting the script again. Null: the script is passed as
    // it is.
    std::string (*script_rest)() = nullptr;
    // The replacement failed: this program goes on, with the terminal taken again.
    void (*replace_failed)() = nullptr;
};
// `handover` must stay valid for the rest of the run; null removes it.
void dos_set_child_handover(const DosChildHandover* handover);
