// The music player's operations that the frame loop and the player keys call.
#pragma once
#include "platform/audio_output.h"
#include "platform/mp3_decoder.h"

#include <cstdint>

// What the player works with, handed to it when it starts.
struct MusicServices {
    const Mp3DecoderOps* decoder;
    const AudioOutputOps* primary_output;   // tried first
    const AudioOutputOps* fallback_output;  // plays when the primary cannot be opened
    uint64_t (*now_ns)();                   // the monotonic clock the pulls are timed on
    // The song's buffer, zero-filled, or null when it cannot be had; given
    // back to the system's pages.
    uint8_t* (*allocate_pcm)(uint32_t bytes);
};
// The platform's decoder and sound device, the silent device after it, the
// monotonic clock and the system's pages.
MusicServices music_platform_services();

// Starts the player on services, forgetting any earlier song, then reads the
// song ("Kalvatorppa_05.mp3" unless music_set_file named another) and decodes
// it completely to PCM. False when the song could not be read or decoded;
// the player has reported why.
bool music_init(const MusicServices& services);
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
