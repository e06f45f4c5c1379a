// The services a page has no use for or answers simply: no debugger, no
// folder to watch, boxes that only report.
#include "platform/debugger.h"
#include "platform/exit_guard.h"
#include "platform/file_watch.h"
#include "platform/message_box.h"
#include "platform/platform_error.h"

#include <emscripten.h>

#include <cstdio>

int debugger_attached()
{
    return 0;
}

void debugger_break()
{
}

int file_watch_start(const char*)
{
    return platform_fail("a page has no folder to watch");
}

int file_watch_changed()
{
    return 0;
}

void file_watch_end()
{
}

// Nobody is there to answer a box; the text reaches the console.
int message_box_can_ask()
{
    return 0;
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

// A page changes nothing outside itself that needs undoing; a run ended by a
// report leaves the page saying so.
int exit_guard_add(void (*)())
{
    return 1;
}

void exit_guard_remove(void (*)())
{
}

void exit_guard_run()
{
}

void exit_guard_exit(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    EM_ASM({ Module.introState("error", "the presentation ended with code " + $0 + " (see the console)"); }, code);
    emscripten_force_exit(code);
    __builtin_unreachable();
}
