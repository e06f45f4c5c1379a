// One frame of the demo at a position, drawn into the current offscreen
// context of width x height and read back as RGB rows.
#pragma once
#include "camera/camera.h"
#include "demo/intro.h"
#include "demo/render_scale.h"
#include "platform/offscreen_gl.h"

#include <cstdint>
#include <vector>

// The camera the frames are drawn from, and what the last one drew.
inline FreeCamera frame_camera;
inline DemoFrame last_drawn{};

inline std::vector<unsigned char> draw_frame(int width, int height, int32_t position)
{
    render_scale_begin();
    last_drawn = intro_do(position, frame_camera);
    render_scale_end();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    offscreen_gl_read_rgb(rgb.data());
    return rgb;
}
