#include "platform/debugger.h"

#include <windows.h>

bool debugger_attached()
{
    return IsDebuggerPresent() ? 1 : 0;
}

void debugger_break()
{
    // Without a debugger DebugBreak ends the process as a crash would.
    if (IsDebuggerPresent())
        DebugBreak();
}
