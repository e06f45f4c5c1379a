#include "demo/intro.h"

#include "demo/gl_program.h"
#include "demo/scene_params.h"
#include "demo/text_slides.h"
#include "demo/timeline.h"
#include "shaders/shaders.h"

#include <GL/gl.h>

unsigned shader_program;
unsigned slide_texture;

static const unsigned texture_unit_0 = 0x84C0;

int intro_init()
{
    if (!load_gl_entry_points())
        return 0;
    if (!text_slides_init("Times New Roman"))
        return 0;
    // A failed build is reported inside and does not fail the start-up.
    build_shader_program(&shader_program, vertex_text, fragment_text);
    glGenTextures(1, &slide_texture);
    gl_call_active_texture(texture_unit_0);
    glBindTexture(GL_TEXTURE_2D, slide_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Linear minification keeps the single level complete: no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    scene_params_clear();
    return 1;
}

void intro_do(int32_t position)
{
    timeline_update(position);

    gl_call_use_program(shader_program);
    // Looked up by name every frame; nothing is kept between frames.
    gl_call_uniform4fv(gl_call_get_uniform_location(shader_program, "v"), 10, scene_params_floats());
    gl_call_active_texture(texture_unit_0);
    glBindTexture(GL_TEXTURE_2D, slide_texture);
    text_slides_upload(bar);
    gl_call_uniform1i(gl_call_get_uniform_location(shader_program, "srcbmp"), 0);
    // The master fade multiplies the whole colour, so at 0 every pixel of the
    // pass would be 0 (the program keeps every value finite): clearing gives
    // the same picture without running the program.
    if (scene_params.v[9].x == 0.0f) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    glRects(-1, -1, 1, 1);
}
