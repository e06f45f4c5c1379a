// SDL's keys and events as the presentation's input.
#include "platform/linux/sdl_events.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a keyboard event by hand, so no window or SDL event queue is needed. mod stands for the
// modifiers held at the time of the event: SDLK_LEFT with KMOD_LCTRL is an arrow pressed while
// Ctrl is down, not a press of Ctrl itself.
SDL_Event key_event(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    // SDL reports the direction in both type and state, so state is derived from type and the two
    // cannot disagree.
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// All window events share one SDL type and differ in window.event. data1 and data2 carry the width
// and height for the size events and stay 0 for the others.
SDL_Event window_event(Uint8 what, int data1 = 0, int data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

// Several SDL keys may share one code: left and right Ctrl both give 0x11. Letters map to their
// capital, so SDLK_a (97) gives 'A' (65), and a key without a code gives 0.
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
        {SDLK_KP_9, 0x69},   {SDLK_PAUSE, 0x13},  {SDLK_PAGEUP, 0x21},   {SDLK_PAGEDOWN, 0x22}, {SDLK_HOME, 0x24},
        {SDLK_F5, 0x74},     {SDLK_p, 0x50},     {SDLK_VOLUMEUP, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        EXPECT_EQ(virtual_key_of(c.key), c.code);
    }
}

// Each event on a frame in which Up is held (down since an earlier frame)
// and nothing else: what the frame holds and counts after it.
TEST(SdlEvents, Table)
{
    struct Case {
        const char* what;
        SDL_Event event;
        // For events that concern no key with a code, this is Up, whose state then shows whether
        // the event disturbed a held key.
        uint32_t key;      // the key to look at
        bool held;
        // Counts only presses made by the event under test, so an auto-repeat leaves it at 0
        // although the key is held.
        int presses;
        bool close;
        bool resized;
        bool up_held;      // Up, held before the event
    } cases[] = {
        {"key down", key_event(SDL_KEYDOWN, SDLK_F1), 0x70, true, 1, false, false, true},
        {"auto-repeat holds without a press", key_event(SDL_KEYDOWN, SDLK_F1, KMOD_NONE, 1), 0x70, true, 0, false,
         false, true},
        {"repeat of the held key", key_event(SDL_KEYDOWN, SDLK_UP, KMOD_NONE, 1), 0x26, true, 0, false, false, true},
        {"key up", key_event(SDL_KEYUP, SDLK_UP), 0x26, false, 0, false, false, false},
        {"Ctrl held with an arrow", key_event(SDL_KEYDOWN, SDLK_LEFT, KMOD_LCTRL), 0x25, true, 1, false, false, true},
        {"Ctrl itself", key_event(SDL_KEYDOWN, SDLK_RCTRL), 0x11, true, 1, false, false, true},
        {"Esc", key_event(SDL_KEYDOWN, SDLK_ESCAPE), 0x1B, true, 1, false, false, true},
        {"Pause", key_event(SDL_KEYDOWN, SDLK_PAUSE), 0x13, true, 1, false, false, true},
        {"Alt+F4 asks to close", key_event(SDL_KEYDOWN, SDLK_F4, KMOD_LALT), 0x73, false, 0, true, false, true},
        {"F4 alone is a key", key_event(SDL_KEYDOWN, SDLK_F4), 0x73, true, 1, false, false, true},
        {"a key with Alt is the desktop's", key_event(SDL_KEYDOWN, SDLK_p, KMOD_RALT), 'P', false, 0, false, false,
         true},
        {"Alt itself", key_event(SDL_KEYDOWN, SDLK_LALT), 0x12, false, 0, false, false, true},
        {"F10", key_event(SDL_KEYDOWN, SDLK_F10), 0x79, false, 0, false, false, true},
        {"a key released with Alt held is up", key_event(SDL_KEYUP, SDLK_UP, KMOD_LALT), 0x26, false, 0, false, false,
         false},
        {"key without a code", key_event(SDL_KEYDOWN, SDLK_VOLUMEUP), 0x26, true, 0, false, false, true},
        {"close button", window_event(SDL_WINDOWEVENT_CLOSE), 0x26, true, 0, true, false, true},
        {"focus lost lets every key go", window_event(SDL_WINDOWEVENT_FOCUS_LOST), 0x26, false, 0, false, false,
         false},
        {"focus gained", window_event(SDL_WINDOWEVENT_FOCUS_GAINED), 0x26, true, 0, false, false, true},
        {"size", window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 720), 0x26, true, 0, false, true, true},
        {"resized (its size change comes too)", window_event(SDL_WINDOWEVENT_RESIZED, 1280, 720), 0x26, true, 0,
         false, false, true},
        {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), 0x26, true, 0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InputFrame frame{};
        input_key_down(frame, key_arrow_up, false);
        // Beginning a new frame after the press clears Up's press count but keeps it held. In the
        // other order Up would count 1 press, and the rows that expect 0 for it would fail.
        input_frame_begin(frame);
        input_of_event(c.event, frame);
        EXPECT_EQ(key_held(frame.keys, c.key), c.held);
        EXPECT_EQ(key_presses(frame.keys, c.key), c.presses);
        EXPECT_EQ(key_held(frame.keys, key_arrow_up), c.up_held);
        EXPECT_EQ(frame.close_requested, c.close);
        EXPECT_EQ(frame.resized, c.resized);
        // No key beyond the one looked at and Up changes.
        KeyState others = frame.keys;
        // When c.key is Up itself, this and the next line clear the same entries, which does no
        // harm.
        others.held[c.key] = others.presses[c.key] = 0;
        others.held[key_arrow_up] = others.presses[key_arrow_up] = 0;
        const KeyState none{};
        // Comparing the whole state catches changes the table does not name. In the Ctrl with an
        // arrow row, for instance, Ctrl's own entry at 0x11 must stay clear, since the modifier on
        // an event is not a press.
        EXPECT_EQ(std::memcmp(&others, &none, sizeof none), 0);
    }
}

TEST(SdlEvents, SizeCarriesTheClientSizeAndQuitAsksToClose)
{
    InputFrame frame{};
    input_frame_begin(frame);
    // Width and height differ, so swapping data1 and data2 would be noticed.
    input_of_event(window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360), frame);
    EXPECT_TRUE(frame.resized);
    EXPECT_EQ(frame.client_width, 640);
    EXPECT_EQ(frame.client_height, 360);
    // Checked before the quit event goes into the same frame, so that the later true can only come
    // from SDL_QUIT.
    EXPECT_FALSE(frame.close_requested);

    SDL_Event quit{};
    quit.type = SDL_QUIT;  // SIGINT and SIGTERM arrive as this
    input_of_event(quit, frame);
    EXPECT_TRUE(frame.close_requested);
}

// A tap shorter than a frame: both events come in one poll.
TEST(SdlEvents, ATapBetweenTwoPollsIsOnePress)
{
    InputFrame frame{};
    input_frame_begin(frame);
    input_of_event(key_event(SDL_KEYDOWN, SDLK_PAUSE), frame);
    // No new frame begins between the two events. The release clears the held state but leaves the
    // press counted, so code that looks only at key_held would miss this tap.
    input_of_event(key_event(SDL_KEYUP, SDLK_PAUSE), frame);
    EXPECT_FALSE(key_held(frame.keys, key_pause));
    EXPECT_EQ(key_presses(frame.keys, key_pause), 1);
}

}  // namespace
