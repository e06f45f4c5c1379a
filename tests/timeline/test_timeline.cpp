// The timeline: music position -> time values and the scene parameter block,
// compared exactly as floats.
#include "demo/scene_params.h"
#include "demo/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t samples_per_bar = 73500;  // 44100 * 240 / 144

struct Frame {
    float seconds, bar, beat_in_bar, beat_decay;
    int32_t key_index;
    float eye[3], light[3], fade, blob_switch, scene_switch;
};

// The keys of the six tracks by key index, typed in from the track sheet:
// eye x, eye y, eye z, light r, light g, light b.
const int typed_keys[28][6] = {
    {3, 5, -12, 0, 2, 1},       {35, 2, 12, 9, 12, 11},    {5, 33, -12, 0, 2, 21},   {25, 2, 12, 9, 12, 11},
    {3, 12, -123, 9, 9, 6},     {25, 1, -12, 9, 19, 2},    {-25, 23, -12, 19, 9, 6}, {35, 3, -15, 9, 9, 9},
    {32, 16, -111, 10, 8, 10},  {16, 16, -4, 10, 4, 4},    {0, 16, -30, 6, 12, 2},   {16, 8, -10, 2, 4, 4},
    {0, 8, 113, 6, 4, 10},      {0, 10, 20, 4, 4, 10},     {0, 10, 20, 4, 14, 10},   {16, 10, 30, 14, 6, 10},
    {16, 4, 30, 4, 6, 8},       {16, 4, 40, 4, 6, 18},     {0, 4, 20, 8, 10, 10},    {16, 4, 20, 10, 10, 10},
    {16, 10, 20, 10, 10, 10},   {16, 10, 30, 30, 10, 10},  {0, 2, 20, 0, 0, 0},      {0, 0, 40, 0, 0, 0},
    {0, 0, 20, 0, 0, 0},        {0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 0, 0},       {0, 0, 0, 0, 0, 0},
};

// An eye coordinate at t = 0: twice the typed key, exactly.
float twice_key(int track, int i)
{
    return static_cast<float>(2 * typed_keys[i][track]);
}

// The block the timeline writes into, and whether the camera is scripted.
SceneParams block;
bool scripted = true;

Frame run_frame(int32_t position)
{
    const TimeValues t = timeline_update(position, block, scripted);
    const SceneVec4* v = block.v;
    return {v[3].w, t.bar, t.beat_in_bar, t.beat_decay, t.key_index, {v[0].x, v[0].y, v[0].z},
            {v[5].x, v[5].y, v[5].z}, v[9].x, v[1].w, v[9].w};
}

class Timeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = SceneParams{};
        scripted = true;
    }
};

struct EdgeCase {
    int32_t position;
    Frame want;
};

// Values with more digits than an exact decimal are the float that the
// double arithmetic rounds to (checked by hand against the cubic to a few
// digits); the shorter forms in the comments are the digits the timeline is
// known by.
const EdgeCase edge_cases[] = {
    {0, {0.0f, 0.0f, 0.0f, 1.0f, 0, {70.0f, 4.0f, 24.0f}, {0.90000004f, 1.2f, 1.1f}, 0.0f, 0.0f, 0.0f}},
    // bar 0.6, beat in bar 2.4000001, decay 0.5999999
    {44100,
     {1.0f, 0.60000002f, 2.4000001f, 0.5999999f, 0, {67.1709976f, 13.8355007f, 21.0839996f},
      {0.845324993f, 1.13925004f, 1.37750006f}, 0.0f, 0.0f, 0.0f}},
    // bar exactly 3: the fade has not started
    {220500, {5.0f, 3.0f, 0.0f, 1.0f, 0, {22.375f, 58.9375f, -16.5f}, {0.140625f, 0.356250018f, 2.03750014f},
              0.0f, 0.0f, 0.0f}},
    // bar exactly 7: the fade is complete
    {514500, {11.666667f, 7.0f, 0.0f, 1.0f, 2, {12.6875f, 19.1875f, -207.46875f},
              {0.942187488f, 0.881250024f, 0.734375f}, 1.0f, 0.0f, 0.0f}},
    // bar 3.9999864, eye x 10.000068 on its way to 2 * key 2
    {293999, {6.6666441f, 3.9999864f, 3.99994564f, 5.4359436e-05f, 0, {10.000068f, 66.0f, -24.0f},
              {4.15539617e-11f, 0.2f, 2.10000014f}, 0.249996603f, 0.0f, 0.0f}},
    // bar exactly 4: the first cut, eye x = 2 * key 3
    {294000, {6.66666651f, 4.0f, 0.0f, 1.0f, 2, {50.0f, 4.0f, 24.0f}, {0.90000004f, 1.2f, 1.1f}, 0.25f, 0.0f,
              0.0f}},
    // 65 s, bar 39, phrase 9; light (0.6968750, 0.5625, 0.7093750)
    {2866500, {65.0f, 39.0f, 0.0f, 1.0f, 14, {33.5f, 11.0f, 58.125f}, {0.696875036f, 0.5625f, 0.709375024f},
               1.0f, 0.0f, 0.0f}},
    // bar exactly 65: both switches still off; one sample later both on
    {4777500, {108.333336f, 65.0f, 0.0f, 1.0f, 24, {0.0f, 0.0f, -5.625f}, {0.0f, 0.0f, 0.0f}, 1.0f, 0.0f, 0.0f}},
    {4777501, {108.333359f, 65.0000153f, 6.10351562e-05f, 0.999938965f, 24, {0.0f, 0.0f, -5.62502861f},
               {0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 10.0f}},
    // bars exactly 95 and 98: the ends of the fade-out
    {6982500, {158.333328f, 95.0f, 0.0f, 1.0f, 35, {33.21875f, -63.1875f, 21.21875f},
               {0.3828125f, 0.582812488f, 0.0f}, 1.0f, 1.0f, 10.0f}},
    {7203000, {163.333328f, 98.0f, 0.0f, 1.0f, 36, {34.0f, -12.25f, 17.0f}, {0.85000002f, 0.2f, 0.0f}, 0.0f,
               1.0f, 10.0f}},
};

TEST_F(Timeline, EveryKeyOfEveryTrackIsTheTypedOne)
{
    for (int track = 0; track < sync_track_count; ++track)
        for (int i = 0; i < sync_track_keys; ++i)
            EXPECT_EQ(sync_key(static_cast<SyncTrack>(track), i), typed_keys[i][track])
                << "track " << track << " key " << i;
}

TEST_F(Timeline, EdgeCasesToTheLastDigit)
{
    for (const EdgeCase& c : edge_cases) {
        SCOPED_TRACE(c.position);
        const Frame got = run_frame(c.position);
        EXPECT_EQ(got.seconds, c.want.seconds);
        EXPECT_EQ(got.bar, c.want.bar);
        EXPECT_EQ(got.beat_in_bar, c.want.beat_in_bar);
        EXPECT_EQ(got.beat_decay, c.want.beat_decay);
        EXPECT_EQ(got.key_index, c.want.key_index);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got.eye[i], c.want.eye[i]) << "eye " << i;
            EXPECT_EQ(got.light[i], c.want.light[i]) << "light " << i;
        }
        EXPECT_EQ(got.fade, c.want.fade);
        EXPECT_EQ(got.blob_switch, c.want.blob_switch);
        EXPECT_EQ(got.scene_switch, c.want.scene_switch);
    }
}

TEST_F(Timeline, FirstFrameAtPositionZeroFillsTheBlock)
{
    timeline_update(0, block, scripted);
    const float want[40] = {
        70, 4, 24, 0,  0,    0,     0,   0,   0,    0,    0,    0, 0, -3, 0, 0, 80, 200, 400, 0,
        0.90000004f, 1.2f, 1.1f, 1.5f, 0.05f, 0.05f, 0.2f, 0, 0.2f, 0.2f, 0.1f, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    const float* got = scene_params_floats(block);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(got[i], want[i]) << "v[" << i / 4 << "]." << "xyzw"[i % 4];
}

// Phrase q starts at bar 4q; the index column of the phrase table.
const int32_t phrase_index[17] = {0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 23, 24};

TEST_F(Timeline, EveryPhraseStartsOnTheKeyAfterItsIndex)
{
    for (int q = 0; q < 17; ++q) {
        SCOPED_TRACE(q);
        const Frame got = run_frame(q * 4 * samples_per_bar);
        ASSERT_EQ(got.bar, 4.0f * static_cast<float>(q));
        EXPECT_EQ(got.key_index, phrase_index[q]);
        const int key = phrase_index[q] + 1;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got.eye[i], twice_key(eye_x_track + i, key));
            const int light_key = typed_keys[key][light_r_track + i];
            EXPECT_EQ(got.light[i], static_cast<float>(light_key * static_cast<double>(0.1f)));
        }
    }
}

TEST_F(Timeline, ValuesCutAtBarsEightKPlusFourAndRunOnAtMultiplesOfEight)
{
    for (int q = 1; q < 17; ++q) {
        SCOPED_TRACE(q);
        const int32_t start = q * 4 * samples_per_bar;
        const Frame before = run_frame(start - 1);
        const Frame at = run_frame(start);
        // Just before the phrase the value has nearly reached key index + 2
        // of the previous phrase.
        const int approached = phrase_index[q - 1] + 2;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(before.eye[i], twice_key(eye_x_track + i, approached), 0.01f);
        }
        if (q % 2 == 1) {
            // bars 4, 12, ..., 60: the index jumps by 2 and the value cuts
            EXPECT_EQ(at.key_index, before.key_index + 2);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(at.eye[i], twice_key(eye_x_track + i, approached + 1));
        } else {
            EXPECT_EQ(at.key_index, before.key_index + 1);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(at.eye[i], twice_key(eye_x_track + i, approached));
        }
    }
    // The first cut is a real jump: eye x from near 10 to 50.
    EXPECT_NEAR(run_frame(294000 - 1).eye[0], 10.0f, 0.001f);
    EXPECT_EQ(run_frame(294000).eye[0], 50.0f);
}

TEST_F(Timeline, FadeRisesFromBarThreeAndEndsAtBarNinetyEight)
{
    struct {
        float at_bar, fade;
    } cases[] = {
        {0.0f, 0.0f},  {2.999f, 0.0f}, {3.0f, 0.0f},  {5.0f, 0.5f},   {7.0f, 1.0f},  {50.0f, 1.0f},
        {95.0f, 1.0f}, {96.5f, 0.5f},  {98.0f, 0.0f}, {98.5f, 0.0f},  {1e6f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fade_envelope(c.at_bar), c.fade) << c.at_bar;
    // One sample before bar 98 the picture is nearly, but not quite, black.
    const float last = run_frame(7203000 - 1).fade;
    EXPECT_GT(last, 0.0f);
    EXPECT_LT(last, 1e-5f);
    EXPECT_EQ(run_frame(7203000 + 44100).fade, 0.0f);
    // Rising and falling never leave [0, 1].
    for (int32_t p = 0; p < 7400000; p += 997) {
        const float f = run_frame(p).fade;
        ASSERT_GE(f, 0.0f) << p;
        ASSERT_LE(f, 1.0f) << p;
    }
}

TEST_F(Timeline, BeatDecayStaysInItsRange)
{
    for (int32_t p = 0; p < 7400000; p += 331) {
        const Frame f = run_frame(p);
        ASSERT_GT(f.beat_decay, 0.0f) << p;
        ASSERT_LE(f.beat_decay, 1.0f) << p;
        ASSERT_GE(f.beat_in_bar, 0.0f) << p;
        ASSERT_LT(f.beat_in_bar, 4.0f) << p;
    }
}

TEST_F(Timeline, FreeCameraKeepsItsEyeWhileTheLightStillUpdatesTheIndex)
{
    scripted = false;
    block.v[0] = {1.5f, -2.5f, 3.25f, 0.0f};
    const Frame got = run_frame(2866500);
    EXPECT_EQ(got.eye[0], 1.5f);
    EXPECT_EQ(got.eye[1], -2.5f);
    EXPECT_EQ(got.eye[2], 3.25f);
    EXPECT_EQ(got.key_index, 14);
    EXPECT_EQ(got.light[1], 0.5625f);
}

TEST_F(Timeline, KeysPastATrackReadOnIntoTheNextTrack)
{
    EXPECT_EQ(sync_key(eye_x_track, 28), typed_keys[0][eye_y_track]);
    EXPECT_EQ(sync_key(eye_z_track, 30), typed_keys[2][light_r_track]);
    EXPECT_EQ(sync_key(light_b_track, 27), 0);
    EXPECT_EQ(sync_key(light_b_track, 28), 0);
    EXPECT_EQ(sync_key(light_b_track, 1000), 0);
    EXPECT_EQ(sync_key(eye_x_track, -1), 0);
    EXPECT_EQ(sync_key(eye_z_track, 4), -123);
}

TEST_F(Timeline, EyeStaysFiniteAndMovesFromBarSixtyEightToTheEnd)
{
    const int32_t first = 68 * samples_per_bar;
    const int32_t last = 100 * samples_per_bar;
    Frame previous = run_frame(first);
    int still = 0;
    for (int32_t p = first + 735; p <= last; p += 735) {
        const Frame f = run_frame(p);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(std::isfinite(f.eye[i])) << p;
            ASSERT_TRUE(std::isfinite(f.light[i])) << p;
        }
        if (std::memcmp(f.eye, previous.eye, sizeof f.eye) == 0)
            ++still;
        previous = f;
    }
    // Every step of a hundredth of a bar moves the eye.
    EXPECT_EQ(still, 0);
}

TEST_F(Timeline, IndexAndBarAreHandedBackAndEachTrackHasItsScale)
{
    const Frame f = run_frame(2866500);
    EXPECT_EQ(f.key_index, 14);
    EXPECT_EQ(f.bar, 39.0f);
    const TimeValues t = timeline_times(2866500);
    EXPECT_EQ(t.key_index, 14);
    EXPECT_EQ(t.bar, 39.0f);
    EXPECT_EQ(f.eye[0], static_cast<float>(track_value(eye_x_track, 39.0f, 2.0f)));
    EXPECT_EQ(f.light[1], static_cast<float>(track_value(light_g_track, 39.0f, 0.1f)));
    EXPECT_NE(f.light[1], static_cast<float>(track_value(light_g_track, 39.0f, 2.0f)));
}

// Each named slot lies where the shaders read it.
TEST(SceneSlots, NameTheFloatsTheShadersRead)
{
    struct SlotCase {
        SceneSlot slot;
        int flat;
    };
    const SlotCase cases[] = {
        {scene_slot::eye, 0},        {scene_slot::target, 4},          {scene_slot::glow_ripple, 7},
        {scene_slot::floor_height, 13}, {scene_slot::time, 15},        {scene_slot::light_position, 16},
        {scene_slot::light_colour, 20}, {scene_slot::ambient, 23},     {scene_slot::ambient_share, 24},
        {scene_slot::fog_colour, 28},   {scene_slot::beat_pulse, 31},  {scene_slot::fade, 36},
        {scene_slot::finale, 39},
    };
    for (const SlotCase& c : cases) {
        SceneParams b{};
        scene_set(b, c.slot, 7.5f);
        EXPECT_EQ(scene_params_floats(b)[c.flat], 7.5f) << c.flat;
        EXPECT_EQ(scene_get(b, c.slot), 7.5f) << c.flat;
    }
}

}  // namespace
