// Whether a debugger is attached, and a stop in it.
#pragma once

// True when a tracer (gdb, lldb) is attached to the process.
bool debugger_attached();
// Stops in the attached debugger (SIGTRAP); does nothing when none is attached.
void debugger_break();
