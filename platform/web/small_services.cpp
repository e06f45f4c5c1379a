// The services a page has no use for or answers simply: no debugger, no
// folder to watch, boxes that only report.
#include "platform/debugger.h"
#include "platform/common/exit_guard_hooks.h"
#include "platform/file_watch.h"
#include "platform/message_box.h"

#include <emscripten.h>

#include <cstdio>

bool debugger_attached()
{
    return false;
}

void debugger_break()
{
}

bool file_watch_start(const char*, std::string& error)
{
    error = "a page has no folder to watch";
    return false;
}

bool file_watch_changed()
{
    return false;
}

bool file_watch_lost()
{
    return false;
}

void file_watch_end()
{
}

// Nobody is there to answer a box; the text reaches the console.
bool message_box_can_ask()
{
    return false;
}

void message_box_ok(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

ReportAnswer message_box_abort_retry_ignore(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return ReportAnswer::abort_run;
}

// A page changes nothing outside itself that its own ways of ending need to
// undo; a run ended by a report leaves the page saying so.
void exit_guard_install_platform() {}

void exit_guard_hold_interrupts(bool) {}

void exit_guard_end_process(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    EM_ASM({ Module.introState("error", "the presentation ended with code " + $0 + " (see the console)"); }, code);
    emscripten_force_exit(code);
    __builtin_unreachable();
}
