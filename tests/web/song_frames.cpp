// Prints the number of sample frames the native player decodes a song to,
// for the page's test to hold the browser's decode against.
// Usage: song_frames FILE.mp3
#include "audio/mp3player.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: song_frames FILE.mp3\n");
        return 2;
    }
    mp3_start(music_platform_services());
    std::string error;
    if (!mp3_load_file(argv[1], error)) {
        std::fprintf(stderr, "song_frames: %s does not decode: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(music_get_length()));
    music_end();
    return 0;
}
