#include "tests/windows/wine.h"

#include <fstream>

std::string windows_exe(const std::string& arch)
{
    return std::string(INTRO_SOURCE_DIR) + (arch == "x86" ? "/build-win32" : "/build-win64") + "/intro.exe";
}

std::string wine_prefix()
{
    std::ifstream in(std::string(INTRO_BINARY_DIR) + "/wine-prefix.txt");
    std::string path;
    std::getline(in, path);
    return path;
}

std::vector<std::string> wine_env(const XServer& x)
{
    return {x.env(), "WINEPREFIX=" + wine_prefix(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
            "WINEARCH=win64"};
}

std::vector<std::string> wine_command(const std::string& exe, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"wine", exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void wine_end_all()
{
    const std::string prefix = wine_prefix();
    if (prefix.empty())
        return;
    run_process({"wineserver", "-k"}, {"WINEPREFIX=" + prefix}, 30);
    run_process({"wineserver", "-w"}, {"WINEPREFIX=" + prefix}, 30);
}
