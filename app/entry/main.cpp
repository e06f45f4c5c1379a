/*
 * Turns the command line into one Options value and hands it to the chosen mode, whose result
 * becomes the exit code. A bad option or an unusable named song ends the run with 2 and a line on
 * stderr, before a capture or the presentation begins. Help and the container table only print and
 * return 0.
 */
#include "app/export/capture.h"
#include "app/options/containers.h"
#include "app/export/video_export.h"
#include "app/options/options.h"
#include "app/run/presentation.h"
#include "audio/mp3player.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/process_start.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    process_start();
    const std::vector<std::string> args = process_arguments(argc, argv);
    // These pointers borrow the text of args, so args must stay alive and unchanged until
    // parse_options returns.
    std::vector<const char*> arg_texts;
    for (const auto& a : args)
        arg_texts.push_back(a.c_str());
    Options options;
    std::string error;
    if (!parse_options(static_cast<int>(arg_texts.size()), arg_texts.data(), options, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return 2;
    }
    // A song named on the command line that cannot be read is a usage error;
    // without --music the player reports the missing file itself.
    if (options.music_given && options.mode != RunMode::help) {
        const char* path = options.music_path.c_str();
        uint64_t size = 0;
        std::string why;
        // Looks at the path without opening it, so a FIFO or device is refused before
        // file_readable gets it.
        if (path_other_kind(options.music_path)) {
            std::fprintf(stderr, "intro: the music file %s is not a regular file\n", path);
            return 2;
        }
        if (!file_readable(options.music_path, size, why)) {
            std::fprintf(stderr, "intro: cannot read the music file %s: %s\n", path, why.c_str());
            return 2;
        }
        // A file of exactly mp3_largest_file bytes passes.
        if (size > mp3_largest_file) {
            std::fprintf(stderr, "intro: the music file %s is too large to be a song: %.2f GB, more than the %.2f GB "
                                 "the longest song the player holds (%llu s) can take\n",
                         path, static_cast<double>(size) / 1e9, static_cast<double>(mp3_largest_file) / 1e9,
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
    // Both modes leave the switch for the shared call below, which reads the mode from options.
    case RunMode::window:
    case RunMode::fullscreen:
        break;
    }
    return run_presentation(options, platform_display(), presentation_real_steps());
}
