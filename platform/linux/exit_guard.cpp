#include "platform/exit_guard.h"

#include "platform/common/exit_undos.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Atomics: a signal handler may read them at any moment.
struct {
    std::atomic<int> installed;
    std::terminate_handler previous_terminate;
    std::atomic<int> interrupt_code;
    std::atomic<int> interrupts_held;  // an ExitGuardInterrupts lives
} guard;

// The signals that end a process by default (SIGINT and SIGTERM are the
// window's to turn into a quit; see ExitGuardInterrupts).
const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGHUP, SIGQUIT};

// The undos talk to the X server, which is not async-signal-safe; the process
// is ending either way and a desktop given back is worth the risk.
void undo_and_die(int sig)
{
    exit_guard_run();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void undo_and_exit(int)
{
    exit_guard_run();
    _exit(guard.interrupt_code.load());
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

// A forked child is not the one to undo what its parent changed. And a child
// forked while a box waits is the box itself (SDL draws it in a child): it
// ends with its parent, so an interrupt that ends the run takes the box along.
void forget_in_child()
{
    exit_undos_forget();
    if (guard.interrupts_held.load()) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
}

void install()
{
    if (guard.installed.exchange(1))
        return;
    pthread_atfork(nullptr, nullptr, forget_in_child);
    std::atexit(undo_at_exit);
    guard.previous_terminate = std::set_terminate(undo_and_terminate);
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

struct sigaction saved_interrupt, saved_terminate;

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
    struct sigaction action = {};
    action.sa_handler = undo_and_exit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_interrupt);
    sigaction(SIGTERM, &action, &saved_terminate);
}

ExitGuardInterrupts::~ExitGuardInterrupts()
{
    guard.interrupts_held = 0;
    sigaction(SIGINT, &saved_interrupt, nullptr);
    sigaction(SIGTERM, &saved_terminate, nullptr);
}
