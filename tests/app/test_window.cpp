// window_init, window_end and window_procedure on a fake display.
#include "app/window.h"
#include "tests/app/fake_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_fake_display();
        std::memset(KeyState, 0, sizeof KeyState);
    }
    void TearDown() override { remove_fake_display(); }

    static WindowState fresh_state(int windowed = 0)
    {
        WindowState state = {InstanceHandle{}, DeviceHandle{}, ContextHandle{}, WindowHandle{}, 0, "fck", windowed, 0};
        state.instance = static_cast<InstanceHandle>(0x400000);
        return state;
    }
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all;
    }
};

TEST_F(Window, GlobalRecordStartsWithOnlyTheClassName)
{
    EXPECT_STREQ(window_state.window_class, "fck");
    EXPECT_EQ(window_state.window, WindowHandle{});
    EXPECT_EQ(window_state.gl_context, ContextHandle{});
    EXPECT_EQ(window_state.fullscreen, 0);
    EXPECT_EQ(window_state.windowed, 0);
}

TEST_F(Window, InitTakesTheStepsInOrderAndEndGivesEverythingBack)
{
    fake.cursor_count = 1;  // somebody raised it once: two lowerings until it is hidden
    WindowState state = fresh_state();
    ASSERT_EQ(window_init(state), 1) << joined(fake.calls);

    const std::vector<std::string> init_calls = {
        "register_class fck style=0x23 background=0x102030",
        "change_display_mode 1280x720x32 fields=0x1c0000 flags=4",
        "show_cursor 0 -> 0",
        "show_cursor 0 -> -1",
        "screen_metric 0",
        "screen_metric 1",
        // The screen is read after the mode change: the window lies at (0, 0) and covers it.
        "create_window ex=0x40000 class=fck title=testiholve style=0x90000000 at 0,0 size 1280x720",
        "get_device",
        "choose_pixel_format flags=0x25 type=0 colour=32 alpha=8 depth=32 stencil=0",
        "set_pixel_format 7",
        "create_context",
        "make_current",
    };
    EXPECT_EQ(fake.calls, init_calls);
    EXPECT_EQ(fake.registered.procedure, &window_procedure);
    EXPECT_EQ(std::memcmp(&fake.chosen_request, &fake.set_request, sizeof(PixelFormat)), 0)
        << "one request for choosing and setting";
    EXPECT_EQ(state.fullscreen, 1);
    EXPECT_NE(state.window, WindowHandle{});
    EXPECT_NE(state.device_context, DeviceHandle{});
    EXPECT_NE(state.gl_context, ContextHandle{});
    EXPECT_TRUE(fake.mode_changed);
    EXPECT_TRUE(fake.context_current);

    fake.calls.clear();
    window_end(state);
    const std::vector<std::string> end_calls = {
        "make_current none", "delete_context", "release_device", "destroy_window", "unregister_class fck",
        "change_display_mode restore", "show_cursor 1 -> 0",
    };
    EXPECT_EQ(fake.calls, end_calls);
    EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
    EXPECT_FALSE(fake.mode_changed);
    EXPECT_FALSE(fake.class_registered || fake.window_exists || fake.device_taken || fake.context_exists);
}

TEST_F(Window, DisplayWithoutTheModeFailsAtTheModeStepTouchingNothing)
{
    fake.offers_mode = false;
    WindowState state = fresh_state();
    EXPECT_EQ(window_init(state), 0);
    const std::vector<std::string> init_calls = {
        "register_class fck style=0x23 background=0x102030",
        "change_display_mode 1280x720x32 fields=0x1c0000 flags=4",
    };
    EXPECT_EQ(fake.calls, init_calls);
    EXPECT_EQ(state.fullscreen, 0);
    EXPECT_EQ(state.window, WindowHandle{});

    fake.calls.clear();
    window_end(state);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"unregister_class fck"});
    EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
    EXPECT_EQ(fake.cursor_count, 0);
    EXPECT_FALSE(fake.mode_changed);
}

TEST_F(Window, FailureAfterTheModeChangeLeavesEndToReleaseWhatExists)
{
    struct Case {
        const char* step;
        bool window, device, context;  // what exists when the step fails
    } cases[] = {
        {"create_window", false, false, false},   {"get_device", true, false, false},
        {"choose_pixel_format", true, true, false}, {"set_pixel_format", true, true, false},
        {"create_context", true, true, false},    {"make_current", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        install_fake_display();
        fake.fail_step = c.step;
        WindowState state = fresh_state();
        ASSERT_EQ(window_init(state), 0);
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_EQ(fake.calls.back().rfind(c.step, 0), 0u) << "stops at the failing step: " << fake.calls.back();
        EXPECT_EQ(fake.window_exists, c.window);
        EXPECT_EQ(fake.device_taken, c.device);
        EXPECT_EQ(fake.context_exists, c.context);
        EXPECT_EQ(state.fullscreen, 1);
        EXPECT_LT(fake.cursor_count, 0);

        window_end(state);
        EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
        EXPECT_FALSE(fake.class_registered || fake.window_exists || fake.device_taken || fake.context_exists);
        EXPECT_FALSE(fake.mode_changed) << "the desktop's mode is back";
        EXPECT_EQ(fake.cursor_count, 0) << "the cursor shows again";
    }
}

TEST_F(Window, ClassThatCannotBeRegisteredFailsFirst)
{
    fake.fail_step = "register_class";
    WindowState state = fresh_state();
    EXPECT_EQ(window_init(state), 0);
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_FALSE(fake.mode_changed);
}

TEST_F(Window, WindowedRunKeepsTheModeAndTheCursor)
{
    struct Case {
        int desktop_width, desktop_height;
        const char* create;
    } cases[] = {
        {1920, 1080, "create_window ex=0x40000 class=fck title=testiholve style=0x10ca0000 at 320,180 size 1280x720"},
        {1280, 720, "create_window ex=0x40000 class=fck title=testiholve style=0x10ca0000 at 0,0 size 1280x720"},
        // Smaller than the window: the title bar stays on the screen.
        {800, 600, "create_window ex=0x40000 class=fck title=testiholve style=0x10ca0000 at 0,0 size 1280x720"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        install_fake_display();
        fake.desktop_width = c.desktop_width;
        fake.desktop_height = c.desktop_height;
        WindowState state = fresh_state(1);
        ASSERT_EQ(window_init(state), 1) << joined(fake.calls);
        ASSERT_GE(fake.calls.size(), 4u);
        EXPECT_EQ(fake.calls[1], "screen_metric 0");
        EXPECT_EQ(fake.calls[3], c.create);
        window_end(state);
        for (const auto& call : fake.calls) {
            EXPECT_EQ(call.find("change_display_mode"), std::string::npos) << call;
            EXPECT_EQ(call.find("show_cursor"), std::string::npos) << call;
        }
        EXPECT_TRUE(fake.errors.empty()) << joined(fake.errors);
        EXPECT_EQ(state.fullscreen, 0);
    }
}

constexpr intptr_t to_default = fake_default_answer;

TEST_F(Window, ProcedureTable)
{
    struct Case {
        const char* what;
        MessageKind kind;
        uint32_t wparam;
        int32_t lparam;
        int key;            // KeyState entry to look at, -1 for none
        int key_before;
        int key_after;
        intptr_t result;    // to_default: answered by the default procedure
        bool quit;
        bool viewport;      // set to (0, 0, lparam & 0xFFFF, lparam >> 16)
    } cases[] = {
        {"F1 down", MessageKind::key_down, 0x70, 0, 0x70, 0, 1, 0, false, false},
        {"F1 up", MessageKind::key_up, 0x70, 1 << 30, 0x70, 1, 0, 0, false, false},
        {"auto-repeat keeps it held", MessageKind::key_down, 0x26, 1 << 30, 0x26, 1, 1, 0, false, false},
        {"up of a key never down", MessageKind::key_up, 'A', 0, 'A', 0, 0, 0, false, false},
        {"Ctrl", MessageKind::key_down, 0x11, 0, 0x11, 0, 1, 0, false, false},
        {"Space", MessageKind::key_down, 0x20, 0, 0x20, 0, 1, 0, false, false},
        {"Backspace", MessageKind::key_down, 0x08, 0, 0x08, 0, 1, 0, false, false},
        {"Esc down quits, never held", MessageKind::key_down, 0x1B, 0, 0x1B, 0, 0, 0, true, false},
        {"Esc up", MessageKind::key_up, 0x1B, 0, 0x1B, 1, 0, 0, false, false},
        {"Esc as a character quits", MessageKind::character, 27, 0, 27, 0, 0, 0, true, false},
        {"other character", MessageKind::character, 'a', 0, 'a', 0, 0, to_default, false, false},
        {"close quits", MessageKind::close, 0, 0, -1, 0, 0, 0, true, false},
        {"destroy quits", MessageKind::destroy, 0, 0, -1, 0, 0, 0, true, false},
        {"size sets the viewport and goes on", MessageKind::size, 0, 1280 | (720 << 16), -1, 0, 0, to_default, false,
         true},
        {"smaller size", MessageKind::size, 0, 640 | (480 << 16), -1, 0, 0, to_default, false, true},
        {"no screen saver", MessageKind::system_command, 0xF140, 0, -1, 0, 0, 0, false, false},
        {"no monitor power-down", MessageKind::system_command, 0xF170, 0, -1, 0, 0, 0, false, false},
        {"close command", MessageKind::system_command, 0xF060, 0, -1, 0, 0, to_default, false, false},
        {"Alt+F4 leaves the table", MessageKind::system_key_down, 0x73, 0, 0x73, 0, 0, to_default, false, false},
        {"Alt up leaves the table", MessageKind::system_key_up, 'X', 0, 'X', 1, 1, to_default, false, false},
        {"key code beyond the table", MessageKind::key_down, 256, 0, -1, 0, 0, 0, false, false},
        {"up beyond the table", MessageKind::key_up, 0x1000, 0, -1, 0, 0, 0, false, false},
        {"quit", MessageKind::quit, 0, 0, -1, 0, 0, to_default, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        install_fake_display();
        std::memset(KeyState, 0, sizeof KeyState);
        if (c.key >= 0)
            KeyState[c.key] = static_cast<unsigned char>(c.key_before);
        unsigned char before[256];
        std::memcpy(before, KeyState, sizeof before);

        intptr_t result = window_procedure(static_cast<WindowHandle>(11), c.kind, c.wparam, c.lparam);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fake.default_calls, c.result == to_default ? 1 : 0);
        EXPECT_EQ(fake.quit_posted, c.quit);
        if (c.key >= 0) {
            EXPECT_EQ(KeyState[c.key], c.key_after);
            before[c.key] = static_cast<unsigned char>(c.key_after);
        }
        EXPECT_EQ(std::memcmp(before, KeyState, sizeof before), 0) << "no other entry changes";
        EXPECT_EQ(fake.viewport_set, c.viewport);
        if (c.viewport) {
            EXPECT_EQ(fake.viewport[0], 0);
            EXPECT_EQ(fake.viewport[1], 0);
            EXPECT_EQ(fake.viewport[2], c.lparam & 0xFFFF);
            EXPECT_EQ(fake.viewport[3], c.lparam >> 16);
        }
    }
}

}  // namespace
