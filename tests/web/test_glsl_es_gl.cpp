// The converted texts build on the machine's own GL where it takes GLSL ES
// 3.00 (Mesa does, through its ES 3 compatibility), so a conversion that
// WebGL2 would refuse fails here without a browser.
#include "platform/gl_resolver.h"
#include "platform/offscreen_gl.h"
#include "platform/web/glsl_es.h"
#include "shaders/shaders.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>

// Null until SetUp fills it. The helper compile and both tests call through it, so nothing here
// may run before the fetches.
static struct {
    GlCreateShaderFn create_shader;
    GlShaderSourceFn shader_source;
    GlCompileShaderFn compile_shader;
    GlGetShaderivFn get_shader;
    GlGetShaderInfoLogFn shader_log;
    GlCreateProgramFn create_program;
    GlAttachShaderFn attach_shader;
    GlBindAttribLocationFn bind_attribute;
    GlLinkProgramFn link_program;
    GlGetProgramivFn get_program;
    GlGetProgramInfoLogFn program_log;
} gl;

// The type to cast to is deduced from the slot, so each pointer gets its field's own type. The
// result goes out through the reference because ASSERT_NE needs a function that returns void.
template <typename T>
static void fetch(T& slot, const char* name)
{
    slot = gl_function_cast<T>(gl_resolve(name));
    ASSERT_NE(slot, nullptr) << name;
}

// A compiled shader, or 0 with the driver's log in log.
static GLuint compile(GLenum type, const std::string& text, std::string& log)
{
    GLuint shader = gl.create_shader(type);
    const char* texts[1] = {text.c_str()};
    // A null array of lengths tells GL that the string ends at its first NUL.
    gl.shader_source(shader, 1, texts, nullptr);
    gl.compile_shader(shader);
    GLint ok = 0;
    gl.get_shader(shader, GL_COMPILE_STATUS, &ok);
    char buffer[2048] = {};
    // The log is read on success too, so each call replaces what the last one left. The buffer
    // cuts a longer log to 2047 characters and its NUL.
    gl.shader_log(shader, sizeof buffer, nullptr, buffer);
    log = buffer;
    return ok ? shader : 0;
}

class GlslEsGl : public testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest makes a new fixture object for each test, so the state is static and the
        // context is set up once per process: -1 is not tried yet, 0 is failed. The error is
        // static as well, so a later test can still report why the one attempt failed.
        static int state = -1;
        static std::string error;
        if (state < 0)
            state = offscreen_gl_init(16, 16, OffscreenFormat::rgba8, error);
        ASSERT_TRUE(state) << error;
        // The functions are resolved only once the context is up.
        fetch(gl.create_shader, "glCreateShader");
        fetch(gl.shader_source, "glShaderSource");
        fetch(gl.compile_shader, "glCompileShader");
        fetch(gl.get_shader, "glGetShaderiv");
        fetch(gl.shader_log, "glGetShaderInfoLog");
        fetch(gl.create_program, "glCreateProgram");
        fetch(gl.attach_shader, "glAttachShader");
        fetch(gl.bind_attribute, "glBindAttribLocation");
        fetch(gl.link_program, "glLinkProgram");
        fetch(gl.get_program, "glGetProgramiv");
        fetch(gl.program_log, "glGetProgramInfoLog");
        std::string log;
        // The smallest ES 3.00 vertex shader serves as a probe. If the driver refuses it, the
        // dialect is lacking and the conversion is not at fault, so the test is skipped, not
        // failed. The probe must come after the fetches, since compile calls through the table.
        if (!compile(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n", log))
            GTEST_SKIP() << "this GL takes no GLSL ES 3.00: " << log;
    }
};

TEST_F(GlslEsGl, ShippedProgramsCompileAndLink)
{
    std::string log;
    // Compiled once and attached to both programs, as a shader object may be shared.
    GLuint vertex = compile(GL_VERTEX_SHADER, glsl_es_from_110(vertex_text, ShaderStage::vertex), log);
    ASSERT_NE(vertex, 0u) << log;
    for (const char* fragment_source : {fragment_text, blank_slide_fragment_text}) {
        GLuint fragment = compile(GL_FRAGMENT_SHADER, glsl_es_from_110(fragment_source, ShaderStage::fragment), log);
        ASSERT_NE(fragment, 0u) << log;
        GLuint program = gl.create_program();
        gl.attach_shader(program, fragment);
        gl.attach_shader(program, vertex);
        // A binding takes effect at the next link, so it must come before glLinkProgram. It puts
        // the corner attribute at index 0.
        gl.bind_attribute(program, 0, glsl_es_vertex_attribute);
        gl.link_program(program);
        GLint linked = 0;
        gl.get_program(program, GL_LINK_STATUS, &linked);
        char buffer[2048] = {};
        gl.program_log(program, sizeof buffer, nullptr, buffer);
        EXPECT_TRUE(linked) << buffer;
    }
}

// The check above can fail: a 1.10 text handed over unconverted is refused
// under the ES version line.
TEST_F(GlslEsGl, AnUnconvertedTextIsRefused)
{
    std::string log;
    // The version and the default float precision are supplied here, so the refusal cannot come
    // from the want of either.
    EXPECT_EQ(compile(GL_FRAGMENT_SHADER, std::string("#version 300 es\nprecision highp float;\n") + fragment_text, log),
              0u);
}
