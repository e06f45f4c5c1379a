// The option parser over a command line given without the program name, as
// the option tests' tables write it.
#pragma once
#include "app/options/options.h"

#include <string>
#include <vector>

struct ParsedArgs {
    bool ok = false;
    Options options;
    std::string error;
    std::string line;  // the arguments joined, for a failure's message
};

inline ParsedArgs parse_args(const std::vector<const char*>& args)
{
    std::vector<const char*> argv{"intro"};
    argv.insert(argv.end(), args.begin(), args.end());
    ParsedArgs parsed;
    parsed.ok = parse_options(static_cast<int>(argv.size()), argv.data(), parsed.options, parsed.error);
    for (const char* a : args)
        parsed.line += std::string(a) + " ";
    return parsed;
}
