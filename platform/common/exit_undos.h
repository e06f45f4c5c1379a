// The undos of the exit guard, kept where every platform's guard finds them:
// a fixed table of atomics, since a signal handler, a fault filter or a
// console handler's thread may read it at any moment.
#pragma once

// Registers undo (at most 4 at once; the same function twice is one). False when full.
bool exit_undos_add(void (*undo)());
// Forgets undo.
void exit_undos_remove(void (*undo)());
// Runs every registered undo once, newest first, and forgets them.
void exit_undos_run();
// Forgets them all without running any (a forked child's view).
void exit_undos_forget();
