// The music player, its one face: the services it is handed, the
// operations the run calls (also as one table, which tests replace), the
// decoded song, and the audio clock the presentation runs on. The whole song
// is decoded to PCM at start and played as one buffer.
#pragma once
#include "platform/audio_output.h"
#include "platform/mp3_decoder.h"

#include <cstdint>
#include <string>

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

// The longest song the player can hold: its PCM buffer's size is 32 bits,
// so at most 4 GiB of 16-bit stereo at 44100 Hz, 24348 s (6 h 45 min).
constexpr uint64_t mp3_longest_song_seconds = 0xFFFFFFFFull / 176400 + 1;
// The largest file such a song comes in: its frames at the highest bit rate
// the probe takes (448 kbit/s, MPEG 1 layer I), after an ID3v2 tag of the
// largest size its header can give (256 MiB and the header and footer),
// about 1.63 GB. A larger file is refused before any of it is read.
constexpr uint64_t mp3_largest_file =
    mp3_longest_song_seconds * (448000 / 8) + (uint64_t{1} << 28) + 20;

// The services the player works with from now on, and its state as before
// any song: the device closed, the song freed and forgotten, the start frame
// and the pause cleared.
void mp3_start(const MusicServices& services);
// Reads file_name whole and decodes it (mp3_decode). False when the file
// cannot be read or no decoder can be opened, the reason in error (each
// failed check has been reported as well). A name that is no regular file
// (a FIFO, a device, a directory) fails the open check (report 52) without
// waiting on it; a file larger than mp3_largest_file fails the size check
// (report 56) before anything is allocated.
bool mp3_load_file(const char* file_name, std::string& error);
// Probes and decodes an MP3 file image into the PCM buffer; the bytes are
// not kept. False, with the reason in error, when no stream was found or
// decoded.
bool mp3_decode(const uint8_t* data, uint32_t size, std::string& error);
// The position in seconds, for measurements.
double mp3_get_seconds();
// The song's duration in seconds, as the stream gives it.
double mp3_get_duration();
// True once the clock stands at the end of the buffer.
bool mp3_played_out();

// The decoded song (null until decoded), its size in bytes, its duration.
const uint8_t* mp3_pcm_buffer();
uint32_t mp3_pcm_buffer_size();
// Bytes the decoder wrote into the buffer (the rest is silence).
uint32_t mp3_decoded_bytes();

// Sets the song's duration (100-ns units) as the probe would, and gives it a
// silent PCM buffer of that length, as decoding does before it fills it.
// False when the buffer cannot be allocated.
bool mp3_set_duration(uint64_t duration_in_nano);

// The operations ---------------------------------------------------------------

// Starts the player on services (mp3_start), then reads file_name and decodes
// it completely to PCM (mp3_load_file). False when the song could not be read
// or decoded, with the reason in error; the player has reported each failed
// check as well. missing_file_hint, when not null, is said on standard error
// after the report of a file that cannot be opened (the ways to a song).
bool music_init(const MusicServices& services, const char* file_name, const char* missing_file_hint,
                std::string& error);
// Playback starts at this sample of the song and the position counts on
// from it (call before music_play; 0 by default).
void music_set_start(uint32_t sample);
// Opens the audio device and starts playing the whole decoded buffer once.
void music_play();
// The song's position in sample frames at 44100 Hz: the frames the device
// has played since it was opened, counted on from the start sample.
int64_t music_get_position();
// The song's length in sample frames: the whole frames its buffer holds, so
// the position stands exactly there once the song has played out.
int64_t music_get_length();
// The frame loop's end test for the frame at this position (low 32 bits):
// true once the song has played out.
bool music_song_over(uint32_t position);
// While playing: the device closes and the position holds where the clock
// stood; the music and its clock stop together. Nothing while paused or
// before music_play.
void music_pause();
// Plays on from the sample the pause held, on a device opened anew.
void music_resume();
// True between music_pause and music_resume.
bool music_paused();
// The position moves to sample (held within 0 and the length) and the sound
// plays from there: at once while playing, on resume while paused, at
// music_play before it.
void music_seek(int64_t sample);
// Stops playback, closes the device, frees the decoded music.
void music_end();

// The operations as one table: the run is handed one, a test a fake.
struct MusicPlayerOps {
    bool (*init)(const MusicServices& services, const char* file_name, const char* missing_file_hint,
                 std::string& error);
    void (*set_start)(uint32_t sample);
    void (*play)();
    int64_t (*get_position)();
    int64_t (*get_length)();
    bool (*song_over)(uint32_t position);
    void (*pause)();
    void (*resume)();
    bool (*paused)();
    void (*seek)(int64_t sample);
    void (*end)();
};
// The table of the operations above.
const MusicPlayerOps& music_player_ops();
