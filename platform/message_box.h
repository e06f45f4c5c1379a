// Message boxes. Every text also goes to standard error. A box is shown only
// where a display exists and INTRO_NO_DIALOGS is not 1; otherwise nothing
// waits for an answer.
#pragma once

enum class ReportAnswer { abort_run, retry, ignore };

// True when a box can be shown and answered (a display exists, dialogs are allowed).
bool message_box_can_ask();
// An OK box with the exclamation icon.
void message_box_ok(const char* text, const char* caption);
// An error box with Abort, Retry and Ignore. Without a display to ask it
// answers abort_run.
ReportAnswer message_box_abort_retry_ignore(const char* text, const char* caption);
