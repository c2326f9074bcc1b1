// The menu shell's program: the screen, the menus and their actions, from start to leaving.
#pragma once

// Runs Tovanel with its command line: the exit status (0 left normally; 2, 3, 4, 5 a problem at
// start, shown in a message box first).
int tovanel_run(int argc, char** argv);
// Releases what a run that was left from inside (a test whose key script ended) still holds:
// the clock, the lists and menus, the help file.
void tovanel_release();
