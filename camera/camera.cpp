#include "camera/camera.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

FreeCamera free_camera;

Vector3 vec_add(Vector3 a, Vector3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector3 vec_sub(Vector3 a, Vector3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 vec_scale(Vector3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

Vector3 vec_div(Vector3 a, float s)
{
    return {a.x / s, a.y / s, a.z / s};
}

Vector3 vec_cross(Vector3 a, Vector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float vec_length(Vector3 a)
{
    // The sum in double neither overflows for huge nor vanishes for tiny
    // components, so a nonzero vector always has a nonzero length.
    const double x = a.x, y = a.y, z = a.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

Vector3 vec_normalize(Vector3 a)
{
    return vec_div(a, vec_length(a));
}

Matrix3 mat_from_columns(Vector3 a, Vector3 b, Vector3 c)
{
    return {{a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z}};
}

Vector3 mat_mul_vec(Matrix3 m, Vector3 v)
{
    const float* e = m.m;
    return {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[3] * v.x + e[4] * v.y + e[5] * v.z,
            e[6] * v.x + e[7] * v.y + e[8] * v.z};
}

void camera_init()
{
    free_camera.scripted = true;
    free_camera.up = {0.0f, 1.0f, 0.0f};
}

void camera_bind(float* eye, float* target)
{
    free_camera.eye_x = &eye[0];
    free_camera.eye_y = &eye[1];
    free_camera.eye_z = &eye[2];
    free_camera.target_x = &target[0];
    free_camera.target_y = &target[1];
    free_camera.target_z = &target[2];
}

void camera_load()
{
    free_camera.eye = {*free_camera.eye_x, *free_camera.eye_y, *free_camera.eye_z};
    free_camera.target = {*free_camera.target_x, *free_camera.target_y, *free_camera.target_z};
}

void camera_store()
{
    *free_camera.eye_x = free_camera.eye.x;
    *free_camera.eye_y = free_camera.eye.y;
    *free_camera.eye_z = free_camera.eye.z;
    *free_camera.target_x = free_camera.target.x;
    *free_camera.target_y = free_camera.target.y;
    *free_camera.target_z = free_camera.target.z;
}

static bool finite(Vector3 a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// The camera's own axes: the view direction, its length and the right-hand
// axis. False when eye and target coincide (or are too far apart for a float)
// and there is no direction: a NaN from it would reach the block and blank the
// picture for good.
static bool camera_axes(const FreeCamera& c, float* distance, Vector3* forward, Vector3* right)
{
    *distance = vec_length(vec_sub(c.target, c.eye));
    if (!(*distance > 0.0f) || !std::isfinite(*distance))
        return false;
    *forward = vec_normalize(vec_sub(c.target, c.eye));
    *right = vec_cross(*forward, c.up);
    return finite(*forward) && finite(*right);
}

void camera_move(int kind, float amount)
{
    FreeCamera& c = free_camera;
    float distance = 0.0f;
    Vector3 forward{}, right{};
    // Up and down go along the world's up and need no view direction: they
    // stay usable with the eye on the target, and lead it out of there.
    if (!camera_axes(c, &distance, &forward, &right) && kind != 0 && kind != 2)
        return;
    Vector3 eye = c.eye;
    switch (kind) {
    case 0: eye = vec_add(eye, vec_scale(c.up, amount)); break;
    case 1: eye = vec_add(eye, vec_scale(right, -amount)); break;
    case 2: eye = vec_add(eye, vec_scale(c.up, -amount)); break;
    case 3: eye = vec_add(eye, vec_scale(right, amount)); break;
    case 4: eye = vec_add(eye, vec_scale(forward, amount)); break;
    case 5: eye = vec_add(eye, vec_scale(forward, -amount)); break;
    default: break;
    }
    if (finite(eye))
        c.eye = eye;
}

void camera_turn(int kind, float amount)
{
    FreeCamera& c = free_camera;
    float distance = 0.0f;
    Vector3 forward{}, right{};
    if (!camera_axes(c, &distance, &forward, &right))
        return;
    const Matrix3 rotmat = mat_from_columns(right, c.up, forward);
    if (kind == 1) {
        kind = 3;
        amount = -amount;
    }
    if (kind == 0) {
        kind = 2;
        amount = -amount;
    }
    Vector3 new_forward = {0.0f, 0.0f, 1.0f};
    if (kind == 3)
        new_forward.x += amount;
    else
        new_forward.y += amount;
    new_forward = vec_normalize(new_forward);
    forward = mat_mul_vec(rotmat, new_forward);
    const Vector3 target = vec_add(c.eye, vec_scale(forward, distance));
    if (finite(target))
        c.target = target;
}

void camera_set_pose(Vector3 eye, Vector3 target)
{
    free_camera.scripted = false;
    free_camera.eye = eye;
    free_camera.target = target;
    camera_store();
}

int camera_keys(const KeyState& keys)
{
    // A key tapped between two frames acts as one held for a frame.
    const auto held = [&keys](uint32_t code) { return key_held(keys, code) || key_presses(keys, code) > 0; };
    camera_load();
    if (held(key_f1))
        free_camera.scripted = false;
    if (held(key_f2))
        free_camera.scripted = true;
    const float turn_step = 0.01f;
    const float move_step = 0.2f;
    if (held(key_control)) {
        if (held(key_arrow_up))
            camera_turn(0, turn_step);
        if (held(key_arrow_down))
            camera_turn(2, turn_step);
        if (held(key_arrow_left))
            camera_turn(1, turn_step);
        if (held(key_arrow_right))
            camera_turn(3, turn_step);
    } else {
        if (held(key_arrow_up))
            camera_move(0, move_step);
        if (held(key_arrow_down))
            camera_move(2, move_step);
        if (held(key_arrow_left))
            camera_move(1, move_step);
        if (held(key_arrow_right))
            camera_move(3, move_step);
    }
    if (held(key_space))
        camera_move(4, move_step);
    if (held(key_backspace))
        camera_move(5, move_step);
    camera_store();
    // P prints once a press, not once a frame while it is held.
    const bool print = key_presses(keys, key_p) > 0 && !free_camera.scripted;
    if (print) {
        char line[300];
        camera_format_position(line, sizeof line);
        std::fputs(line, stdout);
        std::fflush(stdout);
    }
    return print ? 1 : 0;
}

int camera_eye_key(float eye_component)
{
    const long key = std::lround(static_cast<double>(eye_component) / 2.0);
    return static_cast<int>(key < -128 ? -128 : key > 127 ? 127 : key);
}

// "X,Y,Z" in the shortest text that reads back as the same three floats, so
// a pasted --eye or --target renders the very pose that was printed.
static std::string exact_triple(Vector3 a)
{
    std::string text;
    for (float f : {a.x, a.y, a.z}) {
        char digits[32];
        if (!text.empty())
            text += ',';
#ifdef __EMSCRIPTEN__
        // Its C++ library has no floating-point to_chars: the fewest
        // significant digits that read back as the same float.
        for (int precision = 1; precision <= 9; ++precision) {
            std::snprintf(digits, sizeof digits, "%.*g", precision, static_cast<double>(f));
            if (std::strtof(digits, nullptr) == f)
                break;
        }
        text += digits;
#else
        const auto result = std::to_chars(digits, digits + sizeof digits, f);
        text.append(digits, result.ptr);
#endif
    }
    return text;
}

void camera_format_position(char* out, int size)
{
    const Vector3 e = free_camera.eye;
    const Vector3 t = free_camera.target;
    std::snprintf(out, static_cast<size_t>(size),
                  "eye %.3f, %.3f, %.3f  target %.3f, %.3f, %.3f  eye track keys (x, y, z): %d, %d, %d  "
                  "--eye %s --target %s\n",
                  static_cast<double>(e.x), static_cast<double>(e.y), static_cast<double>(e.z),
                  static_cast<double>(t.x), static_cast<double>(t.y), static_cast<double>(t.z), camera_eye_key(e.x),
                  camera_eye_key(e.y), camera_eye_key(e.z), exact_triple(e).c_str(), exact_triple(t).c_str());
}
