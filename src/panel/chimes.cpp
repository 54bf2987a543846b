/*
 * Plays the two-tone chimes on one shared output. Both entry points pass a tone table to
 * playChime(), which gets a usable output, reads its clock once and schedules both tones relative
 * to that reading. Without an output the chime is skipped.
 */
#include "chimes.h"

#include "chime_output.h"
#include "tone.h"

#include <QCoreApplication>
#include <QPointer>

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
    // Deleting the object clears the QPointer, so a failed output falls through to the opening
    // step below instead of being returned.
    if (output && !output->isUsable())
        delete output.data();
    if (!output && QCoreApplication::instance())
        output = ChimeOutput::open(QCoreApplication::instance());
    return output;
}

void playChime(std::array<Tone, 2> (*tones)(double))
{
    ChimeOutput *output = acquireOutput();
    if (!output)
        return;
    // The table is called once, before the loop, so scheduling the first tone cannot shift the
    // second.
    for (const Tone &tone : tones(output->currentTime()))
        playTone(*output, tone.frequency, tone.start, tone.duration, tone.peak);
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
