#include "audio/mp3_report.h"

#include "platform/debugger.h"
#include "platform/exit_guard.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static Mp3ReportAsk report_ask;
static int hint_line;
static const char* hint_text;

void mp3_report_set_hint(int line, const char* hint)
{
    hint_line = hint ? line : 0;
    hint_text = hint;
}

void mp3_report_set_ask(Mp3ReportAsk ask)
{
    report_ask = ask;
}

static std::string program_path()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "<program name unknown>";
    return std::string(path, static_cast<size_t>(n));
}

std::string mp3_report_text(int line, const char* expression)
{
    return "Debug Assertion Failed!\n\nProgram: " + program_path() + "\nFile: mp3player\nLine: " +
           std::to_string(line) + "\n\nExpression: " + expression +
           "\n\n(Press Retry to debug the application)";
}

void mp3_report(int line, const char* expression)
{
    std::string text = mp3_report_text(line, expression);
    const char* caption = "mp3player: assertion failed";
    ReportAnswer answer =
        report_ask ? report_ask(text.c_str(), caption) : message_box_abort_retry_ignore(text.c_str(), caption);
    if (report_ask) // the box writes its text to standard error itself
        std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
    if (hint_text && line == hint_line)
        std::fprintf(stderr, "%s\n", hint_text);
    switch (answer) {
    case ReportAnswer::abort_run:
        // At once, as the report always ended the run, but the desktop gets
        // its display mode back first.
        exit_guard_exit(3);
    case ReportAnswer::retry:
        if (debugger_attached())
            debugger_break();
        break;
    case ReportAnswer::ignore:
        break;
    }
}
