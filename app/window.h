// The one window of the presentation, its display mode and its GL context;
// the window procedure and the table of held keys.
#pragma once
#include "platform/window_api.h"

#include <cstdint>

struct WindowState {
    InstanceHandle instance;     // set by the entry point before window_init
    DeviceHandle device_context; // buffers are swapped on it every frame
    ContextHandle gl_context;
    WindowHandle window;         // the frame loop sets its title every frame
    int32_t fullscreen;          // 1 once the display mode has been changed
    char window_class[8];        // "fck"
    int32_t windowed;            // --window: a framed window, no mode change, cursor kept
    int32_t mode_refused;        // 1 when window_init failed because the display refused the mode
};

extern WindowState window_state;

// 1 while the key with this virtual-key code is held. Written only by
// window_procedure, read by the camera's key step.
extern unsigned char KeyState[256];

// Class, display mode 1280x720x32, hidden cursor, borderless window covering
// the screen at (0, 0) titled "testiholve", pixel format, current GL context.
// 1 on success; 0 at the first failing step, releasing nothing (call window_end).
int window_init(WindowState& state);
// Releases what exists in reverse order, each handle only if nonzero, and
// gives back the display mode and the cursor when the mode was changed.
void window_end(WindowState& state);
// The class's procedure: quit on close, destroy and Esc, the viewport on size,
// no screen saver, and the held-key table. Called by dispatch, not directly.
intptr_t window_procedure(WindowHandle window, MessageKind kind, uint32_t wparam, int32_t lparam);
