// Who holds the terminal lends it to the child programs DOS runs. The console installs its
// handover when it attaches; without one, children simply inherit the terminal as it is.
#pragma once

struct DosChildHandover {
    void (*before_child)();   // a child is about to run: hand the terminal over
    void (*after_child)();    // the child ended: take the terminal back
    void (*before_replace)(); // the program is being replaced: give the terminal back for good
};
// `handover` must stay valid for the rest of the run; null removes it.
void dos_set_child_handover(const DosChildHandover* handover);
