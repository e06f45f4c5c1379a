// The undo table behind every way out: each undo runs once, newest first; a
// removed one not at all; a forked child runs none of its parent's.
#include "platform/exit_guard.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string ran;
void undo_a() { ran += "a"; }
void undo_b() { ran += "b"; }
void undo_c() { ran += "c"; }
void undo_loud() { std::fputs("undone before the end\n", stderr); }

TEST(ExitGuard, EachUndoRunsOnceNewestFirst)
{
    ran.clear();
    ASSERT_EQ(exit_guard_add(undo_a), 1);
    ASSERT_EQ(exit_guard_add(undo_b), 1);
    ASSERT_EQ(exit_guard_add(undo_b), 1);  // once only
    ASSERT_EQ(exit_guard_add(undo_c), 1);
    exit_guard_remove(undo_c);
    exit_guard_run();
    EXPECT_EQ(ran, "ba");
    exit_guard_run();
    EXPECT_EQ(ran, "ba");
}

TEST(ExitGuard, AForkedChildRunsNoneOfItsParentsUndos)
{
    ran.clear();
    ASSERT_EQ(exit_guard_add(undo_a), 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        exit_guard_run();
        _exit(ran.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ran its parent's undo";
    exit_guard_remove(undo_a);
}

TEST(ExitGuard, GuardExitRunsTheUndosAndEndsWithTheCode)
{
    EXPECT_EXIT(
        {
            exit_guard_add(undo_loud);
            exit_guard_exit(3);
        },
        ::testing::ExitedWithCode(3), "undone before the end");
}

}  // namespace
