#include "platform/input.h"

#include <cstring>

void input_frame_begin(InputFrame& frame)
{
    std::memset(frame.keys.presses, 0, sizeof frame.keys.presses);
    frame.close_requested = false;
    frame.resized = false;
}

void input_key_down(InputFrame& frame, uint32_t code, bool repeat)
{
    if (code >= 256)
        return;
    // A repeat of a key whose down was missed (the window got the keyboard
    // while it was held) still shows the key held, but is no press.
    frame.keys.held[code] = 1;
    if (!repeat && frame.keys.presses[code] < 255)
        ++frame.keys.presses[code];
}

void input_key_up(InputFrame& frame, uint32_t code)
{
    if (code < 256)
        frame.keys.held[code] = 0;
}

void input_release_all(InputFrame& frame)
{
    std::memset(frame.keys.held, 0, sizeof frame.keys.held);
}
