// Audio output devices for the music player: 44100 Hz, 16-bit signed stereo.
// A device pulls whole buffers through a callback; a device without a thread
// of its own pulls from poll(), which the player calls on every clock read.
// A closed device opens again as new, holding nothing of what it played: the
// player pauses by closing it and resumes or seeks by opening it at the new
// frame, so that the first pull after is the first frame heard.
#pragma once
#include <cstddef>
#include <cstdint>

// Fills bytes of out; called on the device's thread (or inside poll).
using AudioPull = void (*)(void* user, uint8_t* out, uint32_t bytes);

struct AudioOutputOps {
    const char* name;
    // Opens the device paused. *latency_frames receives how many frames the
    // device holds between a pull and the speaker. 1 on success; 0 with the
    // reason in platform_error().
    int (*open)(AudioPull pull, void* user, uint32_t* latency_frames);
    // Starts pulling; now_ns is the monotonic time of the start. 1 on success;
    // 0 with the reason in platform_error().
    int (*start)(uint64_t now_ns);
    // Lets a device without a thread pull what is due at now_ns; may be null.
    void (*poll)(uint64_t now_ns);
    // Stops pulling; nothing more is played.
    void (*stop)();
    // Closes the device; after this no pull runs.
    void (*close)();
    // A device that plays one buffer handed to it whole, where others pull
    // (null for those): the player hands it the song from the start frame
    // in place of start, and leaves those bytes alone until close. 1 on
    // success; 0 with the reason in platform_error().
    int (*play)(const uint8_t* data, uint32_t bytes);
    // The sample frames played since open, by the device's own count; the
    // player's clock then reads it instead of following the pulls (null:
    // it follows the pulls).
    uint64_t (*position)();
};

// The sound device of the platform the build is for; the player plays
// through it unless it is given another. On Linux: sdl_audio_output(); on
// Windows: waveout_audio_output().
const AudioOutputOps* platform_audio_output();
// The output through SDL2 (whatever driver SDL picks, except its dummy
// driver, which keeps no real time).
const AudioOutputOps* sdl_audio_output();
// waveOut on the wave mapper: the song as one prepared buffer, played once,
// and the position in samples from the device (Windows).
const AudioOutputOps* waveout_audio_output();
// A device that plays nothing and pulls in real time on the monotonic clock.
const AudioOutputOps* silent_audio_output();
