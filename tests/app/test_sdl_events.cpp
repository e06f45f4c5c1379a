// SDL events as the window messages the shell's procedure takes.
#include "platform/linux/sdl_events.h"

#include <gtest/gtest.h>

namespace {

const WindowHandle window = static_cast<WindowHandle>(1);

SDL_Event key_event(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

SDL_Event window_event(Uint8 what, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

TEST(SdlEvents, KeysBecomeVirtualKeyCodes)
{
    struct Case {
        SDL_Keycode key;
        uint32_t code;
    } cases[] = {
        {SDLK_F1, 0x70},     {SDLK_F2, 0x71},    {SDLK_F12, 0x7B},      {SDLK_LEFT, 0x25},  {SDLK_UP, 0x26},
        {SDLK_RIGHT, 0x27},  {SDLK_DOWN, 0x28},  {SDLK_LCTRL, 0x11},    {SDLK_RCTRL, 0x11}, {SDLK_SPACE, 0x20},
        {SDLK_BACKSPACE, 0x08}, {SDLK_ESCAPE, 0x1B}, {SDLK_a, 'A'},     {SDLK_z, 'Z'},      {SDLK_0, '0'},
        {SDLK_9, '9'},       {SDLK_LSHIFT, 0x10}, {SDLK_RALT, 0x12},    {SDLK_RETURN, 0x0D}, {SDLK_KP_0, 0x60},
        {SDLK_KP_9, 0x69},   {SDLK_VOLUMEUP, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        EXPECT_EQ(virtual_key_of(c.key), c.code);
    }
}

TEST(SdlEvents, Table)
{
    struct Case {
        const char* what;
        SDL_Event event;
        int produced;
        MessageKind kind;
        uint32_t wparam;
        int32_t lparam;
    } cases[] = {
        {"key down", key_event(SDL_KEYDOWN, SDLK_F1), 1, MessageKind::key_down, 0x70, 0},
        {"auto-repeat", key_event(SDL_KEYDOWN, SDLK_UP, KMOD_NONE, 1), 1, MessageKind::key_down, 0x26, 1 << 30},
        {"key up", key_event(SDL_KEYUP, SDLK_UP), 1, MessageKind::key_up, 0x26, 1 << 30},
        {"Ctrl held with an arrow", key_event(SDL_KEYDOWN, SDLK_LEFT, KMOD_LCTRL), 1, MessageKind::key_down, 0x25, 0},
        {"Esc", key_event(SDL_KEYDOWN, SDLK_ESCAPE), 1, MessageKind::key_down, 0x1B, 0},
        {"Alt+F4", key_event(SDL_KEYDOWN, SDLK_F4, KMOD_LALT), 1, MessageKind::system_key_down, 0x73, 0},
        {"key up with Alt", key_event(SDL_KEYUP, SDLK_a, KMOD_RALT), 1, MessageKind::system_key_up, 'A', 1 << 30},
        {"Alt itself", key_event(SDL_KEYDOWN, SDLK_LALT), 1, MessageKind::system_key_down, 0x12, 0},
        {"F10", key_event(SDL_KEYDOWN, SDLK_F10), 1, MessageKind::system_key_down, 0x79, 0},
        {"key without a code", key_event(SDL_KEYDOWN, SDLK_VOLUMEUP), 0, MessageKind::none, 0, 0},
        {"close button", window_event(SDL_WINDOWEVENT_CLOSE), 1, MessageKind::close, 0, 0},
        {"size", window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 720), 1, MessageKind::size, 0, 1280 | (720 << 16)},
        {"resized (its size change comes too)", window_event(SDL_WINDOWEVENT_RESIZED, 1280, 720), 0,
         MessageKind::none, 0, 0},
        {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), 0, MessageKind::none, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowMessage message{};
        ASSERT_EQ(message_of_event(c.event, window, message), c.produced);
        if (!c.produced)
            continue;
        EXPECT_EQ(message.window, window);
        EXPECT_EQ(message.kind, c.kind);
        EXPECT_EQ(message.wparam, c.wparam);
        EXPECT_EQ(message.lparam, c.lparam);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // SIGINT and SIGTERM arrive as this
    WindowMessage message{};
    ASSERT_EQ(message_of_event(quit, window, message), 1);
    EXPECT_EQ(message.kind, MessageKind::close);
}

TEST(SdlEvents, CharactersOfKeys)
{
    EXPECT_EQ(character_of(0x1B), 27u);
    EXPECT_EQ(character_of(0x08), 8u);
    EXPECT_EQ(character_of(0x20), 32u);
    EXPECT_EQ(character_of(0x70), 0u);
    EXPECT_EQ(character_of(0x25), 0u);
}

}  // namespace

namespace {

// The SDL backend's own queue, used before any window exists (no display needed).
TEST(SdlQueue, CharacterOfEscComesNextAndQuitComesLast)
{
    const WindowApi& api = window_api_sdl();
    WindowMessage message{};
    while (api.peek_message(message)) {
    }
    api.post_quit_message(0);
    EXPECT_EQ(api.translate_message({window, MessageKind::key_down, 0x1B, 0}), 1);
    EXPECT_EQ(api.translate_message({window, MessageKind::key_down, 0x70, 0}), 0) << "F1 types nothing";
    EXPECT_EQ(api.translate_message({window, MessageKind::system_key_down, 0x1B, 0}), 0);

    ASSERT_EQ(api.peek_message(message), 1);
    EXPECT_EQ(message.kind, MessageKind::character);
    EXPECT_EQ(message.wparam, 27u);
    ASSERT_EQ(api.peek_message(message), 1) << "quit once the queue is otherwise empty";
    EXPECT_EQ(message.kind, MessageKind::quit);
    EXPECT_EQ(message.window, WindowHandle{});
    EXPECT_EQ(api.peek_message(message), 0) << "quit comes once";
}

}  // namespace
