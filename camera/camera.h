// The free-flight camera: keys move the eye and turn the view by rewriting
// the eye and target in the scene parameter block.
#pragma once
#include "platform/input.h"

#include <cstdint>

struct Vector3 {
    float x, y, z;
};

// Row-major: the element in row r and column c is m[3 * r + c].
struct Matrix3 {
    float m[9];
};

struct FreeCamera {
    bool scripted;  // 1: the timeline writes the eye every frame
    Vector3 eye;
    Vector3 target;
    Vector3 up;
    float* eye_x;
    float* eye_y;
    float* eye_z;
    float* target_x;
    float* target_y;
    float* target_z;
};

extern FreeCamera free_camera;


Vector3 vec_add(Vector3 a, Vector3 b);      // a + b
Vector3 vec_sub(Vector3 a, Vector3 b);      // a - b
Vector3 vec_scale(Vector3 a, float s);      // a * s
Vector3 vec_div(Vector3 a, float s);        // a / s, component by component
Vector3 vec_cross(Vector3 a, Vector3 b);    // a x b
float vec_length(Vector3 a);                // Euclidean length
Vector3 vec_normalize(Vector3 a);           // vec_div(a, vec_length(a))
Matrix3 mat_from_columns(Vector3 a, Vector3 b, Vector3 c);  // columns a, b, c
Vector3 mat_mul_vec(Matrix3 m, Vector3 v);  // m times the column vector v

void camera_init();                             // scripted mode, world up (0, 1, 0)
// Bindings to three floats each for the eye and the target; the demo binds
// v[0].xyz and v[1].xyz of its block (demo_bind_camera).
void camera_bind(float* eye, float* target);
void camera_load();                             // eye and target from the six bound floats
void camera_store();                            // eye and target into the six bound floats
// Turns the view about the eye, writing the target only. Kinds: 0 tilt down,
// 1 left, 2 tilt up, 3 right. Leaves the camera alone while eye == target.
void camera_turn(int kind, float amount);
// Moves the eye, writing the eye only. Kinds: 0 up, 1 left, 2 down, 3 right,
// 4 toward the target, 5 away. Leaves the camera alone while eye == target.
void camera_move(int kind, float amount);
// The per-frame key step on the frame's keys: F1, F2 and the moves act for a
// key held or pressed this frame. 1 when P printed the pose this step (once a
// press, in free flight only).
int camera_keys(const KeyState& keys);
// Free flight at this pose, written into the bound floats at once.
void camera_set_pose(Vector3 eye, Vector3 target);

// The line that P prints in free flight: eye and target, and the eye as the
// signed-byte keys of the three eye tracks (the tracks are scaled by 2), and
// the --eye and --target options that start a run at this pose, each value in
// the fewest digits that read back as the same float.
// Writes at most size bytes including the terminator.
void camera_format_position(char* out, int size);
// The signed-byte key of an eye track that comes nearest the component.
int camera_eye_key(float eye_component);
