/*
 * Feeds scheduled tones to an audio output that pulls from it: the first tone announces data,
 * reads render and encode whole frames, and an idle mixer yields nothing.
 */
#include "tone_stream.h"

#include "sample_encoding.h"

#include <limits>

namespace tallyfern {

ToneStream::ToneStream(const QAudioFormat &format, QObject *parent)
    : QIODevice(parent), m_format(format), m_mixer(format.sampleRate())
{
    open(QIODevice::ReadOnly);
}

void ToneStream::add(const Tone &tone)
{
    const bool wasIdle = m_mixer.isIdle();
    m_mixer.add(tone);
    // A tone the mixer skipped leaves it idle, so nothing is announced then.
    if (wasIdle && !m_mixer.isIdle())
        emit readyRead();
}

qint64 ToneStream::bytesAvailable() const
{
    return m_mixer.isIdle() ? 0 : std::numeric_limits<int>::max();
}

qint64 ToneStream::readData(char *data, qint64 maxSize)
{
    const int frameBytes = m_format.bytesPerFrame();
    // Partial frames are left out: 10 bytes at 4 per frame give 2 frames.
    const qint64 frames = frameBytes > 0 ? maxSize / frameBytes : 0;
    if (m_mixer.isIdle() || frames == 0)
        return 0;
    m_mono.resize(size_t(frames));
    m_mixer.render(m_mono.data(), frames);
    encodeSamples(m_mono, m_format, data);
    return frames * frameBytes;
}

}  // namespace tallyfern
