// The player's failure report: program path, source "mp3player", line and the
// failed expression, answered with Abort (exit code 3), Retry or Ignore.
#pragma once
#include "platform/message_box.h"

#include <string>

// Every check the player reports, named where it is used. The table
// mp3_report_lines holds each one's line and expression, the report's text.
enum class Mp3Check : int {
    open_file,
    file_size,
    read_file,
    read_whole_file,
    pcm_buffer,
    open_stream,
    duration,
    audio_stream,
    mpeg_layer3,
    song_rate,
    stereo,
    decoder_ready,
    stream_open_parameters,
    stream_open_no_decoder,
    stream_open_failed,
    output_size,
    output_size_nonzero,
    prepare_header,
    seek_start,
    read_block,
    convert_block,
    unprepare_header,
    close_stream,
    open_device,
    prepare_device,
    start_device,
    count
};
struct Mp3ReportLine {
    int line;
    const char* expression;
};
extern const Mp3ReportLine mp3_report_lines[static_cast<int>(Mp3Check::count)];
// The table's row for a check.
const Mp3ReportLine& mp3_report_line(Mp3Check check);

// Who answers a report; the message box unless a test puts its own in place.
using Mp3ReportAsk = ReportAnswer (*)(const char* text, const char* caption);

// Replaces who answers (nullptr: the message box again).
void mp3_report_set_ask(Mp3ReportAsk ask);
// A line for standard error after the report of this check, saying the ways
// out (nullptr: none). The text is not copied.
void mp3_report_set_hint(Mp3Check check, const char* hint);
// The text of the report for line and expression.
std::string mp3_report_text(int line, const char* expression);
// Reports a failed check. Abort ends the process with exit code 3 after the
// exit_guard undos (the display mode comes back); Retry stops
// in an attached debugger and otherwise acts as Ignore; both then return.
void mp3_report(Mp3Check check);
