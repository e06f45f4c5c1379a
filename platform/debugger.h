// Whether a debugger is attached, and a stop in it.
#pragma once

// 1 when a tracer (gdb, lldb) is attached to the process.
int debugger_attached();
// Stops in the attached debugger (SIGTRAP); does nothing when none is attached.
void debugger_break();
