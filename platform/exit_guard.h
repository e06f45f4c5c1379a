// Last words before the process ends, however it ends. A module that changes
// something outside the process (the display mode) registers how to undo it,
// and the undo runs once on every way out: a return from main or exit(),
// exit_guard_exit(), std::terminate, and the signals that end a process. A
// forked child inherits none of it.
#pragma once

// Registers undo to run at the end of the process (at most 4 at once; a
// second registration of the same function is a no-op). False when full.
bool exit_guard_add(void (*undo)());
// Forgets undo, once what it undoes has been undone the ordinary way.
void exit_guard_remove(void (*undo)());
// Runs every registered undo once, newest first, and forgets them. Safe to
// call again, and from a signal handler.
void exit_guard_run();
// The signal that is ending the process, set before its undos run; 0 while
// none is (and on a platform without signals). Safe from a signal handler.
int exit_guard_ending_signal();
// Runs the undos, flushes the standard streams and ends the process with code
// at once (no static destructors: other threads may still be running).
[[noreturn]] void exit_guard_exit(int code);
// While an object of this type lives, an interrupt or a request to terminate
// ends the process with code after the undos, instead of being queued for a
// loop that is not running (a modal box waits in its own loop). A child
// forked meanwhile (a box may be drawn in one) ends with the process. What
// they did before comes back when it goes.
class ExitGuardInterrupts {
public:
    explicit ExitGuardInterrupts(int code);
    ~ExitGuardInterrupts();
    ExitGuardInterrupts(const ExitGuardInterrupts&) = delete;
    ExitGuardInterrupts& operator=(const ExitGuardInterrupts&) = delete;
};
