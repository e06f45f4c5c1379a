// Virtual-key codes: the index of a frame's key tables (platform/input.h).
#pragma once
#include <cstdint>

constexpr uint32_t key_backspace = 0x08;
constexpr uint32_t key_tab = 0x09;
constexpr uint32_t key_return = 0x0D;
constexpr uint32_t key_shift = 0x10;
constexpr uint32_t key_control = 0x11;  // either Ctrl key
constexpr uint32_t key_alt = 0x12;
constexpr uint32_t key_pause = 0x13;
constexpr uint32_t key_escape = 0x1B;
constexpr uint32_t key_space = 0x20;
constexpr uint32_t key_page_up = 0x21;
constexpr uint32_t key_page_down = 0x22;
constexpr uint32_t key_home = 0x24;
constexpr uint32_t key_arrow_left = 0x25;
constexpr uint32_t key_arrow_up = 0x26;
constexpr uint32_t key_arrow_right = 0x27;
constexpr uint32_t key_arrow_down = 0x28;
constexpr uint32_t key_p = 0x50;
constexpr uint32_t key_f1 = 0x70;  // F1 to F12 are 0x70 to 0x7B
constexpr uint32_t key_f2 = 0x71;
constexpr uint32_t key_f4 = 0x73;
constexpr uint32_t key_f5 = 0x74;
constexpr uint32_t key_f10 = 0x79;
// Letters and digits are their upper-case ASCII codes ('A', '7').
