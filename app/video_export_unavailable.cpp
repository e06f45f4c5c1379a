// Video export for a build that starts no child processes (Windows): ffmpeg
// is a process of its own fed through pipes, which only the POSIX build
// drives. The options refuse a video OUT before anything runs, so these are
// reached only by a caller that did not ask first.
#include "app/video_export.h"

static const char* const unavailable =
    "video export is not available on Windows (it runs ffmpeg as a child process); "
    "capture PNG frames into a folder and encode them with ffmpeg";

int video_export_available()
{
    return 0;
}

const char* video_export_unavailable_reason()
{
    return unavailable;
}

int video_export_begin(const std::string&, const VideoFormat&, const int16_t*, std::size_t, std::string& error)
{
    error = unavailable;
    return 0;
}

int video_export_frame(const unsigned char*, std::string& error)
{
    error = unavailable;
    return 0;
}

int video_export_end(std::string& error)
{
    error = unavailable;
    return 0;
}

void video_export_abort() {}

int video_export_child_pid()
{
    return -1;
}
