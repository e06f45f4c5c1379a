// Video export for a platform that starts no child processes (its CMake says
// so): ffmpeg is a process of its own fed through pipes. The options refuse a
// video OUT before anything runs, so these are reached only by a caller that
// did not ask first. INTRO_PLATFORM_PLACE names the platform in the reason
// ("on Windows").
#include "app/export/video_export.h"

static const char* const unavailable =
    "video export is not available " INTRO_PLATFORM_PLACE " (it runs ffmpeg as a child process); "
    "capture PNG frames into a folder and encode them with ffmpeg";

bool video_export_available()
{
    return false;
}

const char* video_export_unavailable_reason()
{
    return unavailable;
}

bool video_export_begin(const std::string&, const VideoFormat&, const int16_t*, std::size_t, std::string& error)
{
    error = unavailable;
    return false;
}

bool video_export_frame(const unsigned char*, std::string& error)
{
    error = unavailable;
    return false;
}

bool video_export_end(std::string& error)
{
    error = unavailable;
    return false;
}

bool video_file_holds(const std::string&, std::uint64_t&, std::uint64_t&, std::string& error)
{
    error = unavailable;
    return false;
}

void video_export_abort() {}

int video_export_child_pid()
{
    return -1;
}
