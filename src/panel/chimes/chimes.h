#pragma once
// The start and stop chimes. They return at once and never fail: without an audio device they
// are silently skipped. All chimes share one output, created at the first chime.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tallyfern {

class ChimeOutput;

void playStartChime();
void playStopChime();
// One tone on the given output: frequency in Hz, start t0 in seconds on the output's clock,
// duration d in seconds, peak gain g.
void playTone(ChimeOutput &output, double frequency, double t0, double d, double g);

// The shared output, or nullptr before the first chime (and while no device exists).
ChimeOutput *chimeOutput();

// The chimes for views (the settings sheet plays the start chime when sound is switched on).
class Chimes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void playStartChime();
    Q_INVOKABLE void playStopChime();
};

}  // namespace tallyfern
