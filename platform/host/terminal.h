// The terminal session: taking the terminal (raw input, alternate screen, mouse reports) and
// giving it back on every exit path, signals, the hand-over to child programs, and the input and
// output through which the console shows frames and reads keys.
#pragma once

#include <string>
#include <vector>

#include "platform/host/keydecoder.h"
#include "platform/host/presenter.h"
#include "platform/host/terminfo.h"

// The terminal the console runs on. Opening switches it to raw input, the alternate screen and
// mouse reports; closing (also from exit, a signal or a crash) puts everything back. A stop
// (SIGTSTP) gives the terminal back first, and the continue takes it again and repaints; both
// happen under the session's lock, so no other thread meets a terminal half given back.
// Fails when there is no terminal or its type is unknown or unusable; term_open_error then says
// why, naming the terminal type.
bool term_open(int mouse_buttons);
const std::string& term_open_error();
void term_close();
bool term_is_open();
bool term_reports_mouse(); // the terminal's entry knows mouse reports
// Shows the frame now.
void term_present(const Frame& f);
// Reads what the terminal sent. Decoded keys and mouse reports are appended to `out`; returns the
// bytes read. With nothing decoded yet it waits up to `wait_ms` (< 0: as long as it takes) for
// them, ending early on a term_wake, a resize or a continue; a lone Escape is decoded when its
// delay is over, within the wait. Keys typed while the terminal is too small for the frame wait
// until it fits again.
int term_read_input(int wait_ms, std::vector<InputEvent>& out);
// Ends a term_read_input wait on another thread (async-signal-safe).
void term_wake();
// Leaves the terminal to a child program and takes it back afterwards (repainting all).
void term_suspend();
void term_resume();
// While the terminal is lent out: writes the prompt below what the child left and waits for a key.
void term_pause(const char* prompt);
