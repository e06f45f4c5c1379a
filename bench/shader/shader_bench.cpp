// The shipped pass against the frozen fragment program, in one process on
// the offscreen context: 1280x720 frames at nine positions with the scripted
// camera and the real slides, the two drawn alternately. For each position
// the median milliseconds per frame (draw until finished; the read-back is
// not timed) of each, their ratio, and the pixels whose RGBA8 values differ;
// then the sums and their ratio.
//
//   shader_bench [--frames N] [--copies N] [--text FILE] [--at SECONDS]...
//
// --text draws the fragment text in FILE in place of the shipped one (a
// trial of a change before it goes in); --at replaces the nine positions.
//
// Each program is compiled --copies times and the copy that draws fastest is
// kept: separately compiled copies of one text can differ by 5 to 10%.
// Absolute times swing with the machine's load; the ratio is the figure.
#include "tests/picture/reference_shader.h"

#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/timeline.h"
#include "platform/platform_error.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// One frame of either side, drawn until finished; milliseconds.
static double draw_ms(bool shipped, int32_t position)
{
    auto start = std::chrono::steady_clock::now();
    if (shipped) {
        intro_do(position);
    } else {
        timeline_update(position);
        reference_pass(frozen_program);
    }
    offscreen_gl_finish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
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
        build_shader_program(program, vertex_text, text);
        draw_ms(shipped, position_at(pick_seconds));
        double ms = std::min(draw_ms(shipped, position_at(pick_seconds)), draw_ms(shipped, position_at(pick_seconds)));
        if (ms < best) {
            best = ms;
            best_program = *program;
        }
    }
    *program = best_program;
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
    std::vector<double> seconds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--copies") && i + 1 < argc)
            copies = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--at") && i + 1 < argc)
            seconds.push_back(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--text") && i + 1 < argc) {
            std::ifstream file(argv[++i]);
            std::stringstream contents;
            contents << file.rdbuf();
            if (!file) {
                std::fprintf(stderr, "shader_bench: cannot read %s\n", argv[i]);
                return 1;
            }
            text = contents.str();
        } else {
            std::fprintf(stderr, "usage: shader_bench [--frames N] [--copies N] [--text FILE] [--at SECONDS]...\n");
            return 2;
        }
    }
    if (!offscreen_gl_init(screen_width, screen_height, OffscreenFormat::rgba8)) {
        std::fprintf(stderr, "shader_bench: %s\n", platform_error());
        return 1;
    }
    if (!intro_init()) {
        std::fprintf(stderr, "shader_bench: intro_init()!\n");
        return 1;
    }
    camera_init();
    camera_bind();
    keep_fastest(&frozen_program, reference_fragment_text, copies, false);
    keep_fastest(&shader_program, text.c_str(), copies, true);
    if (seconds.empty())
        seconds.assign(std::begin(default_seconds), std::end(default_seconds));

    std::printf("%dx%d on %s (%s); median of %d frames per position, the two drawn alternately;\n"
                "fastest of %d compiled copies of each program\n\n",
                screen_width, screen_height, offscreen_gl_backend(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), frames, copies);
    std::printf("  seconds   frozen ms  shipped ms   ratio   differing pixels\n");
    double frozen_sum = 0, shipped_sum = 0;
    long differing_sum = 0;
    for (double at : seconds) {
        int32_t position = position_at(at);
        std::vector<double> frozen_ms, shipped_ms;
        std::vector<unsigned char> frozen, shipped;
        for (int k = 0; k < frames; ++k) {
            // Alternate which side goes first, so neither always follows the other.
            for (int side = 0; side < 2; ++side) {
                bool ship = (side + k) % 2 == 1;
                double ms = draw_ms(ship, position);
                (ship ? shipped_ms : frozen_ms).push_back(ms);
                if (k == 0)
                    (ship ? shipped : frozen) = read_rgba();
            }
        }
        long differing = 0;
        for (std::size_t i = 0; i < frozen.size(); i += 4)
            differing += std::memcmp(&frozen[i], &shipped[i], 4) != 0;
        double f = median(frozen_ms), s = median(shipped_ms);
        frozen_sum += f;
        shipped_sum += s;
        differing_sum += differing;
        std::printf("  %7.1f   %9.1f  %10.1f   %5.2fx  %16ld\n", at, f, s, f / s, differing);
        std::fflush(stdout);
    }
    std::printf("  sum       %9.1f  %10.1f   %5.2fx  %16ld\n", frozen_sum, shipped_sum, frozen_sum / shipped_sum,
                differing_sum);
    return 0;
}
