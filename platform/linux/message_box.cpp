#include "platform/message_box.h"

#include "platform/exit_guard.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int message_box_can_ask()
{
    const char* no_dialogs = std::getenv("INTRO_NO_DIALOGS");
    if (no_dialogs && std::strcmp(no_dialogs, "1") == 0)
        return 0;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void message_box_ok(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (message_box_can_ask()) {
        // The run ends after this box anyway: an interrupt ends it as OK would.
        ExitGuardInterrupts interrupts(0);
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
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
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return ReportAnswer::abort_run;
    if (pressed == 1)
        return ReportAnswer::retry;
    if (pressed == 2)
        return ReportAnswer::ignore;
    return ReportAnswer::abort_run;
}
