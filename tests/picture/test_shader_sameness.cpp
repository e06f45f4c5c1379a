// The shipped pass (its programs and the host's choices) against the frozen
// program drawn by the plain reference pass: every RGBA8 value equal, at many
// positions over the whole timeline and from free-flight cameras in the
// awkward places (inside the torus tube, inside a box, far out, under the
// floor, at the raised floor, at the light, on the target).
#include "fixtures/reference_shader.h"

#include "camera/camera.h"
#include "demo/constants.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "demo/scene_params.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// The reason of the latest start step that failed.
static std::string failure_reason;

namespace {

const int width = screen_width / 4;
const int height = screen_height / 4;

struct FreeView {
    const char* what;
    Vector3 eye;
    Vector3 target;
};

class ShaderSameness : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        if (!offscreen_gl_init(width, height, OffscreenFormat::rgba8, error)) {
            skip_reason = "no offscreen GL: " + error;
            return;
        }
        if (!intro_init(failure_reason)) {
            skip_reason = "intro_init failed: " + failure_reason;
            return;
        }
        testing::internal::CaptureStderr();
        build_shader_program(&reference_program, vertex_text, reference_fragment_text);
        std::string log = testing::internal::GetCapturedStderr();
        if (!log.empty())
            skip_reason = "the frozen program does not build: " + log;
        camera_init(camera);
    }

    void SetUp() override
    {
        if (!skip_reason.empty())
            GTEST_FAIL() << skip_reason;
    }

    static std::vector<unsigned char> read_rgba()
    {
        std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // Draws the frame both ways; returns the number of differing pixels and
    // names the first few in where.
    static int differing_pixels(int32_t position, std::string& where)
    {
        glClearColor(0.5f, 0.25f, 0.75f, 1.0f);  // whatever is left over must not show through
        glClear(GL_COLOR_BUFFER_BIT);
        const DemoFrame frame = intro_do(position, camera);
        std::vector<unsigned char> shipped = read_rgba();
        glClearColor(0.5f, 0.25f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        reference_pass(reference_program, intro_scene(), frame.bar);
        std::vector<unsigned char> frozen = read_rgba();
        int count = 0;
        for (int i = 0; i < width * height; ++i) {
            const unsigned char* a = &shipped[static_cast<std::size_t>(i) * 4];
            const unsigned char* b = &frozen[static_cast<std::size_t>(i) * 4];
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3])
                continue;
            if (++count <= 4) {
                char line[160];
                std::snprintf(line, sizeof line, " (%d, %d from the bottom left): %d %d %d %d, frozen %d %d %d %d;",
                              i % width, i / width, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
                where += line;
            }
        }
        return count;
    }

    static std::string skip_reason;
    static unsigned reference_program;
    static inline FreeCamera camera;
};

std::string ShaderSameness::skip_reason;
unsigned ShaderSameness::reference_program = 0;

int32_t position_at(double seconds)
{
    return static_cast<int32_t>(std::lround(seconds * sample_rate));
}

TEST_F(ShaderSameness, ScriptedCameraOverTheWholeTimeline)
{
    camera.scripted = true;
    camera.target = {0.0f, 0.0f, 0.0f};
    std::vector<double> seconds;
    for (double s = 0.0; s <= 171.0; s += 3.0)
        seconds.push_back(s);
    // The benchmark's positions, the ends of the fades and either side of the scene switch.
    for (double s : {2.0, 20.0, 40.0, 65.0, 90.0, 110.0, 130.0, 150.0, 160.0, 4.99, 5.01, 11.7, 108.3, 108.4, 158.4,
                     163.3, 163.4})
        seconds.push_back(s);
    for (double s : seconds) {
        std::string where;
        EXPECT_EQ(differing_pixels(position_at(s), where), 0) << "at " << s << " s:" << where;
    }
}

TEST_F(ShaderSameness, BlankSlidesTakeTheProgramWithoutTheGlow)
{
    camera.scripted = true;
    GLint program = 0;
    // From bar 95 the blank slide 37 shows, while the fade runs out.
    intro_do(position_at(160.0), camera);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<unsigned>(program), intro_gl().blank_slide_program);
    intro_do(position_at(65.0), camera);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<unsigned>(program), intro_gl().program);
    EXPECT_NE(intro_gl().program, intro_gl().blank_slide_program);
}

TEST_F(ShaderSameness, FreeFlightCameras)
{
    const FreeView views[] = {
        {"inside the torus tube", {30, 0, 0}, {0, 0, 0}},
        {"inside the torus tube, looking along it", {0, 30, 2}, {30, 0, 2}},
        {"1000 units out", {0, 50, 1000}, {0, 0, 0}},
        {"1000 units out, looking away", {600, 300, 700}, {1200, 300, 1400}},
        {"under the floor", {40, -20, 60}, {0, 0, 0}},
        {"just under the floor", {40, -3.04f, 60}, {0, -3, 0}},
        {"at the raised floor", {20, 196.96f, 40}, {0, 150, 0}},
        {"above the raised floor", {20, 199, 40}, {0, 197, 0}},
        {"at the light", {80, 200, 400}, {0, 0, 0}},
        {"on the target", {10, 10, 10}, {10, 10, 10}},
        {"straight down", {0, 100, 0}, {0, 0, 0}},
    };
    camera.scripted = false;
    for (double s : {20.0, 65.0, 110.0, 150.0}) {
        for (const FreeView& view : views) {
            camera.eye = {view.eye.x, view.eye.y, view.eye.z};
            camera.target = {view.target.x, view.target.y, view.target.z};
            std::string where;
            EXPECT_EQ(differing_pixels(position_at(s), where), 0) << view.what << " at " << s << " s:" << where;
        }
        // Inside a box of the drifting grid: its cell coordinate is (2.5, 2.5, 2.5).
        float rise = 5.0f * static_cast<float>(s);
        camera.eye = {102.5f, 2.5f + rise, 102.5f};
        camera.target = {0.0f, 0.0f, 0.0f};
        std::string where;
        EXPECT_EQ(differing_pixels(position_at(s), where), 0) << "inside a box at " << s << " s:" << where;
    }
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.scripted = true;
}

}  // namespace
