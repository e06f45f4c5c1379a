// Test support for the Windows build under wine: where the cross-built
// programs are, and the environment that runs them in the test run's prefix
// (made once per run by the wine_prefix fixture, see CMakeLists.txt).
#pragma once
#include "fixtures/process.h"

#include <string>
#include <vector>

// The cross-built presentation: "x64" (build-win64) or "x86" (build-win32).
std::string windows_exe(const std::string& arch);
// The prefix the fixture made for this run; empty when there is none.
std::string wine_prefix();
// WINEPREFIX, the quiet settings and DISPLAY for a wine program on x.
std::vector<std::string> wine_env(const XServer& x);
// {"wine", exe, args...}.
std::vector<std::string> wine_command(const std::string& exe, const std::vector<std::string>& args);
// Ends every process of the prefix (a wine program left by a failed test,
// and the wineserver), so that the next test starts clean.
void wine_end_all();
