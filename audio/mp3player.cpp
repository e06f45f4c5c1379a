#include "audio/mp3player.h"

#include "audio/audio_clock.h"
#include "audio/mp3_probe.h"
#include "audio/mp3_report.h"
#include "demo/constants.h"
#include "platform/mono_clock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

static const uint32_t MP3_BLOCK_SIZE = 522;
static const uint32_t pcm_bytes_per_second = 176400;

// One song, one device, for the whole run.
static struct {
    uint8_t* pcmBuffer;
    uint32_t pcmBufferSize;
    double durationInSeconds;
    uint64_t durationInNano;
    uint32_t decoded_bytes;

    const Mp3DecoderOps* decoder;
    const AudioOutputOps* primary;
    const AudioOutputOps* fallback;
    uint64_t (*now_ns)();

    // Playback. The device thread pulls under the lock; the frame loop reads
    // the clock under it.
    std::mutex lock;
    const AudioOutputOps* device; // null until opened
    int header_filled;
    int header_prepared;
    const uint8_t* play_data;
    uint32_t play_bytes;
    uint32_t play_cursor;
    AudioClock clock;
    int told_silent;
    uint32_t start_frame; // --start: playback begins this many frames into the song
} player;

static const Mp3DecoderOps* decoder()
{
    return player.decoder ? player.decoder : mpg123_decoder_ops();
}

static uint64_t now_ns()
{
    return player.now_ns ? player.now_ns() : mono_now_ns();
}

void mp3_set_decoder(const Mp3DecoderOps* ops)
{
    player.decoder = ops;
}

void mp3_set_outputs(const AudioOutputOps* primary, const AudioOutputOps* fallback)
{
    player.primary = primary;
    player.fallback = fallback;
}

void mp3_set_clock(uint64_t (*clock)())
{
    player.now_ns = clock;
}

const uint8_t* mp3_pcm_buffer() { return player.pcmBuffer; }
uint32_t mp3_pcm_buffer_size() { return player.pcmBufferSize; }
double mp3_duration_in_seconds() { return player.durationInSeconds; }
uint32_t mp3_decoded_bytes() { return player.decoded_bytes; }
uint64_t mp3_duration_in_nano() { return player.durationInNano; }

// A failed check reports and, when the run goes on, yields 0 so the caller
// can take its course.
#define MP3_CHECK(line, condition, text) ((condition) ? 1 : (mp3_report(line, text), 0))

// Loading ---------------------------------------------------------------------

hresult mp3_load_file(const char* file_name)
{
    int hFile = open(file_name, O_RDONLY | O_CLOEXEC);
    if (!MP3_CHECK(52, hFile >= 0, "hFile != INVALID_HANDLE_VALUE"))
        return result_fail; // nothing to read
    struct stat info {};
    uint32_t fileSize = fstat(hFile, &info) == 0 ? static_cast<uint32_t>(info.st_size) : 0xFFFFFFFFu;
    if (!MP3_CHECK(56, fileSize != 0xFFFFFFFFu, "fileSize!=INVALID_FILE_SIZE")) {
        close(hFile);
        return result_fail; // no size, so no image to read into
    }
    auto* fileBuffer = static_cast<uint8_t*>(std::calloc(fileSize ? fileSize : 1, 1));
    if (!fileBuffer) {
        std::fprintf(stderr, "mp3player: cannot allocate %u bytes for \"%s\"\n", fileSize, file_name);
        close(hFile);
        return result_fail;
    }
    // One read for the whole file, as far as the system gives it at once.
    uint32_t bytesRead = 0;
    int resultReadFile = 1;
    while (bytesRead < fileSize) {
        ssize_t n = read(hFile, fileBuffer + bytesRead, fileSize - bytesRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            resultReadFile = 0;
        if (n <= 0)
            break;
        bytesRead += static_cast<uint32_t>(n);
    }
    // Going on after either report decodes the zero-filled image as far as it was read.
    MP3_CHECK(62, resultReadFile != 0, "resultReadFile != 0");
    MP3_CHECK(63, bytesRead == fileSize, "bytesRead == fileSize");
    close(hFile);
    hresult result = mp3_decode(fileBuffer, fileSize);
    std::free(fileBuffer);
    return result;
}

// Decoding --------------------------------------------------------------------

// The image the player reads its blocks from, in place of a stream over a
// global memory block.
struct MemoryStream {
    uint8_t* data;
    uint32_t size;
    uint32_t position;
};

static int stream_read(MemoryStream* s, uint8_t* out, uint32_t want, uint32_t* count)
{
    uint32_t n = std::min(want, s->size - s->position);
    std::memcpy(out, s->data + s->position, n);
    s->position += n;
    *count = n;
    return 0;
}

// The song's buffer comes zero-filled straight from the system: faulting in
// 30 MB in 4 KB pages as the decoder writes costs as much as a third of the decode.
static uint8_t* pcm_alloc(uint32_t bytes)
{
    size_t length = bytes ? bytes : 1;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    // Large pages where the system offers them: a few dozen faults instead of thousands.
    madvise(p, length, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}

static void pcm_free(uint8_t* buffer, uint32_t bytes)
{
    if (buffer)
        munmap(buffer, bytes ? bytes : 1);
}

// Gives the song a silent buffer of its length; 0 when it cannot be allocated.
static int allocate_pcm()
{
    pcm_free(player.pcmBuffer, player.pcmBufferSize);
    player.pcmBuffer = nullptr;
    double bytes = pcm_bytes_per_second * player.durationInSeconds;
    player.pcmBufferSize = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(bytes)));
    player.pcmBuffer = pcm_alloc(player.pcmBufferSize);
    if (!player.pcmBuffer) {
        std::fprintf(stderr, "mp3player: cannot allocate %u bytes for the song; it plays as nothing\n",
                     player.pcmBufferSize);
        player.pcmBufferSize = 0;
        return 0;
    }
    return 1;
}

int mp3_set_duration(uint64_t duration_in_nano)
{
    player.durationInNano = duration_in_nano;
    player.durationInSeconds = static_cast<double>(duration_in_nano) / 10000000.0;
    player.decoded_bytes = 0;
    return allocate_pcm();
}

hresult mp3_decode(const uint8_t* data, uint32_t size)
{
    const Mp3DecoderOps* ops = decoder();
    pcm_free(player.pcmBuffer, player.pcmBufferSize);
    player.pcmBuffer = nullptr;
    player.pcmBufferSize = 0;
    player.durationInSeconds = 0.0;
    player.durationInNano = 0;
    player.decoded_bytes = 0;

    // A private copy of the image stands in for the global memory block.
    auto* mp3HGlobal = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!MP3_CHECK(140, mp3HGlobal != nullptr, "mp3HGlobal != 0"))
        return result_fail; // no image, no stream
    if (size)
        std::memcpy(mp3HGlobal, data, size);
    MemoryStream mp3Stream{mp3HGlobal, size, 0};

    Mp3Probe probe;
    if (!MP3_CHECK(147, mp3_probe(mp3HGlobal, size, &probe) != 0, "(wmSyncReader->OpenStream(mp3Stream)) == 0")) {
        std::free(mp3HGlobal);
        return result_fail; // no stream: no duration, nothing to decode
    }
    uint64_t frames = 0;
    int counted = ops->count_samples(mp3HGlobal + probe.first_frame, size - probe.first_frame, &frames) == 0;
    if (!MP3_CHECK(154, counted,
                   "(wmHeaderInfo->GetAttributeByName(&wmStreamNum, L\"Duration\", &wmAttrDataType, "
                   "(BYTE*)&durationInNano, &lengthDataType )) == 0")) {
        std::free(mp3HGlobal);
        return result_fail; // no duration, no buffer to size
    }
    player.durationInNano = mp3_duration_units(frames, probe.sample_rate);
    player.durationInSeconds = static_cast<double>(player.durationInNano) / 10000000.0;

    // The decoder converts whatever it gets to 44100 Hz stereo, so going on
    // past a format report still plays the song.
    MP3_CHECK(172, probe.is_audio, "mediaType->majortype == WMMEDIATYPE_Audio");
    MP3_CHECK(177, probe.format_tag == format_mpeg_layer3, "inputFormat->wFormatTag == WAVE_FORMAT_MPEGLAYER3");
    MP3_CHECK(178, probe.sample_rate == sample_rate, "inputFormat->nSamplesPerSec == 44100");
    MP3_CHECK(179, probe.channels == 2, "inputFormat->nChannels == 2");

    MP3_CHECK(198, ops->library_ready() == 0, "(acmMetrics( 0, 50, &maxFormatSize )) == 0");

    if (!allocate_pcm()) {
        std::free(mp3HGlobal);
        return result_fail;
    }

    Mp3Feed* acmMp3stream = nullptr;
    int opened = ops->open(&acmMp3stream);
    if (opened != 0 || !acmMp3stream) {
        if (opened == 11)
            mp3_report(218, "!\"Invalid parameters passed to acmStreamOpen\"");
        else if (opened == 512)
            mp3_report(221, "!\"No ACM filter found capable of decoding MP3\"");
        else
            mp3_report(224, "!\"Some error opening ACM decoding stream!\"");
        std::free(mp3HGlobal);
        return result_fail; // the silent buffer of the song's length stays
    }

    uint32_t rawbufsize = 0;
    int sized = MP3_CHECK(230, ops->output_size(acmMp3stream, MP3_BLOCK_SIZE, &rawbufsize) == 0,
                          "(acmStreamSize( acmMp3stream, MP3_BLOCK_SIZE, &rawbufsize, 0x00000000L )) == 0");
    sized = MP3_CHECK(231, rawbufsize > 0, "rawbufsize > 0") && sized;
    auto* rawbuf = sized ? static_cast<uint8_t*>(std::calloc(rawbufsize, 1)) : nullptr;
    if (sized && !rawbuf)
        std::fprintf(stderr, "mp3player: cannot allocate %u bytes to decode into; the song stays silent\n",
                     rawbufsize);
    int prepared = rawbuf && MP3_CHECK(246, ops->prepare(acmMp3stream) == 0,
                                       "(acmStreamPrepareHeader( acmMp3stream, &mp3streamHead, 0 )) == 0");
    if (prepared) {
        uint8_t mp3BlockBuffer[MP3_BLOCK_SIZE];
        uint32_t write_position = 0;
        mp3Stream.position = 0;
        MP3_CHECK(253, mp3Stream.position == 0, "(mp3Stream->Seek(seekValue, STREAM_SEEK_SET, &newPosition)) == 0");
        for (;;) {
            uint32_t count = 0;
            if (!MP3_CHECK(258, stream_read(&mp3Stream, mp3BlockBuffer, MP3_BLOCK_SIZE, &count) == 0,
                           "(mp3Stream->Read(mp3BlockBuffer, MP3_BLOCK_SIZE, &count)) == 0"))
                break;
            if (count != MP3_BLOCK_SIZE)
                break; // a final partial block is never decoded
            uint32_t used = 0;
            // While a whole block's output fits, the decoder writes straight to
            // the write position and the copy out of rawbuf falls away.
            uint32_t room = player.pcmBufferSize - write_position;
            uint8_t* out = room >= rawbufsize ? player.pcmBuffer + write_position : rawbuf;
            MP3_CHECK(263, ops->convert(acmMp3stream, mp3BlockBuffer, MP3_BLOCK_SIZE, out, rawbufsize, &used) == 0,
                      "(acmStreamConvert( acmMp3stream, &mp3streamHead, 0x00000004 )) == 0");
            used = std::min(used, rawbufsize);
            // Output beyond the length the duration gives is never heard: dropped.
            uint32_t take = std::min(used, room);
            if (out == rawbuf)
                std::memcpy(player.pcmBuffer + write_position, rawbuf, take);
            write_position += take;
        }
        player.decoded_bytes = write_position;
        MP3_CHECK(272, ops->unprepare(acmMp3stream) == 0,
                  "(acmStreamUnprepareHeader( acmMp3stream, &mp3streamHead, 0 )) == 0");
    }
    std::free(rawbuf);
    MP3_CHECK(274, ops->close(acmMp3stream) == 0, "(acmStreamClose( acmMp3stream, 0 )) == 0");
    std::free(mp3HGlobal);
    return prepared ? result_ok : result_fail;
}

// Playback --------------------------------------------------------------------

// The device's thread: hand the next bytes of the song, silence after it.
static void pull_song(void*, uint8_t* out, uint32_t bytes)
{
    std::lock_guard<std::mutex> hold(player.lock);
    uint32_t left = player.play_bytes - player.play_cursor;
    uint32_t take = std::min(left, bytes);
    if (take)
        std::memcpy(out, player.play_data + player.play_cursor, take);
    std::memset(out + take, 0, bytes - take);
    player.play_cursor += take;
    audio_clock_pulled(&player.clock, now_ns(), player.play_cursor / 4u);
}

void mp3_play()
{
    if (!player.header_filled) {
        uint32_t size = player.pcmBuffer ? player.pcmBufferSize : 0;
        uint64_t skip = static_cast<uint64_t>(player.start_frame) * 4u;
        if (skip > size)
            skip = size;
        player.play_data = player.pcmBuffer ? player.pcmBuffer + skip : nullptr;
        player.play_bytes = size - static_cast<uint32_t>(skip);
        player.header_filled = 1;
    }
    if (player.device) { // a second start: one device at a time
        player.device->stop();
        player.device->close();
        player.device = nullptr;
    }
    const AudioOutputOps* primary = player.primary ? player.primary : sdl_audio_output();
    const AudioOutputOps* fallback = player.fallback ? player.fallback : silent_audio_output();
    uint32_t latency = 0;
    char why[256] = "";
    const AudioOutputOps* device = nullptr;
    if (primary->open(pull_song, nullptr, &latency, why, sizeof why) == 0) {
        device = primary;
    } else {
        if (!player.told_silent)
            std::fprintf(stderr, "mp3player: no sound: %s; the music keeps time silently\n", why);
        player.told_silent = 1;
        latency = 0;
        if (fallback->open(pull_song, nullptr, &latency, why, sizeof why) == 0)
            device = fallback;
    }
    {
        std::lock_guard<std::mutex> hold(player.lock);
        player.play_cursor = 0;
        audio_clock_reset(&player.clock, player.play_bytes / 4u, latency);
    }
    player.device = device;
    if (!MP3_CHECK(327, device != nullptr, "(waveOutOpen( &hWaveOut, ((UINT)-1), &pcmFormat, 0, 0, 0x00000000l )) == 0"))
        {}
    player.header_prepared = device != nullptr;
    if (!MP3_CHECK(328, player.header_prepared, "(waveOutPrepareHeader( hWaveOut, &WaveHDR, sizeof(WaveHDR) )) == 0"))
        return; // nothing to play on
    if (!MP3_CHECK(329, device->start(now_ns()) == 0, "(waveOutWrite ( hWaveOut, &WaveHDR, sizeof(WaveHDR) )) == 0"))
        return;
}

static uint64_t clock_frames()
{
    if (!player.device)
        return 0;
    uint64_t now = now_ns();
    if (player.device->poll)
        player.device->poll(now);
    std::lock_guard<std::mutex> hold(player.lock);
    return audio_clock_read(&player.clock, now);
}

double mp3_get_seconds()
{
    // From a later start the clock counts on from that point of the song.
    return static_cast<double>(static_cast<uint32_t>(clock_frames() + player.start_frame)) / sample_rate;
}

void mp3_set_start_frame(uint32_t frame)
{
    player.start_frame = frame;
}

double mp3_get_duration()
{
    return player.durationInSeconds;
}

int mp3_played_out()
{
    if (!player.device)
        return 0;
    clock_frames();
    std::lock_guard<std::mutex> hold(player.lock);
    return player.clock.started && player.clock.position >= static_cast<double>(player.clock.total_frames);
}

void mp3_stop()
{
    if (player.device) {
        player.device->stop();
        player.device->close();
    }
    player.device = nullptr;
    pcm_free(player.pcmBuffer, player.pcmBufferSize);
    player.pcmBuffer = nullptr;
    std::lock_guard<std::mutex> hold(player.lock);
    player.play_data = nullptr;
    player.play_bytes = 0;
    player.play_cursor = 0;
}

void mp3_reset()
{
    mp3_stop();
    player.pcmBufferSize = 0;
    player.durationInSeconds = 0.0;
    player.durationInNano = 0;
    player.decoded_bytes = 0;
    player.header_filled = 0;
    player.header_prepared = 0;
    player.told_silent = 0;
    player.start_frame = 0;
    player.clock = AudioClock{};
}
