#include "platform/message_box.h"

#include "platform/exit_guard.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool message_box_can_ask()
{
    const char* no_dialogs = std::getenv("INTRO_NO_DIALOGS");
    return !(no_dialogs && std::strcmp(no_dialogs, "1") == 0);
}

void message_box_ok(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (message_box_can_ask()) {
        // The run ends after this box anyway: Ctrl+C ends it as OK would.
        ExitGuardInterrupts interrupts(0);
        MessageBoxW(nullptr, wide_from_utf8(text).c_str(), wide_from_utf8(caption).c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

ReportAnswer message_box_abort_retry_ignore(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (!message_box_can_ask())
        return ReportAnswer::abort_run;
    // The run-time library's own report: task-modal, the stop icon, Abort
    // the default button, so Enter ends the run.
    ExitGuardInterrupts interrupts(3);
    // The texts are UTF-8 (a name in them may be any name).
    const int pressed = MessageBoxW(nullptr, wide_from_utf8(text).c_str(), wide_from_utf8(caption).c_str(),
                                    MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_TASKMODAL | MB_SETFOREGROUND | MB_DEFBUTTON1);
    if (pressed == IDRETRY)
        return ReportAnswer::retry;
    if (pressed == IDIGNORE)
        return ReportAnswer::ignore;
    return ReportAnswer::abort_run;
}
