// window_init and window_end on a fake display.
#include "app/run/window.h"
#include "tests/app/fake_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives window_init and window_end against a fake display that records its calls as text in
// fake.calls, so both the steps and their order can be compared. The recorder is one shared
// global: SetUp resets it before each test, and the table tests reset it again for each row, since
// SetUp does not run between rows. Most tests run init, check the calls and the state's flags,
// then run end on that same WindowState, which carries what end has to undo.
class Window : public ::testing::Test {
protected:
    void SetUp() override { reset_fake_display(); }

    // The state is value-initialised, so window_end can be called on it even when window_init
    // never ran.
    static WindowState fresh_state(bool windowed = false)
    {
        WindowState state{};
        state.windowed = windowed;
        return state;
    }
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all;
    }
    // True only when both are gone; a context that outlived its window would make it false.
    static bool nothing_exists() { return !fake.window_exists && !fake.context_exists; }
};

TEST_F(Window, InitTakesTheStepsInOrderAndEndGivesEverythingBack)
{
    WindowState state = fresh_state();
    std::string error;
    ASSERT_TRUE(window_init(state, fake_display(), error)) << joined(fake.calls);
    EXPECT_EQ(error, "");

    const std::vector<std::string> init_calls = {
        "change_mode 1280x720x32",
        "show_cursor 0",
        // The screen is read after the mode change: the window lies at (0, 0) and covers it.
        "screen_size",
        "open_window testiholve at 0,0 size 1280x720 borderless background=0x102030 pixels=32/8/32 double",
        "create_context",
    };
    EXPECT_EQ(fake.calls, init_calls);
    EXPECT_TRUE(state.fullscreen);
    EXPECT_FALSE(state.mode_refused);
    EXPECT_TRUE(fake.mode_changed && fake.cursor_hidden && fake.window_exists && fake.context_exists);
    EXPECT_EQ(state.display, &fake_display());

    // Cleared so that the next comparison sees the calls of window_end alone.
    fake.calls.clear();
    window_end(state);
    // The window goes first, then the desktop's mode, then the cursor. No separate call for the
    // context is expected: after this one "close" neither window nor context may exist.
    const std::vector<std::string> end_calls = {"close", "restore_mode", "show_cursor 1"};
    EXPECT_EQ(fake.calls, end_calls);
    EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
    EXPECT_FALSE(fake.mode_changed);
    EXPECT_FALSE(fake.cursor_hidden);
    EXPECT_TRUE(nothing_exists());
    EXPECT_FALSE(state.fullscreen);
}

// The mode change is the first step of a fullscreen start, so both rows must stop after that
// single call, with the cursor still showing and no window made. They differ in mode_refused,
// which is set only when the mode is not offered, not when changing to it fails.
TEST_F(Window, AModeNotChangedTouchesNothingElse)
{
    struct Case {
        const char* what;
        bool offers_mode;
        const char* fail_step;
        bool refused;  // the display has no such mode: the shell hints at --window
    } cases[] = {
        {"no 1280x720x32 mode", false, "", true},
        {"the display cannot change modes", true, "change_mode", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_fake_display();
        fake.offers_mode = c.offers_mode;
        fake.fail_step = c.fail_step;
        WindowState state = fresh_state();
        std::string error;
        EXPECT_FALSE(window_init(state, fake_display(), error));
        EXPECT_NE(error, "");
        EXPECT_EQ(fake.calls, std::vector<std::string>{"change_mode 1280x720x32"});
        EXPECT_EQ(state.mode_refused, c.refused);
        EXPECT_FALSE(state.fullscreen);

        fake.calls.clear();
        // Ending after a failed init must be harmless: "close" is called even though no window was
        // opened, while the mode and cursor stay alone because fullscreen was never set.
        window_end(state);
        EXPECT_EQ(fake.calls, std::vector<std::string>{"close"}) << "neither the mode nor the cursor is given back";
        EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
        EXPECT_FALSE(fake.mode_changed || fake.cursor_hidden);
        EXPECT_TRUE(nothing_exists());
    }
}

// Each row fails one later step, fullscreen and windowed. What end gives back depends on how far
// init got, so the fullscreen rows also expect the mode and cursor calls, and the windowed rows
// only "close".
TEST_F(Window, AStepThatFailsStopsInitAndEndReleasesWhatExists)
{
    struct Case {
        const char* step;
        bool windowed;
        bool window;  // the window exists when the step fails
        std::vector<std::string> end_calls;
    } cases[] = {
        {"open_window", false, false, {"close", "restore_mode", "show_cursor 1"}},
        {"create_context", false, true, {"close", "restore_mode", "show_cursor 1"}},
        {"open_window", true, false, {"close"}},
        {"create_context", true, true, {"close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.windowed ? " windowed" : " fullscreen"));
        reset_fake_display();
        fake.fail_step = c.step;
        WindowState state = fresh_state(c.windowed);
        std::string error;
        ASSERT_FALSE(window_init(state, fake_display(), error));
        EXPECT_NE(error.find(c.step), std::string::npos) << "the failing step's reason: " << error;
        ASSERT_FALSE(fake.calls.empty());
        // rfind from position 0 is a prefix test: the recorded call carries its arguments after
        // the step's name, as in "open_window testiholve at ...". The failing call is itself
        // recorded, and must be the last one.
        EXPECT_EQ(fake.calls.back().rfind(c.step, 0), 0u) << "stops at the failing step: " << fake.calls.back();
        EXPECT_EQ(fake.window_exists, c.window);
        // The state has to agree with the display: when create_context fails, the window is
        // already open and end must know of it.
        EXPECT_EQ(state.window_open, c.window);
        EXPECT_FALSE(fake.context_exists);
        EXPECT_FALSE(state.context_made);
        // Fullscreen is already set when opening the window fails, because the mode changed before
        // that; window_end relies on it to restore the desktop.
        EXPECT_EQ(state.fullscreen, !c.windowed);
        EXPECT_EQ(fake.cursor_hidden, !c.windowed);

        fake.calls.clear();
        window_end(state);
        EXPECT_EQ(fake.calls, c.end_calls);
        EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
        EXPECT_TRUE(nothing_exists());
        EXPECT_FALSE(fake.mode_changed) << "the desktop's mode is back";
        EXPECT_FALSE(fake.cursor_hidden) << "the cursor shows again";
    }
}

// The window is centred on the desktop: for 1920x1080, (1920 - 1280) / 2 = 320 and (1080 - 720) /
// 2 = 180. On 800x600 the same sum gives -240 and -60, and the position is held at 0,0 instead.
TEST_F(Window, WindowedRunKeepsTheModeAndTheCursor)
{
    struct Case {
        int desktop_width, desktop_height;
        const char* open;
    } cases[] = {
        {1920, 1080, "open_window testiholve at 320,180 size 1280x720 framed background=0x102030 pixels=32/8/32 double"},
        {1280, 720, "open_window testiholve at 0,0 size 1280x720 framed background=0x102030 pixels=32/8/32 double"},
        // Smaller than the window: the title bar stays on the screen.
        {800, 600, "open_window testiholve at 0,0 size 1280x720 framed background=0x102030 pixels=32/8/32 double"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        reset_fake_display();
        fake.desktop_width = c.desktop_width;
        fake.desktop_height = c.desktop_height;
        WindowState state = fresh_state(true);
        std::string error;
        ASSERT_TRUE(window_init(state, fake_display(), error)) << joined(fake.calls);
        const std::vector<std::string> init_calls = {"screen_size", c.open, "create_context"};
        EXPECT_EQ(fake.calls, init_calls);
        window_end(state);
        EXPECT_EQ(fake.calls.back(), "close");
        // The calls were not cleared after init, so this covers the whole run. Searching for
        // "mode" catches both change_mode and restore_mode.
        for (const auto& call : fake.calls) {
            EXPECT_EQ(call.find("mode"), std::string::npos) << call;
            EXPECT_EQ(call.find("show_cursor"), std::string::npos) << call;
        }
        EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
        EXPECT_FALSE(state.fullscreen);
    }
}

// Only a window asked to keep its picture (the page's held frame, read back
// after it is shown) asks the display for it.
TEST_F(Window, TheRequestKeepsThePictureOnlyWhenAsked)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        reset_fake_display();
        WindowState state = fresh_state(true);
        state.keep_picture = keep;
        std::string error;
        ASSERT_TRUE(window_init(state, fake_display(), error)) << error;
        // Read from the request the fake kept, since the expected open_window texts in the other
        // tests do not mention this setting.
        EXPECT_EQ(fake.opened.keep_picture, keep);
        window_end(state);
    }
}

// Unlike an end after a failed init, which still calls "close", an end without any init must make
// no call at all.
TEST_F(Window, EndWithoutInitTouchesNoDisplay)
{
    WindowState state = fresh_state();
    window_end(state);
    EXPECT_TRUE(fake.calls.empty()) << joined(fake.calls);
}

}  // namespace
