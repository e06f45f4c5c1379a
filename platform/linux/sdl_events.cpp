#include "platform/linux/sdl_events.h"

uint32_t virtual_key_of(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<uint32_t>(key - SDLK_a) + 'A';
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<uint32_t>(key - SDLK_0) + '0';
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<uint32_t>(key - SDLK_F1) + key_f1;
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
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_ESCAPE: return key_escape;
    case SDLK_SPACE: return key_space;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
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
    default: return 0;
    }
}

uint32_t character_of(uint32_t virtual_key)
{
    switch (virtual_key) {
    case key_escape: return 27;
    case key_backspace: return 8;
    case key_tab: return 9;
    case key_return: return 13;
    case key_space: return 32;
    default: return 0;
    }
}

int message_of_event(const SDL_Event& event, WindowHandle window, WindowMessage& out)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        uint32_t key = virtual_key_of(event.key.keysym.sym);
        if (!key)
            return 0;
        bool down = event.type == SDL_KEYDOWN;
        bool system = (event.key.keysym.mod & KMOD_ALT) != 0 || key == key_alt || key == key_f10;
        MessageKind kind = system ? (down ? MessageKind::system_key_down : MessageKind::system_key_up)
                                  : (down ? MessageKind::key_down : MessageKind::key_up);
        // Bit 30 as the desktop sets it: the key was already down (an auto-repeat) or is being released.
        int32_t lparam = (event.key.repeat || !down) ? (1 << 30) : 0;
        out = {window, kind, key, lparam};
        return 1;
    }
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            out = {window, MessageKind::close, 0, 0};
            return 1;
        }
        // SIZE_CHANGED comes for every change, RESIZED only for outside ones: one message per change.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            uint32_t width = static_cast<uint32_t>(event.window.data1) & 0xFFFF;
            uint32_t height = static_cast<uint32_t>(event.window.data2) & 0xFFFF;
            out = {window, MessageKind::size, 0, static_cast<int32_t>(width | (height << 16))};
            return 1;
        }
        return 0;
    case SDL_QUIT:
        out = {window, MessageKind::close, 0, 0};
        return 1;
    default:
        return 0;
    }
}
