// One machine reset: every module with state registers a function that puts that state back to
// what a freshly started program finds, and machine_reset runs them all.
#pragma once

// Register from a static initializer of the module's own file:
//   [[maybe_unused]] const bool g_registered = (machine_reset_register(reset_x), true);
// Resets run in the order of registration; none may rely on another having run first, except
// that the machine profile is always read before any of them.
void machine_reset_register(void (*reset)());

// Reads the machine profile from the environment again and runs every registered reset: drives,
// DOS state, video memory, keyboard, mouse, vectors, the screen and keyboard layers, the registry,
// menus and program state all start afresh. Tests call it between cases (after changing TVFC_
// variables); it does not touch the test seams (far-heap failures, drive faults).
void machine_reset();
