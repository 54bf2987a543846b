/*
 * Computes a tone's value at any instant as a sine times its envelope, without stored state, and
 * builds the tone pairs from a given start time.
 */
#include "tone.h"

#include <cmath>
#include <numbers>

namespace tallyfern {
namespace {

// From value p at time a to value q at time b: p × (q / p)^((t − a) / (b − a)).
double exponentialSegment(double p, double q, double a, double b, double t)
{
    // Halfway through the attack to a peak of 0.12, this gives the geometric mean √(0.0001 ×
    // 0.12), about 0.0035.
    return p * std::pow(q / p, (t - a) / (b - a));
}

constexpr double c5 = 523.25;
constexpr double e5 = 659.25;

}  // namespace

bool Tone::isValid() const
{
    return std::isfinite(frequency) && frequency > 0 && std::isfinite(start) && std::isfinite(duration)
        && duration > 0 && std::isfinite(peak) && peak > 0;
}

double Tone::gain(double t) const
{
    if (!isValid() || t < start || t >= end())
        return 0;
    const double peakAt = start + attackSeconds;
    // A tone no longer than the attack only rises, which keeps the falling segment's length above
    // zero.
    if (t < peakAt || duration <= attackSeconds)
        return exponentialSegment(floorGain, peak, start, peakAt, t);
    return exponentialSegment(peak, floorGain, peakAt, end(), t);
}

double Tone::sample(double t) const
{
    const double g = gain(t);
    // Phase counts from the tone's start, so the sine begins at zero.
    return g == 0 ? 0 : g * std::sin(2 * std::numbers::pi * frequency * (t - start));
}

std::array<Tone, 2> startChimeTones(double t)
{
    return {Tone{c5, t, 0.18, 0.12}, Tone{e5, t + 0.1, 0.22, 0.12}};
}

std::array<Tone, 2> stopChimeTones(double t)
{
    return {Tone{e5, t, 0.18, 0.10}, Tone{c5, t + 0.1, 0.22, 0.10}};
}

}  // namespace tallyfern
