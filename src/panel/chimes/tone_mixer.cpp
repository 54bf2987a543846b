/*
 * Sums the scheduled tones sample by sample, on a clock derived from the count of frames rendered
 * so far.
 */
#include "tone_mixer.h"

#include <algorithm>

namespace tallyfern {

ToneMixer::ToneMixer(int sampleRate)
    : m_sampleRate(sampleRate > 0 ? sampleRate : 48000)
{
}

void ToneMixer::add(const Tone &tone)
{
    if (tone.isValid() && tone.end() > currentTime())
        m_tones.push_back(tone);
}

void ToneMixer::render(float *out, qsizetype frames)
{
    for (qsizetype i = 0; i < frames; ++i) {
        const double t = double(m_frame + i) / m_sampleRate;
        double mix = 0;
        for (const Tone &tone : m_tones)
            mix += tone.sample(t);
        out[i] = float(std::clamp(mix, -1.0, 1.0));
    }
    // The clock moves before the clean-up, so tones that ended within this block are removed now
    // and isIdle() can turn true.
    m_frame += frames;
    const double now = currentTime();
    std::erase_if(m_tones, [now](const Tone &tone) { return tone.end() <= now; });
}

}  // namespace tallyfern
