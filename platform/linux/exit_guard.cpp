// What Linux adds to the exit guard: the signals that end a process, and a
// forked child that forgets its parent's undos.
#include "platform/common/exit_guard_hooks.h"
#include "platform/common/exit_undos.h"
#include "platform/exit_guard.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// The signals that end a process by default (SIGINT and SIGTERM are the
// window's to turn into a quit; see ExitGuardInterrupts).
const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGHUP, SIGQUIT};

// The undos talk to the X server, which is not async-signal-safe; the process
// is ending either way and a desktop given back is worth the risk.
void undo_and_die(int sig)
{
    exit_guard_note_signal(sig);
    exit_guard_run();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void undo_and_exit(int sig)
{
    exit_guard_note_signal(sig);
    exit_guard_run();
    _exit(exit_guard_interrupt_code());
}

// A forked child is not the one to undo what its parent changed. And a child
// forked while a box waits is the box itself (SDL draws it in a child): it
// ends with its parent, so an interrupt that ends the run takes the box along.
void forget_in_child()
{
    exit_undos_forget();
    if (exit_guard_interrupts_held()) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
}

struct sigaction saved_interrupt, saved_terminate;

}  // namespace

void exit_guard_install_platform()
{
    pthread_atfork(nullptr, nullptr, forget_in_child);
    struct sigaction action = {};
    action.sa_handler = undo_and_die;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    for (int sig : fatal_signals) {
        struct sigaction old = {};
        // A signal someone chose to ignore stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &action, nullptr);
    }
}

void exit_guard_hold_interrupts(bool held)
{
    if (held) {
        struct sigaction action = {};
        action.sa_handler = undo_and_exit;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &saved_interrupt);
        sigaction(SIGTERM, &action, &saved_terminate);
    } else {
        sigaction(SIGINT, &saved_interrupt, nullptr);
        sigaction(SIGTERM, &saved_terminate, nullptr);
    }
}

void exit_guard_end_process(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}
