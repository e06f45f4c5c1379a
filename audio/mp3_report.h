// The player's failure report: program path, source "mp3player", line and the
// failed expression, answered with Abort (exit code 3), Retry or Ignore.
#pragma once
#include "platform/message_box.h"

#include <string>

// Who answers a report; the message box unless a test puts its own in place.
using Mp3ReportAsk = ReportAnswer (*)(const char* text, const char* caption);

// Replaces who answers (nullptr: the message box again).
void mp3_report_set_ask(Mp3ReportAsk ask);
// A line for standard error after the report of this line's check, saying
// the ways out (nullptr: none). The text is not copied.
void mp3_report_set_hint(int line, const char* hint);
// The text of the report for line and expression.
std::string mp3_report_text(int line, const char* expression);
// Reports a failed check. Abort ends the process with exit code 3 after the
// exit_guard undos (the display mode comes back); Retry stops
// in an attached debugger and otherwise acts as Ignore; both then return.
void mp3_report(int line, const char* expression);
