// One frame of the demo at a position, drawn into the current offscreen
// context of width x height and read back as RGB rows.
#pragma once
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "platform/offscreen_gl.h"

#include <cstdint>
#include <vector>

inline std::vector<unsigned char> draw_frame(int width, int height, int32_t position)
{
    render_scale_begin();
    intro_do(position);
    render_scale_end();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    offscreen_gl_read_rgb(rgb.data());
    return rgb;
}
