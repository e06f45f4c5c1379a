// The sound through waveOut on the wave mapper, as the system plays it: the
// song from the start frame is one prepared buffer, written once and played
// to its end with no further work, and the clock is the device's position
// in samples. A pause or a seek closes the device and opens it anew on the
// rest of the song, so the position counts from 0 again each time.
#include "platform/audio_output.h"

#include "platform/audio_format.h"

#include <string>

#include <windows.h>
#include <mmsystem.h>

static struct {
    HWAVEOUT device;
    WAVEHDR header;
    int prepared;
} wave;

static bool wave_open(AudioPull, void*, uint32_t* latency_frames, std::string& error)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = sample_rate;
    format.nAvgBytesPerSec = sample_rate * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    wave.device = nullptr;
    wave.prepared = 0;
    MMRESULT opened = waveOutOpen(&wave.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (opened != MMSYSERR_NOERROR) {
        wave.device = nullptr;
        error = "no sound device (waveOutOpen: error " + std::to_string(opened) + ")";
        return false;
    }
    // The position is what the device has played, not what it was handed.
    *latency_frames = 0;
    return true;
}

// The player hands the buffer with play; a start alone has nothing to play.
static bool wave_start(uint64_t, std::string& error)
{
    if (wave.device)
        return true;
    error = "no sound device is open";
    return false;
}

static bool wave_play(const uint8_t* data, uint32_t bytes, std::string& error)
{
    if (!wave.device) {
        error = "no sound device is open";
        return false;
    }
    // Nothing left to play (a seek to the end): the position stays at 0,
    // which is the end.
    if (bytes == 0)
        return true;
    wave.header = WAVEHDR{};
    wave.header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data));
    wave.header.dwBufferLength = bytes;
    MMRESULT r = waveOutPrepareHeader(wave.device, &wave.header, sizeof wave.header);
    if (r != MMSYSERR_NOERROR) {
        error = "waveOutPrepareHeader: error " + std::to_string(r);
        return false;
    }
    wave.prepared = 1;
    r = waveOutWrite(wave.device, &wave.header, sizeof wave.header);
    if (r != MMSYSERR_NOERROR) {
        error = "waveOutWrite: error " + std::to_string(r);
        return false;
    }
    return true;
}

static uint64_t wave_position()
{
    if (!wave.device)
        return 0;
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(wave.device, &time, sizeof time) != MMSYSERR_NOERROR)
        return 0;
    // A device may answer in another unit than asked for; bytes convert.
    if (time.wType == TIME_SAMPLES)
        return time.u.sample;
    if (time.wType == TIME_BYTES)
        return time.u.cb / 4u;
    return 0;
}

// At the end of the song the device's count can stand at the buffer's end
// while the system still holds the last of the sound: wine counts what it
// has handed to the sound server, about 100 ms ahead of the speaker, so a
// reset there would cut the song's last 100 ms. Once the count stands at the end,
// the buffer is let play out (at most half a second) before the reset; in
// the middle of the song (a pause, a seek) the reset stops it at once.
static void let_the_end_play()
{
    if (!wave.device || !wave.prepared)
        return;
    if (wave_position() < wave.header.dwBufferLength / 4u)
        return;
    for (int waited = 0; !(wave.header.dwFlags & WHDR_DONE) && waited < 500; waited += 2)
        Sleep(2);
}

static void wave_stop()
{
    if (!wave.device)
        return;
    let_the_end_play();
    waveOutReset(wave.device);
}

// Reset gives the buffer back before it is unprepared, and the device is
// closed before the player frees the song.
static void wave_close()
{
    if (!wave.device)
        return;
    let_the_end_play();
    waveOutReset(wave.device);
    if (wave.prepared)
        waveOutUnprepareHeader(wave.device, &wave.header, sizeof wave.header);
    wave.prepared = 0;
    waveOutClose(wave.device);
    wave.device = nullptr;
}

const AudioOutputOps& platform_audio_output()
{
    static const AudioOutputOps ops = {"waveout", wave_open, wave_start, nullptr,       wave_stop,
                                       wave_close, wave_play, wave_position};
    return ops;
}
