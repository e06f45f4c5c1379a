// What the platform readies before anything else in the process runs: the
// first call of main.
#pragma once

// On Linux: SDL is told to skip a Wayland display it cannot reach. On
// Windows: a program without a console window of its own writes its
// standard output and error to the console that started it, if any.
void process_start();
