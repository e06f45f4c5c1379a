// The shipped shader functions on the offscreen context, checked against the
// values the scene is built from, and the choices made where the arithmetic
// has no defined result.
#include "tests/picture/probe.h"

#include "camera/camera.h"
#include "demo/gl_program.h"
#include "demo/intro.h"
#include "shaders/shaders.h"
#include "tests/support/stream_capture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>

// The reason of the latest start step that failed.
static std::string failure_reason;

namespace {

struct Params {
    SceneParams block{};
    Params& set(int i, float x, float y, float z, float w)
    {
        block.v[i] = {x, y, z, w};
        return *this;
    }
    Params& w(int i, float value)
    {
        block.v[i].w = value;
        return *this;
    }
    Params& y(int i, float value)
    {
        block.v[i].y = value;
        return *this;
    }
};

// The block as the timeline writes it, before the time-dependent parts.
Params frame_params()
{
    Params p;
    p.set(0, 70, 4, 24, 0).set(3, 0, -3, 0, 0).set(4, 80, 200, 400, 0).set(5, 0.9f, 1.2f, 1.1f, 1.5f);
    p.set(6, 0.05f, 0.05f, 0.2f, 0).set(7, 0.2f, 0.2f, 0.1f, 1).set(9, 1, 0, 0, 0);
    return p;
}

struct Case {
    const char* glsl;  // statements that set r
    Probe expected;
    float tolerance;
};

// The offscreen context every test here draws on; skipped without one.
class ProbeContext : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        if (!probe_context(error))
            GTEST_SKIP() << "no offscreen GL: " << error;
    }
};

class ShaderProbe : public ProbeContext {
protected:
    void SetUp() override
    {
        ProbeContext::SetUp();
        if (IsSkipped())
            return;
        probe_bind_slide(0);
    }

    std::vector<Probe> run(const std::vector<std::string>& cases, const Params& params,
                           const std::string& base = std::string())
    {
        std::string error;
        std::vector<Probe> out = run_fragment_probes(cases, params.block, error, base);
        EXPECT_EQ(out.size(), cases.size()) << error;
        out.resize(cases.size());
        return out;
    }

    void check(const std::vector<Case>& cases, const Params& params)
    {
        std::vector<std::string> glsl;
        for (const Case& c : cases)
            glsl.push_back(c.glsl);
        std::vector<Probe> out = run(glsl, params);
        for (std::size_t i = 0; i < cases.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(out[i][k], cases[i].expected[k], cases[i].tolerance)
                    << cases[i].glsl << " component " << k;
    }
};

TEST_F(ShaderProbe, TorusField)
{
    check({{"r.x = dist1(vec3(0.0));", {14.5f, 0, 0, 0}, 1e-5f},
           {"r.x = dist1(vec3(30.0, 0.0, 0.0));", {-15.5f, 0, 0, 0}, 1e-5f},
           {"r.x = dist1(vec3(45.5, 0.0, 0.0));", {0, 0, 0, 0}, 1e-5f},
           {"r.x = dist1(vec3(0.0, 30.0, 15.5));", {0, 0, 0, 0}, 1e-5f},
           {"r.x = torus(vec3(0.0, -40.0, 0.0), vec2(30.0, 2.0));", {8, 0, 0, 0}, 1e-5f}},
          Params().w(7, 0.5f));
}

TEST_F(ShaderProbe, BoxFieldInCellCoordinates)
{
    // No drift at time 0, so points are their own cell coordinates.
    check({{"r.x = dist3(vec3(5.0, 2.0, 2.0));", {0, 0, 0, 0}, 1e-5f},
           {"r.x = dist3(vec3(6.0, 2.0, 2.0));", {1, 0, 0, 0}, 1e-5f},
           {"r.x = dist3(vec3(7.0, 7.0, 7.0));", {2, 0, 0, 0}, 1e-5f},
           {"r.x = dist3(vec3(0.0, 2.0, 2.0));", {3, 0, 0, 0}, 1e-5f},
           {"r.x = dist3(vec3(49.99, 2.0, 2.0));", {44.99f, 0, 0, 0}, 1e-4f},
           {"r.x = dist3(vec3(-0.01, 2.0, 2.0));", {44.99f, 0, 0, 0}, 1e-4f},
           {"r.x = sdBox(vec3(7.0, 7.0, 7.0), vec3(5.0));", {2, 0, 0, 0}, 1e-5f},
           {"r.x = maxcmp(vec3(1.0, -3.0, 2.0));", {2, 0, 0, 0}, 0}},
          Params());
    // Two seconds in, the grid has risen by 10: the face at m.y = 5 is at y = 15.
    check({{"r.x = dist3(vec3(2.0, 15.0, 2.0));", {0, 0, 0, 0}, 1e-5f},
           {"r.x = dist3(vec3(2.0, 12.0, 2.0));", {3, 0, 0, 0}, 1e-5f},
           {"r.x = dist3(vec3(2.0, 5.0, 2.0));", {20, 0, 0, 0}, 1e-5f}},
          Params().w(3, 2.0f));
}

TEST_F(ShaderProbe, SkyShortcutAndMaterialTies)
{
    const char* material_of = "int m = 9; vec3 n = vec3(0.0); r.x = distf(@P, m, n); r.y = float(m);";
    auto at = [&](const char* point) {
        std::string s = material_of;
        return s.replace(s.find("@P"), 2, point);
    };
    std::vector<std::string> glsl = {
        at("vec3(351.0, 0.0, 0.0)"),   // beyond the test radius of 350: the sky alone
        at("vec3(0.0, -3.0, 351.0)"),  // on the floor, still the sky
        at("vec3(0.0, -50.0, 0.0)"),   // torus and floor both 4 away
        at("vec3(0.0, 98.0, 0.0)"),    // floor and boxes both 3 away
        at("vec3(0.0, -3.0, 349.0)"),  // inside the radius: the floor
    };
    Params p;
    p.w(7, 1.0f).y(3, -46.0f);
    std::vector<Probe> out = run(glsl, p);
    EXPECT_NEAR(out[0][0], -449.0f, 1e-4f);
    EXPECT_EQ(out[0][1], 0.0f);
    EXPECT_NEAR(out[1][0], std::sqrt(351.0f * 351.0f + 9.0f) - 800.0f, 1e-3f);
    EXPECT_EQ(out[1][1], 0.0f);
    EXPECT_NEAR(out[2][0], 4.0f, 1e-5f);
    EXPECT_EQ(out[2][1], 1.0f) << "torus before floor on a tie";

    Params q;
    q.w(7, 1.0f).y(3, 95.0f);
    out = run(glsl, q);
    EXPECT_NEAR(out[3][0], 3.0f, 1e-5f);
    EXPECT_EQ(out[3][1], 2.0f) << "floor before boxes on a tie";

    Params floor_at_minus_3;
    floor_at_minus_3.w(7, 1.0f).y(3, -3.0f);
    out = run(glsl, floor_at_minus_3);
    EXPECT_NEAR(out[4][0], 0.0f, 1e-5f);
    EXPECT_EQ(out[4][1], 2.0f);

    // After 30 s the radius is 450: the same point is no longer sky.
    floor_at_minus_3.w(3, 30.0f);
    out = run(glsl, floor_at_minus_3);
    EXPECT_EQ(out[1][1], 2.0f);
}

TEST_F(ShaderProbe, RaisedFloorAfterTheSwitch)
{
    check({{"r.x = dist2(vec3(3.0, 197.0, -8.0));", {0, 0, 0, 0}, 1e-5f},
           {"r.x = dist2(vec3(3.0, -3.0, -8.0));", {200, 0, 0, 0}, 1e-4f},
           {"vec3 a; vec3 d; vec3 s; getMaterialProperties(2, vec3(0.5, 197.0, 0.0), a, d, s); r.xyz = s;",
            {10.2f, 10.2f, 10.2f, 0}, 1e-5f},
           {"r.x = distSky(vec3(0.0));", {1200, 0, 0, 0}, 1e-3f}},
          Params().y(3, -3.0f).w(9, 10.0f));
}

TEST_F(ShaderProbe, FloorNormals)
{
    const char* normal_at = "int m = 0; vec3 n = vec3(7.0); distf(@P, m, n); r.xyz = n; r.w = float(m);";
    auto at = [&](const char* point) {
        std::string s = normal_at;
        return s.replace(s.find("@P"), 2, point);
    };
    // Floor at y = -3; x = z = 20 keeps torus and boxes farther than the floor.
    std::vector<Probe> out = run({at("vec3(20.0, -2.95, 20.0)"), at("vec3(20.0, -3.03, 20.0)"),
                                  at("vec3(20.0, -3.08, 20.0)"), at("vec3(20.0, -2.5, 20.0)")},
                                 Params().y(3, -3.0f).w(7, 0.5f));
    for (const Probe& p : out)
        EXPECT_EQ(p[3], 2.0f);
    EXPECT_NEAR(out[0][1], -1.0f, 1e-6f);
    EXPECT_NEAR(out[1][1], -1.0f, 1e-6f);
    EXPECT_NEAR(out[2][1], 1.0f, 1e-6f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i][0], 0.0f);
        EXPECT_EQ(out[i][2], 0.0f);
    }
    // 0.5 away: the caller's normal stays as it was.
    EXPECT_EQ(out[3][0], 7.0f);
    EXPECT_EQ(out[3][1], 7.0f);

    // Exactly 0.05 below a floor at y = 0 the forward differences cancel;
    // the backward ones point up, towards the surface, like every point
    // farther than 0.05 below it.
    out = run({at("vec3(20.0, -0.05, 20.0)")}, Params().w(7, 0.5f));
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_NEAR(out[0][1], 1.0f, 1e-6f);
    EXPECT_EQ(out[0][2], 0.0f);
}

TEST_F(ShaderProbe, FloorCheckerAndMaterials)
{
    const char* props = "vec3 a; vec3 d; vec3 s; getMaterialProperties(@M, @P, a, d, s); r = vec4(a.x, d.x, s.x, a.z);";
    auto of = [&](const char* material, const char* point) {
        std::string s = props;
        s.replace(s.find("@M"), 2, material);
        return s.replace(s.find("@P"), 2, point);
    };
    std::vector<std::string> glsl = {
        of("2", "vec3(0.5, 0.0, 0.0)"),  of("2", "vec3(1.5, 0.0, 0.0)"),  of("2", "vec3(0.5, 0.0, 1.0)"),
        of("2", "vec3(1.5, 0.0, 1.0)"),  of("2", "vec3(-0.5, 0.0, 0.0)"), of("2", "vec3(1.0, 0.0, 0.5)"),
        of("1", "vec3(0.0)"),            of("3", "vec3(0.0)"),            of("0", "vec3(0.0)"),
    };
    std::vector<Probe> out = run(glsl, Params().w(5, 1.5f));
    const bool light[] = {true, false, false, true, false, true};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[i][0], light[i] ? 0.2f : 0.0f, 1e-6f) << glsl[i];
        EXPECT_EQ(out[i][1], light[i] ? 1.0f : 0.0f) << glsl[i];
        EXPECT_NEAR(out[i][2], 0.2f, 1e-6f) << glsl[i];
    }
    EXPECT_NEAR(out[6][0], 1.0f, 1e-6f);
    EXPECT_NEAR(out[6][2], 0.1f, 1e-6f);
    EXPECT_EQ(out[7][0], 0.0f);
    EXPECT_NEAR(out[7][2], 0.5f, 1e-6f);
    EXPECT_NEAR(out[8][0], 0.7f * 1.5f, 1e-6f);
    EXPECT_NEAR(out[8][3], 1.5f, 1e-6f);
    EXPECT_EQ(out[8][2], 0.0f);
}

TEST_F(ShaderProbe, MarchCounterAndBackOff)
{
    std::vector<std::string> glsl = {
        // A step fraction of 0 never moves: the float counter runs out after
        // 201 evaluations of 1/200 (200 of them sum to just below 1).
        "vec3 p = vec3(0.0, 50.0, 0.0); int m = 0; vec3 n = vec3(0.0);"
        " r.xyz = rm(p, vec3(1.0, 0.0, 0.0), 0.0, 0.001, 200.0, 500.0, m, n); r.x = r.x * 200.0;",
        "vec3 p = vec3(0.0, 50.0, 0.0); int m = 0; vec3 n = vec3(0.0);"
        " r.xyz = rm(p, vec3(1.0, 0.0, 0.0), 0.0, 0.001, 4.0, 500.0, m, n); r.x = r.x * 4.0;",
        // Inside the tube: one evaluation, moved back by 1.0012 times the depth.
        "vec3 p = vec3(30.0, 0.0, 0.0); int m = 0; vec3 n = vec3(0.0);"
        " r.xyz = rm(p, vec3(1.0, 0.0, 0.0), 0.8, 0.001, 200.0, 500.0, m, n); r.w = p.x;",
    };
    std::vector<Probe> out = run(glsl, Params().w(7, 0.5f).y(3, -3.0f));
    EXPECT_NEAR(out[0][0], 201.0f, 0.01f);
    EXPECT_EQ(out[0][1], 0.0f);
    EXPECT_NEAR(out[1][0], 4.0f, 1e-6f);
    EXPECT_NEAR(out[2][0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[2][1], 15.5f * 1.0012f, 1e-4f);
    EXPECT_NEAR(out[2][2], -15.5f, 1e-5f);
    EXPECT_NEAR(out[2][3], 30.0f - 15.5f * 1.0012f, 1e-4f);
}

TEST_F(ShaderProbe, FogAndMissGlow)
{
    check({{"r.x = fogfactor(75.0, 0.0, 150.0, 100.0);", {0.5f, 0, 0, 0}, 1e-6f},
           {"r.x = fogfactor(75.0, 100.0, 150.0, 100.0);", {0, 0, 0, 0}, 0},
           {"r.x = fogfactor(75.0, 130.0, 150.0, 100.0);", {0, 0, 0, 0}, 0},
           {"r.x = fogfactor(150.0, -3.0, 150.0, 100.0);", {1.03f, 0, 0, 0}, 1e-6f},
           {"r.x = fogfactor(400.0, -3.0, 150.0, 100.0);", {1.03f, 0, 0, 0}, 1e-6f},
           {"r.xyz = missglow(vec3(0.0, 0.0, 10.0), vec3(0.0), vec3(0.0, 0.0, 1.0), vec3(0.5, 1.0, 2.0));",
            {1, 2, 4, 0}, 1e-5f},
           {"r.xyz = missglow(vec3(0.0, 0.0, 10.0), vec3(0.0), vec3(0.0, sin(radians(60.0)), 0.5), vec3(1.0));",
            {0.03125f, 0.03125f, 0.03125f, 0}, 1e-5f},
           {"r.xyz = missglow(vec3(0.0, 0.0, 10.0), vec3(0.0), vec3(0.0, 0.0, -1.0), vec3(1.0));", {0, 0, 0, 0}, 0},
           {"r.xyz = missglow(vec3(0.0, 0.0, 10.0), vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(1.0));", {0, 0, 0, 0}, 0},
           // The segment starts in the light: full glow whichever way it goes.
           {"r.xyz = missglow(vec3(80.0, 200.0, 400.0), vec3(80.0, 200.0, 400.0), vec3(0.0, -1.0, 0.0), vec3(1.0));",
            {2, 2, 2, 0}, 1e-5f}},
          Params());
}

TEST_F(ShaderProbe, LightDirectionAndShadowEnds)
{
    check({{"float ll; r.xyz = lightdirection(vec3(0.0, 10.0, 0.0), vec3(0.0), vec3(1.0, 0.0, 0.0), ll); r.w = ll;",
            {0, 1, 0, 10}, 1e-6f},
           // At the light itself: the way the surface faces, at distance 0.
           {"float ll; r.xyz = lightdirection(vec3(80.0, 200.0, 400.0), vec3(80.0, 200.0, 400.0), "
            "vec3(0.0, -1.0, 0.0), ll); r.w = ll;",
            {0, 1, 0, 0}, 0},
           // maxt not above mint: fully lit without a step.
           {"r.x = softshadow(vec3(0.0, 20.0, 40.0), vec3(0.0, 1.0, 0.0), 0.02, 0.9 * 0.02, 50.0);", {1, 0, 0, 0}, 0},
           {"r.x = softshadow(vec3(80.0, 200.0, 400.0), vec3(0.0, 1.0, 0.0), 0.02, 0.0, 50.0);", {1, 0, 0, 0}, 0},
           // Beyond the test radius inside the sky sphere the field is negative: in shadow.
           {"r.x = softshadow(vec3(0.0, 100.0, 340.0), vec3(0.0, 0.0, 1.0), 0.02, 50.0, 50.0);", {0, 0, 0, 0}, 0},
           // Starting on the floor: the first sample is below 0.001 away.
           {"r.x = softshadow(vec3(20.0, -3.0, 20.0), vec3(0.0, 1.0, 0.0), 0.0005, 10.0, 50.0);", {0, 0, 0, 0}, 0}},
          frame_params());
}

TEST_F(ShaderProbe, BlobsAtTimeZero)
{
    check({{"r.xyz = blobcolor(vec2(0.5, 0.5));", {-1.807f, 0.872f, 1.560f, 0}, 2e-3f},
           {"r = max(vec4(blobcolor(vec2(0.5, 0.5)), 1.0), vec4(-0.3));", {-0.3f, 0.872f, 1.560f, 1}, 2e-3f}},
          Params());
}

TEST_F(ShaderProbe, BlobValuesWhereTheFieldIsUndefined)
{
    // A zero r (a ball's centre, a modulation cosine at 0) and a negative sum.
    std::vector<std::string> glsl = {
        "r.xyz = blobmix(vec4(0.0, 1.0, 1.0, 1.0), 2.5);", "r.xyz = blobmix(vec4(1.0, 0.0, 2.0, 3.0), 2.0);",
        "r.xyz = blobmix(vec4(0.0, 0.0, 0.0, 0.0), 3.0);", "r.xyz = blobmix(vec4(-0.0, 5.0, -5.0, 1e-30), 2.5);",
        "r.xyz = blobmix(vec4(-1.0, -2.0, -3.0, -4.0), 2.5);", "r.xyz = blobmix(vec4(-1.0, -1.0, 5.0, 5.0), 2.5);",
        "r.xyz = blobmix(vec4(2.0, 4.0, 8.0, 16.0), 2.5);",
    };
    std::vector<Probe> out = run(glsl, Params());
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(out[i][k])) << glsl[i];
            EXPECT_GE(std::max(out[i][k], -0.3f), -0.3f) << glsl[i];
        }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(out[4][k], -0.3f);
        EXPECT_EQ(out[5][k], -0.3f);
    }
    // The defined case keeps the arithmetic: sum 0.9375, power 1.8.
    float col = std::pow(0.9375f, 1.8f);
    EXPECT_NEAR(out[6][0], std::sin(2.0f) * 2.0f * col, 1e-4f);
    EXPECT_NEAR(out[6][1], 4.0f * col, 1e-4f);
    EXPECT_NEAR(out[6][2], 8.0f * col, 1e-4f);
    // A centre is the brightest point, not a hole.
    EXPECT_GT(out[1][1], 1e6f);
}

TEST_F(ShaderProbe, GlowJitterAndStreak)
{
    Params beat;
    beat.w(7, 1.0f);
    check({{"r.xy = glowposition(vec2(0.25, 0.75)) - vec2(0.25, 0.75);", {0.05f, 0.05f, 0, 0}, 1e-6f},
           {"r.xy = streakdirection(vec2(0.5, 0.5));", {0, 0, 0, 0}, 0},
           {"r.xy = streakdirection(vec2(0.5, 0.1));", {0, 1, 0, 0}, 1e-6f}},
          beat);
    Params half_decayed;
    half_decayed.w(7, 0.5f).w(3, 0.0f);
    check({{"r.xy = glowposition(vec2(0.25, 0.75)) - vec2(0.25, 0.75);", {0.1f, 0.1f, 0, 0}, 1e-6f},
           {"r.xy = streakdirection(vec2(0.9, 0.5));", {-2, 0, 0, 0}, 1e-6f}},
          half_decayed);
    // A pulse of 0 is never uploaded; it holds the glow still.
    Params still;
    check({{"r.xy = glowposition(vec2(0.25, 0.75));", {0.25f, 0.75f, 0, 0}, 0},
           {"r.xy = streakdirection(vec2(0.9, 0.5));", {0, 0, 0, 0}, 0}},
          still);
}

TEST_F(ShaderProbe, FadeZeroIsBlackAndEverythingStaysFinite)
{
    std::vector<std::string> glsl(6, "scene_main(); r = probe_colour;");
    Params p = frame_params();
    p.w(3, 70.0f).w(9, 10.0f).set(1, 0, 0, 0, 1);
    p.block.v[9].x = 0.0f;
    for (const Probe& px : run(glsl, p))
        for (float c : px)
            EXPECT_EQ(c, 0.0f);
    // The same with a pulse of 0 and the eye on the target.
    p.w(7, 0.0f).set(0, 0, 0, 0, 0);
    for (const Probe& px : run(glsl, p))
        for (float c : px)
            EXPECT_EQ(c, 0.0f);
    p.block.v[9].x = 1.0f;
    for (const Probe& px : run(glsl, p))
        for (float c : px)
            EXPECT_TRUE(std::isfinite(c));
}

TEST_F(ShaderProbe, SlideGlowWeight)
{
    std::vector<std::string> glsl(4, "scene_main(); r = probe_colour;");
    Params p = frame_params();
    std::vector<Probe> black = run(glsl, p);
    probe_bind_slide(255);
    std::vector<Probe> white = run(glsl, p);
    probe_bind_slide(0);
    // 1 + the sum of cos(i / 10) for i = 0 to 19, over 10.
    double weight = 1.0;
    for (int i = 0; i < 20; ++i)
        weight += std::cos(i / 10.0);
    weight /= 10.0;
    EXPECT_NEAR(weight, 1.079, 1e-3);
    for (std::size_t i = 0; i < glsl.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(white[i][k] - black[i][k], weight, 1e-4) << i;
}

TEST_F(ShaderProbe, BlobTermIsExactlyZeroBeforeTheSwitch)
{
    // At 6 s the blob sum is negative near the middle of the screen, where
    // the fractional power has no value.
    std::vector<std::string> glsl;
    for (int i = 0; i < 8; ++i)
        glsl.push_back("scene_main(); r = probe_colour;");
    glsl.push_back("r.xyz = blobcolor(vec2(0.5, 0.5));");
    Params p = frame_params();
    p.w(3, 6.0f).w(7, 0.7f);
    p.block.v[1].w = 0.0f;
    std::vector<Probe> plain = run(glsl, p);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(plain[8][k], -0.3f) << "the middle should take the negative-sum value";
    // v[1].w enters the colour only through the blob term's cosine: while
    // v[9].w is 0 changing it must not change a bit.
    p.block.v[1].w = 1.0f;
    std::vector<Probe> modulated = run(glsl, p);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(std::isfinite(plain[i][k]));
            EXPECT_EQ(plain[i][k], modulated[i][k]) << i << " " << k;
        }
    // After the switch the same change shows, so the comparison can tell.
    p.w(9, 10.0f);
    std::vector<Probe> switched = run(glsl, p);
    p.block.v[1].w = 0.0f;
    std::vector<Probe> switched_plain = run(glsl, p);
    int differing = 0;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(switched[i][k]));
            differing += switched[i][k] != switched_plain[i][k];
        }
    EXPECT_GT(differing, 0);
}

TEST_F(ShaderProbe, CornerRaysAndScreenCoordinates)
{
    std::string error;
    Params p;
    p.set(0, 0, 0, 100, 0);
    std::vector<Probe> px = run_vertex_probe(p.block, false, error);
    ASSERT_EQ(px.size(), 4u) << error;
    // The direction is linear in the device coordinates; pixel centres are at +-0.5.
    auto corner = [&](float x, float y, int k) {
        float centre = (px[0][k] + px[1][k] + px[2][k] + px[3][k]) / 4;
        float per_x = px[1][k] - px[0][k];
        float per_y = px[2][k] - px[0][k];
        return centre + x * per_x + y * per_y;
    };
    const float top_right[3] = {1.333f, 1.0f, -0.75f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(corner(1, 1, k), top_right[k], 1e-5f);
        EXPECT_NEAR(corner(-1, -1, k), k == 2 ? -0.75f : -top_right[k], 1e-5f);
    }
    px = run_vertex_probe(p.block, true, error);
    ASSERT_EQ(px.size(), 4u) << error;
    EXPECT_NEAR(px[0][0], 0.25f, 1e-6f);
    EXPECT_NEAR(px[0][1], 0.25f, 1e-6f);
    EXPECT_NEAR(px[3][0], 0.75f, 1e-6f);
    EXPECT_NEAR(px[3][1], 0.75f, 1e-6f);
}

TEST_F(ShaderProbe, CameraBasisWithoutAForwardOrRightVector)
{
    struct Basis {
        float eye[3];
        float target[3];
        float centre[3];  // the ray at the screen centre: 0.75 d
        float per_x[3];   // its change over one device unit in x: 1.333 r / 2 per pixel step of 1
        float per_y[3];   // u
    } cases[] = {
        // Eye on the target: looking down -z, right +x, up +y.
        {{5, 5, 5}, {5, 5, 5}, {0, 0, -0.75f}, {1.333f, 0, 0}, {0, 1, 0}},
        // Straight down: right +x, up -z.
        {{0, 100, 0}, {0, 0, 0}, {0, -0.75f, 0}, {1.333f, 0, 0}, {0, 0, -1}},
        // Straight up: right +x, up +z.
        {{0, -100, 0}, {0, 0, 0}, {0, 0.75f, 0}, {1.333f, 0, 0}, {0, 0, 1}},
    };
    for (const Basis& c : cases) {
        Params p;
        p.set(0, c.eye[0], c.eye[1], c.eye[2], 0).set(1, c.target[0], c.target[1], c.target[2], 0);
        std::string error;
        std::vector<Probe> px = run_vertex_probe(p.block, false, error);
        ASSERT_EQ(px.size(), 4u) << error;
        for (int k = 0; k < 3; ++k) {
            float centre = (px[0][k] + px[1][k] + px[2][k] + px[3][k]) / 4;
            EXPECT_NEAR(centre, c.centre[k], 1e-5f) << c.eye[1];
            EXPECT_NEAR(px[1][k] - px[0][k], c.per_x[k], 1e-5f) << c.eye[1];
            EXPECT_NEAR(px[2][k] - px[0][k], c.per_y[k], 1e-5f) << c.eye[1];
        }
    }
}

}  // namespace

namespace {

using ProgramSetup = ProbeContext;

TEST_F(ProgramSetup, FailedBuildIsReportedAndGoesOn)
{
    unsigned program = 0;
    StreamCapture capture;
    build_shader_program(&program, vertex_text, "void main() { gl_FragColor = undeclared_name; }\n");
    std::string log = capture.finish();
    EXPECT_NE(program, 0u) << "the program object exists all the same";
    EXPECT_EQ(log.find("vertex shader"), std::string::npos) << log;
    EXPECT_NE(log.find("the fragment shader did not compile"), std::string::npos) << log;
    EXPECT_NE(log.find("undeclared_name"), std::string::npos) << "the driver's log follows: " << log;
    EXPECT_NE(log.find("the shader program did not link"), std::string::npos) << log;

    StreamCapture again;
    build_shader_program(&program, vertex_text, fragment_text);
    EXPECT_EQ(again.finish(), "") << "the shipped texts build without a word";
}

TEST_F(ProgramSetup, StateAfterIntroInit)
{
    // A frame fills the block; a start clears it again.
    FreeCamera camera;
    camera_init(camera);
    ASSERT_TRUE(intro_init(failure_reason));
    intro_do(2866500, camera);
    ASSERT_NE(scene_get(intro_scene(), scene_slot::time), 0.0f);
    ASSERT_TRUE(intro_init(failure_reason));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(scene_params_floats(intro_scene())[i], 0.0f) << i;
    const unsigned shader_program = intro_gl().program;
    const unsigned slide_texture = intro_gl().slide_texture;
    EXPECT_NE(shader_program, 0u);
    EXPECT_NE(slide_texture, 0u);
    GLint value = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), slide_texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    const GLenum parameters[][2] = {{GL_TEXTURE_WRAP_S, GL_REPEAT}, {GL_TEXTURE_WRAP_T, GL_REPEAT},
                                    {GL_TEXTURE_MAG_FILTER, GL_LINEAR}, {GL_TEXTURE_MIN_FILTER, GL_LINEAR}};
    for (const auto& p : parameters) {
        glGetTexParameteriv(GL_TEXTURE_2D, p[0], &value);
        EXPECT_EQ(static_cast<GLenum>(value), p[1]) << std::hex << p[0];
    }
    // No image until the first frame's upload.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 0);
    // The program has the two names the pass looks up every frame.
    EXPECT_GE(gl_call_get_uniform_location(shader_program, "v"), 0);
    EXPECT_GE(gl_call_get_uniform_location(shader_program, "srcbmp"), 0);

    // One frame: the block goes up whole and the slide gets its 1280x200 image.
    intro_do(2866500, camera);
    const SceneParams& scene_params = intro_scene();
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 1280);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
    EXPECT_EQ(value, 200);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<GLuint>(program), shader_program);
    auto get_uniform = gl_function_cast<GlGetUniformfvFn>(gl_resolve("glGetUniformfv"));
    ASSERT_NE(get_uniform, nullptr);
    for (int i = 0; i < 10; ++i) {
        std::string name = "v[" + std::to_string(i) + "]";
        GLfloat uploaded[4] = {-1, -1, -1, -1};
        get_uniform(shader_program, gl_call_get_uniform_location(shader_program, name.c_str()), uploaded);
        EXPECT_EQ(uploaded[0], scene_params.v[i].x) << name;
        EXPECT_EQ(uploaded[1], scene_params.v[i].y) << name;
        EXPECT_EQ(uploaded[2], scene_params.v[i].z) << name;
        EXPECT_EQ(uploaded[3], scene_params.v[i].w) << name;
    }
    EXPECT_EQ(scene_params.v[3].w, 65.0f);
}

}  // namespace
