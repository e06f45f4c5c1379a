// Start-up, frame loop and teardown of the presentation.
#pragma once

// fullscreen: the display switches to 1280x720 (no arguments); otherwise a
// 1280x720 window on the desktop as it is. Returns the process exit code.
int run_presentation(bool fullscreen);
