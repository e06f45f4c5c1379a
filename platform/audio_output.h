// Audio output devices for the music player: 44100 Hz, 16-bit signed stereo.
// A device pulls whole buffers through a callback; a device without a thread
// of its own pulls from poll(), which the player calls on every clock read.
// A closed device opens again as new, holding nothing of what it played: the
// player pauses by closing it and resumes or seeks by opening it at the new
// frame, so that the first pull after is the first frame heard.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Fills bytes of out; called on the device's thread (or inside poll).
using AudioPull = void (*)(void* user, uint8_t* out, uint32_t bytes);

struct AudioOutputOps {
    const char* name;
    // Opens the device paused. *latency_frames receives how many frames the
    // device holds between a pull and the speaker. False with the reason in
    // error when there is no device to open.
    bool (*open)(AudioPull pull, void* user, uint32_t* latency_frames, std::string& error);
    // Starts pulling; now_ns is the monotonic time of the start. False with
    // the reason in error.
    bool (*start)(uint64_t now_ns, std::string& error);
    // Lets a device without a thread pull what is due at now_ns; may be null.
    void (*poll)(uint64_t now_ns);
    // Stops pulling; nothing more is played.
    void (*stop)();
    // Closes the device; after this no pull runs.
    void (*close)();
    // A device that plays one buffer handed to it whole, where others pull
    // (null for those): the player hands it the song from the start frame
    // in place of start, and leaves those bytes alone until close. False
    // with the reason in error.
    bool (*play)(const uint8_t* data, uint32_t bytes, std::string& error);
    // The sample frames played since open, by the device's own count; the
    // player's clock then reads it instead of following the pulls (null:
    // it follows the pulls).
    uint64_t (*position)();
};

// The sound device of the platform the build is for, which the default
// music services play through.
const AudioOutputOps& platform_audio_output();
// A device that plays nothing and pulls in real time on the monotonic clock.
const AudioOutputOps& silent_audio_output();
