// Start-up settings for SDL that keep other libraries' chatter off standard
// error, so that what the user reads there is ours.
#pragma once

// Without a runtime directory (and no absolute WAYLAND_DISPLAY) no Wayland
// display can be reached, yet SDL's video start still tries one, and
// libwayland-client then prints "error: XDG_RUNTIME_DIR is invalid or not set"
// (as root without a login session, or under a bare Xvfb). In that case SDL
// is told to try its other video drivers, in its own order. An
// SDL_VIDEODRIVER in the environment is left to decide. Call before SDL's
// video starts.
void sdl_skip_unreachable_wayland();
