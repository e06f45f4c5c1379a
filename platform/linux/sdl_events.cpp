/*
 * Turns SDL events, one per call, into changes to an InputFrame: keys pressed and released, a
 * close request, a new window size. Key events first go through virtual_key_of, which maps SDL
 * keycodes to virtual key codes, and a key without a mapping changes nothing.
 */
#include "platform/linux/sdl_events.h"

uint32_t virtual_key_of(SDL_Keycode key)
{
    // SDL's letter keycodes are lower-case ASCII and the result is upper case: SDLK_c is 2 past
    // SDLK_a and gives 'C'.
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<uint32_t>(key - SDLK_a) + 'A';
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<uint32_t>(key - SDLK_0) + '0';
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<uint32_t>(key - SDLK_F1) + key_f1;
    // SDL numbers the keypad 1 to 9 and then 0, so 9 gives 0x69 here while 0 has its own case
    // below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<uint32_t>(key - SDLK_KP_1) + 0x61;
    switch (key) {
    case SDLK_BACKSPACE: return key_backspace;
    case SDLK_TAB: return key_tab;
    case SDLK_RETURN: return key_return;
    case SDLK_KP_ENTER: return key_return;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return key_shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return key_control;
    case SDLK_LALT:
    case SDLK_RALT: return key_alt;
    case SDLK_PAUSE: return key_pause;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return key_escape;
    case SDLK_SPACE: return key_space;
    case SDLK_PAGEUP: return key_page_up;
    case SDLK_PAGEDOWN: return key_page_down;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return key_home;
    case SDLK_LEFT: return key_arrow_left;
    case SDLK_UP: return key_arrow_up;
    case SDLK_RIGHT: return key_arrow_right;
    case SDLK_DOWN: return key_arrow_down;
    case SDLK_PRINTSCREEN: return 0x2C;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_KP_0: return 0x60;
    case SDLK_KP_MULTIPLY: return 0x6A;
    case SDLK_KP_PLUS: return 0x6B;
    case SDLK_KP_MINUS: return 0x6D;
    case SDLK_KP_PERIOD: return 0x6E;
    case SDLK_KP_DIVIDE: return 0x6F;
    // Zero means no key; both key handlers test for it.
    default: return 0;
    }
}

void input_of_event(const SDL_Event& event, InputFrame& frame)
{
    switch (event.type) {
    case SDL_KEYDOWN: {
        const uint32_t key = virtual_key_of(event.key.keysym.sym);
        // Alt itself, F10 and anything pressed with Alt held never reach input_key_down. Of these
        // only Alt+F4 acts, and its auto-repeat is ignored. Their releases are still passed on, so
        // input_key_up can get a key whose press was not.
        const bool with_alt = (event.key.keysym.mod & KMOD_ALT) != 0 || key == key_alt || key == key_f10;
        if (with_alt) {
            if (key == key_f4 && !event.key.repeat)
                frame.close_requested = true;
            return;
        }
        if (key)
            input_key_down(frame, key, event.key.repeat != 0);
        return;
    }
    case SDL_KEYUP: {
        // Released with Alt held or not: the key is up either way.
        const uint32_t key = virtual_key_of(event.key.keysym.sym);
        if (key)
            input_key_up(frame, key);
        return;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: frame.close_requested = true; return;
        // A key let go while another window has the focus may send no release here, so it would
        // seem held.
        case SDL_WINDOWEVENT_FOCUS_LOST: input_release_all(frame); return;
        // SIZE_CHANGED comes for every change, RESIZED only for outside ones.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The event carries the new width and height; with several in one frame the last one
            // stands.
            frame.resized = true;
            frame.client_width = event.window.data1;
            frame.client_height = event.window.data2;
            return;
        default: return;
        }
    // SDL also sends this by default on SIGINT or SIGTERM, so a close request can come without a
    // window event.
    case SDL_QUIT: frame.close_requested = true; return;
    default: return;
    }
}
