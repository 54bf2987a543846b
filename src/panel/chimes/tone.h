#pragma once
// One synthesized tone of a chime: a sine at a frequency under an exponential gain envelope, and
// the two-tone tables of the start and stop chimes.

#include <array>

namespace tallyfern {

struct Tone {
    static constexpr double floorGain = 0.0001;  // gain at the start and the end of every tone
    static constexpr double attackSeconds = 0.02;

    double frequency = 0;  // Hz
    double start = 0;      // t0, seconds on the output's clock
    double duration = 0;   // d, seconds
    double peak = 0;       // g

    double end() const { return start + duration; }
    // Whether the tone can sound at all; anything else is skipped.
    bool isValid() const;
    // 0.0001 at t0, rising exponentially to the peak at t0 + 0.02 s, falling exponentially to
    // 0.0001 at t0 + d; silent outside [t0, t0 + d).
    double gain(double t) const;
    double sample(double t) const;
};

// Rising C5 then E5.
std::array<Tone, 2> startChimeTones(double t);
// Falling E5 then C5, slightly softer.
std::array<Tone, 2> stopChimeTones(double t);

}  // namespace tallyfern
