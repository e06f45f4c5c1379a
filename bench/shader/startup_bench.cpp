// The parts of start-up in the order the presentation takes them, on the
// offscreen context: the GL entry points, the 40 slides, the program build,
// the driver's compile at the first draw (the first frame's pass less a
// second one's), and the music's decode; then the peak memory (resident
// set high-water mark) after each part, against the sizes the parts hold.
//
//   startup_bench SONG.mp3
#include "audio/mp3player.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/text_slides.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

// The reason of the latest start step that failed.
static std::string failure_reason;

static double peak_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

static double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

static void line(const char* part, double ms, double before_mb)
{
    double now = peak_mb();
    std::printf("  %-34s %8.1f ms   peak %6.1f MB (+%5.1f)\n", part, ms, now, now - before_mb);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_bench SONG.mp3\n");
        return 2;
    }
    const int32_t first_position = static_cast<int32_t>(65 * sample_rate);
    std::printf("start-up parts on the offscreen context, %dx%d\n", screen_width, screen_height);
    double mb = peak_mb();
    auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!offscreen_gl_init(screen_width, screen_height, OffscreenFormat::rgba8, error)) {
        std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
        return 1;
    }
    line("GL context", ms_since(start), mb);

    // intro_init's steps one by one, timed apart.
    mb = peak_mb();
    start = std::chrono::steady_clock::now();
    if (!load_gl_entry_points(failure_reason)) {
        std::fprintf(stderr, "startup_bench: %s\n", failure_reason.c_str());
        return 1;
    }
    line("entry points", ms_since(start), mb);
    mb = peak_mb();
    start = std::chrono::steady_clock::now();
    if (!text_slides_init("Times New Roman", failure_reason)) {
        std::fprintf(stderr, "startup_bench: %s\n", failure_reason.c_str());
        return 1;
    }
    line("40 slides", ms_since(start), mb);
    mb = peak_mb();
    start = std::chrono::steady_clock::now();
    FreeCamera camera;
    if (!demo_start(camera, failure_reason))  // draws the slides again, builds the program, starts the camera
        return 1;
    double init_ms = ms_since(start);
    line("intro_init (slides again + build)", init_ms, mb);
    mb = peak_mb();
    start = std::chrono::steady_clock::now();
    unsigned program = 0;
    build_shader_program(&program, vertex_text, fragment_text);
    intro_use_programs(program, intro_gl().blank_slide_program);
    line("program build alone", ms_since(start), mb);

    mb = peak_mb();
    start = std::chrono::steady_clock::now();
    intro_do(first_position, camera);
    offscreen_gl_finish();
    double first_ms = ms_since(start);
    start = std::chrono::steady_clock::now();
    intro_do(first_position, camera);
    offscreen_gl_finish();
    double second_ms = ms_since(start);
    line("first frame", first_ms, mb);
    std::printf("  %-34s %8.1f ms\n", "  of which the driver's compile", first_ms - second_ms);

    mb = peak_mb();
    start = std::chrono::steady_clock::now();
    std::string song_error;
    if (!music_init(music_platform_services(), argv[1], nullptr, song_error))
        std::fprintf(stderr, "startup_bench: %s\n", song_error.c_str());
    line("music decode", ms_since(start), mb);

    struct stat file{};
    stat(argv[1], &file);
    double pcm_mb = static_cast<double>(music_get_length()) * 4.0 / (1024.0 * 1024.0);
    double slides_mb = static_cast<double>(slide_count) * slide_width * slide_height * 4.0 / (1024.0 * 1024.0);
    std::printf("\nparts: PCM %.1f MB (%.1f s of 16-bit stereo), 40 slides %.1f MB, the file %.1f MB a copy\n",
                pcm_mb, static_cast<double>(music_get_length()) / sample_rate, slides_mb,
                static_cast<double>(file.st_size) / (1024.0 * 1024.0));
    std::printf("peak resident set: %.1f MB\n", peak_mb());
    music_end();
    return 0;
}
