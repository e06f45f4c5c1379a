#include "platform/common/exit_undos.h"

#include <atomic>

namespace {

constexpr int max_undos = 4;

std::atomic<void (*)()> undos[max_undos];

}  // namespace

bool exit_undos_add(void (*undo)())
{
    for (auto& slot : undos)
        if (slot.load() == undo)
            return true;
    for (auto& slot : undos) {
        void (*empty)() = nullptr;
        if (slot.compare_exchange_strong(empty, undo))
            return true;
    }
    return false;
}

void exit_undos_remove(void (*undo)())
{
    for (auto& slot : undos) {
        void (*expected)() = undo;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

void exit_undos_run()
{
    for (int i = max_undos - 1; i >= 0; --i) {
        // Taken before it runs: an undo that faults is not run a second time
        // by the handler of its own fault.
        void (*undo)() = undos[i].exchange(nullptr);
        if (undo)
            undo();
    }
}

void exit_undos_forget()
{
    for (auto& slot : undos)
        slot.store(nullptr);
}
