// SDL events turned into the window messages of platform/window_api.h.
#pragma once
#include "platform/window_api.h"

#include <SDL.h>

// The virtual-key code of an SDL key, 0 for keys the presentation has no code for.
uint32_t virtual_key_of(SDL_Keycode key);
// The character that a key-down of this virtual key types regardless of the
// layout and Shift (Esc 27, Backspace 8, Tab 9, Return 13, Space 32), or 0.
uint32_t character_of(uint32_t virtual_key);
// The message for one SDL event, addressed to window: 1 with it in out, or 0
// when the event means nothing to the presentation. Keys pressed with Alt (and Alt and F10
// themselves) become system keys; auto-repeats stay key-downs; the close
// button and SDL's quit request (SIGINT, SIGTERM) become close; size changes
// carry the new client size.
int message_of_event(const SDL_Event& event, WindowHandle window, WindowMessage& out);
