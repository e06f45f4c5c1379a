#include "platform/audio_output.h"

// Until waveOut plays here, the presentation runs on the silent output's clock.
const AudioOutputOps* platform_audio_output()
{
    return silent_audio_output();
}
