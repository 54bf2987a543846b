// The chimes' sound library: the chime output on Qt Multimedia's audio sink.

#include "chime_output.h"
#include "sample_encoding.h"
#include "tone_mixer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <limits>
#include <vector>

namespace tallyfern {
namespace {

Q_LOGGING_CATEGORY(lcSound, "tallyfern.panel.sound")

constexpr int preferredSampleRate = 48000;
// How far ahead of the speaker the device may pull: short, so that a chime asked for while
// another plays starts almost at once and overlaps it.
constexpr int bufferMilliseconds = 80;

}  // namespace

// The sequential device the audio output pulls from: mixer samples in the output's format while
// tones sound, nothing when the mixer is idle (the output then rests until readyRead).
class ToneStream : public QIODevice {
public:
    explicit ToneStream(const QAudioFormat &format, QObject *parent)
        : QIODevice(parent), m_format(format), m_mixer(format.sampleRate())
    {
        open(QIODevice::ReadOnly);
    }

    double currentTime() const { return m_mixer.currentTime(); }
    bool isIdle() const { return m_mixer.isIdle(); }

    void add(const Tone &tone)
    {
        const bool wasIdle = m_mixer.isIdle();
        m_mixer.add(tone);
        if (wasIdle && !m_mixer.isIdle())
            emit readyRead();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_mixer.isIdle() ? 0 : std::numeric_limits<int>::max();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int frameBytes = m_format.bytesPerFrame();
        const qint64 frames = frameBytes > 0 ? maxSize / frameBytes : 0;
        if (m_mixer.isIdle() || frames == 0)
            return 0;
        m_mono.resize(size_t(frames));
        m_mixer.render(m_mono.data(), frames);
        encodeSamples(m_mono, m_format, data);
        return frames * frameBytes;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QAudioFormat m_format;
    ToneMixer m_mixer;
    std::vector<float> m_mono;
};

class AudioSinkOutput : public ChimeOutput {
public:
    AudioSinkOutput(const QAudioDevice &device, const QAudioFormat &format, QObject *parent)
        : ChimeOutput(parent)
        , m_stream(new ToneStream(format, this))
        , m_sink(new QAudioSink(device, format, this))
    {
        m_sink->setBufferSize(format.bytesForDuration(bufferMilliseconds * 1000));
        m_sink->start(m_stream);
    }
    ~AudioSinkOutput() override { m_sink->stop(); }

    double currentTime() const override { return m_stream->currentTime(); }

    void play(const Tone &tone) override
    {
        if (m_sink->state() == QAudio::SuspendedState)
            m_sink->resume();  // a failure shows as an unusable output at the next chime
        m_stream->add(tone);
    }

    bool isSilent() const override { return m_stream->isIdle(); }

    bool isUsable() const override
    {
        const QAudio::Error error = m_sink->error();
        return m_sink->state() != QAudio::StoppedState && error != QAudio::OpenError
            && error != QAudio::FatalError && error != QAudio::IOError;
    }

    QAudio::Error error() const { return m_sink->error(); }

private:
    ToneStream *m_stream;
    QAudioSink *m_sink;
};

}  // namespace tallyfern

using namespace tallyfern;

extern "C" Q_DECL_EXPORT ChimeOutput *tallyfernOpenChimeOutput(QObject *parent)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(preferredSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    if (!format.isValid())
        return nullptr;

    auto *output = new AudioSinkOutput(device, format, parent);
    if (!output->isUsable()) {
        qCDebug(lcSound) << "chime output could not be opened:" << output->error();
        delete output;
        return nullptr;
    }
    return output;
}
