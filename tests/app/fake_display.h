// A fake display: it records every call, offers or refuses the 1280x720x32
// mode, fails the step it is told to, hands each poll the input the test
// scripted, and keeps count of what exists so a test can see that teardown
// released exactly that.
#pragma once
#include "platform/display.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct FakeDisplay {
    // Set up by the test.
    bool offers_mode = true;      // the display has 1280x720 at 32 bits per pixel
    int desktop_width = 1920;     // the mode before any change
    int desktop_height = 1080;
    std::string fail_step;        // the call that fails: "change_mode", "open_window", "create_context"
    // What each poll hands in, first first (input_key_down and the like on
    // the frame); a poll with none left hands in nothing.
    std::deque<std::function<void(InputFrame&)>> polls;

    // Seen by the test.
    std::vector<std::string> calls;  // one line per call, arguments included
    std::vector<std::string> errors; // calls out of order, and other misuse
    bool mode_changed = false;     // the display runs at 1280x720 now
    bool cursor_hidden = false;
    bool window_exists = false;
    bool context_exists = false;   // and current
    WindowRequest opened{};        // what open_window was asked for
};

extern FakeDisplay fake;

// Adds one line to fake.calls (printf format), for fakes of other services
// that a test wants in the same record.
void fake_record(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fresh fake, as a display before the run.
void reset_fake_display();
// The fake's calls, to hand in where the platform's display goes.
const DisplayOps& fake_display();
