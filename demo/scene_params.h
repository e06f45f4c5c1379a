// The one channel from the CPU side to the shaders: 40 floats uploaded whole
// every frame as the uniform array "v" (10 vec4).
#pragma once

struct SceneVec4 {
    float x, y, z, w;
};

struct SceneParams {
    SceneVec4 v[10];
};
static_assert(sizeof(SceneParams) == 40 * sizeof(float), "the block is uploaded as 40 packed floats");

// Where a value lies in the block: its vec4 and the lane of its first float
// (0 to 3 for x to w); a three-float value fills that lane and the next two.
struct SceneSlot {
    int vec;
    int lane;
};

// Every value the shaders read, by the name of what it does there.
namespace scene_slot {
constexpr SceneSlot eye{0, 0};             // xyz: where the view rays start
constexpr SceneSlot target{1, 0};          // xyz: the point the view looks at
constexpr SceneSlot glow_ripple{1, 3};     // frequency of the glow's colour ripple
constexpr SceneSlot floor_height{3, 1};    // height of the floor plane before the finale lifts it
constexpr SceneSlot time{3, 3};            // seconds into the song
constexpr SceneSlot light_position{4, 0};  // xyz
constexpr SceneSlot light_colour{5, 0};    // xyz
constexpr SceneSlot ambient{5, 3};         // strength of the sky's ambient colour
constexpr SceneSlot ambient_share{6, 0};   // xyz: the ambient colour's share of a surface, and the fog's tint
constexpr SceneSlot fog_colour{7, 0};      // xyz
constexpr SceneSlot beat_pulse{7, 3};      // 1 at a beat, falling to 0 before the next
constexpr SceneSlot fade{9, 0};            // the master fade, multiplying the whole colour
constexpr SceneSlot finale{9, 3};          // the last part's change: floor, sky, shine and blobs
}  // namespace scene_slot

// The block as the flat array of 40 floats that the upload takes.
inline const float* scene_params_floats(const SceneParams& block) { return &block.v[0].x; }
inline float* scene_params_floats(SceneParams& block) { return &block.v[0].x; }

// The float at lane offset past the slot's first.
inline float scene_get(const SceneParams& block, SceneSlot slot, int offset = 0)
{
    return scene_params_floats(block)[slot.vec * 4 + slot.lane + offset];
}
inline void scene_set(SceneParams& block, SceneSlot slot, float value)
{
    scene_params_floats(block)[slot.vec * 4 + slot.lane] = value;
}
// A three-float value.
inline void scene_set3(SceneParams& block, SceneSlot slot, float x, float y, float z)
{
    float* f = scene_params_floats(block) + slot.vec * 4 + slot.lane;
    f[0] = x;
    f[1] = y;
    f[2] = z;
}
