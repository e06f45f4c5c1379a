// A fake display behind the window services: it records every call, offers
// or refuses the 1280x720x32 mode, fails the step it is told to, and keeps
// count of what exists so a test can see that teardown released exactly that.
#pragma once
#include "platform/window_api.h"

#include <deque>
#include <string>
#include <vector>

struct FakeDisplay {
    // Set up by the test.
    bool offers_mode = true;      // the display has 1280x720 at 32 bits per pixel
    int desktop_width = 1920;     // the mode before any change
    int desktop_height = 1080;
    int cursor_count = 0;         // the display count the cursor starts with
    std::string fail_step;        // the call that fails: "register_class", "create_window", ...
    int offered_format = 7;       // what choose_pixel_format answers
    std::deque<WindowMessage> messages;  // what peek_message hands out, first first

    // Seen by the test.
    std::vector<std::string> calls;  // one line per call, arguments included
    std::vector<std::string> errors; // releases of things that do not exist, and other misuse
    bool mode_changed = false;     // the display runs at 1280x720 now
    bool class_registered = false;
    bool window_exists = false;
    bool device_taken = false;
    bool context_exists = false;
    bool context_current = false;
    bool quit_posted = false;
    bool viewport_set = false;
    int viewport[4] = {};
    int default_calls = 0;
    WindowClass registered{};
    PixelFormat chosen_request{};
    PixelFormat set_request{};
    int set_format = 0;
};

extern FakeDisplay fake;

// Adds one line to fake.calls (printf format), for fakes of other services
// that a test wants in the same record.
void fake_record(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Puts a fresh fake in place of the window services.
void install_fake_display();
// Puts the SDL services back.
void remove_fake_display();

// What the fake's default procedure answers, so a test can tell it was reached.
constexpr intptr_t fake_default_answer = 0x5EED;
