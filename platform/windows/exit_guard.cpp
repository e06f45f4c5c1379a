// What Windows adds to the exit guard: faults nobody handles, the console's
// events and SIGABRT.
#include "platform/common/exit_guard_hooks.h"
#include "platform/exit_guard.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Read by the fault filter, which may run at any moment.
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter;

// A fault nobody handles (an access violation, a stack overflow): the
// display mode comes back, then the system's own handling goes on.
LONG WINAPI undo_on_fault(EXCEPTION_POINTERS* info)
{
    exit_guard_run();
    if (previous_filter)
        return previous_filter(info);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Ctrl+C, Ctrl+Break, the console closed, log-off and shut-down. The system
// ends the process once this returns (or after a few seconds for the last
// three), so the undos run first. The handler runs on a thread of its own.
BOOL WINAPI undo_on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        exit_guard_run();
        if (exit_guard_interrupts_held()) {
            std::fflush(nullptr);
            ExitProcess(static_cast<UINT>(exit_guard_interrupt_code()));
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

}  // namespace

void exit_guard_install_platform()
{
    previous_filter = SetUnhandledExceptionFilter(undo_on_fault);
    SetConsoleCtrlHandler(undo_on_console_event, TRUE);
    std::signal(SIGABRT, undo_on_abort);
}

// The console handler reads whether an ExitGuardInterrupts lives when the event comes.
void exit_guard_hold_interrupts(bool) {}

void exit_guard_end_process(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}
