#pragma once
// The audio output the chimes play on: the default output device, fed from a tone mixer. The
// device pulls samples while tones sound and rests when the mixer is idle; the mixer's clock is
// the output's clock. It lives in the chimes' sound library (tallyfern-chime-output), loaded at
// the first chime: only it brings Qt Multimedia into the process.

#include "tone.h"

#include <QObject>

namespace tallyfern {

class ChimeOutput : public QObject {
public:
    // Opens the default audio output; nullptr when the platform has none, it cannot be opened, or
    // the sound library is missing.
    static ChimeOutput *open(QObject *parent);
    // Finds and opens the sound library's file now, at start (see OnDemandModule).
    static void findLibrary();

    // Seconds on the output's clock: where the next sound handed to the device begins.
    virtual double currentTime() const = 0;
    // Schedules a tone; returns at once.
    virtual void play(const Tone &tone) = 0;
    // False once the device has failed (for instance its sound server went away).
    virtual bool isUsable() const = 0;
    // True when every tone asked for has been handed to the device.
    virtual bool isSilent() const = 0;

protected:
    using QObject::QObject;
};

// The sound library's one export.
using OpenChimeOutput = ChimeOutput *(*)(QObject *parent);
inline constexpr char kOpenChimeOutput[] = "tallyfernOpenChimeOutput";

}  // namespace tallyfern
