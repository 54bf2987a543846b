#pragma once
// Renders the tones scheduled on one output into samples: every tone that sounds at a sample
// instant is added in, so chimes asked for close together overlap instead of queueing. Its clock
// is the time of the next sample it will render.

#include "tone.h"

#include <QtGlobal>
#include <vector>

namespace tallyfern {

class ToneMixer {
public:
    explicit ToneMixer(int sampleRate);

    int sampleRate() const { return m_sampleRate; }
    double currentTime() const { return double(m_frame) / m_sampleRate; }
    bool isIdle() const { return m_tones.empty(); }

    // Invalid tones are skipped; a tone that has already ended is dropped.
    void add(const Tone &tone);
    // Renders the next frames (mono, in [-1, 1]) and advances the clock.
    void render(float *out, qsizetype frames);

private:
    int m_sampleRate;
    qint64 m_frame = 0;
    std::vector<Tone> m_tones;
};

}  // namespace tallyfern
