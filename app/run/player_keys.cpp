#include "app/run/player_keys.h"

#include "demo/constants.h"

#include <cstring>

int64_t player_seek_target(int64_t position, int bars, int64_t length)
{
    int64_t bar_index = (position < 0 ? 0 : position) / samples_per_bar + bars;
    if (bar_index < 0)
        bar_index = 0;
    int64_t target = bar_index * samples_per_bar;
    // Seeking onto the song's end would end the run; a key that only looks
    // ahead should not.
    if (bars > 0 && target >= length)
        return position;
    return target;
}

void player_keys(const MusicPlayerOps& player, const KeyState& keys, char* title, size_t size)
{
    // Each press acts once: two taps of Pause within one frame pause and resume.
    for (int i = key_presses(keys, key_pause) + key_presses(keys, key_f5); i > 0; --i) {
        if (player.paused())
            player.resume();
        else
            player.pause();
    }
    // Shift tapped with the page key within one frame still counts.
    const int bars = key_held(keys, key_shift) || key_presses(keys, key_shift) > 0 ? 4 : 1;
    const int seek = (key_presses(keys, key_page_down) - key_presses(keys, key_page_up)) * bars;
    if (seek != 0)
        player.seek(player_seek_target(player.get_position(), seek, player.get_length()));
    if (key_presses(keys, key_home) > 0)
        player.seek(0);

    if (player.paused() && size > 0) {
        size_t used = std::strlen(title);
        const char* mark = " paused";
        size_t room = size - 1 - used;
        size_t n = std::strlen(mark) < room ? std::strlen(mark) : room;
        std::memcpy(title + used, mark, n);
        title[used + n] = '\0';
    }
}
