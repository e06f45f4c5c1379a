#include "demo/intro.h"

#include "demo/camera_binding.h"
#include "demo/gl_program.h"
#include "demo/render_scale.h"
#include "demo/scene_params.h"
#include "demo/text_slides.h"
#include "demo/timeline.h"
#include "shaders/shaders.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>

static struct {
    SceneParams scene;
    DemoGl gl;
    // Per slide: every byte of it is 0, so it adds nothing to the glow.
    bool slide_blank[slide_count];
    IntroPassDraw pass_draw;
} demo;

static bool all_zero(const unsigned char* bits)
{
    const std::size_t bytes = static_cast<std::size_t>(slide_width) * slide_height * 4;
    return std::all_of(bits, bits + bytes, [](unsigned char b) { return b == 0; });
}

static const unsigned texture_unit_0 = 0x84C0;

bool intro_init(std::string& error)
{
    if (!load_gl_entry_points(error))
        return false;
    if (!text_slides_init("Times New Roman", error))
        return false;
    // A failed build is reported inside and does not fail the start-up.
    build_shader_program(&demo.gl.program, vertex_text, fragment_text);
    build_shader_program(&demo.gl.blank_slide_program, vertex_text, blank_slide_fragment_text);
    // A slide with text stops the scan at its first lit byte; only the blank
    // ones are read whole.
    for (int i = 0; i < slide_count; ++i)
        demo.slide_blank[i] = all_zero(slide_pixels(i));
    glGenTextures(1, &demo.gl.slide_texture);
    gl_call_active_texture(texture_unit_0);
    glBindTexture(GL_TEXTURE_2D, demo.gl.slide_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Linear minification keeps the single level complete: no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    demo.scene = SceneParams{};
    // A run starts on the built-in tracks, whatever an earlier run's live
    // folder put in use.
    timeline_set_keys(sync_keys);
    return true;
}

bool demo_start(FreeCamera& camera, std::string& error)
{
    if (!intro_init(error))
        return false;
    camera_init(camera);
    return true;
}

const SceneParams& intro_scene()
{
    return demo.scene;
}

const DemoGl& intro_gl()
{
    return demo.gl;
}

void intro_use_programs(unsigned program, unsigned blank_slide_program)
{
    demo.gl.program = program;
    demo.gl.blank_slide_program = blank_slide_program;
}

void intro_set_pass_draw(IntroPassDraw draw)
{
    demo.pass_draw = draw;
}

DemoFrame intro_do(int32_t position, FreeCamera& camera)
{
    // The camera's pose goes into the block, where a scripted camera's eye
    // is then the timeline's; the camera takes that eye back for its keys.
    camera_store(camera, demo.scene);
    const TimeValues t = timeline_update(position, demo.scene, camera.scripted);
    camera_load(camera, demo.scene);
    const DemoFrame frame{t.bar, t.key_index};

    // A blank slide adds nothing to the glow: the program without its lookups
    // draws the same pixels.
    unsigned program = demo.slide_blank[slide_index(t.bar)] ? demo.gl.blank_slide_program : demo.gl.program;
    gl_call_use_program(program);
    // Looked up by name every frame; nothing is kept between frames.
    gl_call_uniform4fv(gl_call_get_uniform_location(program, "v"), 10, scene_params_floats(demo.scene));
    gl_call_active_texture(texture_unit_0);
    glBindTexture(GL_TEXTURE_2D, demo.gl.slide_texture);
    text_slides_upload(t.bar);
    gl_call_uniform1i(gl_call_get_uniform_location(program, "srcbmp"), 0);
    // The master fade multiplies the whole colour, so at 0 every pixel of the
    // pass would be 0 (the program keeps every value finite): clearing gives
    // the same picture without running the program.
    if (scene_get(demo.scene, scene_slot::fade) == 0.0f) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return frame;
    }
    if (demo.pass_draw)
        demo.pass_draw();
    else
        glRects(-1, -1, 1, 1);
    return frame;
}

const DemoOps& demo_ops()
{
    static const DemoOps ops = {demo_start, intro_do, render_scale_init, render_scale_init_adjustable};
    return ops;
}
