#include "audio/music.h"

#include "audio/mp3player.h"
#include "demo/constants.h"

#include <string>

static std::string music_file = "Kalvatorppa_05.mp3";

hresult music_init()
{
    return mp3_load_file(music_file.c_str());
}

void music_set_file(const char* path)
{
    music_file = path;
}

void music_set_start(uint32_t sample)
{
    mp3_set_start_frame(sample);
}

void music_play()
{
    mp3_play();
}

int64_t music_get_position()
{
    return static_cast<int64_t>(mp3_get_seconds() * sample_rate);
}

int64_t music_get_length()
{
    return static_cast<int64_t>(mp3_get_duration() * sample_rate);
}

void music_end()
{
    mp3_stop();
}

int music_song_over(uint32_t position)
{
    // Seconds times 44100 can land one sample below the frames played, so a
    // song that has played out may never reach its length by the position
    // alone; the player knows when its clock stands at the end.
    return position >= static_cast<uint32_t>(music_get_length()) || mp3_played_out();
}
