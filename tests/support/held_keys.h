// Test support: a frame's input from the keys a test holds in that frame, as
// a display's poll would gather it.
#pragma once
#include "platform/input.h"

#include <algorithm>
#include <initializer_list>

// Begins the next frame on frame: each key of held goes down in the first
// frame it is held in, and every key up in the first frame without it.
template <typename Keys>
void input_frame_holding(InputFrame& frame, const Keys& held)
{
    input_frame_begin(frame);
    for (uint32_t code = 0; code < 256; ++code)
        if (key_held(frame.keys, code) &&
            std::find(std::begin(held), std::end(held), code) == std::end(held))
            input_key_up(frame, code);
    for (auto code : held)
        if (!key_held(frame.keys, static_cast<uint32_t>(code)))
            input_key_down(frame, static_cast<uint32_t>(code), false);
}

inline void input_frame_holding(InputFrame& frame, std::initializer_list<uint32_t> held)
{
    input_frame_holding<std::initializer_list<uint32_t>>(frame, held);
}
