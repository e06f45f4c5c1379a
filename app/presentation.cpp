#include "app/presentation.h"

#include <cstdio>

// Minimal body until the window and frame loop land.
int run_presentation(bool fullscreen)
{
    (void)fullscreen;
    std::fprintf(stderr, "the presentation is not built yet\n");
    return 0;
}
