// Names and texts between the program's UTF-8 and the system's UTF-16: every
// file call goes through the wide (...W) functions, so a name reaches the file
// system as it was typed, whatever the ANSI code page can show.
#pragma once
#include <string>

// Malformed UTF-8 (never produced by these conversions) becomes U+FFFD.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const wchar_t* text, std::size_t length);
std::string utf8_from_wide(const std::wstring& text);
