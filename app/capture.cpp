#include "app/capture.h"

#include <cstdio>

// Minimal body until frame capture lands.
int run_capture(const Options& options)
{
    (void)options;
    std::fprintf(stderr, "intro: capture is not built yet\n");
    return 1;
}
