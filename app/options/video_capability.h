// Whether this build can export a video, which the option check asks and the
// export (video_export.cpp, or video_export_unavailable.cpp where the
// platform cannot start ffmpeg) answers.
#pragma once

// True where this build can start ffmpeg; false on a platform without the
// child processes it needs, which then says why in one line.
bool video_export_available();
const char* video_export_unavailable_reason();
