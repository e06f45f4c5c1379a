#include "platform/audio_output.h"

#include "platform/audio_format.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

// SDL2 ------------------------------------------------------------------------

static SDL_AudioDeviceID sdl_device;
static int sdl_started_subsystem;
static AudioPull sdl_pull;
static void* sdl_user;

static void SDLCALL sdl_callback(void*, Uint8* stream, int len)
{
    sdl_pull(sdl_user, stream, static_cast<uint32_t>(len));
}

// Without a sound server libasound writes a screenful of its configuration
// errors while SDL probes it; our one line on the missing sound says it all.
static void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// The output through SDL2 (whatever driver SDL picks, except its dummy
// driver, which keeps no real time).
static bool sdl_open(AudioPull pull, void* user, uint32_t* latency_frames, std::string& error)
{
    snd_lib_error_set_handler(quiet_alsa);
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        sdl_started_subsystem = 1;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0) {
        error = std::string("no sound output (SDL audio driver \"") + (driver ? driver : "none") + "\")";
        if (sdl_started_subsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_started_subsystem = 0;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = sdl_callback;
    SDL_AudioSpec have{};
    sdl_pull = pull;
    sdl_user = user;
    // No changes allowed: the buffer is played as it is, byte for byte.
    sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdl_device == 0) {
        error = SDL_GetError();
        if (sdl_started_subsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdl_started_subsystem = 0;
        return false;
    }
    // When a pull runs, the buffer it fills is queued behind one more buffer
    // of the same size that the sound server is playing.
    *latency_frames = 2u * have.samples;
    return true;
}

static bool sdl_start(uint64_t, std::string& error)
{
    if (!sdl_device) {
        error = "no sound device is open";
        return false;
    }
    SDL_PauseAudioDevice(sdl_device, 0);
    return true;
}

static void sdl_stop()
{
    if (sdl_device)
        SDL_PauseAudioDevice(sdl_device, 1);
}

static void sdl_close()
{
    if (sdl_device)
        SDL_CloseAudioDevice(sdl_device);
    sdl_device = 0;
    if (sdl_started_subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_started_subsystem = 0;
}

const AudioOutputOps& platform_audio_output()
{
    static const AudioOutputOps ops = {"sdl", sdl_open, sdl_start, nullptr, sdl_stop, sdl_close, nullptr, nullptr};
    return ops;
}
