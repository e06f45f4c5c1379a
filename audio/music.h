// The five operations of the music player that the frame loop calls.
#pragma once
#include <cstdint>

using hresult = int32_t;
constexpr hresult result_ok = 0;
constexpr hresult result_fail = static_cast<hresult>(0x80004005u);

// Reads the song ("Kalvatorppa_05.mp3" unless music_set_file named another)
// and decodes it completely to PCM.
hresult music_init();
// The file music_init reads; the path is copied.
void music_set_file(const char* path);
// Playback starts at this sample of the song and the position counts on from
// it (call before music_play).
void music_set_start(uint32_t sample);
// Starts playback of the whole decoded buffer, once.
void music_play();
// Playback position in sample frames at 44100 Hz, straight from the device's count.
int64_t music_get_position();
// Song length in sample frames at 44100 Hz: the position a played-out song stands at.
int64_t music_get_length();
// Stops playback, closes the device, frees the decoded music.
void music_end();
// The music and its clock stop together, and go on from the same sample.
void music_pause();
void music_resume();
// 1 while paused.
int music_paused();
// Moves the position to this sample frame; the sound plays from there.
void music_seek(int64_t sample);

// The frame loop's end test for the frame at this position (low 32 bits):
// nonzero once the song has played out.
int music_song_over(uint32_t position);
