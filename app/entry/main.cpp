#include "app/export/capture.h"
#include "app/export/containers.h"
#include "app/export/video_export.h"
#include "app/entry/options.h"
#include "app/run/presentation.h"
#include "audio/mp3player.h"
#include "platform/display.h"
#include "platform/process_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    process_start();
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return 2;
    }
    // A song named on the command line that cannot be read is a usage error;
    // without --music the player reports the missing file itself.
    if (options.music_given && options.mode != RunMode::help) {
        struct stat info;
        const char* path = options.music_path.c_str();
        if (stat(path, &info) != 0 || access(path, R_OK) != 0) {
            std::fprintf(stderr, "intro: cannot read the music file %s: %s\n", path, std::strerror(errno));
            return 2;
        }
        if (!S_ISREG(info.st_mode)) {
            std::fprintf(stderr, "intro: the music file %s is not a regular file\n", path);
            return 2;
        }
        if (static_cast<uint64_t>(info.st_size) > mp3_largest_file) {
            std::fprintf(stderr, "intro: the music file %s is too large to be a song: %.2f GB, more than the %.2f GB "
                                 "the longest song the player holds (%llu s) can take\n",
                         path, static_cast<double>(info.st_size) / 1e9, static_cast<double>(mp3_largest_file) / 1e9,
                         static_cast<unsigned long long>(mp3_longest_song_seconds));
            return 2;
        }
    }
    switch (options.mode) {
    case RunMode::help:
        std::fputs(usage_text(video_export_available()).c_str(), stdout);
        return 0;
    case RunMode::containers:
        std::fputs(container_table_text().c_str(), stdout);
        return 0;
    case RunMode::capture:
        return run_capture(options);
    case RunMode::window:
    case RunMode::fullscreen:
        break;
    }
    return run_presentation(options, platform_display(), presentation_real_steps());
}
