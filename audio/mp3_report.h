// The player's failure report: program path, source "mp3player", line and the
// failed expression, answered with Abort (exit code 3), Retry or Ignore.
#pragma once
#include "platform/message_box.h"

#include <string>

// Who answers a report; the message box unless a test puts its own in place.
using Mp3ReportAsk = ReportAnswer (*)(const char* text, const char* caption);

// Replaces who answers (nullptr: the message box again).
void mp3_report_set_ask(Mp3ReportAsk ask);
// The text of the report for line and expression.
std::string mp3_report_text(int line, const char* expression);
// Reports a failed check. Abort ends the process with exit code 3; Retry stops
// in an attached debugger and otherwise acts as Ignore; both then return.
void mp3_report(int line, const char* expression);
