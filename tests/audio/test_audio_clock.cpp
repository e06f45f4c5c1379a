// The audio clock against a simulated device whose true play position is
// known: steady pulls, bursty pulls, a start-up stall, the end of the song.
#include "audio/audio_clock.h"

#include "demo/constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

const double rate = sample_rate;
const uint32_t buffer = 1024;

uint64_t ns(double seconds)
{
    return static_cast<uint64_t>(seconds * 1e9);
}

// A device that starts playing at `start`, keeps `latency` frames queued and
// pulls one buffer whenever its queue runs below that; `pairs` makes it pull
// two buffers at once, every other time; jitter delays each pull.
struct Simulation {
    double start = 0.2;
    uint64_t total = uint64_t{sample_rate} * 6;
    double jitter_ms = 0.0;
    bool pairs = false;
    double stall = 0.0; // seconds between the prefill and the start of playing

    struct Pull {
        double at;
        uint64_t handed;
    };
    std::vector<Pull> pulls() const
    {
        std::vector<Pull> out;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> late(0.0, jitter_ms * 1e-3);
        uint64_t handed = 0;
        // The prefill: two buffers before playing starts.
        for (int i = 0; i < 2; ++i) {
            handed += buffer;
            out.push_back({start - stall, std::min(handed, total)});
        }
        for (uint64_t k = 2; handed < total + 4 * buffer; ++k) {
            // Buffer k is pulled when buffer k-1 starts playing.
            uint64_t due_k = pairs ? (k & ~uint64_t(1)) : k;
            double at = start + static_cast<double>((due_k - 1) * buffer) / rate + late(random);
            handed += buffer;
            out.push_back({at, std::min(handed, total)});
        }
        return out;
    }
    double truth(double t) const
    {
        return std::clamp((t - start) * rate, 0.0, static_cast<double>(total));
    }
};

struct ClockRun {
    double worst_after_settle_ms = 0.0;
    double worst_step_error = 0.0; // largest |step - nominal| between reads, frames
    bool monotonic = true;
    uint64_t last = 0;
    uint64_t before_start = 0;
};

ClockRun run(const Simulation& sim, double settle = 1.5)
{
    AudioClock clock;
    audio_clock_reset(&clock, sim.total, 2 * buffer);
    auto pulls = sim.pulls();
    size_t next = 0;
    ClockRun r;
    uint64_t previous = 0;
    double previous_t = 0.0;
    double end_time = sim.start + static_cast<double>(sim.total) / rate + 1.0;
    for (double t = 0.0; t < end_time; t += 1.0 / 60.0) {
        while (next < pulls.size() && pulls[next].at <= t) {
            audio_clock_pulled(&clock, ns(pulls[next].at), pulls[next].handed);
            ++next;
        }
        uint64_t now = audio_clock_read(&clock, ns(t));
        if (t < sim.start - sim.stall)
            r.before_start = std::max(r.before_start, now);
        if (now < previous)
            r.monotonic = false;
        double truth = sim.truth(t);
        // The last 0.1 s is left out: there the clock may stop a little early at the end.
        bool in_song = truth > 0.0 && truth < static_cast<double>(sim.total) - 0.1 * rate;
        if (t > sim.start + settle && in_song && previous_t > sim.start + settle) {
            r.worst_after_settle_ms = std::max(r.worst_after_settle_ms, std::fabs(static_cast<double>(now) - truth) / rate * 1000.0);
            double step = static_cast<double>(now - previous);
            r.worst_step_error = std::max(r.worst_step_error, std::fabs(step - (t - previous_t) * rate));
        }
        previous = now;
        previous_t = t;
    }
    r.last = previous;
    return r;
}

TEST(AudioClock, StaysAtZeroUntilTheFirstPull)
{
    AudioClock clock;
    audio_clock_reset(&clock, sample_rate, 2048);
    EXPECT_EQ(audio_clock_read(&clock, ns(1.0)), 0u);
    EXPECT_EQ(audio_clock_read(&clock, ns(5.0)), 0u);
}

TEST(AudioClock, SteadyPullsGiveASmoothLineOnTheTruth)
{
    Simulation sim;
    sim.jitter_ms = 3.0;
    ClockRun r = run(sim);
    EXPECT_TRUE(r.monotonic);
    EXPECT_EQ(r.before_start, 0u);
    EXPECT_LT(r.worst_after_settle_ms, 3.0);
    EXPECT_LT(r.worst_step_error, 0.05 * rate / 60.0); // within 5 % of a frame's worth of time
    EXPECT_EQ(r.last, sim.total);
}

TEST(AudioClock, BurstyPullsStaySmoothAndWithinABuffer)
{
    Simulation sim;
    sim.pairs = true;
    sim.jitter_ms = 2.0;
    ClockRun r = run(sim);
    EXPECT_TRUE(r.monotonic);
    EXPECT_LT(r.worst_after_settle_ms, 1000.0 * buffer / rate);
    EXPECT_LT(r.worst_step_error, 0.05 * rate / 60.0);
    EXPECT_EQ(r.last, sim.total);
}

TEST(AudioClock, StartUpStallHoldsThenCatchesUp)
{
    Simulation sim;
    sim.start = 2.2;
    sim.stall = 2.0; // prefilled at 0.2 s, playing only from 2.2 s
    ClockRun r = run(sim);
    EXPECT_TRUE(r.monotonic);
    // It may run ahead by what was prefilled, never more.
    AudioClock clock;
    audio_clock_reset(&clock, sim.total, 2 * buffer);
    audio_clock_pulled(&clock, ns(0.2), buffer);
    audio_clock_pulled(&clock, ns(0.2), 2 * buffer);
    EXPECT_LE(audio_clock_read(&clock, ns(1.0)), 2u * buffer);
    EXPECT_LE(audio_clock_read(&clock, ns(2.0)), 2u * buffer);
    EXPECT_LT(r.worst_after_settle_ms, 3.0);
    EXPECT_EQ(r.last, sim.total);
}

TEST(AudioClock, EndsExactlyAtTheSongsFramesAndHolds)
{
    AudioClock clock;
    const uint64_t total = 10000;
    audio_clock_reset(&clock, total, 2048);
    audio_clock_pulled(&clock, ns(0.0), 4096);
    uint64_t last = 0;
    for (double t = 0.0; t < 0.5; t += 0.004) {
        uint64_t handed = std::min<uint64_t>(4096 + static_cast<uint64_t>(t * rate), total + 8192);
        audio_clock_pulled(&clock, ns(t), handed);
        last = audio_clock_read(&clock, ns(t));
        ASSERT_LE(last, total);
    }
    EXPECT_EQ(last, total);
    EXPECT_EQ(audio_clock_read(&clock, ns(100.0)), total);
}

TEST(AudioClock, WithoutLatencyItIsExactlyWhatWasPulled)
{
    // The silent device pulls in real time on every read.
    AudioClock clock;
    audio_clock_reset(&clock, sample_rate, 0);
    for (uint64_t f = 0; f <= sample_rate; f += 735) {
        audio_clock_pulled(&clock, ns(static_cast<double>(f) / rate), f);
        EXPECT_EQ(audio_clock_read(&clock, ns(static_cast<double>(f) / rate)), f);
    }
}

} // namespace
