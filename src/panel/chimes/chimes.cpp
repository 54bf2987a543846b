#include "chimes.h"

#include "chime_output.h"
#include "tone.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tallyfern {
namespace {

QPointer<ChimeOutput> &sharedOutput()
{
    static QPointer<ChimeOutput> output;
    return output;
}

// The shared output, opened now if there is none yet or the previous one failed.
ChimeOutput *acquireOutput()
{
    QPointer<ChimeOutput> &output = sharedOutput();
    if (output && !output->isUsable())
        delete output.data();
    if (!output && QCoreApplication::instance())
        output = ChimeOutput::open(QCoreApplication::instance());
    return output;
}

// An open output keeps a stream at the sound server, whose thread then wakes the process many
// times a second: it is closed once the chimes have been silent for a while, and opened again by
// the next one.
constexpr int closeWhenSilentAfterMs = 5000;

void restartSilenceTimer()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(closeWhenSilentAfterMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            QPointer<ChimeOutput> &output = sharedOutput();
            if (output && output->isSilent())
                delete output.data();
            else if (output)
                timer->start();
        });
    }
    timer->start();
}

void playChime(std::array<Tone, 2> (*tones)(double))
{
    ChimeOutput *output = acquireOutput();
    if (!output)
        return;
    for (const Tone &tone : tones(output->currentTime()))
        playTone(*output, tone.frequency, tone.start, tone.duration, tone.peak);
    restartSilenceTimer();
}

}  // namespace

void playTone(ChimeOutput &output, double frequency, double t0, double d, double g)
{
    output.play(Tone{frequency, t0, d, g});
}

void playStartChime()
{
    playChime(startChimeTones);
}

void playStopChime()
{
    playChime(stopChimeTones);
}

ChimeOutput *chimeOutput()
{
    return sharedOutput();
}

void Chimes::playStartChime()
{
    tallyfern::playStartChime();
}

void Chimes::playStopChime()
{
    tallyfern::playStopChime();
}

}  // namespace tallyfern
