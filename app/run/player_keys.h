// The player keys: pause and resume, a bar back or forward, the start.
#pragma once
#include "audio/mp3player.h"
#include "platform/input.h"

#include <cstddef>
#include <cstdint>

// Where a seek of bars (negative: back) from position lands: the start of
// the bar that many bars from the one position lies in, never before 0. A
// bar that starts at or past length is not sought: position is returned.
int64_t player_seek_target(int64_t position, int bars, int64_t length);

// Once a frame, on the frame's keys: Pause or F5 pauses and resumes the
// music, PageUp / PageDown seek one bar (four with Shift), Home goes to the
// start; each acts once a press, through player; a key held acts no
// more. While paused, " paused" is added to title (size bytes, terminator
// included).
void player_keys(const MusicPlayerOps& player, const KeyState& keys, char* title, size_t size);
