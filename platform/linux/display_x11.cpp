/*
 * Switches the X screen to another size through RandR, remembers the mode it found first, and
 * gives that mode back on request or when the process ends. Change and restore share one
 * connection, opened on first need, and one saved mode, both in x11; the connection stays open as
 * long as a changed mode is outstanding. Reading the screen's size goes over the same connection,
 * while painting a window's background uses the caller's own display and touches none of this
 * state.
 */
#include "platform/linux/display_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/exit_guard.h"
#include <string>

// The saved fields mean something only while changed is 1, and changed is 1 only while display is
// open.
static struct {
    Display* display;  // our own connection; SDL keeps its own
    int changed;       // 1 while the saved mode is to be given back
    SizeID saved_size;
    Rotation saved_rotation;
    short saved_rate;
} x11;

static Display* connection()
{
    // A failed open leaves null here, so the next call tries again.
    if (!x11.display)
        x11.display = XOpenDisplay(nullptr);
    return x11.display;
}

// Does nothing while a changed mode is outstanding, so the error paths can call it freely: a
// failed second change keeps the connection that the restore needs.
static void close_connection()
{
    if (x11.display && !x11.changed) {
        XCloseDisplay(x11.display);
        x11.display = nullptr;
    }
}

// Depth counts a pixel's significant bits, while callers ask for its storage width: a screen of
// depth 24 commonly stores 32 bits per pixel. Gives 0 when no format has the screen's depth.
static int root_bits_per_pixel(Display* display)
{
    int depth = DefaultDepth(display, DefaultScreen(display));
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    return bits;
}

// The way back, for every way out of the process.
static void restore_at_exit()
{
    std::string ignored;  // nobody is left to read it
    x11_display_restore(ignored);
}

// Every check comes before the one request that alters the screen, so a refusal leaves the mode
// alone. Only a wrong pixel width or an unlisted size sets mode_missing.
bool x11_display_change(uint32_t width, uint32_t height, uint32_t bits_per_pixel, bool& mode_missing,
                        std::string& error)
{
    mode_missing = false;
    Display* display = connection();
    if (!display) {
        error = "no X display to change the mode of (DISPLAY is not set or cannot be opened)";
        return false;
    }
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) {
        close_connection();
        error = "the X display cannot change modes (no RandR extension)";
        return false;
    }
    int bits = root_bits_per_pixel(display);
    if (bits_per_pixel && static_cast<uint32_t>(bits) != bits_per_pixel) {
        close_connection();
        mode_missing = true;
        error = "the X display runs at " + std::to_string(bits) + " bits per pixel, not " +
                std::to_string(bits_per_pixel);
        return false;
    }

    Window root = DefaultRootWindow(display);
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
    if (!config) {
        close_connection();
        error = "the X display does not tell its modes";
        return false;
    }
    int size_count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &size_count);
    // An index into the server's size list, which is what RandR takes as a SizeID; -1 means no
    // match.
    int wanted = -1;
    for (int i = 0; i < size_count; ++i)
        if (static_cast<uint32_t>(sizes[i].width) == width && static_cast<uint32_t>(sizes[i].height) == height)
            wanted = i;
    if (wanted < 0) {
        XRRFreeScreenConfigInfo(config);
        close_connection();
        mode_missing = true;
        error = "the X display offers no " + std::to_string(width) + "x" + std::to_string(height) + " mode";
        return false;
    }

    Rotation rotation = 0;
    // Read before the switch, since these values describe the mode to return to. They are plain
    // copies and outlive the freeing of config.
    SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
    short rate = XRRConfigCurrentRate(config);
    Status status = XRRSetScreenConfig(display, config, root, static_cast<SizeID>(wanted), rotation, CurrentTime);
    XRRFreeScreenConfigInfo(config);
    XSync(display, False);
    if (status != RRSetConfigSuccess) {
        close_connection();
        error = "the X display refused the " + std::to_string(width) + "x" + std::to_string(height) + " mode";
        return false;
    }
    // Only the first change saves a mode. Going from 1920x1080 to 1280x720 and then to 800x600
    // still restores 1920x1080.
    if (!x11.changed) {
        x11.changed = 1;
        x11.saved_size = current;
        x11.saved_rotation = rotation;
        x11.saved_rate = rate;
        // Registered before anything else can fail: from here on every way
        // out of the process gives the desktop its mode back.
        exit_guard_add(restore_at_exit);
    }
    return true;
}

bool x11_display_restore(std::string& error)
{
    if (!x11.changed || !x11.display)
        return true;
    Display* display = x11.display;
    Window root = DefaultRootWindow(display);
    bool result = false;
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
    if (config) {
        // Unlike the change, the restore names the refresh rate too, so the desktop gets back its
        // old rate along with its size.
        Status status = XRRSetScreenConfigAndRate(display, config, root, x11.saved_size, x11.saved_rotation,
                                                  x11.saved_rate, CurrentTime);
        XRRFreeScreenConfigInfo(config);
        XSync(display, False);
        result = status == RRSetConfigSuccess;
        if (!result)
            error = "the X display refused the desktop's mode back";
    } else {
        error = "the X display does not tell its modes";
    }
    // Cleared even when the server refused, so the restore is tried once per change. It must come
    // before close_connection, which would otherwise keep the connection open.
    x11.changed = 0;
    exit_guard_remove(restore_at_exit);
    close_connection();
    return result;
}

void x11_display_disconnect()
{
    close_connection();
}

// Opens the connection if there is none and leaves it open; x11_display_disconnect ends it. Width
// and height are untouched on failure.
bool x11_screen_size(int& width, int& height)
{
    Display* display = connection();
    if (!display)
        return false;
    Window root_return = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    // A round trip: the root's size as the server has it now, after a mode change.
    if (!XGetGeometry(display, DefaultRootWindow(display), &root_return, &x, &y, &w, &h, &border, &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// The lowest set bit of a channel mask, and the mask's width.
static unsigned long channel_pixel(unsigned long mask, uint32_t value8)
{
    // An empty mask would keep the shift loop below from ever finding a set bit.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long width_max = mask >> shift;  // 255 for an 8-bit channel
    // Scales 0 to 255 onto the channel's range, rounding to nearest. With mask 0xF800 the shift is
    // 11 and width_max 31, so 128 gives (3968 + 127) / 255 = 16, placed as 0x8000.
    return ((value8 * width_max + 127) / 255) << shift;
}

bool x11_window_background(void* client_display, unsigned long window, uint32_t bgr, std::string& error)
{
    auto* display = static_cast<Display*>(client_display);
    XWindowAttributes attributes;
    if (!display || !XGetWindowAttributes(display, window, &attributes) || !attributes.visual) {
        error = "the window has no X visual to paint a background in";
        return false;
    }
    const Visual* visual = attributes.visual;
    // Palette visuals have no channel masks, so a pixel value cannot be composed from a colour
    // there.
    unsigned long rgb_masks = visual->red_mask | visual->green_mask | visual->blue_mask;
    if (!rgb_masks) {
        error = "the window's X visual is not true colour";
        return false;
    }
    // Red is the low byte of bgr: 0x0000FF is pure red.
    unsigned long pixel = channel_pixel(visual->red_mask, bgr & 0xFF) |
                          channel_pixel(visual->green_mask, (bgr >> 8) & 0xFF) |
                          channel_pixel(visual->blue_mask, (bgr >> 16) & 0xFF);
    // A 32-bit visual's remaining bits are alpha: opaque.
    if (attributes.depth == 32)
        pixel |= 0xFFFFFFFFul & ~rgb_masks;
    // Setting the background alone repaints nothing; the clear makes it visible at once, and the
    // flush sends both requests without waiting for a later call.
    XSetWindowBackground(display, window, pixel);
    XClearWindow(display, window);
    XFlush(display);
    return true;
}
