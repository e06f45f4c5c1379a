/*
 * Reads and drives an X server from outside, in two ways. Screen size, window lookups, keys and
 * clicks go through x_tool, which runs a command line tool whose text is then parsed; pixels come
 * from x11_grab over an Xlib connection opened and closed per call. The image measures work on
 * plain RGB byte vectors like the one it returns. click_box_button joins both ways, finding
 * buttons by colour inside a window's geometry. Failure shows in the returned value, such as an
 * empty string, null or false.
 */
#include "tests/support/x11_tools.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

std::unique_ptr<XServer> xorg_dummy_server(const std::string& log_path)
{
    std::string config = std::string(INTRO_SOURCE_DIR) + "/tests/app/xorg-dummy.conf";
    auto x = std::make_unique<XServer>(
        "Xorg", std::vector<std::string>{"-config", config, "-logfile", log_path, "-noreset", "-sharevts",
                                         "-novtswitch", "-keeptty"});
    if (x->display().empty())
        return nullptr;
    return x;
}

std::string x_tool(const XServer& x, const std::vector<std::string>& argv)
{
    ProcessResult r = run_process(argv, {x.env()}, 10);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    // A tool killed at the 10 second limit has exit code -1, so a hang gives the same empty string
    // as a failure.
    return r.exit_code == 0 ? out : std::string();
}

std::string screen_size(const XServer& x)
{
    std::string out = x_tool(x, {"xrandr", "--current"});
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("current ([0-9]+) x ([0-9]+)")))
        return "";
    return m[1].str() + "x" + m[2].str();
}

std::string status_window(const XServer& x)
{
    std::string ids = x_tool(x, {"xdotool", "search", "--name", "fps, bar: "});
    return ids.substr(0, ids.find('\n'));
}

std::string window_geometry(const XServer& x, const std::string& id)
{
    std::string out = x_tool(x, {"xdotool", "getwindowgeometry", "--shell", id});
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // A missing key reads as an empty string, so a failed lookup returns ", x" rather than an
    // empty result; click_box_button rejects that when it parses the numbers.
    return values["X"] + "," + values["Y"] + " " + values["WIDTH"] + "x" + values["HEIGHT"];
}

std::vector<unsigned char> x11_grab(const XServer& x, int left, int top, int width, int height)
{
    std::vector<unsigned char> rgb;
    Display* display = XOpenDisplay(x.display().c_str());
    if (!display)
        return rgb;
    // The rectangle must lie inside the root window: the server answers BadMatch otherwise, and
    // Xlib's default error handler ends the process.
    XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image) {
        rgb.reserve(static_cast<size_t>(width) * height * 3);
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                unsigned long pixel = XGetPixel(image, col, row);
                // The shifts fit masks 0xff0000, 0xff00 and 0xff: pixel 0x336699 becomes the bytes
                // 0x33, 0x66, 0x99.
                rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
                rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
                rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return rgb;
}

double mean_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    // Two empty images also count as fully different, so a failed grab cannot pass for a match.
    if (a.size() != b.size() || a.empty())
        return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    return sum / static_cast<double>(a.size());
}

double psnr_db(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size() || a.empty())
        return -1.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    // Equal images skip the division by zero; an mse of 1 gives about 48.13 dB.
    return mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double mean_level(const std::vector<unsigned char>& rgb)
{
    if (rgb.empty())
        return 0.0;
    double sum = 0.0;
    for (unsigned char c : rgb)
        sum += c;
    return sum / static_cast<double>(rgb.size());
}

double level_deviation(const std::vector<unsigned char>& rgb)
{
    if (rgb.empty())
        return 0.0;
    double mean = mean_level(rgb);
    double sum = 0.0;
    for (unsigned char c : rgb)
        sum += (c - mean) * (c - mean);
    return std::sqrt(sum / static_cast<double>(rgb.size()));
}

std::string window_named(const XServer& x, const std::string& text)
{
    std::istringstream tree(x_tool(x, {"xwininfo", "-root", "-tree"}));
    for (std::string line; std::getline(tree, line);) {
        auto quote = line.find('"');
        // The search starts at the opening quote, so text may include the quote marks and the id
        // before them cannot match.
        if (quote == std::string::npos || line.find(text, quote) == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string id;
        words >> id;
        return id;
    }
    return "";
}

void press(const XServer& x, const std::string& id, const char* key)
{
    // Focus comes first because the key command names no window and goes to whichever one has the
    // focus.
    x_tool(x, {"xdotool", "windowfocus", "--sync", id});
    x_tool(x, {"xdotool", "key", key});
}

// The buttons are the separate runs of drawn columns across the bottom quarter of the box.
bool click_box_button(const XServer& x, const std::string& id, int index)
{
    std::string geometry = window_geometry(x, id);
    int left = 0, top = 0, width = 0, height = 0;
    if (std::sscanf(geometry.c_str(), "%d,%d %dx%d", &left, &top, &width, &height) != 4 || width < 8 || height < 8)
        return false;
    int band_top = top + height * 3 / 4;
    int band = height - height * 3 / 4;
    std::vector<unsigned char> rgb = x11_grab(x, left, band_top, width, band);
    if (rgb.size() != static_cast<size_t>(width) * band * 3)
        return false;
    auto at = [&](int col, int row) { return &rgb[(static_cast<size_t>(row) * width + col) * 3]; };
    // This one pixel near the lower left corner stands for the background; any pixel that differs
    // from it in any channel counts as drawn.
    const unsigned char* background = at(1, band - 2);
    std::vector<int> row_hits(band, 0);
    std::vector<bool> drawn(width, false);
    for (int col = 0; col < width; ++col)
        for (int row = 0; row < band; ++row)
            if (std::memcmp(at(col, row), background, 3) != 0) {
                drawn[col] = true;
                ++row_hits[row];
            }
    std::vector<std::pair<int, int>> runs;
    for (int col = 0; col < width; ++col) {
        if (!drawn[col])
            continue;
        // A gap of one undrawn column starts a new run: columns 10, 11, 12, 20, 21 give {10, 12}
        // and {20, 21}.
        if (runs.empty() || runs.back().second != col - 1)
            runs.push_back({col, col});
        else
            runs.back().second = col;
    }
    if (index >= static_cast<int>(runs.size()))
        return false;
    // Blank rows above and below are trimmed over all buttons together, so every index clicks at
    // the same height.
    int first_row = 0, last_row = band - 1;
    while (first_row < band && !row_hits[first_row])
        ++first_row;
    while (last_row > first_row && !row_hits[last_row])
        --last_row;
    // Runs are relative to the window, so its left edge is added: a run {20, 59} in a window at
    // 100 is clicked at 139.
    int click_x = left + (runs[index].first + runs[index].second) / 2;
    int click_y = band_top + (first_row + last_row) / 2;
    x_tool(x, {"xdotool", "mousemove", "--sync", std::to_string(click_x), std::to_string(click_y)});
    x_tool(x, {"xdotool", "click", "1"});
    return true;
}
