#pragma once
// The sequential device the chime output pulls from: mixer samples in the output's format while
// tones sound, nothing when the mixer is idle (the output then rests until readyRead).

#include "tone_mixer.h"

#include <QAudioFormat>
#include <QIODevice>
#include <vector>

namespace tallyfern {

class ToneStream : public QIODevice {
    Q_OBJECT
public:
    ToneStream(const QAudioFormat &format, QObject *parent);

    double currentTime() const { return m_mixer.currentTime(); }
    bool isIdle() const { return m_mixer.isIdle(); }
    void add(const Tone &tone);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QAudioFormat m_format;
    ToneMixer m_mixer;
    std::vector<float> m_mono;
};

}  // namespace tallyfern
