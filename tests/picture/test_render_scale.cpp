// Scaled rendering on the offscreen context: the pass draws into a small
// framebuffer, and the picture is scaled up into the output.
#include "demo/render_scale.h"
#include "platform/gl_resolver.h"
#include "platform/offscreen_gl.h"
#include "tests/support/stream_capture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks which framebuffer and viewport are current before, during and after a scaled pass, then
// reads the output back to judge the upscaled picture. Every test gets a fresh offscreen context
// of this size; a factor of 0.25 divides it evenly into 16x9.
constexpr int width = 64, height = 36;

class RenderScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(offscreen_gl_init(width, height, OffscreenFormat::rgba8, error)) << error;
    }
    void TearDown() override { offscreen_gl_end(); }

    static GLint draw_binding()
    {
        // A query that fails leaves the variable alone, and -1 cannot be mistaken for framebuffer
        // 0.
        GLint name = -1;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
        return name;
    }
    static std::vector<int> viewport()
    {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        return {v[0], v[1], v[2], v[3]};
    }
    // glClear ignores the viewport and obeys the scissor box, so the caller must have the scissor
    // test enabled, or each call would fill the whole framebuffer. The box may be taller than the
    // small picture; the excess is clipped.
    static void clear_area(int x, int w, float r, float g, float b)
    {
        glScissor(x, 0, w, height);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(RenderScale, ThePassDrawsAQuarterSizeAndTheBlitFillsTheOutput)
{
    const GLint output = draw_binding();
    ASSERT_TRUE(render_scale_init(0.25, width, height));
    EXPECT_EQ(draw_binding(), output) << "init leaves the output bound";
    render_scale_begin();
    EXPECT_NE(draw_binding(), output);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 16, 9}));
    // Left half red, right half blue, in the small picture.
    glEnable(GL_SCISSOR_TEST);
    clear_area(0, 8, 1.0f, 0.0f, 0.0f);
    clear_area(8, 8, 0.0f, 0.0f, 1.0f);
    // Blits obey the scissor test too: left on, the last box, x from 8 to 15, would cut the
    // upscaled picture down to that strip.
    glDisable(GL_SCISSOR_TEST);
    render_scale_end();
    EXPECT_EQ(draw_binding(), output);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, width, height}));

    std::vector<unsigned char> rgb(width * height * 3);
    offscreen_gl_read_rgb(rgb.data());
    auto at = [&](int x, int y) {
        const auto pixel = rgb.begin() + (y * width + x) * 3;
        return std::vector<int>(pixel, pixel + 3);
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0}));
    // Output x = 2 samples the small picture at 2.5 / 4 = 0.625, between two red columns, so
    // filtering leaves the colour pure.
    EXPECT_EQ(at(2, 35), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(63, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(61, 20), (std::vector<int>{0, 0, 255}));
    // Linear filtering: the seam in the middle is a blend of both.
    const std::vector<int> seam = at(31, 18);
    // Output x = 31 falls at 31.5 / 4 = 7.875, between the column centres 7.5 (red) and 8.5
    // (blue), so about 5/8 red and 3/8 blue. Only the presence of both is tested, not the exact
    // rounding.
    EXPECT_GT(seam[0], 0);
    EXPECT_GT(seam[2], 0);
}

TEST_F(RenderScale, AtFactorOneThePassDrawsStraightIntoTheOutput)
{
    const GLint output = draw_binding();
    ASSERT_TRUE(render_scale_init(1.0, width, height));
    render_scale_begin();
    EXPECT_EQ(draw_binding(), output);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, width, height}));
    render_scale_end();
    EXPECT_EQ(draw_binding(), output);
}

GlProc without_blits(const char* name)
{
    return std::strcmp(name, "glBlitFramebuffer") == 0 ? nullptr : platform_gl_resolver().get_proc_address(name);
}

TEST_F(RenderScale, ADriverWithoutBlitsIsRefusedWithTheReason)
{
    static const GlResolver hiding = {without_blits};
    // Opened after SetUp, so the context already exists and only render_scale_init meets the
    // missing name.
    GlResolverScope scope(hiding);
    StreamCapture capture;
    EXPECT_FALSE(render_scale_init(0.5, width, height));
    const std::string err = capture.finish();
    EXPECT_EQ(err, "intro: --scale: this OpenGL driver lacks framebuffer objects and blits (OpenGL 3.0)\n");
}

}  // namespace
