// The command line of the real binary: help and option errors.
#include "tests/support/process.h"

#include <gtest/gtest.h>

namespace {

TEST(Cli, HelpListsOptionsAndKeys)
{
    ProcessResult r = run_process({intro_binary(), "--help"}, {}, 30);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    for (const char* part : {"--window", "--capture", "--from", "--to", "--fps", "Esc", "F1", "Ctrl", "Backspace",
                             "INTRO_NO_DIALOGS"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(Cli, OptionErrorsAreClearAndNonZero)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--frobnicate"}, "unknown option: --frobnicate"},
        {{"--capture", "d", "--fps", "abc"}, "bad frame rate"},
        {{"--capture", "d", "--from", "soon"}, "bad time for --from"},
        {{"--capture"}, "needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{intro_binary()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = run_process(argv, {"INTRO_NO_DIALOGS=1"}, 30);
        ASSERT_FALSE(r.timed_out);
        EXPECT_NE(r.exit_code, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
