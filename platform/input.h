// One frame of input: what the keyboard and the window did since the previous
// frame, gathered by the display's poll before anything reads it. The player
// keys and the camera read the same frame at the same point of the frame.
#pragma once
#include "platform/key_codes.h"

#include <cstdint>

// The keys, by virtual-key code (platform/key_codes.h). held is the one
// memory of what is down; presses counts the key-downs since the previous
// poll, auto-repeats not counted, so a tap that begins and ends between two
// frames is one press with the key no longer held.
struct KeyState {
    unsigned char held[256];     // 1 while the key is down
    unsigned char presses[256];  // key-downs since the previous poll, at most 255
};

struct InputFrame {
    KeyState keys;
    bool close_requested;  // the close button, Alt+F4, the window manager, SIGINT or SIGTERM
    bool resized;          // the client area changed size; the viewport already follows it
    int client_width, client_height;  // the client area's size, once known
};

// Starts the next frame's gathering: presses, close and resize are forgotten,
// what is held stays held.
void input_frame_begin(InputFrame& frame);
// A key went down; repeat is true for the auto-repeats of a held key.
void input_key_down(InputFrame& frame, uint32_t code, bool repeat);
// A key went up.
void input_key_up(InputFrame& frame, uint32_t code);
// Every key up, as when the window loses the keyboard.
void input_release_all(InputFrame& frame);

// True while the key is held.
inline bool key_held(const KeyState& keys, uint32_t code) { return code < 256 && keys.held[code] != 0; }
// The key's presses since the previous frame.
inline int key_presses(const KeyState& keys, uint32_t code) { return code < 256 ? keys.presses[code] : 0; }
