/*
 * Stands in for the platform's display with a table of plain functions that share one global
 * record, fake. Each function first appends its line to fake.calls, so a step made to fail still
 * shows up there. Calls that depend on an order then note misuse in fake.errors and carry on
 * rather than stop. The record outlives a test, so reset_fake_display has to run before the next
 * test sets up its fake.
 */
#include "tests/app/fake_display.h"

#include "demo/constants.h"

#include <cstdarg>
#include <cstdio>

FakeDisplay fake;

void fake_record(const char* format, ...)
{
    // A line longer than 255 characters is cut there, since vsnprintf keeps the last byte for the
    // terminating zero.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fake.calls.push_back(line);
}

namespace {

bool fails(const char* step, std::string& error)
{
    // The step must match by its whole name. With fail_step "open_window", only that call fails,
    // and error reads "the fake display fails open_window".
    if (fake.fail_step != step)
        return false;
    error = std::string("the fake display fails ") + step;
    return true;
}

bool fake_change_mode(int width, int height, int bits_per_pixel, bool& mode_missing, std::string& error)
{
    fake_record("change_mode %dx%dx%d", width, height, bits_per_pixel);
    // Cleared before the scripted failure, so the caller can tell the two refusals apart: a failed
    // change leaves it false, a mode not on offer (16 bits per pixel, say) sets it true.
    mode_missing = false;
    if (fake.window_exists)
        fake.errors.push_back("change_mode with the window open");
    if (fails("change_mode", error))
        return false;
    if (!fake.offers_mode || width != screen_width || height != screen_height || bits_per_pixel != 32) {
        mode_missing = true;
        error = "the fake display offers no such mode";
        return false;
    }
    fake.mode_changed = true;
    return true;
}

void fake_restore_mode()
{
    fake_record("restore_mode");
    if (fake.window_exists)
        fake.errors.push_back("restore_mode with the window open");
    fake.mode_changed = false;
}

void fake_show_cursor(bool shown)
{
    fake_record("show_cursor %d", shown ? 1 : 0);
    fake.cursor_hidden = !shown;
}

void fake_screen_size(int& width, int& height)
{
    fake_record("screen_size");
    // The size follows the mode: 1920x1080 by default, and the demo's own size between a
    // successful change_mode and restore_mode.
    width = fake.mode_changed ? screen_width : fake.desktop_width;
    height = fake.mode_changed ? screen_height : fake.desktop_height;
}

bool fake_open_window(const WindowRequest& request, std::string& error)
{
    const PixelFormatRequest& p = request.pixels;
    fake_record("open_window %s at %d,%d size %dx%d %s background=0x%06x pixels=%d/%d/%d%s", request.title, request.x,
                request.y, request.width, request.height, request.framed ? "framed" : "borderless",
                request.background, p.color_bits, p.alpha_bits, p.depth_bits, p.double_buffer ? " double" : "");
    if (fake.window_exists)
        fake.errors.push_back("open_window with a window open");
    // Kept before the step can fail, so a test can inspect the request of a failed open too.
    fake.opened = request;
    if (fails("open_window", error))
        return false;
    fake.window_exists = true;
    return true;
}

bool fake_create_context(std::string& error)
{
    fake_record("create_context");
    if (!fake.window_exists)
        fake.errors.push_back("create_context without a window");
    if (fails("create_context", error))
        return false;
    fake.context_exists = true;
    return true;
}

void fake_poll(InputFrame& frame)
{
    fake_record("poll");
    if (!fake.context_exists)
        fake.errors.push_back("poll before the context exists");
    // With the script used up, the frame stays just as the caller passed it.
    if (fake.polls.empty())
        return;
    fake.polls.front()(frame);
    fake.polls.pop_front();
}

void fake_set_title(const char* title)
{
    fake_record("set_title %s", title);
    if (!fake.window_exists)
        fake.errors.push_back("set_title without a window");
}

void fake_swap()
{
    fake_record("swap");
    if (!fake.context_exists)
        fake.errors.push_back("swap without a context");
}

void fake_close()
{
    fake_record("close");
    // Closing with nothing open is no error, so teardown may call this after a start-up that
    // stopped halfway.
    fake.context_exists = false;
    fake.window_exists = false;
}

void fake_sleep(uint32_t milliseconds)
{
    fake_record("sleep %u", milliseconds);
}

// The entries go by position and must follow the member order of DisplayOps. The compiler would
// not notice restore_mode and close swapped, as their signatures are the same.
constexpr DisplayOps fake_ops = {
    fake_change_mode, fake_restore_mode, fake_show_cursor, fake_screen_size, fake_open_window, fake_create_context,
    fake_poll,        fake_set_title,    fake_swap,        fake_close,       fake_sleep,
};

}  // namespace

void reset_fake_display()
{
    // Drops leftover polls and returns the settings to their defaults, so a test's own settings
    // must come after this.
    fake = FakeDisplay{};
}

const DisplayOps& fake_display()
{
    return fake_ops;
}
