// The shipped pass against the frozen fragment program, in one process on
// the offscreen context: 1280x720 frames at nine positions with the scripted
// camera and the real slides, the two drawn alternately. For each position
// the median milliseconds per frame (draw until finished; the read-back is
// not timed) of each, their ratio, and the pixels whose RGBA8 values differ;
// then the sums and their ratio. Both the wall-clock time and the CPU time
// of the process (all of the driver's threads) are given: on a shared
// machine the CPU time swings far less with the others' load.
//
//   shader_bench [--frames N] [--copies N] [--text FILE] [--against FILE] [--at SECONDS]...
//
// --text draws the fragment text in FILE in place of the shipped one (for
// the slides with text; blank slides keep the program without the glow), and
// --against in place of the frozen one (trials of a change against another);
// --at replaces the nine positions.
//
// Each program is compiled --copies times and the copy that draws fastest is
// kept: separately compiled copies of one text can differ by 5 to 10%.
// Absolute times swing with the machine's load; the ratio is the figure.
#include "fixtures/reference_shader.h"

#include "bench/support/bench_scene.h"
#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/scene_params.h"
#include "demo/timeline.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static const double default_seconds[] = {2, 20, 40, 65, 90, 110, 130, 150, 160};
static const double pick_seconds = 65;  // where the copies race

static int32_t position_at(double seconds)
{
    return static_cast<int32_t>(std::lround(seconds * sample_rate));
}

static unsigned frozen_program;

struct Cost {
    double wall_ms;
    double cpu_ms;
};

static double cpu_ms_now()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One frame of either side, drawn until finished.
static Cost draw_cost(bool shipped, int32_t position)
{
    double cpu_start = cpu_ms_now();
    auto start = std::chrono::steady_clock::now();
    if (shipped) {
        intro_do(position, bench_camera());
    } else {
        // The frozen side's block, as the scripted camera leaves it.
        static SceneParams block;
        const TimeValues t = timeline_update(position, block, true);
        reference_pass(frozen_program, block, t.bar);
    }
    offscreen_gl_finish();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            cpu_ms_now() - cpu_start};
}

static int read_text(const char* path, std::string& text)
{
    std::ifstream file(path);
    std::stringstream contents;
    contents << file.rdbuf();
    if (!file) {
        std::fprintf(stderr, "shader_bench: cannot read %s\n", path);
        return 0;
    }
    text = contents.str();
    return 1;
}

static std::vector<unsigned char> read_rgba()
{
    std::vector<unsigned char> rgba(static_cast<std::size_t>(screen_width) * screen_height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, screen_width, screen_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Compiles the text copies times into *program and keeps the copy whose
// frame at pick_seconds is fastest (each copy drawn once to compile it at the
// driver, then timed twice).
static void keep_fastest(unsigned* program, const char* text, int copies, bool shipped)
{
    double best = 1e30;
    unsigned best_program = 0;
    for (int k = 0; k < copies; ++k) {
        auto start = std::chrono::steady_clock::now();
        build_shader_program(program, vertex_text, text);
        if (shipped)
            intro_use_programs(*program, intro_gl().blank_slide_program);
        double build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The driver compiles the program to machine code at its first draw.
        Cost first = draw_cost(shipped, position_at(pick_seconds));
        Cost second = draw_cost(shipped, position_at(pick_seconds));
        std::printf("%s copy %d: build %.0f ms, first draw %.0f ms, then %.0f ms\n", shipped ? "shipped" : "frozen",
                    k + 1, build_ms, first.wall_ms, second.wall_ms);
        double ms = std::min(draw_cost(shipped, position_at(pick_seconds)).cpu_ms,
                             draw_cost(shipped, position_at(pick_seconds)).cpu_ms);
        if (ms < best) {
            best = ms;
            best_program = *program;
        }
    }
    *program = best_program;
    if (shipped)
        intro_use_programs(*program, intro_gl().blank_slide_program);
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int main(int argc, char** argv)
{
    int frames = 3;
    int copies = 3;
    std::string text = fragment_text;
    std::string against = reference_fragment_text;
    std::vector<double> seconds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--copies") && i + 1 < argc)
            copies = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--at") && i + 1 < argc)
            seconds.push_back(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--text") && i + 1 < argc) {
            if (!read_text(argv[++i], text))
                return 1;
        } else if (!std::strcmp(argv[i], "--against") && i + 1 < argc) {
            if (!read_text(argv[++i], against))
                return 1;
        } else {
            std::fprintf(stderr, "usage: shader_bench [--frames N] [--copies N] [--text FILE] [--against FILE] "
                                 "[--at SECONDS]...\n");
            return 2;
        }
    }
    if (!bench_scene_init("shader_bench", screen_width, screen_height, OffscreenFormat::rgba8))
        return 1;
    keep_fastest(&frozen_program, against.c_str(), copies, false);
    unsigned shipped_program = 0;
    keep_fastest(&shipped_program, text.c_str(), copies, true);
    if (seconds.empty())
        seconds.assign(std::begin(default_seconds), std::end(default_seconds));

    std::printf("%dx%d on %s (%s); median of %d frames per position, the two drawn alternately;\n"
                "fastest of %d compiled copies of each program\n\n",
                screen_width, screen_height, offscreen_gl_backend(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), frames, copies);
    std::printf("           ------- wall ms -------   -------- CPU ms --------\n");
    std::printf("  seconds   frozen shipped  ratio    frozen  shipped  ratio   differing pixels\n");
    double frozen_sum = 0, shipped_sum = 0, frozen_cpu_sum = 0, shipped_cpu_sum = 0;
    long differing_sum = 0;
    for (double at : seconds) {
        int32_t position = position_at(at);
        std::vector<double> frozen_ms, shipped_ms, frozen_cpu, shipped_cpu;
        std::vector<unsigned char> frozen, shipped;
        for (int k = 0; k < frames; ++k) {
            // Alternate which side goes first, so neither always follows the other.
            for (int side = 0; side < 2; ++side) {
                bool ship = (side + k) % 2 == 1;
                Cost cost = draw_cost(ship, position);
                (ship ? shipped_ms : frozen_ms).push_back(cost.wall_ms);
                (ship ? shipped_cpu : frozen_cpu).push_back(cost.cpu_ms);
                if (k == 0)
                    (ship ? shipped : frozen) = read_rgba();
            }
        }
        long differing = 0;
        for (std::size_t i = 0; i < frozen.size(); i += 4)
            differing += std::memcmp(&frozen[i], &shipped[i], 4) != 0;
        double f = median(frozen_ms), s = median(shipped_ms);
        double fc = median(frozen_cpu), sc = median(shipped_cpu);
        frozen_sum += f;
        shipped_sum += s;
        frozen_cpu_sum += fc;
        shipped_cpu_sum += sc;
        differing_sum += differing;
        std::printf("  %7.1f  %7.1f %7.1f %6.2fx  %8.1f %8.1f %6.2fx  %16ld\n", at, f, s, f / s, fc, sc, fc / sc,
                    differing);
        std::fflush(stdout);
    }
    std::printf("  sum      %7.1f %7.1f %6.2fx  %8.1f %8.1f %6.2fx  %16ld\n", frozen_sum, shipped_sum,
                frozen_sum / shipped_sum, frozen_cpu_sum, shipped_cpu_sum, frozen_cpu_sum / shipped_cpu_sum,
                differing_sum);
    return 0;
}
