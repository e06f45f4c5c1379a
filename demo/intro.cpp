#include "demo/intro.h"

#include "demo/scene_params.h"
#include "demo/text_slides.h"
#include "demo/timeline.h"

// Minimal body until the GL setup and the full-screen pass land.
int intro_init()
{
    if (!text_slides_init("Times New Roman"))
        return 0;
    scene_params_clear();
    return 1;
}

void intro_do(int32_t position)
{
    timeline_update(position);
}
