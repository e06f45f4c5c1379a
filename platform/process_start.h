// What the platform readies before anything else in the process runs: the
// first call of main.
#pragma once

// Readies what the process needs before anything else: the display it can
// reach, and standard output and error going to the console that started a
// program without a console of its own.
void process_start();
