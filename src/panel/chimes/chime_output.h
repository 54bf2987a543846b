#pragma once
// The audio output the chimes play on: the default output device, fed from a tone mixer. The
// device pulls samples while tones sound and rests when the mixer is idle; the mixer's clock is
// the output's clock. Qt Multimedia connects to the sound server when the first one is opened;
// the chimes need none of its media backends.

#include "tone.h"

#include <QObject>

class QAudioDevice;
class QAudioFormat;
class QAudioSink;

namespace tallyfern {

class ToneStream;

class ChimeOutput : public QObject {
    Q_OBJECT
public:
    // Opens the default audio output; nullptr when the platform has none or it cannot be opened.
    static ChimeOutput *open(QObject *parent);
    ~ChimeOutput() override;

    // Seconds on the output's clock: where the next sound handed to the device begins.
    double currentTime() const;
    // Schedules a tone; returns at once.
    void play(const Tone &tone);
    // False once the device has failed (for instance its sound server went away).
    bool isUsable() const;
    // True when every tone asked for has been handed to the device.
    bool isSilent() const;

private:
    ChimeOutput(const QAudioDevice &device, const QAudioFormat &format, QObject *parent);

    ToneStream *m_stream;
    QAudioSink *m_sink;
};

}  // namespace tallyfern
