// One frame of input: presses counted from the key-downs, repeats not, what
// is held carried from frame to frame.
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Plays script on frame for one key: '|' begins a frame, 'D' a key-down, 'R'
// an auto-repeat, 'U' a key-up, 'X' the window losing the keyboard.
void play(InputFrame& frame, uint32_t code, const std::string& script)
{
    // Steps run from left to right on the same frame, so a second '|' starts a new frame that
    // inherits what the first one left held.
    for (char step : script) {
        switch (step) {
        case '|': input_frame_begin(frame); break;
        case 'D': input_key_down(frame, code, false); break;
        case 'R': input_key_down(frame, code, true); break;
        case 'U': input_key_up(frame, code); break;
        case 'X': input_release_all(frame); break;
        // FAIL returns from play alone; the caller's checks still run after it.
        default: FAIL() << "no step " << step;
        }
    }
}

TEST(InputFrame, Table)
{
    // held and presses are the state after the last step. In "|D|UD" the second '|' clears the
    // first press but keeps the key held, U lets it go, and D holds it again and counts 1.
    struct Case {
        const char* what;
        const char* script;
        bool held;
        int presses;
    } cases[] = {
        {"nothing", "|", false, 0},
        {"a tap within a frame is one press, not held", "|DU", false, 1},
        {"two taps within a frame are two presses", "|DUDU", false, 2},
        {"a key going down", "|D", true, 1},
        {"auto-repeats are no presses", "|DRRR", true, 1},
        {"held carries over to the next frame, without a press", "|DRR|", true, 0},
        {"held frames later, repeating", "|D||RR|R", true, 0},
        {"released in a later frame", "|D|RU", false, 0},
        {"a repeat whose key-down went unseen holds without a press", "|R", true, 0},
        {"released and pressed again within a frame", "|D|UD", true, 1},
        {"losing the keyboard lets go, the press stays counted", "|DX", false, 1},
        {"nothing held after losing the keyboard", "|DX|", false, 0},
        {"a key-up of a key never down", "|U", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A zeroed frame for each row, so no key or count leaks from one script into the next.
        InputFrame frame{};
        play(frame, key_pause, c.script);
        EXPECT_EQ(key_held(frame.keys, key_pause), c.held);
        EXPECT_EQ(key_presses(frame.keys, key_pause), c.presses);
        // No other key is touched.
        KeyState others = frame.keys;
        // Blank the played key in a copy; what remains must equal an untouched KeyState, which
        // covers all other codes in one comparison.
        others.held[key_pause] = 0;
        others.presses[key_pause] = 0;
        const KeyState none{};
        EXPECT_EQ(std::memcmp(&others, &none, sizeof none), 0);
    }
}

TEST(InputFrame, ReleaseAllLetsEveryKeyGo)
{
    InputFrame frame{};
    input_frame_begin(frame);
    // The braces give the letter the same type as the named keys, which a braced list in a
    // range-for needs.
    for (uint32_t code : {key_shift, key_arrow_up, uint32_t{'A'}, key_f1})
        input_key_down(frame, code, false);
    input_release_all(frame);
    for (uint32_t code = 0; code < 256; ++code)
        EXPECT_FALSE(key_held(frame.keys, code)) << code;
    // Letting go clears what is held, not the presses already counted in this frame.
    EXPECT_EQ(key_presses(frame.keys, 'A'), 1);
}

TEST(InputFrame, BeginForgetsCloseResizeAndPressesAndKeepsTheClientSize)
{
    InputFrame frame{};
    // Pressed before the frame begins, so there is both a count to forget and a held key to keep.
    input_key_down(frame, key_escape, false);
    frame.close_requested = true;
    frame.resized = true;
    frame.client_width = 640;
    frame.client_height = 480;
    input_frame_begin(frame);
    // Close, resize and presses are events of a single frame; held keys and the client size are
    // state that lasts until something changes it.
    EXPECT_FALSE(frame.close_requested);
    EXPECT_FALSE(frame.resized);
    EXPECT_EQ(key_presses(frame.keys, key_escape), 0);
    EXPECT_TRUE(key_held(frame.keys, key_escape));
    EXPECT_EQ(frame.client_width, 640);
    EXPECT_EQ(frame.client_height, 480);
}

TEST(InputFrame, CodesBeyondTheTableAndCountsBeyond255)
{
    InputFrame frame{};
    input_frame_begin(frame);
    // 256 is the first code past the table. Cut to 8 or 16 bits, 0x10000 would become key 0, so a
    // narrowed index would show up in the comparison below.
    input_key_down(frame, 256, false);
    input_key_down(frame, 0x10000, false);
    input_key_up(frame, 300);
    const KeyState none{};
    EXPECT_EQ(std::memcmp(&frame.keys, &none, sizeof none), 0);
    EXPECT_FALSE(key_held(frame.keys, 256));
    EXPECT_EQ(key_presses(frame.keys, 256), 0);

    // The key-up makes each round a fresh tap. A count that wrapped at 256 would end at 300 - 256
    // = 44.
    for (int i = 0; i < 300; ++i) {
        input_key_down(frame, 'Q', false);
        input_key_up(frame, 'Q');
    }
    EXPECT_EQ(key_presses(frame.keys, 'Q'), 255) << "the count stops at its largest";
}

}  // namespace
