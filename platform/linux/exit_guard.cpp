#include "platform/exit_guard.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

constexpr int max_undos = 4;

// A fixed table of atomics: a signal handler may read it at any moment.
struct {
    std::atomic<void (*)()> undo[max_undos];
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
    for (auto& slot : guard.undo)
        slot.store(nullptr);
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
    for (auto& slot : guard.undo)
        if (slot.load() == undo)
            return 1;
    for (auto& slot : guard.undo) {
        void (*empty)() = nullptr;
        if (slot.compare_exchange_strong(empty, undo))
            return 1;
    }
    return 0;
}

void exit_guard_remove(void (*undo)())
{
    for (auto& slot : guard.undo) {
        void (*expected)() = undo;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

void exit_guard_run()
{
    for (int i = max_undos - 1; i >= 0; --i) {
        // Taken before it runs: an undo that faults is not run a second time
        // by the handler of its own fault.
        void (*undo)() = guard.undo[i].exchange(nullptr);
        if (undo)
            undo();
    }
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
