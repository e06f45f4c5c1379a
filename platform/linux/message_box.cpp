#include "platform/message_box.h"

#include "platform/exit_guard.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool message_box_can_ask()
{
    const char* no_dialogs = std::getenv("INTRO_NO_DIALOGS");
    if (no_dialogs && std::strcmp(no_dialogs, "1") == 0)
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// SDL draws its X11 box in a forked child that, on a busy machine, now and
// then gives up before the box is up (it then tries zenity, which is
// seldom there). Nothing was shown then, so the box is tried again.
static int show_box(const SDL_MessageBoxData* data, int* pressed)
{
    const int attempts = 3;
    for (int attempt = 0; attempt < attempts; ++attempt)
        if (SDL_ShowMessageBox(data, pressed) == 0)
            return 1;
    std::fprintf(stderr, "intro: the \"%s\" box could not be shown: %s\n", data->title, SDL_GetError());
    return 0;
}

void message_box_ok(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (message_box_can_ask()) {
        // The run ends after this box anyway: an interrupt ends it as OK would.
        ExitGuardInterrupts interrupts(0);
        const SDL_MessageBoxButtonData ok = {
            SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_WARNING;
        data.title = caption;
        data.message = text;
        data.numbuttons = 1;
        data.buttons = &ok;
        int pressed = -1;
        show_box(&data, &pressed);
    }
}

ReportAnswer message_box_abort_retry_ignore(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (!message_box_can_ask())
        return ReportAnswer::abort_run;
    // The standard box: Enter answers Abort, the first button, and no button
    // answers Esc, so a failed check is never waved through by a reflex.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Abort"},
        {0, 1, "Retry"},
        {0, 2, "Ignore"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title = caption;
    data.message = text;
    data.numbuttons = 3;
    data.buttons = buttons;
    int pressed = -1;
    // Ctrl+C or SIGTERM while the box waits answers it as Abort would.
    ExitGuardInterrupts interrupts(3);
    // A box that cannot be shown is the same as nobody to ask.
    if (!show_box(&data, &pressed) || pressed < 0)
        return ReportAnswer::abort_run;
    if (pressed == 1)
        return ReportAnswer::retry;
    if (pressed == 2)
        return ReportAnswer::ignore;
    return ReportAnswer::abort_run;
}
