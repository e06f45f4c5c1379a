// The music player: the whole song decoded to PCM at start, played as one
// buffer, and the audio clock the presentation runs on.
#pragma once
#include "audio/music.h"

#include <cstdint>
#include <string>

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
// Opens the audio device and starts playing the whole PCM buffer once.
void mp3_play();
// The song's position in sample frames: the frames the device has played
// since it was opened, counted on from the start frame.
int64_t mp3_get_position();
// The song's length in sample frames: the whole frames its buffer holds, so
// the position stands exactly there once the song has played out.
int64_t mp3_get_length();
// The position in seconds, for measurements.
double mp3_get_seconds();
// The song's duration in seconds, as the stream gives it.
double mp3_get_duration();
// Stops and closes the device, then frees the PCM buffer.
void mp3_stop();
// Playback starts this many frames into the song, and the clock counts on
// from there (call before mp3_play; 0 by default).
void mp3_set_start_frame(uint32_t frame);
// 1 once the clock stands at the end of the buffer.
int mp3_played_out();
// While playing: the device closes and the position holds where the clock
// stood. Nothing while paused or before mp3_play.
void mp3_pause();
// Plays on from the sample the pause held, on a device opened anew.
void mp3_resume();
// 1 between mp3_pause and mp3_resume.
int mp3_paused();
// The position moves to frame (held within 0 and the length) and the sound
// plays from that sample: at once while playing, on resume while paused, at
// mp3_play before it.
void mp3_seek(int64_t frame);

// The decoded song (null until decoded), its size in bytes, its duration.
const uint8_t* mp3_pcm_buffer();
uint32_t mp3_pcm_buffer_size();
// Bytes the decoder wrote into the buffer (the rest is silence).
uint32_t mp3_decoded_bytes();

// Sets the song's duration (100-ns units) as the probe would, and gives it a
// silent PCM buffer of that length, as decoding does before it fills it.
// 0 when the buffer cannot be allocated.
int mp3_set_duration(uint64_t duration_in_nano);
