#include "audio/mp3player.h"

#include "audio/audio_clock.h"
#include "platform/mpeg/mp3_probe.h"
#include "audio/mp3_report.h"
#include "platform/audio_format.h"
#include "platform/mono_clock.h"
#include "platform/song_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

static const uint32_t mp3_block_size = 522;
static const uint32_t pcm_bytes_per_second = 176400;

// One song, one device, for the whole run.
static struct {
    uint8_t* pcm_buffer;
    uint32_t pcm_buffer_size;
    double duration_in_seconds;
    uint64_t duration_in_nano;
    uint32_t decoded_bytes;

    MusicServices services;  // set by mp3_start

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
    uint32_t start_frame; // --start or the last seek: playback begins this many frames into the song
    int playing;          // music_play has run and music_end has not
    int paused;
    int64_t paused_at;    // the position while paused
} player;

static const Mp3DecoderOps* decoder()
{
    return player.services.decoder;
}

static uint64_t now_ns()
{
    return player.services.now_ns();
}

const uint8_t* mp3_pcm_buffer() { return player.pcm_buffer; }
uint32_t mp3_pcm_buffer_size() { return player.pcm_buffer_size; }
uint32_t mp3_decoded_bytes() { return player.decoded_bytes; }

// A failed check reports and, when the run goes on, yields 0 so the caller
// can take its course.
#define MP3_CHECK(check, condition) ((condition) ? 1 : (mp3_report(check), 0))

// Loading ---------------------------------------------------------------------

bool mp3_load_file(const char* file_name, std::string& error)
{
    // Only a regular file opens, and a FIFO is not waited on.
    SongFile song;
    if (!MP3_CHECK(Mp3Check::open_file, song_file_open(file_name, song))) {
        error = std::string("cannot open ") + file_name;
        return false; // nothing to read
    }
    // A file larger than any song the player can hold is not read: reading
    // it would cost its size in memory and time before the decoder refuses it.
    const uint64_t size = song.size;
    if (size > mp3_largest_file)
        std::fprintf(stderr, "mp3player: \"%s\" is %llu bytes, more than a song the player can hold (%llu)\n",
                     file_name, static_cast<unsigned long long>(size),
                     static_cast<unsigned long long>(mp3_largest_file));
    uint32_t file_size = size <= mp3_largest_file ? static_cast<uint32_t>(size) : 0xFFFFFFFFu;
    if (!MP3_CHECK(Mp3Check::file_size, file_size != 0xFFFFFFFFu)) {
        song_file_close(song);
        error = std::string(file_name) + " is larger than a song the player can hold";
        return false; // no size, so no image to read into
    }
    // ID3v2 tags ahead of the stream are passed over by seeking: a tag of any
    // size (pictures, lyrics, padding) costs neither reading nor memory.
    uint8_t head[id3v2_header_bytes];
    uint32_t head_bytes = 0;
    uint64_t skipped = 0;
    int read_ok = 1;
    for (;;) {
        head_bytes = 0;
        while (head_bytes < sizeof head) {
            uint32_t n = 0;
            if (!song_file_read(song, head + head_bytes, static_cast<uint32_t>(sizeof head) - head_bytes, &n))
                read_ok = 0;
            if (n == 0)
                break;
            head_bytes += n;
        }
        const uint64_t tag = head_bytes == sizeof head ? id3v2_tag_bytes(head) : 0;
        if (tag == 0 || skipped + tag > file_size || !song_file_skip(song, tag - head_bytes))
            break;
        skipped += tag;
    }
    // The decode feeds the image in whole blocks and never the final partial
    // one, so the tags passed over are stood in for by one small tag of
    // padding that keeps every block's place in the stream as in the file.
    const uint32_t stand_in = skipped ? id3v2_header_bytes + static_cast<uint32_t>((skipped - id3v2_header_bytes) %
                                                                                     mp3_block_size)
                                      : 0;
    const uint32_t image_size = file_size - static_cast<uint32_t>(skipped) + stand_in;
    auto* file_buffer = static_cast<uint8_t*>(std::calloc(image_size ? image_size : 1, 1));
    if (!file_buffer) {
        std::fprintf(stderr, "mp3player: cannot allocate %u bytes for \"%s\"\n", image_size, file_name);
        song_file_close(song);
        error = "cannot allocate " + std::to_string(image_size) + " bytes for " + file_name;
        return false;
    }
    if (stand_in) {
        // ID3v2.3, no flags, its body all padding (zero bytes).
        const uint32_t body = stand_in - id3v2_header_bytes;
        const uint8_t header[id3v2_header_bytes] = {'I', 'D', '3', 3, 0, 0, 0, 0, static_cast<uint8_t>(body >> 7),
                                                    static_cast<uint8_t>(body & 0x7f)};
        std::memcpy(file_buffer, header, sizeof header);
    }
    const uint32_t head_kept = std::min(head_bytes, image_size - stand_in);
    std::memcpy(file_buffer + stand_in, head, head_kept);
    uint32_t bytes_read = stand_in + head_kept;
    // One read for the rest of the file, as far as the system gives it at once.
    while (bytes_read < image_size) {
        uint32_t n = 0;
        if (!song_file_read(song, file_buffer + bytes_read, image_size - bytes_read, &n))
            read_ok = 0;
        if (n == 0)
            break;
        bytes_read += n;
    }
    // Going on after either report decodes the zero-filled image as far as it was read.
    MP3_CHECK(Mp3Check::read_file, read_ok != 0);
    MP3_CHECK(Mp3Check::read_whole_file, bytes_read == image_size);
    song_file_close(song);
    const bool decoded = mp3_decode(file_buffer, image_size, error);
    std::free(file_buffer);
    return decoded;
}

// Decoding --------------------------------------------------------------------

// The image the player reads its blocks from.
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

static void pcm_free(uint8_t* buffer, uint32_t bytes)
{
    song_pages_free(buffer, bytes);
}

// Frees the song and forgets it: the state before a decode.
static void forget_song()
{
    pcm_free(player.pcm_buffer, player.pcm_buffer_size);
    player.pcm_buffer = nullptr;
    player.pcm_buffer_size = 0;
    player.duration_in_seconds = 0.0;
    player.duration_in_nano = 0;
    player.decoded_bytes = 0;
}

// Gives the song a silent buffer of its length; 0 when it cannot be allocated.
// Only after forget_song, so no earlier buffer is left to free. A length whose
// bytes do not fit the 32-bit buffer size is refused without asking the
// system for it.
static bool allocate_pcm()
{
    double bytes = static_cast<double>(pcm_bytes_per_second) * player.duration_in_seconds;
    if (!(bytes >= 0.0 && bytes < 4294967296.0)) {
        std::fprintf(stderr, "mp3player: a song of %.0f seconds is too long to hold; it plays as nothing\n",
                     player.duration_in_seconds);
        return false;
    }
    player.pcm_buffer_size = static_cast<uint32_t>(bytes);
    player.pcm_buffer = player.services.allocate_pcm(player.pcm_buffer_size);
    if (!player.pcm_buffer) {
        std::fprintf(stderr, "mp3player: cannot allocate %u bytes for the song; it plays as nothing\n",
                     player.pcm_buffer_size);
        player.pcm_buffer_size = 0;
        return false;
    }
    return true;
}

bool mp3_set_duration(uint64_t duration_in_nano)
{
    forget_song();
    player.duration_in_nano = duration_in_nano;
    player.duration_in_seconds = static_cast<double>(duration_in_nano) / 10000000.0;
    return allocate_pcm();
}

// No MPEG audio stream holds more than this many output frames per byte of
// file: the smallest frame, a 4-byte header and 9 bytes of side information
// (MPEG 2.5, mono, free format), carries 576 samples at 8 kHz, which are 3175
// frames at 44100 Hz. A length beyond this for the whole image is forged.
static const uint64_t max_frames_per_byte = 3175 / 13 + 1;

// The checks up to the song's length (reports 147 and 154): the probe of the
// stream, and the duration in 100-ns units, bounded by what the image can hold.
// On failure, why goes to error.
static bool read_duration(const uint8_t* image, uint32_t size, Mp3Probe* probe, std::string& error)
{
    if (!MP3_CHECK(Mp3Check::open_stream, mp3_probe(image, size, probe) != 0)) {
        error = "no MPEG audio stream whose length can be told";
        return false; // no stream: no duration, nothing to decode
    }
    uint64_t frames = 0;
    std::string why;
    const bool counted = decoder()->count_samples(image + probe->first_frame, size - probe->first_frame, &frames, why);
    if (!MP3_CHECK(Mp3Check::duration, counted)) {
        error = "no MPEG audio stream whose length can be told: " + why;
        return false; // no duration, no buffer to size
    }
    uint64_t most = (static_cast<uint64_t>(size) + 1) * max_frames_per_byte;
    if (frames > most) {
        std::fprintf(stderr, "mp3player: the stream claims %llu samples, more than %u bytes can hold; taking %llu\n",
                     static_cast<unsigned long long>(frames), size, static_cast<unsigned long long>(most));
        frames = most;
    }
    // The count is at the output rate whatever the file's own rate, so the
    // duration is the file's own length in seconds even past the rate check.
    player.duration_in_nano = mp3_duration_units(frames, sample_rate);
    player.duration_in_seconds = static_cast<double>(player.duration_in_nano) / 10000000.0;
    return true;
}

// The format checks (reports 172 to 198). The decoder converts whatever it
// gets to 44100 Hz stereo, so going on past any of them still plays the song.
static void check_format(const Mp3Probe& probe)
{
    MP3_CHECK(Mp3Check::audio_stream, probe.is_audio);
    MP3_CHECK(Mp3Check::mpeg_layer3, probe.format_tag == format_mpeg_layer3);
    MP3_CHECK(Mp3Check::song_rate, probe.sample_rate == static_cast<uint32_t>(sample_rate));
    MP3_CHECK(Mp3Check::stereo, probe.channels == 2);
    // The decoder's reason is not part of the report, which names the check.
    std::string why;
    MP3_CHECK(Mp3Check::decoder_ready, decoder()->library_ready(why));
}

// Opens the decoder stream, reporting which way it failed (218, 221 or 224)
// and putting the decoder's reason into error; null then.
static Mp3Feed* open_decoder(std::string& error)
{
    Mp3Feed* feed = nullptr;
    Mp3OpenFailure failure = Mp3OpenFailure::other;
    const bool opened = decoder()->open(&feed, failure, error);
    if (opened && feed)
        return feed;
    if (opened) {
        failure = Mp3OpenFailure::other;
        error = "the decoder gave no stream";
    }
    switch (failure) {
    case Mp3OpenFailure::bad_parameters:
        mp3_report(Mp3Check::stream_open_parameters);
        break;
    case Mp3OpenFailure::no_decoder:
        mp3_report(Mp3Check::stream_open_no_decoder);
        break;
    case Mp3OpenFailure::other:
        mp3_report(Mp3Check::stream_open_failed);
        break;
    }
    return nullptr;
}

// Feeds the image in whole 522-byte blocks and writes what they decode to into
// the song's buffer from its start; returns the bytes written.
static uint32_t decode_blocks(Mp3Feed* feed, MemoryStream* stream, uint8_t* rawbuf, uint32_t rawbufsize)
{
    const Mp3DecoderOps* ops = decoder();
    uint8_t block[mp3_block_size];
    uint32_t write_position = 0;
    stream->position = 0;
    MP3_CHECK(Mp3Check::seek_start, stream->position == 0);
    for (;;) {
        uint32_t count = 0;
        if (!MP3_CHECK(Mp3Check::read_block, stream_read(stream, block, mp3_block_size, &count) == 0))
            break;
        if (count != mp3_block_size)
            break; // a final partial block is never decoded
        uint32_t used = 0;
        // While a whole block's output fits, the decoder writes straight to
        // the write position and the copy out of rawbuf falls away.
        uint32_t room = player.pcm_buffer_size - write_position;
        uint8_t* out = room >= rawbufsize ? player.pcm_buffer + write_position : rawbuf;
        // A failed block is reported and the decode goes on with the next;
        // the decoder's reason is not part of the report.
        std::string why;
        MP3_CHECK(Mp3Check::convert_block, ops->convert(feed, block, mp3_block_size, out, rawbufsize, &used, why));
        used = std::min(used, rawbufsize);
        // Output beyond the length the duration gives is never heard: dropped.
        uint32_t take = std::min(used, room);
        if (out == rawbuf && take)
            std::memcpy(player.pcm_buffer + write_position, rawbuf, take);
        write_position += take;
    }
    return write_position;
}

// The decode proper, on an open stream (reports 230 to 272): true when the
// blocks ran; otherwise why the stream could not be made ready goes to error.
static bool convert_song(Mp3Feed* feed, MemoryStream* stream, std::string& error)
{
    const Mp3DecoderOps* ops = decoder();
    uint32_t rawbufsize = 0;
    std::string why;
    int sized = MP3_CHECK(Mp3Check::output_size, ops->output_size(feed, mp3_block_size, &rawbufsize, why));
    if (!MP3_CHECK(Mp3Check::output_size_nonzero, rawbufsize > 0) && sized) {
        sized = 0;
        why = "the decoder asks for no room to decode into";
    }
    auto* rawbuf = sized ? static_cast<uint8_t*>(std::calloc(rawbufsize, 1)) : nullptr;
    if (sized && !rawbuf) {
        std::fprintf(stderr, "mp3player: cannot allocate %u bytes to decode into; the song stays silent\n",
                     rawbufsize);
        why = "cannot allocate " + std::to_string(rawbufsize) + " bytes to decode into";
    }
    int prepared = rawbuf && MP3_CHECK(Mp3Check::prepare_header, ops->prepare(feed, why));
    if (prepared) {
        player.decoded_bytes = decode_blocks(feed, stream, rawbuf, rawbufsize);
        // Reported; the blocks have run, so the decode stands.
        std::string unprepare_why;
        MP3_CHECK(Mp3Check::unprepare_header, ops->unprepare(feed, unprepare_why));
    } else {
        error = "the decoder stream could not be made ready: " + why;
    }
    std::free(rawbuf);
    return prepared;
}

bool mp3_decode(const uint8_t* data, uint32_t size, std::string& error)
{
    forget_song();
    // The blocks are read from a private copy of the image.
    auto* image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!MP3_CHECK(Mp3Check::pcm_buffer, image != nullptr)) {
        error = "cannot allocate " + std::to_string(size) + " bytes for the song's image";
        return false; // no image, no stream
    }
    if (size)
        std::memcpy(image, data, size);
    MemoryStream image_stream{image, size, 0};

    bool decoded = false;
    Mp3Probe probe;
    if (read_duration(image, size, &probe, error)) {
        check_format(probe);
        // Past a failed allocation or open, the song stays as silent as far as it has a buffer.
        const bool allocated = allocate_pcm();
        std::string why;
        Mp3Feed* feed = allocated ? open_decoder(why) : nullptr;
        if (feed) {
            decoded = convert_song(feed, &image_stream, error);
            // Reported; a stream that does not close leaves the decode as it is.
            std::string close_why;
            MP3_CHECK(Mp3Check::close_stream, decoder()->close(feed, close_why));
        } else {
            error = allocated ? "no decoder stream opens: " + why : "no buffer for the song's sound";
        }
    }
    std::free(image);
    return decoded;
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
    if (bytes > take)
        std::memset(out + take, 0, bytes - take);
    player.play_cursor += take;
    // Silence after the song hands no frame, so it moves nothing: the song's
    // last pull stays the one whose frames drain through the latency to the
    // end. (The first pull starts the clock even of an empty song.)
    if (take || !player.clock.started)
        audio_clock_pulled(&player.clock, now_ns(), player.play_cursor / 4u);
}

// Stops and closes the device in use, if any.
static void close_device()
{
    if (player.device) {
        player.device->stop();
        player.device->close();
    }
    player.device = nullptr;
}

// Points playback at the start frame.
static void fill_header()
{
    uint32_t size = player.pcm_buffer ? player.pcm_buffer_size : 0;
    uint64_t skip = static_cast<uint64_t>(player.start_frame) * 4u;
    if (skip > size)
        skip = size;
    player.play_data = player.pcm_buffer ? player.pcm_buffer + skip : nullptr;
    player.play_bytes = size - static_cast<uint32_t>(skip);
    player.header_filled = 1;
}

// Opens a device and plays from the header on, the clock counting from 0.
static void open_and_start()
{
    close_device(); // a second start: one device at a time
    const AudioOutputOps* primary = player.services.primary_output;
    const AudioOutputOps* fallback = player.services.fallback_output;
    uint32_t latency = 0;
    const AudioOutputOps* device = nullptr;
    std::string why;
    if (primary->open(pull_song, nullptr, &latency, why)) {
        device = primary;
    } else {
        if (!player.told_silent)
            std::fprintf(stderr, "mp3player: no sound: %s; the music keeps time silently\n", why.c_str());
        player.told_silent = 1;
        latency = 0;
        // Its failure is the open_device report below.
        if (fallback->open(pull_song, nullptr, &latency, why))
            device = fallback;
    }
    {
        std::lock_guard<std::mutex> hold(player.lock);
        player.play_cursor = 0;
        audio_clock_reset(&player.clock, player.play_bytes / 4u, latency);
    }
    player.device = device;
    MP3_CHECK(Mp3Check::open_device, device != nullptr);
    player.header_prepared = device != nullptr;
    if (!MP3_CHECK(Mp3Check::prepare_device, player.header_prepared))
        return; // nothing to play on
    // A device that plays one buffer gets the song from the start frame
    // whole. A failure to start is the start_device report.
    const bool started = device->play ? device->play(player.play_data, player.play_bytes, why)
                                      : device->start(now_ns(), why);
    MP3_CHECK(Mp3Check::start_device, started);
}

void music_play()
{
    if (!player.header_filled)
        fill_header();
    player.playing = 1;
    player.paused = 0;
    open_and_start();
}

static uint64_t clock_frames()
{
    if (!player.device)
        return 0;
    if (player.device->position) {
        uint64_t played = player.device->position();
        std::lock_guard<std::mutex> hold(player.lock);
        return audio_clock_counted(&player.clock, played);
    }
    uint64_t now = now_ns();
    if (player.device->poll)
        player.device->poll(now);
    std::lock_guard<std::mutex> hold(player.lock);
    return audio_clock_read(&player.clock, now);
}

int64_t music_get_position()
{
    if (player.paused)
        return player.paused_at;
    // From a later start the clock counts on from that point of the song.
    return static_cast<int64_t>(clock_frames() + player.start_frame);
}

int64_t music_get_length()
{
    return player.pcm_buffer_size / 4u;
}

double mp3_get_seconds()
{
    return static_cast<double>(music_get_position()) / sample_rate;
}

void music_set_start(uint32_t sample)
{
    player.start_frame = sample;
}

double mp3_get_duration()
{
    return player.duration_in_seconds;
}

bool mp3_played_out()
{
    if (player.paused)
        return player.paused_at >= music_get_length();
    if (!player.device)
        return false;
    clock_frames();
    std::lock_guard<std::mutex> hold(player.lock);
    return player.clock.started && player.clock.position >= static_cast<double>(player.clock.total_frames);
}

// Pausing and seeking close the device and open it again where the song is
// to go on: what the device still held is dropped, and the clock counts from
// the new start frame exactly as it does from the first one, so what is heard
// and the position agree to the sample as they do at start.
static void play_from(int64_t frame)
{
    player.start_frame = static_cast<uint32_t>(std::clamp<int64_t>(frame, 0, music_get_length()));
    fill_header();
    open_and_start();
}

void music_pause()
{
    if (!player.playing || player.paused)
        return;
    player.paused_at = music_get_position();
    player.paused = 1;
    close_device();
}

void music_resume()
{
    if (!player.playing || !player.paused)
        return;
    player.paused = 0;
    play_from(player.paused_at);
}

bool music_paused()
{
    return player.paused != 0;
}

void music_seek(int64_t frame)
{
    frame = std::clamp<int64_t>(frame, 0, music_get_length());
    if (!player.playing)
        player.start_frame = static_cast<uint32_t>(frame);
    else if (player.paused)
        player.paused_at = frame;
    else
        play_from(frame);
}

void music_end()
{
    player.playing = 0;
    player.paused = 0;
    close_device();
    pcm_free(player.pcm_buffer, player.pcm_buffer_size);
    player.pcm_buffer = nullptr;
    std::lock_guard<std::mutex> hold(player.lock);
    player.play_data = nullptr;
    player.play_bytes = 0;
    player.play_cursor = 0;
}

void mp3_start(const MusicServices& services)
{
    music_end();
    forget_song();
    player.services = services;
    player.header_filled = 0;
    player.header_prepared = 0;
    player.told_silent = 0;
    player.start_frame = 0;
    player.paused_at = 0;
    player.clock = AudioClock{};
}

MusicServices music_platform_services()
{
    return {&platform_mp3_decoder(), &platform_audio_output(), &silent_audio_output(), mono_now_ns,
            song_pages_alloc};
}

bool music_init(const MusicServices& services, const char* file_name, const char* missing_file_hint,
                std::string& error)
{
    mp3_start(services);
    mp3_report_set_hint(Mp3Check::open_file, missing_file_hint);
    const bool loaded = mp3_load_file(file_name, error);
    mp3_report_set_hint(Mp3Check::open_file, nullptr);
    return loaded;
}

bool music_song_over(uint32_t position)
{
    // The clock ends exactly on the song's last frame, so the position alone
    // tells; the frame loop compares the low 32 bits.
    return position >= static_cast<uint32_t>(music_get_length());
}

const MusicPlayerOps& music_player_ops()
{
    static const MusicPlayerOps ops = {music_init,   music_set_start, music_play,   music_get_position,
                                       music_get_length, music_song_over, music_pause, music_resume,
                                       music_paused, music_seek,      music_end};
    return ops;
}
