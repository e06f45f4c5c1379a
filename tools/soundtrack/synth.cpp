// The piece: a kick on every beat, an offbeat bass and a pad whose chord
// changes with every 4-bar phrase, hats, an arpeggio and a crash from the
// switch at bar 65, and a fade over bars 95 to 98 that leaves a quiet kick.
// At a beat's start the kick is by far the loudest sound: what else starts
// there (an arpeggio note, the crash at bar 65) is much quieter, and what
// came before has died away or stays well below it (under a tenth of the
// kick's peak in the decoded piece), so a kick's onset stands out clearly.
#include "tools/soundtrack/soundtrack.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double sample_rate = soundtrack_sample_rate;

struct Mix {
    std::vector<float> left;
    std::vector<float> right;
};

// The four-phrase chord cycle (A minor, F, C, G): bass root and pad voicing.
struct Chord {
    int bass;     // MIDI note of the bass
    int pad[3];   // MIDI notes of the pad, also the arpeggio's tones an octave up
};
constexpr Chord chord_cycle[4] = {
    {33, {57, 60, 64}}, // A minor
    {29, {53, 57, 60}}, // F
    {36, {55, 60, 64}}, // C
    {31, {55, 59, 62}}, // G
};

double note_frequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

const Chord& phrase_chord(int64_t phrase)
{
    return chord_cycle[phrase % 4];
}

int64_t beat_start(int64_t beat)
{
    return beat * soundtrack_samples_per_beat;
}

// Start of the sixteenth `step` (0 to 3) within a beat.
int64_t sixteenth_start(int64_t beat, int step)
{
    return beat_start(beat) + step * soundtrack_samples_per_beat / 4;
}

// Deterministic white noise in [-1, 1): one fixed seed for the whole piece.
struct Noise {
    uint32_t state = 0x2545f491u;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483648.0 - 1.0;
    }
};

void add(Mix& mix, int64_t at, double value, double pan_left, double pan_right)
{
    if (at < 0 || at >= static_cast<int64_t>(mix.left.size()))
        return;
    mix.left[at] += static_cast<float>(value * pan_left);
    mix.right[at] += static_cast<float>(value * pan_right);
}

// A sine whose pitch falls from about 330 Hz to 48 Hz within a few
// milliseconds: starting at phase 0 it reaches a quarter of its peak after
// about five samples, which is the sharp onset the beat checks look for.
void add_kick(Mix& mix, int64_t start, double gain)
{
    const int64_t length = static_cast<int64_t>(0.3 * sample_rate); // shorter than a beat
    double phase = 0.0;
    for (int64_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        double tail = 1.0 - static_cast<double>(i) / static_cast<double>(length);
        double envelope = std::exp(-t / 0.11) * tail * tail;
        add(mix, start + i, gain * envelope * std::sin(phase), 1.0, 1.0);
        double frequency = 48.0 + 280.0 * std::exp(-t / 0.015);
        phase += 2.0 * pi * frequency / sample_rate;
    }
}

// A linear attack, an exponential decay, and a linear fade to 0 at length.
double pluck_envelope(int64_t i, int64_t attack, double decay, int64_t length)
{
    double t = static_cast<double>(i) / sample_rate;
    return std::min(1.0, static_cast<double>(i) / static_cast<double>(attack)) * std::exp(-t / decay) *
           (1.0 - static_cast<double>(i) / static_cast<double>(length));
}

// Four harmonics of a saw, soft attack, gone well before the next kick.
void add_bass(Mix& mix, int64_t start, int midi, double gain)
{
    const int64_t length = static_cast<int64_t>(0.2 * sample_rate);
    const int64_t attack = static_cast<int64_t>(0.004 * sample_rate);
    double frequency = note_frequency(midi);
    for (int64_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        double envelope = pluck_envelope(i, attack, 0.07, length);
        double wave = 0.0;
        for (int h = 1; h <= 4; ++h)
            wave += std::sin(2.0 * pi * frequency * h * t) / h;
        add(mix, start + i, gain * envelope * wave * 0.6, 1.0, 1.0);
    }
}

// The phrase's chord, held for the whole phrase with short ramps at its ends;
// each voice is slightly detuned between left and right for some width.
void add_pad(Mix& mix, int64_t start, int64_t length, const Chord& chord, double gain)
{
    const int64_t ramp = static_cast<int64_t>(0.03 * sample_rate);
    for (int64_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        double envelope = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(length - i) / ramp});
        double left = 0.0;
        double right = 0.0;
        for (int note : chord.pad) {
            double frequency = note_frequency(note);
            left += std::sin(2.0 * pi * frequency * 0.997 * t);
            right += std::sin(2.0 * pi * frequency * 1.003 * t);
        }
        double value = gain * envelope / 3.0;
        add(mix, start + i, value * left, 1.0, 0.0);
        add(mix, start + i, value * right, 0.0, 1.0);
    }
}

// High-passed noise (a first difference) with an exponential decay.
void add_noise_hit(Mix& mix, Noise& noise, int64_t start, double seconds, double decay, double gain,
                   double pan_left, double pan_right)
{
    const int64_t length = static_cast<int64_t>(seconds * sample_rate);
    double previous = noise.next();
    for (int64_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        double current = noise.next();
        double value = 0.5 * (current - previous);
        previous = current;
        add(mix, start + i, gain * std::exp(-t / decay) * value, pan_left, pan_right);
    }
}

// A square-ish tone (odd harmonics 1, 3, 5) for the arpeggio.
void add_lead(Mix& mix, int64_t start, int midi, double gain)
{
    const int64_t length = soundtrack_samples_per_beat / 4 - 64; // ends inside its sixteenth
    const int64_t attack = static_cast<int64_t>(0.003 * sample_rate);
    double frequency = note_frequency(midi);
    for (int64_t i = 0; i < length; ++i) {
        double t = static_cast<double>(i) / sample_rate;
        double envelope = pluck_envelope(i, attack, 0.06, length);
        double wave = std::sin(2.0 * pi * frequency * t) + std::sin(2.0 * pi * 3.0 * frequency * t) / 3.0 +
                      std::sin(2.0 * pi * 5.0 * frequency * t) / 5.0;
        add(mix, start + i, gain * envelope * wave, 0.6, 0.4);
    }
}

// The master envelope of the fade, 1 up to bar 95 and 0 from bar 98 on.
double fade_gain(int64_t sample)
{
    double bar = static_cast<double>(sample) / static_cast<double>(soundtrack_samples_per_bar);
    if (bar <= soundtrack_fade_start_bar)
        return 1.0;
    double f = 1.0 - (bar - soundtrack_fade_start_bar) / (soundtrack_fade_end_bar - soundtrack_fade_start_bar);
    return std::max(0.0, f);
}

} // namespace

std::vector<int16_t> soundtrack_render(int bars)
{
    bars = std::clamp(bars, 1, soundtrack_max_bars);
    const int64_t frames = bars * soundtrack_samples_per_bar;
    const int64_t beats = bars * static_cast<int64_t>(soundtrack_beats_per_bar);
    const int64_t phrase_length = soundtrack_samples_per_bar * soundtrack_bars_per_phrase;
    const int64_t switch_beat = soundtrack_switch_bar * static_cast<int64_t>(soundtrack_beats_per_bar);
    const int64_t tail_beat = soundtrack_fade_end_bar * static_cast<int64_t>(soundtrack_beats_per_bar);
    Mix mix;
    mix.left.assign(frames, 0.0f);
    mix.right.assign(frames, 0.0f);
    Noise noise;

    // Everything that the fade shapes.
    for (int64_t phrase = 0; phrase * phrase_length < frames; ++phrase) {
        int64_t start = phrase * phrase_length;
        add_pad(mix, start, std::min(phrase_length, frames - start), phrase_chord(phrase), 0.05);
    }
    for (int64_t beat = 0; beat < std::min(beats, tail_beat); ++beat) {
        add_kick(mix, beat_start(beat), 0.7);
        const Chord& chord = phrase_chord(beat / (soundtrack_beats_per_bar * soundtrack_bars_per_phrase));
        // The first phrase has the kick and the pad alone.
        if (beat >= soundtrack_beats_per_bar * soundtrack_bars_per_phrase)
            add_bass(mix, beat_start(beat) + soundtrack_samples_per_beat / 2, chord.bass, 0.16);
        if (beat < switch_beat)
            continue;
        if (beat == switch_beat)
            add_noise_hit(mix, noise, beat_start(beat), 1.5, 0.45, 0.1, 0.5, 0.5);
        add_noise_hit(mix, noise, sixteenth_start(beat, 1), 0.08, 0.015, 0.08, 0.35, 0.65);
        add_noise_hit(mix, noise, sixteenth_start(beat, 2), 0.1, 0.05, 0.1, 0.35, 0.65);
        add_noise_hit(mix, noise, sixteenth_start(beat, 3), 0.08, 0.015, 0.08, 0.35, 0.65);
        static constexpr int arpeggio[4][4] = {{0, 1, 2, 1}, {0, 2, 1, 2}, {1, 2, 0, 2}, {2, 1, 0, 1}};
        for (int step = 0; step < 4; ++step) {
            int tone = arpeggio[beat % 4][step];
            int octave = (beat / 4) % 2 == 1 && step == 3 ? 24 : 12;
            add_lead(mix, sixteenth_start(beat, step), chord.pad[tone] + octave, 0.07);
        }
    }
    for (int64_t i = 0; i < frames; ++i) {
        float gain = static_cast<float>(fade_gain(i));
        mix.left[i] *= gain;
        mix.right[i] *= gain;
    }

    // After the fade a quiet kick goes on to the end, halving every two bars.
    for (int64_t beat = tail_beat; beat < beats; ++beat) {
        double bars_into_tail = static_cast<double>(beat - tail_beat) / soundtrack_beats_per_bar;
        add_kick(mix, beat_start(beat), 0.06 * std::pow(0.5, bars_into_tail / 2.0));
    }

    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    auto to_sample = [](float v) {
        double clipped = std::clamp(static_cast<double>(v), -1.0, 1.0);
        return static_cast<int16_t>(std::lrint(clipped * 32767.0));
    };
    for (int64_t i = 0; i < frames; ++i) {
        pcm[2 * i] = to_sample(mix.left[i]);
        pcm[2 * i + 1] = to_sample(mix.right[i]);
    }
    return pcm;
}
