// What the page's entry needs of the web backends beyond the contracts.
#pragma once
#include <cstdint>

// Keeps the canvas's drawing buffer after it is shown (1), so that a held
// frame can be read back; set before the window is made.
void web_window_keep_drawing_buffer(int keep);
