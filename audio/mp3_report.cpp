#include "audio/mp3_report.h"

#include "platform/debugger.h"
#include "platform/exit_guard.h"
#include "platform/song_file.h"

#include <cstdio>
#include <cstdlib>

// Each check's line and expression, as its report shows them. They are fixed
// texts, not lines of this source: a reader of the report knows the check by
// them, so they stay the same whatever the code around a check becomes.
const Mp3ReportLine mp3_report_lines[static_cast<int>(Mp3Check::count)] = {
    {52, "hFile != INVALID_HANDLE_VALUE"},
    {56, "fileSize!=INVALID_FILE_SIZE"},
    {62, "resultReadFile != 0"},
    {63, "bytesRead == fileSize"},
    {140, "mp3HGlobal != 0"},
    {147, "(wmSyncReader->OpenStream(mp3Stream)) == 0"},
    {154, "(wmHeaderInfo->GetAttributeByName(&wmStreamNum, L\"Duration\", &wmAttrDataType, "
           "(BYTE*)&durationInNano, &lengthDataType )) == 0"},
    {172, "mediaType->majortype == WMMEDIATYPE_Audio"},
    {177, "inputFormat->wFormatTag == WAVE_FORMAT_MPEGLAYER3"},
    {178, "inputFormat->nSamplesPerSec == 44100"},
    {179, "inputFormat->nChannels == 2"},
    {198, "(acmMetrics( 0, 50, &maxFormatSize )) == 0"},
    {218, "!\"Invalid parameters passed to acmStreamOpen\""},
    {221, "!\"No ACM filter found capable of decoding MP3\""},
    {224, "!\"Some error opening ACM decoding stream!\""},
    {230, "(acmStreamSize( acmMp3stream, MP3_BLOCK_SIZE, &rawbufsize, 0x00000000L )) == 0"},
    {231, "rawbufsize > 0"},
    {246, "(acmStreamPrepareHeader( acmMp3stream, &mp3streamHead, 0 )) == 0"},
    {253, "(mp3Stream->Seek(seekValue, STREAM_SEEK_SET, &newPosition)) == 0"},
    {258, "(mp3Stream->Read(mp3BlockBuffer, MP3_BLOCK_SIZE, &count)) == 0"},
    {263, "(acmStreamConvert( acmMp3stream, &mp3streamHead, 0x00000004 )) == 0"},
    {272, "(acmStreamUnprepareHeader( acmMp3stream, &mp3streamHead, 0 )) == 0"},
    {274, "(acmStreamClose( acmMp3stream, 0 )) == 0"},
    {327, "(waveOutOpen( &hWaveOut, ((UINT)-1), &pcmFormat, 0, 0, 0x00000000l )) == 0"},
    {328, "(waveOutPrepareHeader( hWaveOut, &WaveHDR, sizeof(WaveHDR) )) == 0"},
    {329, "(waveOutWrite ( hWaveOut, &WaveHDR, sizeof(WaveHDR) )) == 0"},
};

static Mp3ReportAsk report_ask;
static const Mp3ReportLine* hint_row;
static const char* hint_text;

const Mp3ReportLine& mp3_report_line(Mp3Check check)
{
    return mp3_report_lines[static_cast<int>(check)];
}

void mp3_report_set_hint(Mp3Check check, const char* hint)
{
    hint_row = hint ? &mp3_report_line(check) : nullptr;
    hint_text = hint;
}

void mp3_report_set_ask(Mp3ReportAsk ask)
{
    report_ask = ask;
}

std::string mp3_report_text(int line, const char* expression)
{
    return "Debug Assertion Failed!\n\nProgram: " + program_path() + "\nFile: mp3player\nLine: " +
           std::to_string(line) + "\n\nExpression: " + expression +
           "\n\n(Press Retry to debug the application)";
}

void mp3_report(Mp3Check check)
{
    const Mp3ReportLine& row = mp3_report_line(check);
    std::string text = mp3_report_text(row.line, row.expression);
    const char* caption = "mp3player: assertion failed";
    ReportAnswer answer =
        report_ask ? report_ask(text.c_str(), caption) : message_box_abort_retry_ignore(text.c_str(), caption);
    if (report_ask) // the box writes its text to standard error itself
        std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
    if (hint_text && &row == hint_row)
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
