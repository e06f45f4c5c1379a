#include "app/player_keys.h"

#include "app/presentation.h"
#include "demo/constants.h"
#include "platform/key_codes.h"

#include <cstring>

// Which keys were held at the previous frame, so that a held key acts once.
static struct {
    unsigned char was_held[256];
} keys;

void player_keys_reset()
{
    std::memset(keys.was_held, 0, sizeof keys.was_held);
}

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

// 1 when the key is down now and was not at the previous frame.
static int pressed(const unsigned char* key_state, uint32_t code)
{
    return key_state[code] && !keys.was_held[code];
}

void player_keys(const PresentationSteps& steps, const unsigned char* key_state, char* title, size_t size)
{
    if (pressed(key_state, key_pause) || pressed(key_state, key_f5)) {
        if (steps.music_paused())
            steps.music_resume();
        else
            steps.music_pause();
    }
    const int bars = key_state[key_shift] ? 4 : 1;
    int seek = 0;
    if (pressed(key_state, key_page_up))
        seek -= bars;
    if (pressed(key_state, key_page_down))
        seek += bars;
    if (seek != 0)
        steps.music_seek(player_seek_target(steps.music_get_position(), seek, steps.music_get_length()));
    if (pressed(key_state, key_home))
        steps.music_seek(0);
    std::memcpy(keys.was_held, key_state, sizeof keys.was_held);

    if (steps.music_paused() && size > 0) {
        size_t used = std::strlen(title);
        const char* mark = " paused";
        size_t room = size - 1 - used;
        size_t n = std::strlen(mark) < room ? std::strlen(mark) : room;
        std::memcpy(title + used, mark, n);
        title[used + n] = '\0';
    }
}
