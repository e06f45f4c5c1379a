// What the platform readies before anything else in the process runs: the
// first call of main.
#pragma once
#include <string>
#include <vector>

// Readies what the process needs before anything else: the display it can
// reach, and standard output and error going to the console that started a
// program without a console of its own.
void process_start();
// The program's arguments in UTF-8, argv[0] first. Where the system keeps
// them in UTF-16 (Windows) they are taken from there, never through the
// ANSI code page, so every name arrives as it was typed.
std::vector<std::string> process_arguments(int argc, char** argv);
