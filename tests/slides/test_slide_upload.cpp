// The upload of the current slide: the bitmap of the slide that the bar
// selects becomes the bound texture, its bytes taken as red, green, blue,
// alpha in memory order.
#include "demo/text_slides.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An offscreen GL context on Mesa's surfaceless platform, current for the
// object's life.
class OffscreenContext {
public:
    OffscreenContext()
    {
        auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_display)
            return;
        display_ = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr))
            return;
        initialized_ = true;
        // Surfaceless configs offer no window surfaces, the default.
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
        EGLConfig config;
        EGLint count = 0;
        if (!eglBindAPI(EGL_OPENGL_API) || !eglChooseConfig(display_, attributes, &config, 1, &count) || count < 1)
            return;
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
        if (context_ == EGL_NO_CONTEXT)
            return;
        current_ = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    ~OffscreenContext()
    {
        if (current_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT)
            eglDestroyContext(display_, context_);
        if (initialized_)
            eglTerminate(display_);
    }
    bool current() const { return current_; }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool initialized_ = false;
    bool current_ = false;
};

TEST(SlideUpload, TheBarChoosesTheBitmapThatBecomesTheTexture)
{
    OffscreenContext gl;
    if (!gl.current())
        GTEST_SKIP() << "no offscreen GL context (EGL surfaceless) on this machine";
    ASSERT_TRUE(text_slides_init("Times New Roman"));
    // Mark one byte per channel so that a swap of red and blue would show.
    const std::size_t bytes = static_cast<std::size_t>(slide_width) * slide_height * 4;
    unsigned char* slide = slide_pixels(12);
    slide[0] = 11;
    slide[1] = 22;
    slide[2] = 33;
    slide[3] = 44;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> read(bytes);
    for (float at_bar : {39.0f, 95.0f, 0.0f}) {
        SCOPED_TRACE(at_bar);
        text_slides_upload(at_bar);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLint width = 0, height = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(width, slide_width);
        EXPECT_EQ(height, slide_height);
        EXPECT_EQ(format, GL_RGBA);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        const unsigned char* want = slide_pixels(slide_index(at_bar));
        EXPECT_EQ(std::memcmp(read.data(), want, bytes), 0);
    }
    // Texel (0, 0) is the bitmap's first pixel: blue, green, red, 0 read as
    // red, green, blue, alpha.
    text_slides_upload(39.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read[0], 11);
    EXPECT_EQ(read[1], 22);
    EXPECT_EQ(read[2], 33);
    EXPECT_EQ(read[3], 44);
    glDeleteTextures(1, &texture);
}

}  // namespace
