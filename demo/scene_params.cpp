#include "demo/scene_params.h"

SceneParams scene_params;

void scene_params_clear()
{
    scene_params = SceneParams{};
}
