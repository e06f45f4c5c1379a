#include "platform/exit_guard.h"

#include "platform/common/exit_undos.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Atomics: the console's control handler runs on a thread
// of its own, and a fault may come at any moment.
struct {
    std::atomic<int> installed;
    std::terminate_handler previous_terminate;
    LPTOP_LEVEL_EXCEPTION_FILTER previous_filter;
    std::atomic<int> interrupt_code;
    std::atomic<int> interrupts_held;  // an ExitGuardInterrupts lives
} guard;

// A fault nobody handles (an access violation, a stack overflow): the
// display mode comes back, then the system's own handling goes on.
LONG WINAPI undo_on_fault(EXCEPTION_POINTERS* info)
{
    exit_guard_run();
    if (guard.previous_filter)
        return guard.previous_filter(info);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Ctrl+C, Ctrl+Break, the console closed, log-off and shut-down. The system
// ends the process once this returns (or after a few seconds for the last
// three), so the undos run first.
BOOL WINAPI undo_on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        exit_guard_run();
        if (guard.interrupts_held.load()) {
            std::fflush(nullptr);
            ExitProcess(static_cast<UINT>(guard.interrupt_code.load()));
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void undo_on_abort(int sig)
{
    exit_guard_run();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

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
    guard.previous_filter = SetUnhandledExceptionFilter(undo_on_fault);
    SetConsoleCtrlHandler(undo_on_console_event, TRUE);
    std::signal(SIGABRT, undo_on_abort);
}

}  // namespace

int exit_guard_add(void (*undo)())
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
    std::fflush(nullptr);
    std::_Exit(code);
}

ExitGuardInterrupts::ExitGuardInterrupts(int code)
{
    install();
    guard.interrupt_code = code;
    guard.interrupts_held = 1;
}

ExitGuardInterrupts::~ExitGuardInterrupts()
{
    guard.interrupts_held = 0;
}
