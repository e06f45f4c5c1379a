// The music position turned into time values and the time-dependent part of
// the scene parameter block (the first half of intro_do).
#pragma once
#include <cstdint>

// Values of the most recent frame; 0 before the first. The frame loop reads
// bar and last_key_index for the window title.
extern float bar;
extern float beat_in_bar;
extern float beat_decay;
extern float sync_scale;
extern int32_t last_key_index;

// Time values and every write into the scene parameter block for one frame.
void timeline_update(int32_t position);
