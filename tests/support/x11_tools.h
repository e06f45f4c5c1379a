// Test support: asking a test's X server what it shows, with X's own tools.
#pragma once
#include "fixtures/process.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Xorg with the dummy driver (tests/app/xorg-dummy.conf: 1920x1080, and
// 1280x720 to switch to), logging to log_path. Null when it cannot start here
// (it needs root or a setuid Xorg, and xserver-xorg-video-dummy).
std::unique_ptr<XServer> xorg_dummy_server(const std::string& log_path);
// Runs an X client (xdotool, xrandr, xwininfo) against the server; its
// standard output without trailing blanks, or empty when it failed.
std::string x_tool(const XServer& x, const std::vector<std::string>& argv);
// "1920x1080": the screen's current size as xrandr reports it.
std::string screen_size(const XServer& x);
// The first window whose name contains the presentation's status line text.
std::string status_window(const XServer& x);
// The first window whose name contains text (a message box: quote marks
// around the caption match it whole); empty when there is none. Read from
// xwininfo: the boxes name themselves in UTF-8, which xdotool's search misses.
std::string window_named(const XServer& x, const std::string& text);
// Presses key in the window, focused first (there may be no window manager).
void press(const XServer& x, const std::string& id, const char* key);
// Clicks the index-th button from the left of a message box; false when the
// buttons cannot be told apart.
bool click_box_button(const XServer& x, const std::string& id, int index);
// "X,Y WIDTHxHEIGHT" of a window.
std::string window_geometry(const XServer& x, const std::string& id);

// The root window's pixels in the rectangle (x, y, width, height) as RGB
// bytes, top row first. Empty when it cannot be read.
std::vector<unsigned char> x11_grab(const XServer& x, int left, int top, int width, int height);
// Mean absolute difference per channel of two equally sized RGB images (255 when the sizes differ).
double mean_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
// Peak signal-to-noise ratio of two equally sized RGB images, in dB over
// every channel of every pixel; -1 when the sizes differ, +inf when equal.
double psnr_db(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
// Mean and standard deviation of all channels of an RGB image.
double mean_level(const std::vector<unsigned char>& rgb);
double level_deviation(const std::vector<unsigned char>& rgb);
