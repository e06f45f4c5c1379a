// SDL's keys and events as the presentation's input (platform/input.h).
#pragma once
#include "platform/input.h"

#include <SDL.h>

// The virtual-key code of an SDL key, 0 for keys the presentation has no code for.
uint32_t virtual_key_of(SDL_Keycode key);
// One SDL event into frame. Keys go down with SDL's repeat flag and up; a key
// that goes down with Alt held (and Alt and F10 themselves) belongs to the
// desktop and is left out, except Alt+F4, which asks to close. The close
// button and SDL's quit (SIGINT, SIGTERM) ask to close; losing the keyboard
// lets every key go; a size change is the new client size. Other events
// change nothing.
void input_of_event(const SDL_Event& event, InputFrame& frame);
