/*
 * Converts text between UTF-8 and UTF-16 by asking the system for the length, then filling a
 * string of that size. Empty text, text longer than INT_MAX and a failed conversion give an empty
 * string.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

std::wstring wide_from_utf8(const std::string& text)
{
    if (text.empty() || text.size() > INT_MAX)
        return std::wstring();
    const int size = static_cast<int>(text.size());
    // The explicit length keeps the terminator out of the count: the two bytes C3 A9 give n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string utf8_from_wide(const wchar_t* text, std::size_t length)
{
    if (length == 0 || length > INT_MAX)
        return std::string();
    const int size = static_cast<int>(length);
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

std::string utf8_from_wide(const std::wstring& text)
{
    return utf8_from_wide(text.data(), text.size());
}
