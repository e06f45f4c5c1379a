/*
 * Runs pieces of GLSL on the GPU and hands their results back as floats, so that tests can check
 * shader arithmetic on the CPU. A probe call assembles shader text, builds it through the shipped
 * build step, draws a rectangle into a small float framebuffer and reads the pixels back. The GL
 * context is shared by the whole process, so probe_context must have succeeded before a probe is
 * run or a slide texture bound. Failures come back as an empty list with the reason in error.
 */
#include "tests/picture/probe.h"

#include "demo/gl_program.h"
#include "platform/offscreen_gl.h"
#include "shaders/shaders.h"
#include "tests/support/stream_capture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <string>

// The reason of the latest start step that failed.
static std::string failure_reason;

// The width caps the cases per run, one pixel each, and the message in run_fragment_probes spells
// out 64; run_vertex_probe needs both rows.
static const int probe_width = 64;
static const int probe_height = 2;

int probe_context(std::string& error)
{
    // -1 means not yet tried; afterwards success or failure is kept, so later calls repeat the
    // first outcome without a new attempt.
    static int state = -1;
    static std::string first_error;
    if (state < 0) {
        state = offscreen_gl_init(probe_width, probe_height, OffscreenFormat::rgba32f, first_error);
        if (state && !load_gl_entry_points(failure_reason)) {
            first_error = "the GL entry points do not resolve";
            state = 0;
        }
    }
    error = first_error;
    return state;
}

std::string fragment_text_with(const std::string& from, const std::string& to)
{
    std::string text = fragment_text;
    std::size_t at = text.find(from);
    // Searching again from at + 1 also catches overlapping matches, and an empty from is refused
    // because it matches everywhere. The text returned instead has no main, so run_fragment_probes
    // given it as base stops with an empty list.
    if (at == std::string::npos || text.find(from, at + 1) != std::string::npos)
        return "#error the piece to replace is not in the fragment text exactly once\n";
    return text.replace(at, from.size(), to);
}

// Builds with the shipped build step; its report on standard error is the log.
static unsigned build(const std::string& vertex, const std::string& fragment, std::string& error)
{
    unsigned program = 0;
    StreamCapture capture;
    build_shader_program(&program, vertex.c_str(), fragment.c_str());
    std::string log = capture.finish();
    // Any output counts as failure, even a mere warning from a program that linked.
    if (!log.empty()) {
        error = log;
        return 0;
    }
    return program;
}

static std::vector<Probe> draw(unsigned program, const SceneParams& params, int width, int height)
{
    gl_call_use_program(program);
    gl_call_uniform4fv(gl_call_get_uniform_location(program, "v"), 10, &params.v[0].x);
    gl_call_uniform1i(gl_call_get_uniform_location(program, "srcbmp"), 0);
    glViewport(0, 0, width, height);
    glRects(-1, -1, 1, 1);
    std::vector<float> pixels(static_cast<std::size_t>(probe_width) * probe_height * 4);
    offscreen_gl_read_rgba_float(pixels.data());
    std::vector<Probe> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are probe_width apart however small the viewport: pixel (1, 1) of a 2x2 draw
            // starts at float (64 + 1) * 4 = 260.
            const float* p = &pixels[static_cast<std::size_t>(y * probe_width + x) * 4];
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

std::vector<Probe> run_fragment_probes(const std::vector<std::string>& cases, const SceneParams& params,
                                       std::string& error, const std::string& base)
{
    if (cases.empty() || cases.size() > static_cast<std::size_t>(probe_width)) {
        error = "between 1 and 64 cases";
        return {};
    }
    std::string text = base.empty() ? std::string(fragment_text) : base;
    std::size_t main_at = text.find("void main()");
    if (main_at == std::string::npos) {
        error = "the fragment text has no main";
        return {};
    }
    // 11 is the length of "void main()", as 14 below is that of "gl_FragColor ="; probe_colour has
    // to be declared ahead of the function that writes it.
    text.replace(main_at, 11, "vec4 probe_colour;\nvoid scene_main()");
    std::size_t at = text.find("gl_FragColor =");
    if (at == std::string::npos) {
        error = "the shipped main writes no gl_FragColor";
        return {};
    }
    text.replace(at, 14, "probe_colour =");
    text += "\nvec4 probe(int i)\n{\n    vec4 r = vec4(0.0);\n";
    // A case given for several pixels is written once, for all of them: the
    // driver's compile time grows steeply with copies of the whole scene.
    std::vector<bool> written(cases.size(), false);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (written[i])
            continue;
        std::string condition;
        for (std::size_t j = i; j < cases.size(); ++j)
            if (cases[j] == cases[i]) {
                // Cases {A, B, A} give "i == 0 || i == 2" for A and "i == 1" for B.
                condition += (condition.empty() ? "i == " : " || i == ") + std::to_string(j);
                written[j] = true;
            }
        text += "    if (" + condition + ") {\n        " + cases[i] + "\n    }\n";
    }
    // Pixel centres lie at 0.5, 1.5 and so on, so truncating x gives the case index.
    text += "    return r;\n}\nvoid main()\n{\n    gl_FragColor = probe(int(gl_FragCoord.x));\n}\n";
    unsigned program = build(vertex_text, text, error);
    if (!program)
        return {};
    return draw(program, params, static_cast<int>(cases.size()), 1);
}

std::vector<Probe> run_vertex_probe(const SceneParams& params, bool screen_coordinate, std::string& error)
{
    const char* fragment = screen_coordinate ? "void main() { gl_FragColor = gl_TexCoord[1]; }\n"
                                             : "void main() { gl_FragColor = vec4(gl_TexCoord[0].xyz, 0.0); }\n";
    unsigned program = build(vertex_text, std::string("uniform vec4 v[10];\nuniform sampler2D srcbmp;\n") + fragment,
                             error);
    if (!program)
        return {};
    return draw(program, params, 2, 2);
}

void probe_bind_slide(unsigned char grey)
{
    static GLuint texture = 0;
    if (!texture)
        glGenTextures(1, &texture);
    gl_call_active_texture(0x84C0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter needs mipmaps; with this single level the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const unsigned char texel[4] = {grey, grey, grey, 0};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
}
