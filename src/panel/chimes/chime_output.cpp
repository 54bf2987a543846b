#include "chime_output.h"

#include "panel_log.h"
#include "tone_stream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace tallyfern {
namespace {

constexpr int preferredSampleRate = 48000;
// How far ahead of the speaker the device may pull: short, so that a chime asked for while
// another plays starts almost at once and overlaps it.
constexpr int bufferMilliseconds = 80;

}  // namespace

ChimeOutput *ChimeOutput::open(QObject *parent)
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

    auto *output = new ChimeOutput(device, format, parent);
    if (!output->isUsable()) {
        qCDebug(lcPanel) << "chime output could not be opened:" << output->m_sink->error();
        delete output;
        return nullptr;
    }
    return output;
}

ChimeOutput::ChimeOutput(const QAudioDevice &device, const QAudioFormat &format, QObject *parent)
    : QObject(parent), m_stream(new ToneStream(format, this)), m_sink(new QAudioSink(device, format, this))
{
    m_sink->setBufferSize(format.bytesForDuration(bufferMilliseconds * 1000));
    m_sink->start(m_stream);
}

ChimeOutput::~ChimeOutput()
{
    m_sink->stop();
}

double ChimeOutput::currentTime() const
{
    return m_stream->currentTime();
}

void ChimeOutput::play(const Tone &tone)
{
    if (m_sink->state() == QAudio::SuspendedState)
        m_sink->resume();  // a failure shows as an unusable output at the next chime
    m_stream->add(tone);
}

bool ChimeOutput::isSilent() const
{
    return m_stream->isIdle();
}

bool ChimeOutput::isUsable() const
{
    const QAudio::Error error = m_sink->error();
    return m_sink->state() != QAudio::StoppedState && error != QAudio::OpenError && error != QAudio::FatalError
        && error != QAudio::IOError;
}

}  // namespace tallyfern
