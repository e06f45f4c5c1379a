// The system's text for the last error of the calling thread, as one line.
#pragma once
#include <string>

std::string win32_last_error();
