/*
 * Turns the command line into one run: a bad option ends with status 2 and a message on stderr,
 * help goes to stdout, and otherwise the status is the capture's or the presentation's.
 */
#include "app/capture.h"
#include "app/options.h"
#include "app/presentation.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "intro: %s\n", error.c_str());
        return 2;
    }
    switch (options.mode) {
    case RunMode::help:
        std::fputs(usage_text(), stdout);
        return 0;
    case RunMode::capture:
        return run_capture(options);
    case RunMode::window:
    case RunMode::fullscreen:
        break;
    }
    return run_presentation(options);
}
