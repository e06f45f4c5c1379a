#include "audio/music.h"

#include <chrono>

// Minimal body until the player lands: a silent clock over the length of the
// presentation's timeline (163 1/3 s, the end of the fade).
static const int64_t stand_in_length = 7203000;
static std::chrono::steady_clock::time_point play_start;
static bool playing;

hresult music_init()
{
    return result_ok;
}

void music_play()
{
    play_start = std::chrono::steady_clock::now();
    playing = true;
}

int64_t music_get_position()
{
    if (!playing)
        return 0;
    auto elapsed = std::chrono::steady_clock::now() - play_start;
    int64_t samples = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 441 / 10000;
    return samples < stand_in_length ? samples : stand_in_length;
}

int64_t music_get_length()
{
    return stand_in_length;
}

void music_end()
{
    playing = false;
}

int music_song_over(uint32_t position)
{
    return position >= static_cast<uint32_t>(music_get_length());
}
