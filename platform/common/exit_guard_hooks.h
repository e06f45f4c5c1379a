// What a platform's exit guard adds to the shared part (common/exit_guard.cpp),
// which keeps the undo table, the exit and std::terminate.
#pragma once

// Once, on the first registration or ExitGuardInterrupts: the platform's own
// ways a process ends (signals, faults, the console's events).
void exit_guard_install_platform();
// An ExitGuardInterrupts is made (held) or goes: the platform turns its
// interrupts into an end with exit_guard_interrupt_code() after the undos, or
// back to what they did before.
void exit_guard_hold_interrupts(bool held);
// Whether an ExitGuardInterrupts lives, and the code it ends the process with;
// safe from a signal handler or another thread.
bool exit_guard_interrupts_held();
int exit_guard_interrupt_code();
// A signal handler notes the signal that ends the process before the undos.
void exit_guard_note_signal(int sig);
// Ends the process at once with code, the undos run and the standard streams
// flushed.
[[noreturn]] void exit_guard_end_process(int code);
