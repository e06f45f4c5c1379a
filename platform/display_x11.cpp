/*
 * Changes the X screen's size through RandR and remembers the configuration found before the first
 * change, so that it can be given back on request or from a fatal signal's handler. All calls
 * share one lazily opened connection, which has to stay open while a changed mode is outstanding.
 * Change saves the old mode and installs the handlers; restore puts it back, clears the mark and
 * closes the connection.
 */
#include "platform/display_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <csignal>
#include <cstdio>

static struct {
    Display* display;  // our own connection; SDL keeps its own
    int changed;       // 1 while the saved mode is to be given back
    SizeID saved_size;
    Rotation saved_rotation;
    short saved_rate;
} x11;

// Opens the connection on first use and tries again on a later call if that failed; null when no
// display can be reached.
static Display* connection()
{
    if (!x11.display)
        x11.display = XOpenDisplay(nullptr);
    return x11.display;
}

// Keeps the connection while a mode is still to be given back, so the failure paths of a second
// change can call this without cutting off the restore.
static void close_connection()
{
    if (x11.display && !x11.changed) {
        XCloseDisplay(x11.display);
        x11.display = nullptr;
    }
}

// Finds how wide a pixel is stored, which can differ from its depth: a depth of 24 is commonly
// kept in 32 bits. Gives 0 when no format matches the depth.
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

// A crash, or a signal that ends the process without a word to SDL, must
// not leave the desktop at 1280x720. Xlib is not async-signal-safe, but the
// process is ending either way and a restored screen is worth the risk.
static const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGHUP, SIGQUIT};

static void restore_and_die(int sig)
{
    x11_display_restore();
    // With the default action back in place, raising the signal again ends the process by that
    // same signal, so its parent sees the true cause.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

static void guard_fatal_signals()
{
    struct sigaction action = {};
    action.sa_handler = restore_and_die;
    // SA_RESETHAND makes a second such signal during the restore take the default action instead
    // of entering the handler again; SA_NODEFER leaves the signal unblocked, so the raise takes
    // effect at once.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    for (int sig : fatal_signals) {
        struct sigaction old = {};
        // A signal someone chose to ignore stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &action, nullptr);
    }
}

// Checks everything that can rule the mode out before asking the server for it, and saves the old
// mode only once the switch has succeeded.
int32_t x11_display_change(uint32_t width, uint32_t height, uint32_t bits_per_pixel, char* reason)
{
    reason[0] = '\0';
    Display* display = connection();
    if (!display) {
        std::snprintf(reason, 200, "no X display to change the mode of (DISPLAY is not set or cannot be opened)");
        return -1;
    }
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base)) {
        std::snprintf(reason, 200, "the X display cannot change modes (no RandR extension)");
        close_connection();
        return -1;
    }
    int bits = root_bits_per_pixel(display);
    if (bits_per_pixel && static_cast<uint32_t>(bits) != bits_per_pixel) {
        std::snprintf(reason, 200, "the X display runs at %d bits per pixel, not %u", bits, bits_per_pixel);
        close_connection();
        return -2;
    }

    Window root = DefaultRootWindow(display);
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
    if (!config) {
        std::snprintf(reason, 200, "the X display does not tell its modes");
        close_connection();
        return -1;
    }
    int size_count = 0;
    // The list belongs to config and goes with it; a position in it is the SizeID the server
    // expects.
    XRRScreenSize* sizes = XRRConfigSizes(config, &size_count);
    int wanted = -1;
    for (int i = 0; i < size_count; ++i)
        if (static_cast<uint32_t>(sizes[i].width) == width && static_cast<uint32_t>(sizes[i].height) == height)
            wanted = i;
    if (wanted < 0) {
        std::snprintf(reason, 200, "the X display offers no %ux%u mode", width, height);
        XRRFreeScreenConfigInfo(config);
        close_connection();
        return -2;
    }

    Rotation rotation = 0;
    // Read before the switch, as this is what a restore needs. The current rotation is also kept
    // for the new mode.
    SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
    short rate = XRRConfigCurrentRate(config);
    Status status = XRRSetScreenConfig(display, config, root, static_cast<SizeID>(wanted), rotation, CurrentTime);
    XRRFreeScreenConfigInfo(config);
    XSync(display, False);
    if (status != RRSetConfigSuccess) {
        std::snprintf(reason, 200, "the X display refused the %ux%u mode", width, height);
        close_connection();
        return -1;
    }
    // Only the first change saves: going from 1920x1080 to 1280x720 and then to 800x600 still
    // restores 1920x1080.
    if (!x11.changed) {
        x11.changed = 1;
        x11.saved_size = current;
        x11.saved_rotation = rotation;
        x11.saved_rate = rate;
        guard_fatal_signals();
    }
    return 0;
}

int32_t x11_display_restore()
{
    if (!x11.changed || !x11.display)
        return 0;
    Display* display = x11.display;
    Window root = DefaultRootWindow(display);
    int32_t result = -1;
    // Fetched afresh, because the configuration used for the change was freed there.
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
    if (config) {
        Status status = XRRSetScreenConfigAndRate(display, config, root, x11.saved_size, x11.saved_rotation,
                                                  x11.saved_rate, CurrentTime);
        XRRFreeScreenConfigInfo(config);
        XSync(display, False);
        result = status == RRSetConfigSuccess ? 0 : -1;
    }
    // Cleared even when the server refused, so the restore is tried once and the connection can be
    // closed.
    x11.changed = 0;
    close_connection();
    return result;
}

void x11_display_disconnect()
{
    close_connection();
}

// May open the connection and leaves it open for x11_display_disconnect to close. On failure width
// and height stay untouched.
int x11_screen_size(int& width, int& height)
{
    Display* display = connection();
    if (!display)
        return 0;
    Window root_return = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    // A round trip: the root's size as the server has it now, after a mode change.
    if (!XGetGeometry(display, DefaultRootWindow(display), &root_return, &x, &y, &w, &h, &border, &depth))
        return 0;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return 1;
}
