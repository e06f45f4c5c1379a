// The exit guard's part that every platform shares: the undo table, the
// process's own exits and std::terminate. The platform adds its signals,
// faults or console events through exit_guard_hooks.h.
#include "platform/exit_guard.h"

#include "platform/common/exit_guard_hooks.h"
#include "platform/common/exit_undos.h"

#include <atomic>
#include <cstdlib>
#include <exception>

namespace {

// Atomics: a signal handler or another thread may read them at any moment.
struct {
    std::atomic<int> installed;
    std::terminate_handler previous_terminate;
    std::atomic<int> interrupt_code;
    std::atomic<int> interrupts_held;  // an ExitGuardInterrupts lives
    std::atomic<int> ending_signal;
} guard;

void undo_and_terminate()
{
    exit_guard_run();
    if (guard.previous_terminate)
        guard.previous_terminate();
    std::abort();
}

void undo_at_exit()
{
    exit_guard_run();
}

void install()
{
    if (guard.installed.exchange(1))
        return;
    std::atexit(undo_at_exit);
    guard.previous_terminate = std::set_terminate(undo_and_terminate);
    exit_guard_install_platform();
}

}  // namespace

bool exit_guard_interrupts_held()
{
    return guard.interrupts_held.load() != 0;
}

int exit_guard_interrupt_code()
{
    return guard.interrupt_code.load();
}

void exit_guard_note_signal(int sig)
{
    guard.ending_signal = sig;
}

int exit_guard_ending_signal()
{
    return guard.ending_signal.load();
}

bool exit_guard_add(void (*undo)())
{
    install();
    return exit_undos_add(undo);
}

void exit_guard_remove(void (*undo)())
{
    exit_undos_remove(undo);
}

void exit_guard_run()
{
    exit_undos_run();
}

void exit_guard_exit(int code)
{
    exit_guard_run();
    exit_guard_end_process(code);
}

ExitGuardInterrupts::ExitGuardInterrupts(int code)
{
    install();
    guard.interrupt_code = code;
    guard.interrupts_held = 1;
    exit_guard_hold_interrupts(true);
}

ExitGuardInterrupts::~ExitGuardInterrupts()
{
    guard.interrupts_held = 0;
    exit_guard_hold_interrupts(false);
}
