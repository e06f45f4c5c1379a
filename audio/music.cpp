/*
 * Passes the frame loop's music calls straight on to the MP3 player and keeps only the song's file
 * name here.
 */
#include "audio/music.h"

#include "audio/mp3player.h"
#include "platform/mono_clock.h"
#include "platform/song_file.h"

#include <string>

static std::string music_file = "Kalvatorppa_05.mp3";

MusicServices music_platform_services()
{
    // Filled by position: swapping the two outputs would still compile.
    return {&platform_mp3_decoder(), &platform_audio_output(), &silent_audio_output(), mono_now_ns,
            song_pages_alloc};
}

bool music_init(const MusicServices& services)
{
    mp3_start(services);
    std::string error;
    return mp3_load_file(music_file.c_str(), error);
}

void music_set_file(const char* path)
{
    // Takes effect at the next music_init; path must not be null.
    music_file = path;
}

void music_set_start(uint32_t sample)
{
    // Call after music_init, whose mp3_start clears the start frame.
    mp3_set_start_frame(sample);
}

void music_play()
{
    mp3_play();
}

int64_t music_get_position()
{
    return mp3_get_position();
}

int64_t music_get_length()
{
    return mp3_get_length();
}

void music_end()
{
    mp3_stop();
}

void music_pause()
{
    mp3_pause();
}

void music_resume()
{
    mp3_resume();
}

int music_paused()
{
    return mp3_paused();
}

void music_seek(int64_t sample)
{
    mp3_seek(sample);
}

// The length stays below 2^30 frames (4 GiB at 4 bytes each), so the cast loses nothing; with
// 441000 frames, 440999 gives 0 and 441000 gives 1.
int music_song_over(uint32_t position)
{
    // The clock ends exactly on the song's last frame, so the position alone
    // tells; the frame loop compares the low 32 bits.
    return position >= static_cast<uint32_t>(music_get_length());
}
